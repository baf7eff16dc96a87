// qtrc decompile: every image the compiler can give comes back as a
// description that compiles to the same bytes; every image no description
// can give is named as such, item by item.
#include <cstring>
#include <filesystem>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "example_descriptions.h"
#include "image_view.h"
#include "qtrc_test_support.h"
#include "round_trip.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Through the command line and files, as people run it: compile, then
// decompile the image, compile that, and the two images are the same.
TEST(QtrcDecompile, ExamplesComeBackByteForByte) {
    TestFolder folder;
    ASSERT_GT(kExampleDescriptionCount, 0u);
    for (size_t i = 0; i < kExampleDescriptionCount; ++i) {
        const ExampleDescription& example = kExampleDescriptions[i];
        const std::string description =
            folder.Write(example.Name, std::string(reinterpret_cast<const char*>(example.Bytes), example.Size));
        const std::string image = folder.Path("first.img"), again = folder.Path("again.img");
        ASSERT_EQ(RunQtrc({"compile", description, "-o", image}).code, 0);
        for (const std::string& input : {image, description}) {
            QtrcRun decompiled = RunQtrc({"decompile", input});
            ASSERT_EQ(decompiled.code, 0) << example.Name << "\n" << decompiled.err;
            EXPECT_TRUE(decompiled.err.empty()) << decompiled.err;
            EXPECT_EQ(decompiled.out.rfind("; qtrc decompile: from the ", 0), 0u) << decompiled.out;
            const std::string text = folder.Write("decompiled.txt", decompiled.out);
            ASSERT_EQ(RunQtrc({"compile", text, "-o", again}).code, 0);
            EXPECT_EQ(ReadBytes(again), ReadBytes(image)) << example.Name << " from " << input << "\n" << decompiled.out;
        }
    }
}

// Descriptions at the edges of what the reader can write: each must come
// back, and where the form is fixed, exactly as shown.
TEST(QtrcDecompile, TextsAndNumbersAtTheEdgesComeBack) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;  // a line the decompiled text must hold ("" : any)
    };
    const Case cases[] = {
        {"statement per line in item order", "*InputSlot \"b\" 2\n*PPM 3\n*InputSlot \"a\" 1\n*Version 1\n",
         "*Version 1\n*PPM 3\n*InputSlot \"b\" 2\n*InputSlot \"a\" 1\n"},
        {"flag fields in hexadecimal", "*Flags 0x1F\n*InputDevice \"d\" 0xFFFFFFFF\n",
         "*Flags 0x1F\n*InputDevice \"d\" 0xFFFFFFFF\n"},
        {"decimal limits", "*PPM -2147483648\n*Version 2147483647\n", "*PPM -2147483648\n"},
        {"empty texts and names", "*FriendlyName \"\"\n*InputSlot \"\" 0\n", "*FriendlyName \"\"\n"},
        {"printer name without friendly name", "*PrinterName \"OP\"\n", "*PrinterName \"OP\"\n"},
        {"longest name", "*FriendlyName \"" + std::string(127, 'n') + "\"\n", ""},
        {"longest text", "*FormLandCompatible \"" + std::string(79, 't') + "\" 1 2 3 4 5 6\n", ""},
        {"longest text cut by the compiler", "*InputSlot \"" + std::string(90, 't') + "\" 1\n", ""},
        // On one line this statement has 161 characters: the last digit
        // would be lost.
        {"form line past 160 characters",
         "*FormLandCompatible \"" + std::string(79, 't') + "\" -11111111 -11111111 -11111111\n"
             "  -11111111 -11111111 -11111111\n",
         "-11111111 -11111111\n  -11111111\n"},
        {"line feeds inside", "*InputSlot \"abc\ndef\nghi\" 1\n", "*InputSlot \"\nabcdef\nghi\" 1\n"},
        {"blank and empty parts", "*FriendlyName \"\n\n  \n \t%\nx\n\"\n", ""},
        {"a text of line feeds only", "*PrinterName \"%\n%\n%\n\"\n", ""},
        {"leading and trailing blanks", "*Application \"  a b\t\" 0x1\n", "*Application \"  a b\t\" 0x1\n"},
        {"bytes 128 to 255 and control bytes", "*InputSlot \"\x83J\x83Z\x01\x1F\x7F\xFF\" 1\n", ""},
        {"a text like a statement", "*InputSlot \"x\n*PPM 3\n\" 1\n", ""},
        {"a list past its limit", [] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "*Application \"a" + std::to_string(i) + "\" 0x" + std::to_string(i) + "\n";
             return s;
         }(),
         ""},
        {"blocks", "*DefaultMemorySize 1 2 3 4 5 6 7\n*DefaultInputSlot \"t\" -1\n*DefaultForm \"A4\" 1 2 3 4 5 6\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(DecompilesToTheSameImage(c.text)) << c.name;
        if (!c.written.empty()) {
            const Decompiled d = DecompileImage(CompileDescriptionText(c.text), "a test");
            EXPECT_TRUE(Has(d.text, c.written)) << c.name << "\n" << d.text;
        }
    }
}

