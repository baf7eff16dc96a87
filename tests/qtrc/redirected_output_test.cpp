// qtrc as people run it, its output redirected to files: the bytes are
// UTF-8 and the same as the commands give in-process, on Linux and as
// qtrc.exe (which converts only what goes to a console). On Linux also on
// a pseudo-terminal, where what main reads decides colour.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qtrc_test_support.h"

#ifdef _WIN32
#include "windows_child.h"
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

struct ProgramRun {
    int code = -1;
    std::string out;
    std::string err;
};

// The qtrc program beside this test program.
std::filesystem::path Program() {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / "qtrc.exe";
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qtrc";
#endif
}

// Runs qtrc with ARGS (UTF-8), standard output and error into files.
#ifndef _WIN32
// In a forked child: becomes qtrc with these arguments, in this
// environment alone when one is given.
[[noreturn]] void ExecQtrc(const std::vector<std::string>& args, std::vector<std::string>* environment = nullptr) {
    std::string program = Program().string();
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (environment) {
        std::vector<char*> envp;
        for (std::string& e : *environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
    } else {
        execv(program.c_str(), argv.data());
    }
    _exit(127);
}
#endif

ProgramRun RunProgram(const TestFolder& folder, const std::vector<std::string>& args,
                      const std::filesystem::path& outName = "") {
    const std::filesystem::path out = outName.empty() ? folder.Folder() / "stdout" : outName;
    const std::filesystem::path err = folder.Folder() / "stderr";
    ProgramRun run;
#ifdef _WIN32
    run.code = RunWindowsChild(Program(), args, out, err);
#else
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        ExecQtrc(args);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.code = WEXITSTATUS(status);
#endif
    if (outName.empty()) run.out = ReadBytes(out.string());
    run.err = ReadBytes(err.string());
    return run;
}

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A Japanese file name and Japanese texts in code page 932.
const char kCassettes[] =
    "*FriendlyName \"\x83J\x83Z\x83\x62\x83g\"\n*InputSlot \"\x83J\x83Z\x83\x62\x83g1\" 1\n"
    "*DefaultInputSlot \"\x83J\x83Z\x83\x62\x83g\x82\x50\" 1\n";

TEST(RedirectedOutput, IsTheUtf8OfTheCommands) {
    TestFolder folder;
    const std::string name = folder.Write("カセット.txt", kCassettes);
    const std::string other = folder.Write("other.txt", "*FriendlyName \"\x8E\xE8\x8D\xB7\x82\xB5\"\n");
    const std::vector<std::vector<std::string>> commands = {
        {"lint", name},
        {"lint", "--format", "json", name},
        {"diff", name, other},
        {"diff", "--charset", "bytes", name, other},
        {"lint", folder.Path("無い.txt")},
    };
    std::vector<ProgramRun> runs;
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(testing::PrintToString(args));
        runs.push_back(RunProgram(folder, args));
        QtrcRun inProcess = RunQtrc(args);
        EXPECT_EQ(runs.back().code, inProcess.code);
        EXPECT_EQ(runs.back().out, inProcess.out);
        EXPECT_EQ(WithoutCarriageReturns(runs.back().err), inProcess.err);
    }
    EXPECT_NE(runs[0].out.find("カセット.txt:3:1: note: *DefaultInputSlot \"カセット１\" matches no *InputSlot entry; "
                               "did you mean \"カセット1\"?"),
              std::string::npos)
        << runs[0].out;
    EXPECT_NE(runs[2].out.find("FriendlyName: \"カセット\" -> \"手差し\"\n"), std::string::npos) << runs[2].out;
    EXPECT_NE(runs[4].err.find("無い.txt: cannot be read"), std::string::npos) << runs[4].err;
    // The option reaches the command: the bytes, not the characters.
    EXPECT_NE(runs[3].out.find("FriendlyName: \"\\x83J\\x83Z\\x83b\\x83g\" -> \"\\x8E\\xE8\\x8D\\xB7\\x82\\xB5\"\n"),
              std::string::npos)
        << runs[3].out;
}

