// qtrc's commands as a user runs them: exit codes, outputs, files.
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QTR32V1.h"
#include "qtrc_test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

using nlohmann::json;

// Finds PART anywhere in TEXT, so a check through it does not notice words added before or after
// it; where a whole message is promised, the tests compare with EXPECT_EQ instead. An empty PART
// is found in any text.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Two exit codes are told apart here: 0 when the program did what was asked, 2 when the command
// line is wrong or an input cannot be read. Code 1, for problems found inside an input, belongs to
// the tests further down.
TEST(QtrcUsage, ExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    // The names such as missing.txt are relative, so these cases count on the working directory
    // having no file of that name. --version gives 0 even after dump, which would otherwise want a
    // FILE: it is answered before the missing argument is complained about.
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"dump"}, 2},
        {{"lint", "a", "b"}, 2},
        {{"dump", "x", "--format", "yaml"}, 2},
        {{"--version"}, 0},
        {{"dump", "--version"}, 0},
        {{"--help"}, 0},
        {{"lint", "missing.txt"}, 2},
        {{"dump", "missing.txt"}, 2},
        {{"verify", "missing.txt"}, 2},
        {{"compile", "missing.txt", "-o", "out.bin"}, 2},
        {{"cache", "missing.txt"}, 2},
    };
    for (const Case& c : cases) {
        QtrcRun run = RunQtrc(c.args);
        EXPECT_EQ(run.code, c.code) << testing::PrintToString(c.args) << run.err;
    }
    // QTRC_VERSION is joined to the text before it by the compiler, so the macro must expand to a
    // string literal.
    EXPECT_TRUE(Has(RunQtrc({"--version"}).out, "qtrc " QTRC_VERSION));
    EXPECT_EQ(RunQtrc({"lint", "--version"}).out, RunQtrc({"--version"}).out);
    // After "--" nothing is read as an option, so "--version" is a file name here. Code 2 comes
    // from that file being absent; code 0 would mean the option had been honoured after all.
    EXPECT_EQ(RunQtrc({"dump", "--", "--version"}).code, 2);  // a file of that name, missing
}

// What a wrong invocation is told: the usage for none, the commands for a
// wrong one, never a library's wording.
TEST(QtrcUsage, WrongInvocationsAreToldPlainly) {
    QtrcRun none = RunQtrc({});
    EXPECT_EQ(none.err, "qtrc: usage: qtrc COMMAND [OPTIONS] FILE...: a command is needed: one of compile, dump, "
                        "lint, fmt, explain, cache, verify, decompile, diff or lsp (qtrc --help)\n");
    QtrcRun wrong = RunQtrc({"frobnicate", "x"});
    EXPECT_EQ(wrong.err, "qtrc: frobnicate: no such command: the commands are compile, dump, lint, fmt, explain, cache, "
                         "verify, decompile, diff and lsp (qtrc --help)\n");
    EXPECT_FALSE(Has(wrong.err, "A subcommand is required"));
}

// Every usage error is one line in qtrc's own words, exit 2, with the
// nearest name for a mistyped one.
TEST(QtrcUsage, UsageErrorsAreOneLine) {
    // The description given to these cases is a real, good one, so that code 2 can come only from
    // the wrong usage and not from a file that cannot be read.
    TestFolder folder;
    const std::string d = folder.Write("d.txt", kOfficePrinter);
    const struct {
        std::vector<std::string> args;
        std::string line;  // the whole of standard error, or its start when it ends in "..."
    } cases[] = {
        {{"dmp", d}, "qtrc: dmp: no such command: did you mean 'dump'? the commands are ..."},
        {{"Dump", d}, "qtrc: Dump: no such command: did you mean 'dump'? the commands are ..."},
        {{"dump", d, "--forma", "json"},
         "qtrc: --forma: no such option of qtrc dump: did you mean --format? (qtrc dump --help)\n"},
        {{"lint", "--disabel", "all", d}, "qtrc: --disabel: no such option of qtrc lint: did you mean --disable? ..."},
        {{"lint", d, "--format", "json", "--format", "text"},
         "qtrc: --format: usage: given more than once: it takes one value (qtrc lint --help)\n"},
        {{"--format", "json", "dump", d}, "qtrc: --format: not an option here: options follow the command ..."},
        {{"lint", "--disable", ",", d}, "qtrc: --disable: usage: an empty check name in ','..."},
        {{"lint", "--disable", "unknown-keyword,", d}, "qtrc: --disable: usage: an empty check name in 'unknown-keyword,'..."},
        {{"lint", "--enable", "a,,b", d}, "qtrc: --enable: usage: an empty check name in 'a,,b'..."},
        {{"lint", d, "--format"}, "qtrc: --format: usage: no value given (qtrc lint --help)\n"},
        {{"dump"}, "qtrc: dump: usage: FILE is required (qtrc dump --help)\n"},
        {{"--frobnicate"}, "qtrc: a command is needed: one of compile, dump, lint, fmt, explain, cache, verify, decompile "
                           "or diff (qtrc --help)\n"},
        {{"compile", d, "-o", ""}, "qtrc: -o: usage: the output name is empty: name a file, or - for standard output\n"},
        {{"diff", d, d, d}, "qtrc: " + d + ": not expected: one argument too many (qtrc diff --help)\n"},
    };
    // Three promises are checked for each case: code 2, the expected line on standard error, and
    // an empty standard output, so that a script reading the output gets nothing from a mistyped
    // call.
    for (const auto& c : cases) {
        QtrcRun run = RunQtrc(c.args);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(c.args);
        // An expected line that ends in "..." is compared only up to the dots, so a long list of
        // commands need not be repeated. rfind with position 0 can match at the start alone, which
        // makes it a test for a prefix.
        if (c.line.size() > 3 && c.line.substr(c.line.size() - 3) == "...") {
            EXPECT_EQ(run.err.rfind(c.line.substr(0, c.line.size() - 3), 0), 0u) << run.err;
            // A prefix would also match a message of several lines, so the line feeds are counted
            // here; the exact comparison in the other branch covers that by itself.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        } else {
            EXPECT_EQ(run.err, c.line) << testing::PrintToString(c.args);
        }
        EXPECT_EQ(run.out, "") << testing::PrintToString(c.args);
    }
    // Several of the wrong calls name a command that would compile d.txt. No cache file beside it
    // shows that the arguments are checked before the work starts, even for the case with an empty
    // -o name.
    EXPECT_FALSE(std::filesystem::exists(folder.Folder() / "d.QTC"));
}

