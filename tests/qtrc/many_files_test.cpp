// Several files to one command, and standard input: each file is done on
// its own, one that fails stops none of the others, the exit code is the
// worst of them, and standard input is read at most once.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "decompile.h"
#include "qtrc_test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Standard input of the commands run in-process: the file's bytes.
void StandardInputFrom(const std::string& path) { ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr); }

struct Fixture {
    TestFolder folder;
    std::string description, image, unsound, missing;
    Fixture() {
        description = folder.Write("op.txt", kOfficePrinter);
        image = folder.Path("op.img");
        EXPECT_EQ(RunQtrc({"compile", description, "-o", image}).code, 0);
        std::string bad = ReadBytes(image);
        bad[36] = 7;  // Reserved: an image no description gives, and unsound
        unsound = folder.Write("bad.img", bad);
        missing = folder.Path("missing.txt");
    }
};

// Each command over a list of files: the worst exit code, every file that
// can be done is done (before and after one that fails), and a failure is
// one line on standard error naming its file.
TEST(QtrcManyFiles, WorstExitCodeAndEveryFileDone) {
    Fixture f;
    struct Case {
        std::vector<std::string> args;    // FILE... stands for the files
        std::vector<std::string> files;
        int code;
        std::vector<std::string> inOut;  // each in standard output
        size_t errLines;
    };
    const std::string& d = f.description;
    const std::string& i = f.image;
    const std::string& u = f.unsound;
    const std::string& m = f.missing;
    const Case cases[] = {
        {{"dump"}, {d, m, i}, 2, {"==> " + d + " <==", d + ": description compiled", "==> " + i + " <==",
                                  i + ": compiled image of 280 bytes"}, 1},
        {{"dump"}, {i, u}, 0, {"Reserved                   7"}, 0},
        {{"verify"}, {i, u}, 1, {i + ": a sound image of 280 bytes", u + ": at 0x0024: Reserved", u + ": 1 problem"}, 0},
        {{"verify"}, {m, u, i}, 2, {u + ": 1 problem", i + ": a sound image"}, 1},
        {{"verify"}, {d, i}, 2, {i + ": a sound image"}, 1},
        {{"decompile"}, {i, d}, 0, {"from the compiled image " + i, "from the description " + d}, 0},
        {{"decompile"}, {u, m, i}, 2, {"from the compiled image " + u, "from the compiled image " + i}, 2},
        {{"decompile"}, {u, i}, 1, {"from the compiled image " + i}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), c.files.begin(), c.files.end());
        QtrcRun run = RunQtrc(args);
        const std::string what = testing::PrintToString(args) + "\n" + run.out + run.err;
        EXPECT_EQ(run.code, c.code) << what;
        for (const std::string& part : c.inOut) EXPECT_TRUE(Has(run.out, part)) << part << "\n" << what;
        EXPECT_EQ(Count(run.err, "\n"), c.errLines) << what;
        if (Has(run.err, "missing.txt")) {
            EXPECT_TRUE(Has(run.err, "qtrc: " + m + ": cannot be read: ")) << what;
        }
    }
}

// JSON over several files: an array of documents in the order given, a
// file that could not be done as {"schema", "file", "error"}; one file
// alone is its document, as before.
TEST(QtrcManyFiles, JsonIsAnArrayWithAnErrorDocument) {
    Fixture f;
    for (const char* command : {"dump", "verify"}) {
        const std::string schema = std::string("qtrc-") + command + "/1";
        QtrcRun run = RunQtrc({command, "--format", "json", f.image, f.missing, f.unsound});
        EXPECT_EQ(run.code, 2) << command;
        json list = json::parse(run.out);
        ASSERT_TRUE(list.is_array()) << command;
        ASSERT_EQ(list.size(), 3u) << command;
        for (const json& document : list) EXPECT_EQ(document["schema"], schema);
        EXPECT_EQ(list[0]["file"], f.image);
        // The reason is the system's own, in its language.
        EXPECT_EQ(list[1].size(), 3u) << command;
        EXPECT_EQ(list[1]["schema"], schema);
        EXPECT_EQ(list[1]["file"], f.missing);
        EXPECT_EQ(list[1]["error"].get<std::string>().rfind("cannot be read: ", 0), 0u) << list[1];
        EXPECT_EQ(list[2]["file"], f.unsound);
        EXPECT_EQ(Count(run.err, "\n"), 1u);

        json alone = json::parse(RunQtrc({command, "--format", "json", f.image}).out);
        EXPECT_TRUE(alone.is_object()) << command;
        EXPECT_EQ(alone["schema"], schema);
    }
    json verified = json::parse(RunQtrc({"verify", "--format", "json", f.image, f.unsound}).out);
    EXPECT_EQ(verified[0]["sound"], true);
    EXPECT_EQ(verified[1]["sound"], false);
}