#ifdef _WIN32
// NUL is a character device, not a console: it takes an image as a file
// does, where a console is refused.
TEST(RedirectedOutput, NulTakesAnImage) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    ProgramRun run = RunProgram(folder, {"compile", description, "-o", "-"}, "NUL");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
}
#endif

#ifndef _WIN32
// Standard output under other names is written as `-o -` writes it: the
// image alone, nothing replaced, whatever the output is.
TEST(RedirectedOutput, StandardOutputByOtherNames) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const std::string image = RunQtrc({"compile", description, "-o", "-"}).out;
    ASSERT_EQ(image.size(), 280u);
    std::filesystem::create_symlink("/proc/self/fd/1", folder.Folder() / "mine");
    for (const std::string& name : {std::string("/proc/self/fd/1"), std::string("/dev/fd/1"), folder.Path("mine"),
                                    folder.Path("stdout")}) {
        ProgramRun run = RunProgram(folder, {"compile", description, "-o", name});
        EXPECT_EQ(run.code, 0) << name << "\n" << run.err;
        EXPECT_EQ(run.out, image) << name;
        EXPECT_EQ(run.err, "") << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Folder() / "mine"));

    // Another open descriptor is written in place, through the descriptor.
    const std::string file = folder.Path("fd.img");
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    QtrcRun other = RunQtrc({"compile", description, "-o", "/proc/self/fd/" + std::to_string(fd)});
    close(fd);
    EXPECT_EQ(other.code, 0) << other.err;
    EXPECT_EQ(ReadBytes(file), image);
}

// Starts qtrc with ARGS, standard input from INPUT ("" leaves it), output
// and errors to nothing; PREPARE runs in the child first, knowing the pid
// the program will have. Returns the child's pid.
pid_t StartQtrc(const std::vector<std::string>& args, const std::string& input = "",
                void (*prepare)(pid_t, const std::string&) = nullptr, const std::string& where = "") {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (prepare) prepare(getpid(), where);
        if (!input.empty()) dup2(open(input.c_str(), O_RDONLY), 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        ExecQtrc(args);
    }
    return child;
}

int ExitOf(pid_t child) {
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Links to the description under the names the program's first two tries
// of a new file beside "out.img" would take.
void PlantLinks(pid_t pid, const std::string& folder) {
    const std::string stem = folder + "/.qtrc-" + std::to_string(pid) + "-";
    if (symlink((folder + "/op.txt").c_str(), (stem + "0.tmp").c_str()) != 0) _exit(126);
    if (link((folder + "/op.txt").c_str(), (stem + "1.tmp").c_str()) != 0) _exit(126);
}

// -o OUT writes a new file of its own beside OUT and renames it over OUT:
// never through a link someone left under the new file's name, never
// shared with another run, whatever OUT's length; and never over the
// description it reads, by whatever name that comes.
TEST(OutputFile, ANewFileOfItsOwnEveryTime) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const std::string image = RunQtrc({"compile", description, "-o", "-"}).out;
    ASSERT_EQ(image.size(), 280u);

    // Links in the way: skipped, and what they lead to is untouched.
    const std::string out = folder.Path("out.img");
    ASSERT_EQ(ExitOf(StartQtrc({"compile", description, "-o", out}, "", PlantLinks,
                             std::filesystem::absolute(folder.Folder()).string())),
              0);
    EXPECT_EQ(ReadBytes(out), image);
    EXPECT_EQ(ReadBytes(description), kOfficePrinter);
    int links = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Folder())) {
        if (entry.path().extension() != ".tmp") continue;
        EXPECT_EQ(ReadBytes(entry.path().string()), kOfficePrinter) << entry.path();
        std::filesystem::remove(entry.path());
        ++links;
    }
    EXPECT_EQ(links, 2);

    // A name of 250 bytes, five short of the most a folder takes.
    const std::string longName = folder.Path(std::string(246, 'n') + ".img");
    ASSERT_EQ(ExitOf(StartQtrc({"compile", description, "-o", longName})), 0);
    EXPECT_EQ(ReadBytes(longName), image);

    // Two runs into one OUT: OUT is always one whole image.
    const std::string other = folder.Write("other.txt", "*Version 2\n*PPM 30\n*FriendlyName \"Other\"\n");
    const std::string otherImage = RunQtrc({"compile", other, "-o", "-"}).out;
    ASSERT_NE(otherImage, image);
    for (int round = 0; round < 40; ++round) {
        pid_t a = StartQtrc({"compile", description, "-o", out});
        pid_t b = StartQtrc({"compile", other, "-o", out});
        ASSERT_EQ(ExitOf(a), 0);
        ASSERT_EQ(ExitOf(b), 0);
        const std::string written = ReadBytes(out);
        ASSERT_TRUE(written == image || written == otherImage) << "round " << round << ": " << written.size();
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.Folder())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " left behind";
    }

    // The description as standard input, named again as the output.
    EXPECT_NE(ExitOf(StartQtrc({"compile", "-", "-o", description}, description)), 0);
    EXPECT_EQ(ReadBytes(description), kOfficePrinter);
}