// Each pair is a command and a piece of text its help must contain. A command may stand in the
// list several times, once for each option or word that has to stay documented.
TEST(QtrcUsage, HelpForEachCommand) {
    const std::pair<const char*, const char*> commands[] = {
        {"compile", "--output"}, {"dump", "--hex"}, {"lint", "--color"}, {"cache", "--clean"}, {"verify", "IMAGE"},
        {"decompile", "FILE"},   {"diff", "B"},         {"explain", "CHECK"}, {"lint", "--disable"},
        {"lint", "--enable"},    {"lint", "--werror"},  {"lint", "--quiet"},  {"lint", "--max-findings"},
        {"lint", "--list-checks"}, {"lint", "sarif"}, {"cache", "- for standard input"}};
    for (const auto& [command, option] : commands) {
        QtrcRun run = RunQtrc({command, "--help"});
        EXPECT_EQ(run.code, 0) << command;
        EXPECT_TRUE(Has(run.out, option)) << command << "\n" << run.out;
    }
}

// Compares three ways to the same image: the file written by -o, the buffer filled by LoadQTRInfo
// and the bytes sent to standard output. If one of them drifts from the others, programs using the
// library and files made by qtrc no longer agree.
TEST(QtrcCompile, WritesTheImageTheLibraryHandsOut) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    std::string image = folder.Path("op.img");
    QtrcRun run = RunQtrc({"compile", description, "-o", image});
    ASSERT_EQ(run.code, 0) << run.err;
    std::string bytes = ReadBytes(image);
    ASSERT_EQ(bytes.size(), 280u);

    DWORD length = 0;
    // The first call passes no buffer, so it returns 0 and only sets length. The second gets a
    // buffer of that length and returns 1. The string must be sized between the two calls.
    ASSERT_EQ(LoadQTRInfo(description.c_str(), nullptr, 0, &length), 0);
    std::string loaded(length, '\0');
    ASSERT_EQ(LoadQTRInfo(description.c_str(), loaded.data(), length, &length), 1);
    EXPECT_EQ(bytes, loaded);

    QtrcRun toStdout = RunQtrc({"compile", description, "-o", "-"});
    // An image holds zero bytes, so the captured output has to be compared as a std::string with
    // its length; a comparison as a C string would stop at the first zero.
    EXPECT_EQ(toStdout.out, bytes);
}

TEST(QtrcCompile, WithoutOutputWritesTheCacheFile) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    // The empty op.QTC is there before the run, so the test also shows that a useless cache file
    // in the way is replaced: it must have 280 bytes afterwards.
    folder.Write("op.QTC", "");  // what an interrupted write leaves
    QtrcRun run = RunQtrc({"compile", description});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadBytes(folder.Path("op.QTC")).size(), 280u);
    EXPECT_TRUE(Has(RunQtrc({"cache", description}).out, "fresh"));

    // A description named like a cache file has none, nor one whose cache
    // file's name would be too long; each is told for what it is.
    std::string own = folder.Write("self.qtc", kOfficePrinter);
    // The extension here is written in lower case while the cache file's is QTC, so the match must
    // ignore case. Without the refusal, the image would be written over the text it was compiled
    // from.
    QtrcRun self = RunQtrc({"compile", own});
    EXPECT_EQ(self.code, 2);
    EXPECT_EQ(self.err, "qtrc: " + own + ": has no cache file: its extension is QTC, so it would be its own cache "
                        "file: use -o\n");
#ifndef _WIN32  // a name this long passes Windows' path limit
    // The name alone has 250 + 4 = 254 characters, within the usual limit of 255 for one file
    // name, so the description itself can be created. With its folder in front the path no longer
    // fits the 259 characters the message speaks of.
    std::string longName = folder.Write(std::string(250, 'n') + ".txt", kOfficePrinter);
    QtrcRun tooLong = RunQtrc({"compile", longName});
    EXPECT_EQ(tooLong.code, 2);
    EXPECT_TRUE(Has(tooLong.err, ": has no cache file: its cache file's name would not fit 259 characters: use -o\n"))
        << tooLong.err;
#endif
    EXPECT_TRUE(Has(RunQtrc({"cache", own}).out, "cache: never used for this path: its extension is QTC"));
}

// compile never writes its image over its description, whatever the
// output's name, and never writes binary to a terminal.
TEST(QtrcCompile, RefusesToOverwriteItsInput) {
    TestFolder folder;
    std::string description = folder.Write("victim.txt", kOfficePrinter);
    // Other spellings of one path: comparing the names as text would take "./victim.txt" or a way
    // through the parent folder for another file, and the description would be lost. The check has
    // to find out which file a path leads to.
    std::vector<std::string> sameFile = {description, folder.Path("./victim.txt"),
                                         folder.Path("../" + folder.Folder().filename().string() + "/victim.txt")};
    std::error_code linked;
    // A hard link is a second name for the same file, with nothing in the path to give it away.
    // Some file systems have none; the error code then leaves this spelling out instead of failing
    // the test.
    std::filesystem::create_hard_link(folder.Folder() / "victim.txt", folder.Folder() / "link.txt", linked);
    if (!linked) sameFile.push_back(folder.Path("link.txt"));
    for (const std::string& output : sameFile) {
        QtrcRun run = RunQtrc({"compile", description, "-o", output});
        EXPECT_EQ(run.code, 2) << output;
        EXPECT_TRUE(Has(run.err, "not written: it is the description")) << run.err;
        // The refusal alone is not enough: the description must still have its old content, since
        // a program that opened the output for writing before it checked would already have
        // emptied it.
        EXPECT_EQ(ReadBytes(description), kOfficePrinter) << output;
    }
    // The first field of Terminal says that standard output is a terminal. The output must stay
    // empty: the refusal comes before the first byte of the image, not after a part of it.
    QtrcRun terminal = RunQtrc({"compile", description, "-o", "-"}, Terminal{true, false, false});
    EXPECT_EQ(terminal.code, 2);
    EXPECT_EQ(terminal.out, "");
    EXPECT_TRUE(Has(terminal.err, "standard output is a terminal")) << terminal.err;
#ifndef _WIN32
    // A terminal named as the output (/dev/tty, a pseudo-terminal) is refused too.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // A pseudo-terminal's other end can be opened only after grantpt and unlockpt. Where the
    // system gives none, this check is passed over without a message, as the rest of the test does
    // not depend on it.
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
        // ptsname returns a buffer of its own that a later call may overwrite, so the name is
        // copied into a string. The master end stays open until the run is over, because the named
        // terminal goes away with it.
        const std::string tty = ptsname(master);
        QtrcRun named = RunQtrc({"compile", description, "-o", tty});
        EXPECT_EQ(named.code, 2);
        EXPECT_EQ(named.err, "qtrc: " + tty + ": cannot be written: it is a terminal, and an image is binary: "
                             "redirect it or name a file\n");
    }
    if (master >= 0) close(master);
#endif
}