// Several decompiled texts in one output: cut at each text's first line
// (the comment naming where it came from), every part compiles to the
// image of its own file, as the text of that file alone does.
TEST(QtrcManyFiles, DecompiledTextsStandAlone) {
    TestFolder folder;
    const std::vector<std::string> descriptions = {
        kOfficePrinter,
        // A text over three lines, its last line the closing quote: what
        // follows it must not run on into it.
        "*InputSlot \"upper\ntray\n\" 1\n*PPM 3\n",
        // Numbers past the line's 160 characters, on the next line.
        "*FormPort \"" + std::string(79, 'f') + "\" 2147483647 -2147483648 2147483647 -2147483648 2147483647 1\n",
        "*Version 1\n",
    };
    std::vector<std::string> args{"decompile"};
    std::vector<Bytes> images;
    for (size_t n = 0; n < descriptions.size(); ++n) {
        const std::string name = "d" + std::to_string(n);
        const std::string image = folder.Path(name + ".img");
        ASSERT_EQ(RunQtrc({"compile", folder.Write(name + ".txt", descriptions[n]), "-o", image}).code, 0);
        const std::string bytes = ReadBytes(image);
        images.emplace_back(bytes.begin(), bytes.end());
        args.push_back(image);
    }
    QtrcRun run = RunQtrc(args);
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> parts;
    for (const std::string& line : Lines(run.out)) {
        if (line.rfind("; qtrc decompile: from ", 0) == 0) parts.emplace_back();
        ASSERT_FALSE(parts.empty()) << "output does not begin with a comment line:\n" << run.out;
        parts.back() += line + "\n";
    }
    ASSERT_EQ(parts.size(), descriptions.size()) << run.out;
    for (size_t n = 0; n < parts.size(); ++n) {
        EXPECT_TRUE(Has(parts[n], args[n + 1])) << parts[n];
        EXPECT_EQ(CompileDescriptionText(parts[n]), images[n]) << parts[n];
        QtrcRun alone = RunQtrc({"decompile", args[n + 1]});
        EXPECT_TRUE(Has(parts[n], alone.out)) << "alone:\n" << alone.out << "among others:\n" << parts[n];
    }
}

// "-" reads standard input in each command that takes files, beside
// other files, and never makes a cache file.
TEST(QtrcManyFiles, StandardInputForEachCommand) {
    Fixture f;
    const std::string fraction = f.folder.Write("fraction.txt", "*Version 1\n*PPM 1.5\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;  // the file standard input reads
        int code;
        std::string inOut;  // empty: nothing on standard output
        std::string inErr = {};  // empty: nothing on standard error
    };
    const Case cases[] = {
        {{"dump", "-"}, f.description, 0, "<stdin>: description compiled to an image of 280 bytes; no cache file "
                                          "(standard input has no folder)"},
        {{"dump", "--no-cache", f.image, "-"}, f.description, 0, "==> <stdin> <==\n<stdin>: description compiled"},
        {{"dump", "-"}, f.image, 0, "<stdin>: compiled image of 280 bytes"},
        {{"verify", f.image, "-"}, f.unsound, 1, "<stdin>: at 0x0024: Reserved"},
        {{"verify", "-"}, f.description, 2, "", "qtrc: <stdin>: not a compiled image: it is text, a description"},
        {{"decompile", "-"}, f.image, 0, "; qtrc decompile: from the compiled image <stdin> (280 bytes)\n*Version 2\n"},
        {{"decompile", "-"}, f.description, 0, "; qtrc decompile: from the description <stdin>"},
        {{"diff", "-", f.image}, f.description, 0, "<stdin> and " + f.image + ": the same image of 280 bytes"},
        {{"diff", f.image, "-"}, f.unsound, 1, "Reserved: 0x0 -> 0x7"},
        {{"lint", "-"}, fraction, 1, "<stdin>:2:"},
    };
    const std::string folder = fs::path(f.description).parent_path().string();
    for (const Case& c : cases) {
        StandardInputFrom(c.input);
        QtrcRun run = RunQtrc(c.args);
        const std::string what = testing::PrintToString(c.args) + " < " + c.input + "\n" + run.out + run.err;
        EXPECT_EQ(run.code, c.code) << what;
        if (c.inOut.empty()) EXPECT_EQ(run.out, "") << what;
        else EXPECT_TRUE(Has(run.out, c.inOut)) << what;
        if (c.inErr.empty()) EXPECT_EQ(run.err, "") << what;
        else EXPECT_TRUE(Has(run.err, c.inErr)) << what;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad.img", "fraction.txt", "op.img", "op.txt"}));
    for (const char* stray : {"-.QTC", "<stdin>.QTC"}) EXPECT_FALSE(fs::exists(stray)) << stray;
}

// Standard input can be read once: "-" twice is a usage error, told
// before any file is read, and nothing is written.
TEST(QtrcManyFiles, StandardInputAtMostOnce) {
    Fixture f;
    const std::vector<std::vector<std::string>> runs = {
        {"dump", "-", f.image, "-"},
        {"verify", "-", "-"},
        {"decompile", "-", "-"},
        {"diff", "-", "-"},
        {"lint", "-", f.image, "-"},
    };
    for (const auto& args : runs) {
        StandardInputFrom(f.image);
        QtrcRun run = RunQtrc(args);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "") << testing::PrintToString(args);
        EXPECT_EQ(run.err, "qtrc: <stdin>: given more than once: standard input can be read only once\n");
    }
}

}  // namespace