// What the format table says of each statement, against the compiler and
// decompile: a statement written value by value from its value kinds
// comes back as written (a text cut to the room of its kind, 79
// characters, or 127 for a name), and given twice, a list keeps both
// entries and anything else the second statement only.
TEST(QtrcDecompile, EveryStatementReadsTheValueKindsOfItsRow) {
    // The statement as written and as decompile writes it back: values
    // from base on, a text of 100 characters.
    auto statement = [](const StatementInfo& s, int32_t base, bool cut) {
        const std::string longText(100, static_cast<char>('a' + base % 26));
        std::string line = s.text;
        for (int i = 0; i < s.valueCount; ++i) {
            switch (s.Value(i)) {
            case ValueKind::Decimal: line += fmt::format(" {}", -(base + i)); break;
            case ValueKind::Hexadecimal: line += fmt::format(" 0x{:X}", 0xABCD0000u + static_cast<uint32_t>(base + i)); break;
            case ValueKind::Name: line += " \"" + longText + "\""; break;
            case ValueKind::Text: line += " \"" + (cut ? longText.substr(0, kTextCapacity - 1) : longText) + "\""; break;
            }
        }
        return line + "\n";
    };
    for (const StatementInfo& s : kStatements) {
        const std::string first = statement(s, 11, false), second = statement(s, 31, false);
        const Decompiled once = DecompileImage(CompileDescriptionText(first), "a test");
        EXPECT_TRUE(once.problems.empty()) << s.text;
        EXPECT_TRUE(Has(once.text, "\n" + statement(s, 11, true))) << s.text << ": " << first << once.text;

        const Decompiled twice = DecompileImage(CompileDescriptionText(first + second), "a test");
        const std::string kept = s.kind == StatementKind::List ? statement(s, 11, true) + statement(s, 31, true)
                                                               : statement(s, 31, true);
        EXPECT_TRUE(Has(twice.text, "\n" + kept)) << s.text << "\n" << twice.text;
        if (s.kind != StatementKind::List) {
            EXPECT_FALSE(Has(twice.text, statement(s, 11, true))) << s.text;
        }
    }
}

// The comment on top says where the image came from, on one line of at
// most 160 characters, whatever the file's name.
TEST(QtrcDecompile, CommentLineNeverBecomesAStatement) {
    const std::string origin = "a.img\n*PPM 3 " + std::string(200, 'x') + "*Version 9";
    const Bytes image = CompileDescriptionText("*Version 1\n");
    const Decompiled d = DecompileImage(image, origin);
    ASSERT_TRUE(d.problems.empty()) << d.problems[0].message;
    EXPECT_EQ(d.text.find('\n'), 160u) << d.text;
    EXPECT_EQ(CompileDescriptionText(d.text), image);
}