// A symbolic link given to -o keeps being a link: its target gets the
// image. One that leads nowhere is refused, and nothing is created.
TEST(QtrcCompile, WritesTheTargetOfALink) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    TestFolder folder;
    namespace fs = std::filesystem;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    std::string target = folder.Write("real.img", "old");
    // A relative target is resolved from the link's own folder, not from the working directory, so
    // this leads to the real.img written above.
    fs::create_symlink("real.img", folder.Folder() / "link.img");
    QtrcRun run = RunQtrc({"compile", description, "-o", folder.Path("link.img")});
    EXPECT_EQ(run.code, 0) << run.err;
    // Putting a finished file in place by renaming it onto the given name would replace the link
    // itself. The link must survive and the 280 bytes must be in its target, so the link has to be
    // followed before the image is put in place.
    EXPECT_TRUE(fs::is_symlink(folder.Folder() / "link.img"));
    EXPECT_EQ(ReadBytes(target).size(), 280u);

    // The folder "nowhere" does not exist, so the target could not be created either. The link is
    // left as it was, and the message gives the target as it is written in the link.
    fs::create_symlink("nowhere/x.img", folder.Folder() / "dangling.img");
    QtrcRun dangling = RunQtrc({"compile", description, "-o", folder.Path("dangling.img")});
    EXPECT_EQ(dangling.code, 2);
    EXPECT_EQ(dangling.err, "qtrc: " + folder.Path("dangling.img") + ": cannot be written: it is a symbolic link to "
                            "'nowhere/x.img', which cannot be reached: No such file or directory\n");
    EXPECT_TRUE(fs::is_symlink(folder.Folder() / "dangling.img"));

    // A link to the description is the description.
    fs::create_symlink("op.txt", folder.Folder() / "to-desc.img");
    EXPECT_EQ(RunQtrc({"compile", description, "-o", folder.Path("to-desc.img")}).code, 2);
    EXPECT_EQ(ReadBytes(description), kOfficePrinter);
#endif
}

// dump says where its image came from: compiled (and whether the cache
// file was written), or taken from a fresh cache file, edited or not.
TEST(QtrcDump, SaysWhereTheImageCameFrom) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    QtrcRun compiled = RunQtrc({"dump", description});
    EXPECT_TRUE(Has(compiled.out, ": description compiled to an image of 280 bytes; cache file ")) << compiled.out;
    EXPECT_TRUE(Has(compiled.out, "op.QTC written\n"));
    // The order of the runs matters: the dump above compiled the text and wrote op.QTC, so this
    // second dump of the same description finds it fresh and reports the cache file as its origin.
    json first = json::parse(RunQtrc({"dump", description, "--format", "json"}).out);
    EXPECT_EQ(first["origin"], "cache file");

    // An edited cache file, still newer than the description: shown as
    // what it is, never as compiled from the text.
    std::string cache = folder.Path("op.QTC");
    std::string bytes = ReadBytes(cache);
    // The version field starts at byte 4 of the header, after the 4-byte length. The 9 serves as a
    // mark: it is not in the description, so a dump that shows it must have read the cache file.
    bytes[4] = 9;  // Version
    auto time = std::filesystem::last_write_time(description) + std::chrono::seconds(2);
    // The stream is a temporary that is closed at the end of this statement. Only then is the time
    // set below; the other way round, the write would move the time again and the 2 seconds of
    // lead over the description would be lost.
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::last_write_time(cache, time);
    QtrcRun cached = RunQtrc({"dump", description});
    EXPECT_TRUE(Has(cached.out, ": image of 280 bytes taken from the fresh cache file ")) << cached.out;
    EXPECT_TRUE(Has(cached.out, "Version                    9\n"));
    json j = json::parse(RunQtrc({"dump", description, "--format", "json"}).out);
    EXPECT_EQ(j["input"], "description");
    EXPECT_EQ(j["origin"], "cache file");
    EXPECT_EQ(j["cacheWritten"], false);

    // The same file named directly is an image and not a description's cache: there is no text
    // behind it, so its origin changes and cacheFile is null.
    json image = json::parse(RunQtrc({"dump", cache, "--format", "json"}).out);
    EXPECT_EQ(image["input"], "image");
    EXPECT_EQ(image["origin"], "image file");
    EXPECT_TRUE(image["cacheFile"].is_null());
    EXPECT_TRUE(Has(RunQtrc({"dump", cache}).out, ": cache file (a compiled image) of 280 bytes; no lines"));
}

TEST(QtrcDump, DescriptionAndImageGiveTheSameListing) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    std::string image = folder.Path("op.img");
    ASSERT_EQ(RunQtrc({"compile", description, "-o", image}).code, 0);
    QtrcRun fromText = RunQtrc({"dump", description});
    QtrcRun fromImage = RunQtrc({"dump", image});
    ASSERT_EQ(fromText.code, 0);
    ASSERT_EQ(fromImage.code, 0);
    // The same but for the first line and the lines only a compile gives.
    auto body = [](const std::string& s) {
        std::string shown = s.substr(s.find('\n'));
        for (size_t at; (at = shown.find("  from line ")) != std::string::npos;) {
            shown.erase(at, shown.find('\n', at) - at);
        }
        return shown;
    };
    EXPECT_EQ(body(fromText.out), body(fromImage.out));
    EXPECT_TRUE(Has(fromText.out, "PrivateID                  0x0000005A"));
    EXPECT_TRUE(Has(fromText.out, "DefaultInputSlotOffset     232 (0x00E8)"));
    // The numbers fit together: two entries of 12 bytes at 192 and 204 end at 216, the texts of 8
    // bytes each, \"600 dpi\" and \"300 dpi\" with their zero, stand at 216 and 224, and the next
    // item starts at 232.
    EXPECT_TRUE(Has(fromText.out, "[1] at 204: 2 300 \"300 dpi\" (text at 224)"));
}