// Runs qtrc with its standard output a pipe nobody reads: SIGPIPE as the
// shell leaves it (default), standard error into a file.
ProgramRun RunIntoClosedPipe(const TestFolder& folder, const std::vector<std::string>& args) {
    const std::filesystem::path err = folder.Folder() / "stderr";
    ProgramRun run;
    int ends[2];
    if (pipe(ends) != 0) return run;
    close(ends[0]);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(ends[1], 1);
        dup2(e, 2);
        ExecQtrc(args);
    }
    close(ends[1]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.err = ReadBytes(err.string());
    return run;
}

// A reader that stops (`| head`) ends no command by a signal: exit 2,
// quietly, in every output format.
TEST(RedirectedOutput, ClosedPipeIsExitTwoNeverASignal) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    std::string findings;
    for (int i = 0; i < 2000; ++i) findings += "*PPM 1.5\n";
    const std::string bad = folder.Write("bad.txt", findings);
    const std::string image = folder.Path("op.img");
    ASSERT_EQ(RunQtrc({"compile", description, "-o", image}).code, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"lint", bad, "--max-findings", "0"},
        {"lint", bad, "--format", "json"},
        {"lint", bad, "--format", "sarif"},
        {"lint", "--list-checks"},
        {"dump", description, "--hex"},
        {"dump", description, "--format", "json"},
        {"verify", image},
        {"verify", image, "--format", "json"},
        {"decompile", image, "--format", "json"},
        {"diff", description, image, "--format", "json"},
        {"decompile", image, image, image},
        {"diff", description, image},
        {"compile", description, "-o", "-"},
        {"explain", "unknown-keyword"},
        {"cache", description},
        {"--help"},
    };
    for (const std::vector<std::string>& args : commands) {
        ProgramRun run = RunIntoClosedPipe(folder, args);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.err, "") << testing::PrintToString(args);
    }
}

// Runs qtrc in FOLDER with ARGS on a pseudo-terminal (standard input,
// output and error; output to a file when TO_FILE), in an environment of
// ENVIRONMENT alone. What reached the terminal, without the carriage
// returns it adds, is in out, or in err when output went to the file.
ProgramRun RunOnTerminal(const std::vector<std::string>& args, std::vector<std::string> environment,
                         const std::string& folder, bool toFile) {
    ProgramRun run;
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return run;
    const std::string side = ptsname(terminal);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        setsid();
        int t = open(side.c_str(), O_RDWR);
        if (t < 0 || chdir(folder.c_str()) != 0) _exit(127);
        for (int fd = 0; fd < 3; ++fd) dup2(t, fd);
        if (toFile) dup2(open("terminal.out", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        close(terminal);
        ExecQtrc(args, &environment);
    }
    // Read until the terminal's other side is closed by the program's end.
    char chunk[4096];
    for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) run.out.append(chunk, static_cast<size_t>(n));
    close(terminal);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    run.out = WithoutCarriageReturns(run.out);
    if (toFile) {
        run.err = run.out;
        run.out = ReadBytes(folder + "/terminal.out");
    }
    return run;
}

