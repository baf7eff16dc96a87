// dump's lines: when it compiles, each header field and entry names the
// line of the statement that set it last, as the compiler itself read the
// text; --no-cache compiles without touching the cache file.
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qtrc_test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The "line" of a header field ("PPM") or an entry ("InputSlot[1]") in a
// dump document: 0 for null, -1 when the document has no such place.
int LineOf(const json& dump, const std::string& place) {
    const size_t bracket = place.find('[');
    if (bracket == std::string::npos) {
        for (const json& field : dump["header"]) {
            if (field["name"] == place) return field["line"].is_null() ? 0 : field["line"].get<int>();
        }
        return -1;
    }
    const std::string item = place.substr(0, bracket);
    const size_t entry = std::stoul(place.substr(bracket + 1));
    for (const json& it : dump["items"]) {
        if (it["name"] != item || entry >= it["entries"].size()) continue;
        const json& line = it["entries"][entry]["line"];
        return line.is_null() ? 0 : line.get<int>();
    }
    return -1;
}

struct Expected {
    const char* place;
    int line;  // 0: no statement set it
};

// Each fixture names what the compiler did, not what the text seems to say.
TEST(QtrcDumpLines, EachValueNamesTheStatementThatSetItLast) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Expected> lines;
    };
    const Case cases[] = {
        {"scalar set twice: the last", "*PPM 16\n*Version 1\n*PPM 24\n", {{"PPM", 3}, {"Version", 2}}},
        {"set again to the same value: still the last", "*PPM 16\n\n*PPM 16\n", {{"PPM", 3}}},
        {"value that reads 0 is still set", "*Flags 0x4\n*Flags junk\n", {{"Flags", 2}}},
        {"block set twice: the last", "*DefaultInputSlot \"a\" 1\n*InputSlot \"a\" 1\n*DefaultInputSlot \"b\" 2\n",
         {{"DefaultInputSlot[0]", 3}, {"InputSlot[0]", 2}, {"InputSlotCount", 2}}},
        {"name set twice", "*FriendlyName \"a\"\n*PrinterName \"p\"\n*FriendlyName \"b\"\n",
         {{"FriendlyName[0]", 3}, {"PrinterName[0]", 2}}},
        {"two fields of one statement", "*Version 1\n*MaxForm 10 20\n", {{"MaxForm1", 2}, {"MaxForm2", 2}, {"MinForm1", 0}}},
        {"list entries and their count",
         "*Resolution 1 \"a\" 1\n; between\n*Resolution 2 \"b\" 2\n*PPM 1\n",
         {{"Resolution[0]", 1}, {"Resolution[1]", 3}, {"ResolutionCount", 3}, {"PPM", 4}}},
        {"what no statement sets", "*PPM 1\n",
         {{"ImageLength", 0}, {"Reserved", 0}, {"PrivateID", 0}, {"InputSlotOffset", 0}, {"FriendlyNameOffset", 0}}},
        {"indented statement, blank lines, CR LF", "\r\n  \t*PPM 7\r\n\r\n*Version 2\r\n", {{"PPM", 2}, {"Version", 4}}},
        {"lone CR line ends", "*PPM 7\r*Version 2\r", {{"PPM", 1}, {"Version", 2}}},
        {"byte order mark", "\xEF\xBB\xBF*PPM 7\n*Version 2\n", {{"PPM", 1}, {"Version", 2}}},
        {"text over three lines, then a statement", "*InputSlot \"upper\ntray\n\" 1\n*PPM 3\n",
         {{"InputSlot[0]", 1}, {"PPM", 4}}},
        // The resolution's last number is looked for on the next line and
        // takes it: the *PPM there sets nothing.
        {"statement swallowed by the one before", "*PPM 1\n*Resolution 1 \"a\"\n*PPM 4\n",
         {{"PPM", 1}, {"Resolution[0]", 2}}},
        // Only 16 input slots are taken: the 17th sets neither an entry nor the count.
        {"statement past a full list",
         [] {
             std::string text;
             for (int i = 0; i < 17; ++i) text += "*InputSlot \"s\" " + std::to_string(i) + "\n";
             return text;
         }(),
         {{"InputSlot[15]", 16}, {"InputSlotCount", 16}}},
        {"second statement on a line is dropped", "*Version 1\n*PPM 2 *Version 3\n", {{"Version", 1}, {"PPM", 2}}},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        QtrcRun run = RunQtrc({"dump", "--no-cache", "--format", "json", folder.Write("d.txt", c.text)});
        ASSERT_EQ(run.code, 0) << c.name << "\n" << run.err;
        const json dump = json::parse(run.out);
        EXPECT_EQ(dump["lines"], true) << c.name;
        for (const Expected& e : c.lines) EXPECT_EQ(LineOf(dump, e.place), e.line) << c.name << ": " << e.place;
    }
}