// A text offset past the image's end: no text is shown as if it were
// empty, and the exit code says the image is unsound.
TEST(QtrcDump, TextOutsideTheImage) {
    TestFolder folder;
    std::string image = folder.Path("op.img");
    ASSERT_EQ(RunQtrc({"compile", folder.Write("op.txt", kOfficePrinter), "-o", image}).code, 0);
    std::string bytes = ReadBytes(image);
    // In decimal this is 4294967280. So near the top of 32 bits, adding 16 gives 0 again, so a
    // bounds check that adds to the offset in 32 bits could take it for one inside the image.
    const uint32_t textOffset = 0xFFFFFFF0;
    // A resolution entry begins at 192 with its first value, and its text offset follows 4 bytes
    // later, at 196. The two values are left alone, which is why the dump still shows 1 and 600.
    memcpy(&bytes[196], &textOffset, 4);  // Resolution[0]'s text
    const std::string outside = folder.Write("outside.img", bytes);
    QtrcRun text = RunQtrc({"dump", outside});
    EXPECT_EQ(text.code, 1);
    EXPECT_TRUE(Has(text.out, "[0] at 192: 1 600 (text at 4294967280: outside the image of 280 bytes)\n")) << text.out;
    EXPECT_TRUE(Has(text.out, "\n1 text lies outside the image: it is unsound")) << text.out;
    EXPECT_FALSE(Has(text.out, "\"\" (text at 4294967280)")) << text.out;
    QtrcRun j = RunQtrc({"dump", outside, "--format", "json"});
    EXPECT_EQ(j.code, 1);
    // Index 5 is Resolution: it comes after FriendlyName, PrinterName, DefaultMemorySize,
    // MemorySize and SupportFeature, and items without entries keep their place in the list.
    const json entry = json::parse(j.out)["items"][5]["entries"][0];
    EXPECT_EQ(entry["textOffset"], 4294967280u);
    // Null and not an empty string: an entry may really have an empty text, and a reader of the
    // JSON must be able to tell that from a text that could not be read.
    EXPECT_TRUE(entry["text"].is_null());
    EXPECT_TRUE(entry["textBytes"].is_null());
}

TEST(QtrcDump, TextsAreEscapedNeverRaw) {
    TestFolder folder;
    // Byte 0xE9 can begin a double-byte character in code page 932, but 0x01 cannot end one, so
    // both are shown as escapes. The backslash is doubled, so that a real backslash and the start
    // of an escape stay distinct.
    std::string description = folder.Write("e.txt", "*FriendlyName \"caf\xE9\x01 \\ \"\n*InputSlot \"a\nb\nc\" 1\n");
    QtrcRun run = RunQtrc({"dump", description});
    ASSERT_EQ(run.code, 0);
    EXPECT_TRUE(Has(run.out, "\"caf\\xE9\\x01 \\\\ \""));
    EXPECT_TRUE(Has(run.out, "\"ab\\nc\""));  // continuation lines: a line feed after each but the last
    // The loop uses unsigned char because bytes from 0x80 up would be negative as a signed char.
    // Apart from line feeds, only printable ASCII may appear, so a text in a description cannot
    // send control codes to a terminal.
    for (unsigned char c : run.out) {
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
    }
}

// --charset on every command that shows texts; JSON keeps the bytes.
TEST(QtrcDump, TextsShownByCharset) {
    TestFolder folder;
    // The third character is written \\x83\\x62 because a hexadecimal escape takes all the
    // hexadecimal digits that follow, and the letter b is one. The end of the text holds two hard
    // cases: a pair, 85 40, that is shown as escapes, and a lead byte 83 with nothing after it.
    const std::string description = folder.Write("j.txt", "*FriendlyName \"\x83J\x83Z\x83\x62\x83g\xB6\x85\x40\x83\"\n");
    const struct {
        const char* charset;
        std::string shown;
    } cases[] = {
        {"", "\"カセットｶ\\x85\\x40\\x83\""},
        {"cp932", "\"カセットｶ\\x85\\x40\\x83\""},
        {"CP932", "\"カセットｶ\\x85\\x40\\x83\""},  // as people write code page names
        {"utf-8", "\"\\x83J\\x83Z\\x83b\\x83g\\xB6\\x85@\\x83\""},
        {"bytes", "\"\\x83J\\x83Z\\x83b\\x83g\\xB6\\x85@\\x83\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"dump", description};
        // The empty name stands for a call without --charset. It expects the same text as cp932,
        // which pins down the default.
        if (*c.charset != 0) args.insert(args.end(), {"--charset", c.charset});
        QtrcRun text = RunQtrc(args);
        ASSERT_EQ(text.code, 0) << text.err;
        EXPECT_TRUE(Has(text.out, "[0] at 168: " + c.shown + " (text at 168)")) << c.charset << "\n" << text.out;
        args.insert(args.end(), {"--format", "json"});
        QtrcRun run = RunQtrc(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const json entry = json::parse(run.out)["items"][0]["entries"][0];
        EXPECT_EQ("\"" + entry["text"].get<std::string>() + "\"", c.shown) << c.charset;
        // The bytes are the same whatever the charset: 12 bytes, 24 digits. A program that needs
        // the exact text can read textBytes, since the shown text depends on the option.
        EXPECT_EQ(entry["textBytes"], "834a835a83628367b6854083") << c.charset;
    }
    QtrcRun wrong = RunQtrc({"dump", description, "--charset", "sjis"});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_TRUE(Has(wrong.err, "--charset")) << wrong.err;
}

TEST(QtrcDump, HexdumpRowsNameTheirItem) {
    TestFolder folder;
    QtrcRun run = RunQtrc({"dump", folder.Write("op.txt", kOfficePrinter), "--hex"});
    ASSERT_EQ(run.code, 0);
    // The 7 skips the heading itself, which is a line feed, the word Bytes and another line feed,
    // so the first line read below is already a row.
    std::string rows = run.out.substr(run.out.find("\nBytes\n") + 7);
    size_t count = 0, bytes = 0;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line); ++count) {
        // The region is what follows the last pair of spaces in the row. This works because a
        // region's name, such as \"Resolution[0] text\", has single spaces only.
        std::string region = line.substr(line.rfind("  ") + 2);
        EXPECT_FALSE(region.empty() || region == "(no item)") << line;
        // The first 8 columns hold the offset, then come 16 cells of 3 columns, 48 in all. Looking
        // at the first digit of each cell counts the bytes and passes over blank cells, which
        // appear where an item begins or ends inside a row.
        for (size_t i = 8; i < 8 + 48; i += 3) bytes += line[i] != ' ' ? 1 : 0;
    }
    EXPECT_EQ(bytes, 280u);
    // The row starts at 0x00d0 but the text at 0x00d8, so its first 8 cells are blank: bytes of
    // another region are shown in a row of their own.
    EXPECT_TRUE(Has(rows, "  00d0                          36 30 30 20 64 70 69 00          600 dpi.  Resolution[0] text"));
}

