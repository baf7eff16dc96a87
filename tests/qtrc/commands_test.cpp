// qtrc's commands as a user runs them: exit codes, outputs, files.
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QTR32V1.h"
#include "qtrc_test_support.h"

namespace {

using nlohmann::json;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(QtrcUsage, ExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"dump"}, 2},
        {{"lint", "a", "b"}, 2},
        {{"dump", "x", "--format", "yaml"}, 2},
        {{"--version"}, 0},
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
    EXPECT_TRUE(Has(RunQtrc({"--version"}).out, "qtrc " QTRC_VERSION));
}

// What a wrong invocation is told: the usage for none, the commands for a
// wrong one, never a library's wording.
TEST(QtrcUsage, WrongInvocationsAreToldPlainly) {
    QtrcRun none = RunQtrc({});
    EXPECT_TRUE(Has(none.err, "Usage: qtrc")) << none.err;
    EXPECT_TRUE(Has(none.err, "qtrc: a command is needed")) << none.err;
    QtrcRun wrong = RunQtrc({"frobnicate", "x"});
    EXPECT_EQ(wrong.err, "qtrc: frobnicate: no such command: the commands are compile, dump, lint, explain, cache, "
                         "verify, decompile, diff and lsp (qtrc --help)\n");
    EXPECT_FALSE(Has(wrong.err, "A subcommand is required"));
}

TEST(QtrcUsage, HelpForEachCommand) {
    const std::pair<const char*, const char*> commands[] = {
        {"compile", "--output"}, {"dump", "--hex"}, {"lint", "--color"}, {"cache", "--clean"}, {"verify", "IMAGE"},
        {"decompile", "FILE"},   {"diff", "B"},         {"explain", "CHECK"}, {"lint", "--disable"},
        {"lint", "--enable"},    {"lint", "--werror"},  {"lint", "--quiet"},  {"lint", "--max-findings"},
        {"lint", "--list-checks"}, {"lint", "sarif"}};
    for (const auto& [command, option] : commands) {
        QtrcRun run = RunQtrc({command, "--help"});
        EXPECT_EQ(run.code, 0) << command;
        EXPECT_TRUE(Has(run.out, option)) << command << "\n" << run.out;
    }
}

TEST(QtrcCompile, WritesTheImageTheLibraryHandsOut) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    std::string image = folder.Path("op.img");
    QtrcRun run = RunQtrc({"compile", description, "-o", image});
    ASSERT_EQ(run.code, 0) << run.err;
    std::string bytes = ReadBytes(image);
    ASSERT_EQ(bytes.size(), 280u);

    DWORD length = 0;
    ASSERT_EQ(LoadQTRInfo(description.c_str(), nullptr, 0, &length), 0);
    std::string loaded(length, '\0');
    ASSERT_EQ(LoadQTRInfo(description.c_str(), loaded.data(), length, &length), 1);
    EXPECT_EQ(bytes, loaded);

    QtrcRun toStdout = RunQtrc({"compile", description, "-o", "-"});
    EXPECT_EQ(toStdout.out, bytes);
}

TEST(QtrcCompile, WithoutOutputWritesTheCacheFile) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    folder.Write("op.QTC", "stale junk");
    QtrcRun run = RunQtrc({"compile", description});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadBytes(folder.Path("op.QTC")).size(), 280u);
    EXPECT_TRUE(Has(RunQtrc({"cache", description}).out, "fresh"));

    // A description named like a cache file has none.
    std::string own = folder.Write("self.qtc", kOfficePrinter);
    EXPECT_EQ(RunQtrc({"compile", own}).code, 2);
}

// compile never writes its image over its description, whatever the
// output's name, and never writes binary to a terminal.
TEST(QtrcCompile, RefusesToOverwriteItsInput) {
    TestFolder folder;
    std::string description = folder.Write("victim.txt", kOfficePrinter);
    std::vector<std::string> sameFile = {description, folder.Path("./victim.txt"),
                                         folder.Path("../" + folder.Folder().filename().string() + "/victim.txt")};
    std::error_code linked;
    std::filesystem::create_hard_link(folder.Folder() / "victim.txt", folder.Folder() / "link.txt", linked);
    if (!linked) sameFile.push_back(folder.Path("link.txt"));
    for (const std::string& output : sameFile) {
        QtrcRun run = RunQtrc({"compile", description, "-o", output});
        EXPECT_EQ(run.code, 2) << output;
        EXPECT_TRUE(Has(run.err, "not written: it is the description")) << run.err;
        EXPECT_EQ(ReadBytes(description), kOfficePrinter) << output;
    }
    QtrcRun terminal = RunQtrc({"compile", description, "-o", "-"}, Terminal{true, false, false});
    EXPECT_EQ(terminal.code, 2);
    EXPECT_EQ(terminal.out, "");
    EXPECT_TRUE(Has(terminal.err, "standard output is a terminal")) << terminal.err;
}

