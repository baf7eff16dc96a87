// qtrc diff: what differs between two images, by name, whichever mix of
// descriptions, images and cache files is given.
#include <cstring>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "image_diff.h"
#include "decompile.h"
#include "qtrc_test_support.h"

namespace {

// Checks the comparison at two levels. The first three tests compile descriptions in memory, give
// the bytes to DiffImages and compare the complete list of result lines. The last two write files
// into a TestFolder and run the command through RunQtrc, checking exit code, printed text and
// JSON. Most cases start from kOfficePrinter, whose image has 280 bytes, so a change to that
// description also changes byte positions and numbers expected here. Exit code 0 stands for equal
// images, 1 for a difference or a text outside an image, 2 for inputs or arguments that cannot be
// used.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps the order of the differences, so comparing with an expected vector checks their number,
// order and exact wording at once. An empty vector means that nothing differs.
std::vector<std::string> Lines(const std::vector<ImageDifference>& differences) {
    std::vector<std::string> lines;
    for (const ImageDifference& d : differences) lines.push_back(d.where + ": " + d.change);
    return lines;
}

// Changes the first occurrence only. When the searched part is absent, find gives npos and
// std::string::replace throws std::out_of_range, so an edit that no longer fits its description
// stops the test instead of comparing two equal images.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    return text.replace(text.find(what), what.size(), with);
}