// The whole document of a small description, written out by hand: a
// field dropped, renamed or changed anywhere shows. PPM and a resolution
// are negative (signed in the image); an empty item has count 0.
TEST(QtrcDump, JsonIsTheWholeDocument) {
    TestFolder folder;
    const std::string description =
        folder.Write("small.txt", "*Version 1\n*FriendlyName \"Desk\"\n*PPM -3\n*Resolution 1 \"hi\" -600\n"
                                  "*InputSlot \"T\" 2\n");
    // The offsets can be worked out by hand. The header has 42 fields of 4 bytes, 168 in all.
    // \"Desk\" and its zero take 5 bytes, padded to 8, which gives 176. The resolution has 12
    // bytes and \"hi\" padded to 4, giving 192; the input slot has 8 and 4, giving 204, the
    // length. An empty item takes no room, so its offset equals that of the next item.
    json expected = json::parse(R"({
      "schema": "qtrc-dump/1", "file": "FILE", "input": "description", "origin": "compiled",
      "cacheFile": "CACHE", "cacheWritten": true, "length": 204, "lines": true,
      "header": [
        {"name": "ImageLength", "offset": 0, "kind": "length", "value": 204, "line": null},
        {"name": "Version", "offset": 4, "kind": "decimal", "value": 1, "line": 1},
        {"name": "FriendlyNameOffset", "offset": 8, "kind": "offset", "value": 168, "line": null},
        {"name": "PrinterNameOffset", "offset": 12, "kind": "offset", "value": 176, "line": null},
        {"name": "PPM", "offset": 16, "kind": "decimal", "value": -3, "line": 3},
        {"name": "PrivateID", "offset": 20, "kind": "hexadecimal", "value": 0, "line": null},
        {"name": "DefaultLocalTime", "offset": 24, "kind": "decimal", "value": 0, "line": null},
        {"name": "Flags", "offset": 28, "kind": "hexadecimal", "value": 0, "line": null},
        {"name": "PresetFlags", "offset": 32, "kind": "hexadecimal", "value": 0, "line": null},
        {"name": "Reserved", "offset": 36, "kind": "reserved", "value": 0, "line": null},
        {"name": "MemorySizeCount", "offset": 40, "kind": "count", "value": 0, "line": null},
        {"name": "MemorySizeOffset", "offset": 44, "kind": "offset", "value": 176, "line": null},
        {"name": "DefaultMemorySizeOffset", "offset": 48, "kind": "offset", "value": 176, "line": null},
        {"name": "SupportFeatureCount", "offset": 52, "kind": "count", "value": 0, "line": null},
        {"name": "SupportFeatureOffset", "offset": 56, "kind": "offset", "value": 176, "line": null},
        {"name": "ResolutionCount", "offset": 60, "kind": "count", "value": 1, "line": 4},
        {"name": "ResolutionOffset", "offset": 64, "kind": "offset", "value": 176, "line": null},
        {"name": "DefaultResolution", "offset": 68, "kind": "decimal", "value": 0, "line": null},
        {"name": "InputSlotCount", "offset": 72, "kind": "count", "value": 1, "line": 5},
        {"name": "InputSlotOffset", "offset": 76, "kind": "offset", "value": 192, "line": null},
        {"name": "DefaultInputSlotOffset", "offset": 80, "kind": "offset", "value": 192, "line": null},
        {"name": "InputDeviceCount", "offset": 84, "kind": "count", "value": 0, "line": null},
        {"name": "InputDeviceOffset", "offset": 88, "kind": "offset", "value": 204, "line": null},
        {"name": "OptionDeviceCount", "offset": 92, "kind": "count", "value": 0, "line": null},
        {"name": "OptionDeviceOffset", "offset": 96, "kind": "offset", "value": 204, "line": null},
        {"name": "FormDeviceCount", "offset": 100, "kind": "count", "value": 0, "line": null},
        {"name": "FormDeviceOffset", "offset": 104, "kind": "offset", "value": 204, "line": null},
        {"name": "MaxForm1", "offset": 108, "kind": "decimal", "value": 0, "line": null},
        {"name": "MaxForm2", "offset": 112, "kind": "decimal", "value": 0, "line": null},
        {"name": "MinForm1", "offset": 116, "kind": "decimal", "value": 0, "line": null},
        {"name": "MinForm2", "offset": 120, "kind": "decimal", "value": 0, "line": null},
        {"name": "FormPortCount", "offset": 124, "kind": "count", "value": 0, "line": null},
        {"name": "FormPortOffset", "offset": 128, "kind": "offset", "value": 204, "line": null},
        {"name": "FormLandCount", "offset": 132, "kind": "count", "value": 0, "line": null},
        {"name": "FormLandOffset", "offset": 136, "kind": "offset", "value": 204, "line": null},
        {"name": "FormPortCompatibleCount", "offset": 140, "kind": "count", "value": 0, "line": null},
        {"name": "FormPortCompatibleOffset", "offset": 144, "kind": "offset", "value": 204, "line": null},
        {"name": "FormLandCompatibleCount", "offset": 148, "kind": "count", "value": 0, "line": null},
        {"name": "FormLandCompatibleOffset", "offset": 152, "kind": "offset", "value": 204, "line": null},
        {"name": "DefaultFormOffset", "offset": 156, "kind": "offset", "value": 204, "line": null},
        {"name": "ApplicationCount", "offset": 160, "kind": "count", "value": 0, "line": null},
        {"name": "ApplicationOffset", "offset": 164, "kind": "offset", "value": 204, "line": null}
      ],
      "items": [
        {"name": "FriendlyName", "offset": 168, "size": 8, "count": 1, "entries": [
          {"offset": 168, "values": [], "textOffset": 168, "text": "Desk", "textBytes": "4465736b", "line": 2}]},
        {"name": "PrinterName", "offset": 176, "size": 0, "count": 0, "entries": []},
        {"name": "DefaultMemorySize", "offset": 176, "size": 0, "count": 0, "entries": []},
        {"name": "MemorySize", "offset": 176, "size": 0, "count": 0, "entries": []},
        {"name": "SupportFeature", "offset": 176, "size": 0, "count": 0, "entries": []},
        {"name": "Resolution", "offset": 176, "size": 16, "count": 1, "entries": [
          {"offset": 176, "values": [1, -600], "textOffset": 188, "text": "hi", "textBytes": "6869", "line": 4}]},
        {"name": "DefaultInputSlot", "offset": 192, "size": 0, "count": 0, "entries": []},
        {"name": "InputSlot", "offset": 192, "size": 12, "count": 1, "entries": [
          {"offset": 192, "values": [2], "textOffset": 200, "text": "T", "textBytes": "54", "line": 5}]},
        {"name": "InputDevice", "offset": 204, "size": 0, "count": 0, "entries": []},
        {"name": "OptionDevice", "offset": 204, "size": 0, "count": 0, "entries": []},
        {"name": "FormDevice", "offset": 204, "size": 0, "count": 0, "entries": []},
        {"name": "DefaultForm", "offset": 204, "size": 0, "count": 0, "entries": []},
        {"name": "FormPort", "offset": 204, "size": 0, "count": 0, "entries": []},
        {"name": "FormLand", "offset": 204, "size": 0, "count": 0, "entries": []},
        {"name": "FormPortCompatible", "offset": 204, "size": 0, "count": 0, "entries": []},
        {"name": "FormLandCompatible", "offset": 204, "size": 0, "count": 0, "entries": []},
        {"name": "Application", "offset": 204, "size": 0, "count": 0, "entries": []}
      ]
    })");
    // The two paths depend on the test's folder and are known only when it runs, so placeholders
    // in the document are replaced before the comparison.
    expected["file"] = description;
    expected["cacheFile"] = folder.Path("small.QTC");
    QtrcRun run = RunQtrc({"dump", "--format", "json", description});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(json::parse(run.out), expected);

    // --hex adds the bytes, in rows that each name their region and
    // together are the image.
    run = RunQtrc({"dump", "--format", "json", "--hex", "--no-cache", description});
    ASSERT_EQ(run.code, 0) << run.err;
    json hex = json::parse(run.out);
    std::string bytes;
    for (const json& row : hex["bytes"]) {
        // Two digits stand for one byte, so half the length collected so far is the offset at
        // which the next row must begin. A gap, an overlap or a row out of order fails here.
        EXPECT_EQ(row["offset"], bytes.size() / 2) << row;
        EXPECT_FALSE(row["region"].get<std::string>().empty()) << row;
        bytes += row["bytes"].get<std::string>();
    }
    EXPECT_EQ(hex["bytes"][0]["region"], "header");
    std::string image;
    // The image to compare with is the cache file the first run wrote. Reading its bytes as
    // unsigned char keeps c >> 4 within 0 to 15; a negative value would index outside the digits.
    for (unsigned char c : ReadBytes(folder.Path("small.QTC"))) {
        image += "0123456789abcdef"[c >> 4];
        image += "0123456789abcdef"[c & 15];
    }
    EXPECT_EQ(bytes, image);
    EXPECT_EQ(hex["cacheFile"], nullptr);
    EXPECT_EQ(hex["header"], expected["header"]);
    EXPECT_EQ(hex["items"], expected["items"]);
}