// dump says where its image came from: compiled (and whether the cache
// file was written), or taken from a fresh cache file, edited or not.
TEST(QtrcDump, SaysWhereTheImageCameFrom) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    QtrcRun compiled = RunQtrc({"dump", description});
    EXPECT_TRUE(Has(compiled.out, ": description compiled to an image of 280 bytes; cache file ")) << compiled.out;
    EXPECT_TRUE(Has(compiled.out, "op.QTC written\n"));
    json first = json::parse(RunQtrc({"dump", description, "--format", "json"}).out);
    EXPECT_EQ(first["origin"], "cache file");

    // An edited cache file, still newer than the description: shown as
    // what it is, never as compiled from the text.
    std::string cache = folder.Path("op.QTC");
    std::string bytes = ReadBytes(cache);
    bytes[4] = 9;  // Version
    auto time = std::filesystem::last_write_time(description) + std::chrono::seconds(2);
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::last_write_time(cache, time);
    QtrcRun cached = RunQtrc({"dump", description});
    EXPECT_TRUE(Has(cached.out, ": image of 280 bytes taken from the fresh cache file ")) << cached.out;
    EXPECT_TRUE(Has(cached.out, "Version                    9\n"));
    json j = json::parse(RunQtrc({"dump", description, "--format", "json"}).out);
    EXPECT_EQ(j["input"], "description");
    EXPECT_EQ(j["origin"], "cache file");
    EXPECT_EQ(j["cacheWritten"], false);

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
    EXPECT_TRUE(Has(fromText.out, "[1] at 204: 2 300 \"300 dpi\" (text at 224)"));
}

TEST(QtrcDump, TextsAreEscapedNeverRaw) {
    TestFolder folder;
    std::string description = folder.Write("e.txt", "*FriendlyName \"caf\xE9\x01 \\ \"\n*InputSlot \"a\nb\nc\" 1\n");
    QtrcRun run = RunQtrc({"dump", description});
    ASSERT_EQ(run.code, 0);
    EXPECT_TRUE(Has(run.out, "\"caf\\xE9\\x01 \\\\ \""));
    EXPECT_TRUE(Has(run.out, "\"ab\\nc\""));  // continuation lines: a line feed after each but the last
    for (unsigned char c : run.out) {
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
    }
}

// --charset on every command that shows texts; JSON keeps the bytes.
TEST(QtrcDump, TextsShownByCharset) {
    TestFolder folder;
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
        if (*c.charset != 0) args.insert(args.end(), {"--charset", c.charset});
        QtrcRun text = RunQtrc(args);
        ASSERT_EQ(text.code, 0) << text.err;
        EXPECT_TRUE(Has(text.out, "[0] at 168: " + c.shown + " (text at 168)")) << c.charset << "\n" << text.out;
        args.insert(args.end(), {"--format", "json"});
        QtrcRun run = RunQtrc(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const json entry = json::parse(run.out)["items"][0]["entries"][0];
        EXPECT_EQ("\"" + entry["text"].get<std::string>() + "\"", c.shown) << c.charset;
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
    std::string rows = run.out.substr(run.out.find("\nBytes\n") + 7);
    size_t count = 0, bytes = 0;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line); ++count) {
        std::string region = line.substr(line.rfind("  ") + 2);
        EXPECT_FALSE(region.empty() || region == "(no item)") << line;
        for (size_t i = 8; i < 8 + 48; i += 3) bytes += line[i] != ' ' ? 1 : 0;
    }
    EXPECT_EQ(bytes, 280u);
    EXPECT_TRUE(Has(rows, "  00d0                          36 30 30 20 64 70 69 00          600 dpi.  Resolution[0] text"));
}

TEST(QtrcDump, JsonSchema) {
    TestFolder folder;
    QtrcRun run = RunQtrc({"dump", folder.Write("op.txt", kOfficePrinter), "--format", "json", "--hex"});
    ASSERT_EQ(run.code, 0);
    json j = json::parse(run.out);
    EXPECT_EQ(j["schema"], "qtrc-dump/1");
    EXPECT_EQ(j["input"], "description");
    EXPECT_EQ(j["length"], 280);
    ASSERT_EQ(j["header"].size(), 42u);
    EXPECT_EQ(j["header"][5]["name"], "PrivateID");
    EXPECT_EQ(j["header"][5]["kind"], "hexadecimal");
    EXPECT_EQ(j["header"][5]["value"], 0x5A);
    ASSERT_EQ(j["items"].size(), 17u);
    const json& resolution = j["items"][5];
    EXPECT_EQ(resolution["name"], "Resolution");
    EXPECT_EQ(resolution["offset"], 192);
    EXPECT_EQ(resolution["entries"][1]["values"], json::array({2, 300}));
    EXPECT_EQ(resolution["entries"][1]["text"], "300 dpi");
    EXPECT_EQ(resolution["entries"][1]["textBytes"], "33303020647069");
    EXPECT_EQ(j["bytes"][0]["region"], "header");
}