TEST(QtrcDiff, NamesEachDifference) {
    const std::string op = kOfficePrinter;
    const std::string slots = "*InputSlot \"a\" 1\n*InputSlot \"b\" 2\n*InputSlot \"c\" 3\n";
    struct Case {
        const char* name;
        std::string before, after;
        std::vector<std::string> lines;
    };
    // Each list is complete, so a side effect that gets reported fails the case. "Manual feed"
    // needs 12 bytes with its ending zero where "Manual" needs 7, which moves what follows it, yet
    // only the name may appear. Putting "x" before "b" must give one added entry, not changes to
    // "b" and "c" because they moved down by one.
    const Case cases[] = {
        {"same", op, op + "; a comment\n", {}},
        {"header field", op, Replace(op, "*PPM 16", "*PPM 24"), {"PPM: 16 -> 24"}},
        {"hexadecimal header field", "*Flags 0x1\n", "*Flags 0x3\n", {"Flags: 0x1 -> 0x3"}},
        {"second of two values", "*MaxForm 1 0\n", "*MaxForm 1 5\n", {"MaxForm2: 0 -> 5"}},
        {"entry text, later offsets moved", op, Replace(op, "\"Manual\"", "\"Manual feed\""),
         {"InputSlot[1].Name: \"Manual\" -> \"Manual feed\""}},
        {"entry values", op, Replace(op, "\"600 dpi\" 600", "\"600 dpi\" 1200"), {"Resolution[0].Value2: 600 -> 1200"}},
        {"hexadecimal entry value", "*InputDevice \"d\" 0x10\n", "*InputDevice \"d\" 0x11\n",
         {"InputDevice[0].Value: 0x10 -> 0x11"}},
        {"entry put in", slots, Replace(slots, "*InputSlot \"b\"", "*InputSlot \"x\" 9\n*InputSlot \"b\""),
         {"InputSlot[1]: added: \"x\" 9"}},
        {"entry taken out", slots, Replace(slots, "*InputSlot \"c\" 3\n", ""), {"InputSlot[2]: removed: \"c\" 3"}},
        {"block added", op, op + "*DefaultForm \"A4\" 1 2 3 4 5 6\n", {"DefaultForm: added: \"A4\" 1 2 3 4 5 6"}},
        {"name removed", op, Replace(op, "*FriendlyName \"Office Printer\"\n", ""),
         {"FriendlyName: removed: \"Office Printer\""}},
        {"texts shown escaped", "*PrinterName \"a\"\n", "*PrinterName \"\na\nb\x83\"\n", {"PrinterName: \"a\" -> \"a\\nb\\x83\""}},
        {"several, in image order", op, Replace(Replace(op, "*Version 2", "*Version 3"), "*InputSlot \"Tray 1\" 1", "*InputSlot \"Tray 1\" 2"),
         {"Version: 2 -> 3", "InputSlot[0].Value: 1 -> 2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lines(DiffImages(CompileDescriptionText(c.before), CompileDescriptionText(c.after))), c.lines) << c.name;
    }
}

// Texts as --charset shows them; texts of other bytes that show the same
// characters (code page 932 has some twice) are told apart by their bytes.
TEST(QtrcDiff, TextsShownByCharset) {
    struct Case {
        const char* name;
        std::string before, after;
        Charset charset;
        std::string line;
    };
    // The byte 0x62 is written as an escape because "b" is a hexadecimal digit: "\x83b" would be
    // read as one overlong escape. "J", "Z" and "g" are no such digits and can follow directly.
    const std::string cassette = "*FriendlyName \"\x83J\x83Z\x83\x62\x83g\"\n";
    const std::string manual = "*FriendlyName \"\x8E\xE8\x8D\xB7\x82\xB5\"\n";
    const std::string utf8 = "*FriendlyName \"\xE3\x82\xAB\"\n";
    // ED40 and FA5C both decode to the same character, so the quoted texts alone would look equal
    // and the bytes are added. Shown as bytes they already differ: 0x40 is "@", and 0x5C is a
    // backslash, which is doubled in the output. The UTF-8 bytes E3 82 AB read as code page 932
    // become the pair E382 and the half-width AB.
    const Case cases[] = {
        {"code page 932", cassette, manual, Charset::Cp932, "FriendlyName: \"カセット\" -> \"手差し\""},
        // Code page 932 bytes can be valid UTF-8 by chance: E8 8D B7.
        {"code page 932 as UTF-8", cassette, manual, Charset::Utf8,
         "FriendlyName: \"\\x83J\\x83Z\\x83b\\x83g\" -> \"\\x8E荷\\x82\\xB5\""},
        {"code page 932 as bytes", cassette, manual, Charset::Bytes,
         "FriendlyName: \"\\x83J\\x83Z\\x83b\\x83g\" -> \"\\x8E\\xE8\\x8D\\xB7\\x82\\xB5\""},
        {"UTF-8", utf8, "*FriendlyName \"B\"\n", Charset::Utf8, "FriendlyName: \"カ\" -> \"B\""},
        {"UTF-8 as the driver shows it", utf8, "*FriendlyName \"B\"\n", Charset::Cp932,
         "FriendlyName: \"繧ｫ\" -> \"B\""},
        {"same characters, other bytes", "*InputSlot \"\xED\x40\" 1\n", "*InputSlot \"\xFA\x5C\" 1\n", Charset::Cp932,
         "InputSlot[0].Name: \"纊\" (bytes ed40) -> \"纊\" (bytes fa5c)"},
        {"same characters, as bytes", "*InputSlot \"\xED\x40\" 1\n", "*InputSlot \"\xFA\x5C\" 1\n", Charset::Bytes,
         "InputSlot[0].Name: \"\\xED@\" -> \"\\xFA\\\\\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lines(DiffImages(CompileDescriptionText(c.before), CompileDescriptionText(c.after), c.charset)),
                  std::vector<std::string>{c.line})
            << c.name;
    }
}

// Same contents, other bytes: the layout field or the byte is named.
TEST(QtrcDiff, NamesLayoutWhereTheContentsAgree) {
    const Bytes op = CompileDescriptionText(kOfficePrinter);
    struct Case {
        const char* name;
        void (*change)(Bytes&);
        std::vector<std::string> lines;
    };
    // Byte 88 is the lowest byte of InputDeviceOffset: 280 is 0x118, and 0x1c there makes it
    // 0x11c, or 284. The list is empty, so no entry is read from the new place. "Tray 1" fills
    // 0x108 to 0x10d and its ending zero is at 0x10e, so 0x10f lies behind the text and changes no
    // content.
    const Case cases[] = {
        {"offset of an empty list", [](Bytes& b) { b[88] = 0x1c; }, {"InputDeviceOffset: 280 -> 284"}},
        {"padding", [](Bytes& b) { b[0x10f] = 'z'; }, {"byte 0x010F (InputSlot[0] text): 0x00 -> 0x7A"}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one change does not show up in the next.
        Bytes changed = op;
        c.change(changed);
        EXPECT_EQ(Lines(DiffImages(op, changed)), c.lines) << c.name;
    }
}

TEST(QtrcDiff, AnyMixOfInputsAndExitCodes) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const std::string edited = folder.Write("op2.txt", Replace(kOfficePrinter, "*PPM 16", "*PPM 24"));
    const std::string image = folder.Path("op.img");
    ASSERT_EQ(RunQtrc({"compile", description, "-o", image}).code, 0);
    // Holds the image of op.txt under the base name of op2.txt. The case that compares it with
    // op2.txt must find PPM 16 against 24, which fails if the description is answered from the
    // cache file beside it.
    const std::string cache = folder.Write("op2.QTC", ReadBytes(image));
    const std::string empty = folder.Write("empty.txt", "");
    // Resolution[0]'s text offset far past the end: there is no text, not an empty one.
    std::string cut = ReadBytes(image);
    // So close to the 32-bit limit that adding 16 wraps round to 0: a bounds check that adds in 32
    // bits would take the text for one inside the image.
    const uint32_t textOffset = 0xFFFFFFF0;
    memcpy(&cut[196], &textOffset, 4);
    const std::string outside = folder.Write("outside.img", cut);

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    // Comparing outside.img with itself gives equal bytes but still exit code 1, because its text
    // cannot be read. An empty expected text matches any output, so those cases rest on the exit
    // code and the error output.
    const Case cases[] = {
        {{"diff", description, image}, 0, "the same image of 280 bytes"},
        {{"diff", image, cache}, 0, "the same image"},
        {{"diff", cache, edited}, 1, "PPM: 16 -> 24\n1 difference from " + cache + " to " + edited},
        {{"diff", edited, description}, 1, "PPM: 24 -> 16\n"},
        {{"diff", image, outside}, 1,
         "Resolution[0].Name: \"600 dpi\" -> (text at 4294967280: outside the image)\n1 difference from " + image +
             " to " + outside + "\n" + outside + ": Resolution[0]: its text lies outside the image"},
        {{"diff", outside, outside}, 1, "the same image of 280 bytes\n" + outside + ": Resolution[0]: its text lies"},
        {{"diff", description, folder.Path("missing.txt")}, 2, ""},
        {{"diff", empty, description}, 2, ""},
        {{"diff", description}, 2, ""},
    };
    for (const Case& c : cases) {
        QtrcRun run = RunQtrc(c.args);
        EXPECT_EQ(run.code, c.code) << testing::PrintToString(c.args) << run.err;
        EXPECT_TRUE(Has(run.out, c.says)) << testing::PrintToString(c.args) << run.out;
        if (c.code == 2) {
            EXPECT_FALSE(run.err.empty());
        }
    }
    // Only op.QTC can show this, since the test itself wrote op2.QTC.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("op.QTC"))) << "diff wrote a cache file";
}

// qtrc-diff/1: each input with its kind, the same differences the text
// names, and an error document naming the input that failed.
TEST(QtrcDiff, Json) {
    using nlohmann::json;
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const std::string edited = folder.Write("op2.txt", Replace(Replace(kOfficePrinter, "*PPM 16", "*PPM 24"),
                                                               "\"Manual\"", "\"Manual feed\""));
    const std::string image = folder.Path("op.img");
    const std::string missing = folder.Path("missing.txt");
    ASSERT_EQ(RunQtrc({"compile", description, "-o", image}).code, 0);

    QtrcRun differ = RunQtrc({"diff", "--format", "json", image, edited});
    EXPECT_EQ(differ.code, 1);
    const json d = json::parse(differ.out);
    EXPECT_EQ(d["schema"], "qtrc-diff/1");
    // Compares the whole object, so an extra key for a sound image would fail here.
    EXPECT_EQ(d["a"], json({{"file", image}, {"input", "image"}, {"length", 280}}));
    EXPECT_EQ(d["b"]["input"], "description");
    EXPECT_EQ(d["same"], false);
    // Only the text difference carries textBytes; the number has none.
    EXPECT_EQ(d["differences"], json::parse(R"([{"where": "PPM", "change": "16 -> 24"},
        {"where": "InputSlot[1].Name", "change": "\"Manual\" -> \"Manual feed\"",
         "textBytes": {"a": "4d616e75616c", "b": "4d616e75616c2066656564"}}])"));

    // Texts shown decoded, their exact bytes alongside; an entry that came
    // or went has its text's bytes on its side.
    const std::string cassette = folder.Write("c.txt", "*FriendlyName \"\x83J\x83Z\x83\x62\x83g\"\n");
    // No --charset is given, and the texts are still expected decoded: the single byte B6 is a
    // half-width character in code page 932. The first file has no InputSlot, hence null on side
    // "a".
    const std::string slot = folder.Write("s.txt", "*FriendlyName \"\x83J\x83Z\x83\x62\x83g1\"\n*InputSlot \"\xB6\" 1\n");
    const json texts = json::parse(RunQtrc({"diff", "--format", "json", cassette, slot}).out)["differences"];
    EXPECT_EQ(texts, json::parse(R"([
        {"where": "FriendlyName", "change": "\"カセット\" -> \"カセット1\"",
         "textBytes": {"a": "834a835a83628367", "b": "834a835a8362836731"}},
        {"where": "InputSlot[0]", "change": "added: \"ｶ\" 1", "textBytes": {"a": null, "b": "b6"}}])"));

    std::string cut = ReadBytes(image);
    // Byte 199 is the highest of the four offset bytes at 196. The offset 0xd8 becomes 0x7F0000D8,
    // which is 2130706648.
    cut[199] = 0x7F;  // Resolution[0]'s text offset, far past the end
    QtrcRun outside = RunQtrc({"diff", "--format", "json", image, folder.Write("outside.img", cut)});
    EXPECT_EQ(outside.code, 1);
    const json o = json::parse(outside.out);
    EXPECT_EQ(o["b"]["textsOutside"], json::array({"Resolution[0]"}));
    EXPECT_FALSE(o["a"].contains("textsOutside"));
    // The raw string needs the delimiter "j" because the expected text contains a closing
    // parenthesis followed by a quote, which would end a plain one.
    EXPECT_EQ(o["differences"][0], json::parse(R"j({"where": "Resolution[0].Name",
        "change": "\"600 dpi\" -> (text at 2130706648: outside the image)", "textBytes": {"a": "36303020647069", "b": null}})j"));

    QtrcRun same = RunQtrc({"diff", description, image, "--format", "json"});
    EXPECT_EQ(same.code, 0);
    EXPECT_EQ(json::parse(same.out)["same"], true);
    EXPECT_EQ(json::parse(same.out)["differences"], json::array());

    // The missing file stands first, then second, so "file" must name the input that failed and
    // not simply the first argument.
    for (const auto& [a, b] : {std::pair{missing, image}, std::pair{image, missing}}) {
        QtrcRun failed = RunQtrc({"diff", "--format", "json", a, b});
        EXPECT_EQ(failed.code, 2);
        const json error = json::parse(failed.out);
        // Exactly schema, file and error: a failed run gives no partial result such as "same" or
        // "differences".
        EXPECT_EQ(error.size(), 3u);
        EXPECT_EQ(error["schema"], "qtrc-diff/1");
        EXPECT_EQ(error["file"], missing);
        EXPECT_EQ(error["error"].get<std::string>().rfind("cannot be read: ", 0), 0u) << error;
    }
    // Both inputs are read, so both failures are told.
    QtrcRun both = RunQtrc({"diff", missing, folder.Write("empty.txt", "")});
    EXPECT_EQ(both.code, 2);
    EXPECT_TRUE(Has(both.err, "missing.txt: cannot be read") && Has(both.err, "empty.txt: no image")) << both.err;
}

}  // namespace