// The property: any description, however broken, gives an image that
// decompiles to a description of the same image. Descriptions are made
// of the pieces that steer the reader: keywords good and bad, quotes,
// percent signs, numbers of every form, long runs, every kind of line end.
std::string RandomDescription(std::mt19937& random) {
    static const char* const kStarts[] = {
        "*Version", "*PrivateID", "*FriendlyName", "*PrinterName", "*PPM", "*Flags", "*DefaultLocalTime",
        "*PresetFlags", "*DefaultMemorySize", "*MemorySize", "*SupportFeature", "*DefaultResolution",
        "*Resolution", "*DefaultInputSlot", "*InputSlot", "*InputDevice", "*OptionDevice", "*FormDevice",
        "*MaxForm", "*MinForm", "*DefaultForm", "*FormPort", "*FormLand", "*FormPortCompatible",
        "*FormLandCompatible", "*Application", "; comment", "*version", "*Reso:lution", "  *PPM", "", "\t"};
    static const char* const kPieces[] = {
        " ", "\t", "\"", "\"", "%", "0x1F", "0", "-12", "1.5", "\"1 2\"", "600", "2147483648", "-", "+5", "abc",
        "\x83J", "\xE3\x81\x82", "*PPM", ":", ";", "0xFFFFFFFFF", "Tray 1", "\xEF\xBB\xBF"};
    static const char* const kLineEnds[] = {"\n", "\r\n", "\r", "\n\r", "\n\n"};
    std::string text;
    const int lines = std::uniform_int_distribution<int>(0, 30)(random);
    for (int l = 0; l < lines; ++l) {
        text += kStarts[random() % std::size(kStarts)];
        const int pieces = std::uniform_int_distribution<int>(0, 9)(random);
        for (int p = 0; p < pieces; ++p) {
            if (random() % 40 == 0) {
                text += std::string(std::uniform_int_distribution<int>(70, 170)(random), 'a' + random() % 26);
            } else if (random() % 30 == 0) {
                text += '\0';
            } else {
                text += kPieces[random() % std::size(kPieces)];
            }
        }
        text += kLineEnds[random() % std::size(kLineEnds)];
    }
    if (random() % 8 == 0 && !text.empty()) text.pop_back();  // no line end at the end
    return text;
}

TEST(QtrcDecompile, AnyDescriptionComesBack) {
    std::mt19937 random(20261214);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = RandomDescription(random);
        ASSERT_TRUE(DecompilesToTheSameImage(text)) << "description " << i << ":\n" << testing::PrintToString(text);
    }
}

// Images that no description gives: each is named, and exit 1. The
// office printer's image: FriendlyName at 0xa8, Resolution texts at 0xd8
// and 0xe0, InputSlot entries at 0xf8, texts at 0x108 and 0x110.
TEST(QtrcDecompile, NamesWhatNoDescriptionCanGive) {
    const Bytes office = CompileDescriptionText(kOfficePrinter);
    const Bytes form = CompileDescriptionText("*FormPort \"A4\" 1 2 3 4 5 6\n");
    // One InputSlot text of 79 characters, the last item: grown to 83.
    Bytes longText = CompileDescriptionText("*InputSlot \"" + std::string(79, 'x') + "\" 1\n");
    ASSERT_EQ(longText.size(), 256u);
    longText.resize(260, 0);
    for (uint32_t at = 176 + 79; at < 176 + 83; ++at) longText[at] = 'x';
    for (const HeaderField& field : kHeaderFields) {
        if (field.kind == FieldKind::Length || (field.kind == FieldKind::Offset && FieldValue(longText, field) == 256)) {
            const uint32_t grown = 260;
            memcpy(longText.data() + field.offset, &grown, 4);
        }
    }
    struct Case {
        const char* name;
        const Bytes& image;
        void (*change)(Bytes&);
        const char* where;
        const char* says;
    };
    const Case cases[] = {
        {"double quote", office, [](Bytes& b) { b[0x110 + 2] = '"'; }, "InputSlot[1].Name", "double quote"},
        {"percent sign", office, [](Bytes& b) { b[0xa8 + 6] = '%'; }, "FriendlyName", "percent sign"},
        {"carriage return", office, [](Bytes& b) { b[0xd8 + 3] = '\r'; }, "Resolution[0].Name", "carriage return"},
        {"zero byte", office, [](Bytes& b) { b[0x108 + 2] = 0; }, "InputSlot[0] text", "a zero byte inside the text"},
        {"offset", office, [](Bytes& b) { b[76] = 252; }, "InputSlotOffset", "must begin at 0x00f8"},
        {"count", office, [](Bytes& b) { b[72] = 17; }, "InputSlotCount", "at most 16"},
        {"reserved", office, [](Bytes& b) { b[36] = 7; }, "Reserved", "not 0"},
        {"form reserved", form, [](Bytes& b) { b[168] = 1; }, "FormPort[0]", "Reserved field is 0x1"},
        {"text too long", longText, [](Bytes&) {}, "InputSlot[0].Name", "83 characters: a description stores at most 79"},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        Bytes image = c.image;
        c.change(image);
        const std::string path = folder.Write("bad.img", AsText(image));
        QtrcRun run = RunQtrc({"decompile", path});
        EXPECT_EQ(run.code, 1) << c.name;
        EXPECT_TRUE(Has(run.err, "qtrc: " + path + ": no description gives this image: " + c.where + ": ")) << c.name << "\n" << run.err;
        EXPECT_TRUE(Has(run.err, c.says)) << c.name << "\n" << run.err;
        // The nearest description is still printed, the problem on top.
        EXPECT_TRUE(Has(run.out, std::string("; not as in the image: ") + c.where)) << c.name << "\n" << run.out;
    }
}