TEST(QtrcLint, CompilerStyleDiagnosticsWithCaret) {
    TestFolder folder;
    std::string path = folder.Write("d.txt", "*Version 1\n\t*resolution 1 \"a\" 2\n");
    QtrcRun run = RunQtrc({"lint", path});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(Has(run.out, path + ":2:2: warning: '*resolution' is no keyword"));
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
    EXPECT_TRUE(Has(run.out, "[number-junk]\n  *InputSlot \"カセット\" 1x\n" + std::string(2 + 23, ' ') + "^\n"))
        << run.out;
    QtrcRun bytes = RunQtrc({"lint", "--charset", "bytes", path});
    EXPECT_TRUE(Has(bytes.out, "\n  *InputSlot \"\\x83J\\x83Z\\x83b\\x83g\" 1x\n" + std::string(2 + 35, ' ') + "^\n"))
        << bytes.out;
}

TEST(QtrcLint, ColourOnATerminalUnlessNoColor) {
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
    std::string bytes = ReadBytes(cache);
    bytes[0xd8] = 'X';
    auto time = std::filesystem::last_write_time(description) + std::chrono::seconds(2);
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::last_write_time(cache, time);
    QtrcRun differs = RunQtrc({"cache", description, "--verify"});
    EXPECT_EQ(differs.code, 1);
    EXPECT_TRUE(Has(differs.out, "differs from a fresh compile (fresh compile -> cache file), first Resolution[0].Name: \"600 dpi\" -> \"X00 dpi\"")) << differs.out;

    std::filesystem::last_write_time(description, time + std::chrono::seconds(3));
    QtrcRun stale = RunQtrc({"cache", description});
    EXPECT_EQ(stale.code, 1);
    EXPECT_TRUE(Has(stale.out, "stale"));

    std::ofstream(cache, std::ios::binary | std::ios::trunc) << std::string(200, 'x');
    std::filesystem::last_write_time(cache, time + std::chrono::seconds(6));
    QtrcRun invalid = RunQtrc({"cache", description});
    EXPECT_TRUE(Has(invalid.out, "invalid")) << invalid.out;

    QtrcRun clean = RunQtrc({"cache", description, "--clean"});
    EXPECT_TRUE(Has(clean.out, "removed"));
    EXPECT_FALSE(std::filesystem::exists(cache));

    std::string own = folder.Write("own.QTC", kOfficePrinter);
    EXPECT_TRUE(Has(RunQtrc({"cache", own}).out, "never used for this path"));
}

// Each state of a cache file that is not used, with its reason and exit
// code; --clean removes it where it can, and then the problem is gone.
TEST(QtrcCache, StatesOfACacheFileThatIsNotUsed) {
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
             for (int at = 8; at < 168; at += 4) header[at] = static_cast<char>(168);
             header[0] = static_cast<char>(168);
             std::ofstream(c, std::ios::binary) << header;
         },
         "header only: 168 bytes, the header alone", 1, 0},
        {"invalid", [](const std::string& c) { std::ofstream(c, std::ios::binary) << std::string(200, 'x'); },
         "invalid: its length field says 2021161080 bytes, the file has 200", 1, 0},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        std::string description = folder.Write("op.txt", kOfficePrinter);
        std::string cache = folder.Path("op.QTC");
        c.make(cache);
        std::error_code folderTime;  // a folder's time cannot be set everywhere; it is unusable either way
        std::filesystem::last_write_time(TestFolder::FsPath(cache),
                                         std::filesystem::last_write_time(TestFolder::FsPath(description)) +
                                             std::chrono::seconds(2),
                                         folderTime);
        QtrcRun state = RunQtrc({"cache", description});
        EXPECT_EQ(state.code, c.code) << c.name;
        EXPECT_TRUE(Has(state.out, c.says)) << c.name << "\n" << state.out;
        QtrcRun clean = RunQtrc({"cache", description, "--clean"});
        EXPECT_EQ(clean.code, c.cleanCode) << c.name << "\n" << clean.out << clean.err;
        EXPECT_EQ(std::filesystem::exists(TestFolder::FsPath(cache)), c.cleanCode != 0) << c.name;
    }
}

}  // namespace