TEST(QtrcLint, CompilerStyleDiagnosticsWithCaret) {
    TestFolder folder;
    std::string path = folder.Write("d.txt", "*Version 1\n\t*resolution 1 \"a\" 2\n");
    QtrcRun run = RunQtrc({"lint", path});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(Has(run.out, path + ":2:2: warning: '*resolution' is no keyword"));
    // The tab before the keyword is shown as a single space, so after the indent of two the line
    // starts with three, and the caret stands under the asterisk. The mark is as long as the word:
    // one caret and 10 tildes for the 11 characters of *resolution.
    EXPECT_TRUE(Has(run.out, "[unknown-keyword]\n   *resolution 1 \"a\" 2\n   ^" + std::string(10, '~') + "\n"));
    EXPECT_FALSE(Has(run.out, "\x1b["));

    QtrcRun clean = RunQtrc({"lint", folder.Write("c.txt", kOfficePrinter)});
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.out, "");

    // A note alone is no problem.
    QtrcRun note = RunQtrc({"lint", folder.Write("n.txt", "*DefaultResolution 3\n")});
    EXPECT_EQ(note.code, 0);
    EXPECT_TRUE(Has(note.out, ": note: "));
}

// Lines with texts shown decoded, the caret under its column: a
// double-byte character takes two.
TEST(QtrcLint, DecodedLinesKeepTheCaretInPlace) {
    TestFolder folder;
    const std::string path = folder.Write("k.txt", "*InputSlot \"\x83J\x83Z\x83\x62\x83g\" 1x\n");
    QtrcRun run = RunQtrc({"lint", path});
    // The x is wrong after the 1. Before it stand 11 columns of keyword and space, a quote, 4
    // characters of 2 columns, a quote, a space and the 1: 23 in all, plus the indent of 2.
    EXPECT_TRUE(Has(run.out, "[number-junk]\n  *InputSlot \"カセット\" 1x\n" + std::string(2 + 23, ' ') + "^\n"))
        << run.out;
    QtrcRun bytes = RunQtrc({"lint", "--charset", "bytes", path});
    // As bytes, each of the 4 characters is shown in 5 columns, such as \\x83J, so 12 + 20 + 3 =
    // 35 columns stand before the x. The caret is placed by what is shown and not by the bytes of
    // the file.
    EXPECT_TRUE(Has(bytes.out, "\n  *InputSlot \"\\x83J\\x83Z\\x83b\\x83g\" 1x\n" + std::string(2 + 35, ' ') + "^\n"))
        << bytes.out;
}

TEST(QtrcLint, ColourOnATerminalUnlessNoColor) {
    // The fields of Terminal are, in order: output is a terminal, NO_COLOR is set, and TERM is
    // dumb. With \"auto\" the first must hold and neither of the others may; \"always\" and
    // \"never\" decide without looking at them.
    EXPECT_TRUE(UseColor("auto", Terminal{true, false}));
    EXPECT_FALSE(UseColor("auto", Terminal{true, true}));
    EXPECT_FALSE(UseColor("auto", Terminal{true, false, true}));  // TERM=dumb
    EXPECT_TRUE(UseColor("always", Terminal{true, false, true}));
    EXPECT_FALSE(UseColor("auto", Terminal{false, false}));
    EXPECT_TRUE(UseColor("always", Terminal{false, true}));
    EXPECT_FALSE(UseColor("never", Terminal{true, false}));
    TestFolder folder;
    std::string path = folder.Write("d.txt", "*resolution 1\n");
    EXPECT_TRUE(Has(RunQtrc({"lint", path}, Terminal{true, false}).out, "\x1b[1;35mwarning:"));
    EXPECT_FALSE(Has(RunQtrc({"lint", path}, Terminal{true, true}).out, "\x1b["));
}

TEST(QtrcLint, JsonSchema) {
    TestFolder folder;
    QtrcRun run = RunQtrc({"lint", folder.Write("d.txt", "*PPM 1.5\n*DefaultResolution 3\n"), "--format", "json"});
    EXPECT_EQ(run.code, 1);
    json j = json::parse(run.out);
    EXPECT_EQ(j["schema"], "qtrc-lint/1");
    EXPECT_EQ(j["warnings"], 1);
    EXPECT_EQ(j["notes"], 1);
    ASSERT_EQ(j["diagnostics"].size(), 2u);
    // The warning marks the part that is lost, \".5\": the point is the 7th column, at offset 6
    // counted from 0, and endColumn 9 is the column just after the 5.
    EXPECT_EQ(j["diagnostics"][0], json::parse(R"({"line":1,"column":7,"offset":6,"severity":"warning",
        "check":"fraction-dropped","message":"fraction dropped: 1.5 reads as 1","endColumn":9,
        "docs":"docs/qtrc.md#fraction-dropped"})"));
    EXPECT_EQ(j["diagnostics"][1]["severity"], "note");
}