// NO_COLOR, TERM and whether standard output is a terminal are read by the
// program itself, so they are tried on a terminal: colour only where the
// three allow it, --color over all of them; no image written to a terminal.
// Output to a file is plain even when standard error is the terminal.
TEST(OnATerminal, ColourAndBinaryOutputFollowTheEnvironment) {
    TestFolder folder;
    folder.Write("fraction.txt", "*Version 1\n*PPM 1.5\n");
    folder.Write("op.txt", kOfficePrinter);
    folder.Write("bell.txt", "*Version 1\n*FriendlyName \"Loud\x1b[31mRed\x07\"\n");
    const std::string here = std::filesystem::absolute(folder.Folder()).string();
    const struct {
        std::vector<std::string> environment;
        std::vector<std::string> args;
        int code;
        bool colour;
        std::string shows;
        bool toFile = false;
    } cases[] = {
        {{"TERM=xterm"}, {"lint", "fraction.txt"}, 1, true, "fraction.txt:2:"},
        {{}, {"lint", "fraction.txt"}, 1, true, "fraction.txt:2:"},
        {{"TERM=xterm", "NO_COLOR=1"}, {"lint", "fraction.txt"}, 1, false, "fraction.txt:2:"},
        {{"TERM=xterm", "NO_COLOR="}, {"lint", "fraction.txt"}, 1, true, "fraction.txt:2:"},
        {{"TERM=dumb"}, {"lint", "fraction.txt"}, 1, false, "fraction.txt:2:"},
        {{"TERM=xterm"}, {"lint", "--color", "never", "fraction.txt"}, 1, false, "fraction.txt:2:"},
        {{"TERM=dumb", "NO_COLOR=1"}, {"lint", "--color", "always", "fraction.txt"}, 1, true, "fraction.txt:2:"},
        {{"TERM=xterm"}, {"lint", "fraction.txt"}, 1, false, "fraction.txt:2:", true},
        {{"TERM=xterm"}, {"compile", "op.txt", "-o", "-"}, 2, false, "qtrc: -o -: not written: standard output is a terminal"},
        {{"TERM=xterm"}, {"compile", "op.txt", "-o", "-"}, 0, false, "Office Printer", true},
        // A text's control bytes never reach the terminal as they are.
        {{"TERM=xterm"}, {"decompile", "bell.txt"}, 0, false, "\"Loud\\x1B[31mRed\\x07\""},
        {{"TERM=xterm"}, {"decompile", "bell.txt"}, 0, false, "shown as \\xNN on the terminal"},
        {{"TERM=xterm"}, {"decompile", "bell.txt"}, 0, true, "\"Loud\x1b[31mRed\x07\"", true},
    };
    for (const auto& c : cases) {
        const std::string what = testing::PrintToString(c.environment) + " " + testing::PrintToString(c.args);
        ProgramRun run = RunOnTerminal(c.args, c.environment, here, c.toFile);
        EXPECT_EQ(run.code, c.code) << what << "\n" << run.out << run.err;
        EXPECT_EQ(run.out.find("\x1b[") != std::string::npos, c.colour) << what << "\n" << run.out;
        EXPECT_NE((run.out + run.err).find(c.shows), std::string::npos) << what << "\n" << run.out << run.err;
    }
}
#endif

}  // namespace