TEST(QtrcDecompile, InputsThatGiveNoImage) {
    TestFolder folder;
    const std::string empty = folder.Write("empty.txt", "");
    const std::string truncated = folder.Write("cut.img", AsText(CompileDescriptionText(kOfficePrinter)).substr(0, 200));
    std::filesystem::create_directories(folder.Path("adir"));
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"decompile", folder.Path("missing.img")}, "missing.img"},
        {{"decompile", empty}, ": no image: the file is empty"},
        {{"decompile", truncated}, ": a compiled image cut short: the header says 280 bytes, the file has 200"},
        {{"decompile", folder.Path("adir")}, ": cannot be read: it is a folder"},
        {{"diff", folder.Path("adir"), empty}, ": cannot be read: it is a folder"},
        {{"diff", empty, truncated}, ": no image: the file is empty"},
        {{"decompile"}, ""},
        {{"decompile", empty, empty}, ""},
    };
    for (const auto& c : cases) {
        QtrcRun run = RunQtrc(c.args);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(c.args);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(Has(run.err, c.says)) << testing::PrintToString(c.args) << "\n" << run.err;
    }
}

// qtrc-decompile/1: the text with its exact bytes, which compile to the
// image; whether it is exact, with the problems when it is not; an array
// for several files, a failed one as an error document.
TEST(QtrcDecompile, Json) {
    using nlohmann::json;
    TestFolder folder;
    // A Shift-JIS text: not UTF-8, so escaped in "text", exact in "textBytes".
    const std::string sjis = "*InputSlot \"\x83\x4A\x83\x5A\x83\x62\x83\x67\" 1\n*PPM 3\n";
    const std::string description = folder.Write("sjis.txt", sjis);
    const std::string image = folder.Path("op.img");
    ASSERT_EQ(RunQtrc({"compile", folder.Write("op.txt", kOfficePrinter), "-o", image}).code, 0);
    std::string bad = ReadBytes(image);
    bad[36] = 7;  // Reserved
    const std::string unsound = folder.Write("bad.img", bad);

    QtrcRun run = RunQtrc({"decompile", "--format", "json", image, description, unsound, folder.Path("missing.txt")});
    EXPECT_EQ(run.code, 2);
    const json list = json::parse(run.out);
    ASSERT_EQ(list.size(), 4u);
    auto bytesOf = [](const json& document) {
        const std::string hex = document["textBytes"];
        Bytes bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        return bytes;
    };
    EXPECT_EQ(list[0]["schema"], "qtrc-decompile/1");
    EXPECT_EQ(list[0]["file"], image);
    EXPECT_EQ(list[0]["input"], "image");
    EXPECT_EQ(list[0]["exact"], true);
    EXPECT_EQ(list[0]["problems"], json::array());
    EXPECT_EQ(AsText(bytesOf(list[0])), RunQtrc({"decompile", image}).out);
    EXPECT_EQ(list[0]["text"], AsText(bytesOf(list[0])));  // all UTF-8: the same

    EXPECT_EQ(list[1]["input"], "description");
    const Bytes sjisText = bytesOf(list[1]);
    EXPECT_EQ(CompileDescriptionText(AsText(sjisText)), CompileDescriptionText(sjis));
    EXPECT_TRUE(Has(list[1]["text"], "*InputSlot \"\\x83J\\x83Z\\x83b\\x83g\" 1\n")) << list[1]["text"];

    EXPECT_EQ(list[2]["exact"], false);
    ASSERT_EQ(list[2]["problems"].size(), 1u);
    EXPECT_EQ(list[2]["problems"][0]["where"], "Reserved");
    EXPECT_TRUE(list[3].contains("error"));
    EXPECT_FALSE(list[3].contains("text"));
}

}  // namespace