TEST(QtrcCache, StatesVerifyAndClean) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    std::string cache = folder.Path("op.QTC");

    QtrcRun missing = RunQtrc({"cache", description});
    EXPECT_EQ(missing.code, 0);
    // A missing cache file is a normal state, so plain cache ends with 0. With --verify the same
    // state gives 1, because the comparison that was asked for could not be made.
    EXPECT_TRUE(Has(missing.out, "missing"));
    EXPECT_EQ(RunQtrc({"cache", description, "--verify"}).code, 1);

    ASSERT_EQ(RunQtrc({"compile", description}).code, 0);
    QtrcRun fresh = RunQtrc({"cache", description, "--verify"});
    EXPECT_EQ(fresh.code, 0) << fresh.out;
    EXPECT_TRUE(Has(fresh.out, "fresh"));
    EXPECT_TRUE(Has(fresh.out, "identical to a fresh compile"));

    // Same length, one byte changed, still newer than the description.
    // Times are set whole seconds apart: some platforms' file clocks set
    // no finer than that.
    // The text becomes "カ0 dpi" in code page 932, shown as --charset says.
    std::string bytes = ReadBytes(cache);
    // 0xd8 is 216, the start of the text \"600 dpi\". The bytes 83 4A replace its first two
    // characters and together make one character in code page 932, while the length of the file
    // stays the same, so only a comparison of the content can find the change.
    bytes[0xd8] = '\x83';
    bytes[0xd9] = 'J';
    auto time = std::filesystem::last_write_time(description) + std::chrono::seconds(2);
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::last_write_time(cache, time);
    const struct {
        std::vector<std::string> charset;
        std::string shown;
    } charsets[] = {
        {{}, "\"カ0 dpi\""},
        {{"--charset", "utf-8"}, "\"\\x83J0 dpi\""},
        {{"--charset", "bytes"}, "\"\\x83J0 dpi\""},
    };
    for (const auto& c : charsets) {
        std::vector<std::string> args{"cache", description, "--verify"};
        args.insert(args.end(), c.charset.begin(), c.charset.end());
        QtrcRun differs = RunQtrc(args);
        EXPECT_EQ(differs.code, 1);
        EXPECT_TRUE(Has(differs.out, "differs from a fresh compile (fresh compile -> cache file), first "
                                     "Resolution[0].Name: \"600 dpi\" -> " + c.shown))
            << differs.out;
    }

    // The times now move in steps, with t as the description's first time: the cache file was set
    // to t + 2, and this puts the description at t + 5, which makes the cache file stale.
    std::filesystem::last_write_time(description, time + std::chrono::seconds(3));
    QtrcRun stale = RunQtrc({"cache", description});
    EXPECT_EQ(stale.code, 1);
    EXPECT_TRUE(Has(stale.out, "stale"));

    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes.substr(0, 200);
    // At t + 8 the cache file is again newer than the description at t + 5. Its cut length is then
    // the reason for the state, and not its age.
    std::filesystem::last_write_time(cache, time + std::chrono::seconds(6));
    QtrcRun invalid = RunQtrc({"cache", description});
    EXPECT_TRUE(Has(invalid.out, "invalid")) << invalid.out;

    QtrcRun clean = RunQtrc({"cache", description, "--clean"});
    EXPECT_TRUE(Has(clean.out, "removed"));
    EXPECT_FALSE(std::filesystem::exists(cache));

    // The file holds a description but has the extension of a cache file, so its cache file would
    // be itself. Plain cache explains this, while --verify counts it as a problem.
    std::string own = folder.Write("own.QTC", kOfficePrinter);
    EXPECT_TRUE(Has(RunQtrc({"cache", own}).out, "never used for this path"));
    // No cache file to compare is a problem for --verify, whatever the reason.
    QtrcRun ownVerify = RunQtrc({"cache", own, "--verify"});
    EXPECT_EQ(ownVerify.code, 1);
    EXPECT_TRUE(Has(ownVerify.out, "  verify: nothing to compare: the cache file is not used\n")) << ownVerify.out;
#ifdef __linux__
    // A text outside a folder of files (as standard input) has none either.
    QtrcRun systemVerify = RunQtrc({"cache", "/proc/version", "--verify"});
    EXPECT_EQ(systemVerify.code, 1);
    EXPECT_TRUE(Has(systemVerify.out, "never used for this path: it is not a file in a folder of files\n  verify: "
                                      "nothing to compare"))
        << systemVerify.out;
#endif

    QtrcRun empty = RunQtrc({"cache", folder.Write("e.txt", "")});
    EXPECT_EQ(empty.code, 0);
    EXPECT_TRUE(Has(empty.out, "  missing: an empty description gives no image, so no cache file is ever written\n"))
        << empty.out;
}

// Each state of a cache file that is not used, with its reason and exit
// code; --clean removes it where it can, and then the problem is gone.
TEST(QtrcCache, StatesOfACacheFileThatIsNotUsed) {
    // CODE is the exit code of plain cache, cleanCode that of --clean: 0 when the file was
    // removed, 2 when it was refused and left in place. The last check of the test relies on this
    // meaning.
    struct Case {
        const char* name;
        std::function<void(const std::string& cache)> make;
        std::string says;
        int code, cleanCode;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& c) { std::filesystem::create_directory(TestFolder::FsPath(c)); },
         "unusable: it is a folder", 1, 2},
        {"header only",
         [](const std::string& c) {
             std::string header(168, '\0');
             // The low byte of each 4-byte field from offset 8 on becomes 168, and so does that of
             // the length at 0, while the version at 4 stays 0. The file's length field thus
             // agrees with its size, and it is not taken for a cut image.
             for (int at = 8; at < 168; at += 4) header[at] = static_cast<char>(168);
             header[0] = static_cast<char>(168);
             std::ofstream(c, std::ios::binary) << header;
         },
         "header only: 168 bytes, the header alone", 1, 0},
        {"invalid",
         [](const std::string& c) {
             std::string cut(200, '\0');  // what a cut write leaves of a 280-byte image
             // 280 is 0x118, so the low byte is 0x18 and the next one is 1. The length field thus
             // promises 280 bytes in a file of 200.
             cut[0] = static_cast<char>(280 & 0xFF);
             cut[1] = static_cast<char>(280 >> 8);
             cut[8] = static_cast<char>(168);
             std::ofstream(c, std::ios::binary) << cut;
         },
         "invalid: its length field says 280 bytes, the file has 200", 1, 0},
        {"empty", [](const std::string& c) { std::ofstream(c, std::ios::binary).flush(); },
         "invalid: it is empty: it is compiled again", 1, 0},
        // Not the library's: told, and left where it is.
        {"text", [](const std::string& c) { std::ofstream(c, std::ios::binary) << std::string(200, 'x'); },
         "not a cache file: it holds text (200 bytes), not an image nor a part of one", 1, 2},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        std::string description = folder.Write("op.txt", kOfficePrinter);
        std::string cache = folder.Path("op.QTC");
        c.make(cache);
        std::error_code folderTime;  // a folder's time cannot be set everywhere; it is unusable either way
        // The new time makes the file 2 seconds newer than the description, so it would pass as
        // fresh by its age and the state must come from what it holds. It is set after make, whose
        // write would change it.
        std::filesystem::last_write_time(TestFolder::FsPath(cache),
                                         std::filesystem::last_write_time(TestFolder::FsPath(description)) +
                                             std::chrono::seconds(2),
                                         folderTime);
        QtrcRun state = RunQtrc({"cache", description});
        EXPECT_EQ(state.code, c.code) << c.name;
        EXPECT_TRUE(Has(state.out, c.says)) << c.name << "\n" << state.out;
        QtrcRun clean = RunQtrc({"cache", description, "--clean"});
        EXPECT_EQ(clean.code, c.cleanCode) << c.name << "\n" << clean.out << clean.err;
        // A refused --clean must leave the file where it is, and a successful one must have
        // removed it: code 2 goes with a file that still exists, code 0 with one that is gone.
        EXPECT_EQ(std::filesystem::exists(TestFolder::FsPath(cache)), c.cleanCode != 0) << c.name;
    }
}