// The text listing shows the same lines, and nothing after a value no
// statement set.
TEST(QtrcDumpLines, TextShowsFromLine) {
    TestFolder folder;
    QtrcRun run = RunQtrc({"dump", "--no-cache", folder.Write("op.txt", kOfficePrinter)});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "\n  PPM                        16  from line 4\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "\n  PrivateID                  0x0000005A  from line 5\n"));
    EXPECT_TRUE(Has(run.out, "\n  ImageLength                280\n"));
    EXPECT_TRUE(Has(run.out, "\n    [1] at 204: 2 300 \"300 dpi\" (text at 224)  from line 7\n"));
    EXPECT_TRUE(Has(run.out, "\n    [0] at 168: \"Office Printer\" (text at 168)  from line 2\n"));
}

// Lines come with every compile dump makes (the one that writes the cache
// file too), and never with an image that was not compiled here: the
// first line says how to get them.
TEST(QtrcDumpLines, OnlyWhenCompiled) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const std::string image = folder.Path("op.img");
    ASSERT_EQ(RunQtrc({"compile", description, "-o", image}).code, 0);

    QtrcRun writes = RunQtrc({"dump", description});  // no cache file yet: compiled, cache file written
    EXPECT_TRUE(Has(writes.out, "op.QTC written\n")) << writes.out;
    EXPECT_TRUE(Has(writes.out, "PPM                        16  from line 4\n")) << writes.out;

    QtrcRun cached = RunQtrc({"dump", description});  // now from the fresh cache file
    QtrcRun fromImage = RunQtrc({"dump", image});
    for (const QtrcRun& run : {cached, fromImage}) {
        EXPECT_EQ(run.code, 0);
        EXPECT_FALSE(Has(run.out, "from line")) << run.out;
    }
    EXPECT_TRUE(Has(cached.out, "not compiled, so no lines are shown (`--no-cache` compiles it;")) << cached.out;
    EXPECT_TRUE(Has(fromImage.out, "compiled image of 280 bytes; no lines: they are shown for a description "
                                   "compiled here\n"))
        << fromImage.out;
    for (const std::string& input : {description, image}) {
        json dump = json::parse(RunQtrc({"dump", "--format", "json", input}).out);
        EXPECT_EQ(dump["lines"], false) << input;
        EXPECT_FALSE(dump["header"][4].contains("line")) << input;
        EXPECT_FALSE(dump["items"][5]["entries"][0].contains("line")) << input;
    }
}

// --no-cache: no cache file appears, and one that is there, stale or
// foreign (fresh by its time, another description's image), is neither
// read nor changed.
TEST(QtrcDumpLines, NoCacheNeitherReadsNorWritesTheCacheFile) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const std::string cache = folder.Path("op.QTC");
    QtrcRun none = RunQtrc({"dump", "--no-cache", description});
    EXPECT_EQ(none.code, 0);
    EXPECT_TRUE(Has(none.out, "op.txt: description compiled to an image of 280 bytes; its cache file neither read "
                              "nor written (--no-cache)\n"))
        << none.out;
    EXPECT_FALSE(fs::exists(cache));

    // A foreign cache file: another description's image, newer than op.txt.
    const std::string other = folder.Write("other.txt", "*PPM 99\n*FriendlyName \"other\"\n");
    ASSERT_EQ(RunQtrc({"compile", other, "-o", cache}).code, 0);
    const auto newer = fs::last_write_time(description) + std::chrono::seconds(2);
    fs::last_write_time(cache, newer);
    ASSERT_TRUE(Has(RunQtrc({"dump", description}).out, "PPM                        99\n"));  // the library takes it
    const std::string foreign = ReadBytes(cache);

    for (bool stale : {false, true}) {
        if (stale) fs::last_write_time(description, newer + std::chrono::seconds(2));
        const auto time = fs::last_write_time(cache);
        QtrcRun run = RunQtrc({"dump", description, "--no-cache", "--format", "json"});
        ASSERT_EQ(run.code, 0) << run.err;
        const json dump = json::parse(run.out);
        EXPECT_EQ(dump["origin"], "compiled");
        EXPECT_TRUE(dump["cacheFile"].is_null());
        EXPECT_EQ(dump["cacheWritten"], false);
        EXPECT_EQ(dump["header"][4]["value"], 16) << "stale " << stale;  // PPM of op.txt, not of the cache file
        EXPECT_EQ(dump["header"][4]["line"], 4);
        EXPECT_EQ(ReadBytes(cache), foreign) << "stale " << stale;
        EXPECT_EQ(fs::last_write_time(cache), time) << "stale " << stale;
    }
}

}  // namespace