// What has the cache file's name but is not a cache file is never written
// or removed through it, by any command: the description itself (through
// a link), another file, a folder.
TEST(QtrcCache, NeverWritesOrRemovesWhatIsNotACacheFile) {
    namespace fs = std::filesystem;
    // One table drives dump, compile and cache --clean over the same obstacle, so that the three
    // give the same reason for leaving it alone.
    struct Case {
        const char* name;
        bool symbolic;  // needs symbolic links
        std::function<void(const fs::path& folder, std::error_code&)> make;  // makes op.QTC
        std::string says;                                  // why it is refused; DESC for the description's name
    };
    const Case cases[] = {
        {"symbolic link to the description", true,
         [](const fs::path& f, std::error_code& e) { fs::create_symlink("op.txt", f / "op.QTC", e); }, "it is the description DESC itself"},
        {"hard link to the description", false,
         [](const fs::path& f, std::error_code& e) { fs::create_hard_link(f / "op.txt", f / "op.QTC", e); },
         "it is the description DESC itself"},
        {"symbolic link to another file", true,
         [](const fs::path& f, std::error_code& e) { fs::create_symlink("other.txt", f / "op.QTC", e); },
         "it is a symbolic link to 'other.txt', not a cache file of qtrc's or the library's"},
        {"text file", false, [](const fs::path& f, std::error_code&) { std::ofstream(f / "op.QTC", std::ios::binary) << "notes\n"; },
         "it holds text (6 bytes), not an image nor a part of one"},
        {"folder", false, [](const fs::path& f, std::error_code& e) { fs::create_directory(f / "op.QTC", e); }, "it is a folder"},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        if (c.symbolic) continue;
#endif
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string description = folder.Write("op.txt", kOfficePrinter);
        const std::string other = folder.Write("other.txt", "someone else's file\n");
        const std::string cache = folder.Path("op.QTC");
        std::error_code made;
        c.make(folder.Folder(), made);
        // A file system or account may not allow links. The case is then named in the output and
        // passed over, so the remaining ones still run; GTEST_SKIP would end the whole test.
        if (made) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << made.message() << "\n";
            continue;
        }
        std::string says = c.says;
        // The description's path is known only once the folder exists, so the table has DESC in
        // its place and the 4 letters are replaced here.
        if (size_t at = says.find("DESC"); at != std::string::npos) says.replace(at, 4, description);
        const bool isFolder = std::string(c.name) == "folder";

        QtrcRun dump = RunQtrc({"dump", description});
        // For dump the cache file is a by-product: the listing is still right without it, so the
        // code is 0 and the reason goes into the first line. For compile without -o the cache file
        // is the result, and the same obstacle gives 2.
        EXPECT_EQ(dump.code, 0) << dump.err;
        EXPECT_TRUE(Has(dump.out, "; cache file " + cache + " not written: " + says + "\n")) << dump.out;
        // Source lines appear only for a compiled text, so this shows that the listing came from
        // the description and not from what stands under the cache file's name.
        EXPECT_TRUE(Has(dump.out, "PPM                        16  from line 4")) << dump.out;
        // The variable hides the alias json from here on, which is why the parser is called by its
        // full name on the next line.
        QtrcRun json = RunQtrc({"dump", description, "--format", "json"});
        EXPECT_EQ(nlohmann::json::parse(json.out)["cacheWritten"], false);

        QtrcRun compile = RunQtrc({"compile", description});
        EXPECT_EQ(compile.code, 2);
        // The wording differs for a folder: there a write cannot work at all, \"cannot be
        // written\", while in the other cases it could, and qtrc declines, \"not written\". The
        // message of --clean makes the same difference.
        EXPECT_EQ(compile.err,
                  "qtrc: " + cache + (isFolder ? ": cannot be written: " : ": not written: ") + says + "\n");

        QtrcRun clean = RunQtrc({"cache", description, "--clean"});
        EXPECT_EQ(clean.code, 2);
        EXPECT_EQ(clean.err, "qtrc: " + cache + (isFolder ? ": cannot be removed: it is a folder\n"
                                                          : ": not removed: " + says + "\n"));

        EXPECT_EQ(ReadBytes(description), kOfficePrinter);
        EXPECT_EQ(ReadBytes(other), "someone else's file\n");
        // symlink_status looks at the link itself, where exists on the path would follow it to its
        // target. Together with the next check it shows that op.QTC is still there and still of
        // the kind the case made.
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder.Folder() / "op.QTC")));
        EXPECT_EQ(fs::is_symlink(folder.Folder() / "op.QTC"), c.symbolic);
    }
}

#ifndef _WIN32
// A fresh cache file that another process holds cannot be replaced: dump
// says so rather than "written" because the old bytes are the same.
TEST(QtrcDump, ACacheFileHeldElsewhereIsNotClaimedWritten) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    ASSERT_EQ(RunQtrc({"compile", description}).code, 0);
    int held = open(folder.Path("op.QTC").c_str(), O_RDONLY);
    // flock ties the lock to this opening of the file and not to the process, so it stands in the
    // way of another opening even from the same program. That lets the test play the other process
    // by itself.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    QtrcRun text = RunQtrc({"dump", description});
    EXPECT_TRUE(Has(text.out, "op.QTC could not be written\n")) << text.out;
    EXPECT_EQ(nlohmann::json::parse(RunQtrc({"dump", description, "--format", "json"}).out)["cacheWritten"], false);
    // Closing the descriptor releases the lock. The file was not changed meanwhile, so the next
    // dump can take it as a fresh cache file again.
    close(held);
    EXPECT_EQ(nlohmann::json::parse(RunQtrc({"dump", description, "--format", "json"}).out)["origin"], "cache file");
}
#endif

}  // namespace
