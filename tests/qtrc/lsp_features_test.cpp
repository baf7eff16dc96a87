// The language server's features read what the compiler reads: a number's
// value in a hover and an inlay hint is the one the image gets, in every
// spelling the format has; defaults find their entries by the values read;
// offsets land in the editor's text whatever the charset.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "compile_bytes.h"
#include "example_descriptions.h"
#include "format.h"
#include "image_view.h"
#include "lsp_documents.h"
#include "lsp_features.h"
#include "lsp_server.h"
#include "lsp_shape.h"
#include "text_decode.h"

namespace {

// A document as the server holds it once analysed.
LspDocument Document(const std::string& text, Charset charset = Charset::Cp932) {
    LspDocument doc;
    doc.uri = "file:///d.txt";
    doc.text = text;
    doc.starts = LineStarts(text);
    AnalyseDocument(doc, LspSettings{charset, {}});
    return doc;
}

std::string HoverText(LspDocument& doc, size_t offset, const LspContext& context) {
    const json hover = HoverAt(doc, offset, context);
    return hover.is_null() ? "no hover" : hover["contents"]["value"].get<std::string>();
}

// The inlay hints as "line:character label".
std::vector<std::string> Hints(const LspDocument& doc, const LspContext& context) {
    std::vector<std::string> shown;
    for (const json& h : InlayHints(doc, context)) {
        shown.push_back(std::to_string(h["position"]["line"].get<int>()) + ":" +
                        std::to_string(h["position"]["character"].get<int>()) + " " + h["label"].get<std::string>());
    }
    return shown;
}

// The header field a one-value statement sets, as its image has it.
uint32_t ImageValue(const LspDocument& doc, Keyword keyword) {
    const ScalarFields fields = ScalarFieldsOf(keyword);
    return FieldValue(CompileBytes(doc.bytes), kHeaderFields[fields.first]);
}

const LspContext kCp932{Charset::Cp932, PositionUnits::Utf16};

}  // namespace

// Each spelling of a number, as the statement's only value: the hover
// says what the image gets, the hint appears where that differs from
// what is written (and says the same).
TEST(LspFeatures, NumbersReadAsTheImageGetsThem) {
    struct Case {
        Keyword keyword;
        const char* written;
        uint32_t value;
        bool hinted;
    };
    const Case cases[] = {
        {Keyword::PrivateID, "0x5A", 0x5A, false},
        {Keyword::PrivateID, "0X5a", 0x5A, false},
        {Keyword::PrivateID, "0x005A", 0x5A, false},
        {Keyword::PrivateID, "05A", 0x5A, true},  // the x is optional
        {Keyword::Flags, "010", 0x10, true},      // sixteen, not ten
        {Keyword::Flags, "07", 7, false},
        {Keyword::Flags, "0", 0, false},
        {Keyword::Flags, "1F", 0, true},  // no leading 0: not a number
        {Keyword::Flags, "10", 0, true},
        {Keyword::Flags, "-0x10", 0, true},
        {Keyword::Flags, "0x", 0, true},
        {Keyword::Flags, "0x123456789", 0x23456789, true},
        {Keyword::Flags, "0x5Ag", 0x5A, true},
        {Keyword::PPM, "600", 600, false},
        {Keyword::PPM, "007", 7, false},
        {Keyword::PPM, "-7", static_cast<uint32_t>(-7), false},
        {Keyword::PPM, "-0", 0, true},
        {Keyword::PPM, "1.5", 1, true},
        {Keyword::PPM, "-1.9", static_cast<uint32_t>(-1), true},
        {Keyword::PPM, "210.5mm", 210, true},
        {Keyword::PPM, "16ppm", 16, true},
        {Keyword::PPM, "+5", 0, true},
        {Keyword::PPM, "-", 0, true},
        {Keyword::PPM, "4294967297", 1, true},
        {Keyword::PPM, "4294967295", static_cast<uint32_t>(-1), true},
        {Keyword::PPM, "2147483648", 0x80000000u, true},
        {Keyword::PPM, "-2147483649", 0x7FFFFFFFu, true},
        {Keyword::PPM, "-2147483648", 0x80000000u, false},  // the smallest: as written
        {Keyword::PPM, "-0002147483648", 0x80000000u, false},
        {Keyword::PPM, "-1", 0xFFFFFFFFu, false},
        // Zero in each spelling that reads as written, and the ones that do not.
        {Keyword::PPM, "0", 0, false},
        {Keyword::PPM, "000", 0, false},
        {Keyword::PPM, "-00", 0, true},
        {Keyword::PPM, "0.9", 0, true},
        {Keyword::Flags, "0x0", 0, false},
        {Keyword::Flags, "0X00000000", 0, false},
        {Keyword::Flags, "00", 0, false},
        {Keyword::PrivateID, "0x0", 0, false},
        {Keyword::Flags, "0xFFFFFFFF", 0xFFFFFFFFu, false},
        {Keyword::Flags, "0FFFFFFFF", 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        const std::string keyword = KeywordText(c.keyword);
        LspDocument doc = Document(keyword + " " + c.written + "\n");
        const std::string at = keyword + " " + c.written;
        ASSERT_EQ(ImageValue(doc, c.keyword), c.value) << at;  // the table says what the compiler does
        const bool hex = keyword != "*PPM";
        const std::string reads = hex ? std::to_string(c.value) : std::to_string(static_cast<int32_t>(c.value));
        for (size_t offset = keyword.size() + 1; offset <= at.size(); ++offset) {
            EXPECT_EQ(HoverText(doc, offset, kCp932),
                      fmt::format("**{}** number: reads {} (0x{:X})", hex ? "hexadecimal" : "decimal", reads, c.value))
                << at << " at " << offset;
        }
        const std::string label = hex ? fmt::format("= 0x{:X}", c.value) : fmt::format("= {}", static_cast<int32_t>(c.value));
        EXPECT_EQ(Hints(doc, kCp932), c.hinted ? std::vector<std::string>{fmt::format("0:{} {}", at.size(), label)}
                                               : std::vector<std::string>{})
            << at;
    }
}

// Several numbers on a line: each is the value the reader takes there,
// quotes and signs as the format has them; what it never reads has no
// hover.
TEST(LspFeatures, NumbersOfOneStatement) {
    struct Case {
        const char* text;
        size_t offset;
        const char* hover;
    };
    const Case cases[] = {
        {"*MaxForm - 5\n", 9, "reads 0 (0x0)"},            // a minus sign apart from its digits
        {"*MaxForm - 5\n", 11, "reads 5 (0x5)"},           // the next number takes the 5
        {"*MaxForm 5-5\n", 9, "reads 5 (0x5)"},
        {"*MaxForm 5-5\n", 11, "reads -5 (0xFFFFFFFB)"},   // the minus sign begins the second
        {"*MaxForm \"210 297\"\n", 14, "reads 297 (0x129)"},
        {"*MinForm \"3\" \"4\"\n", 14, "reads 0 (0x0)"},   // its quote is the one the 3 left over
        {"*MaxForm 210mm 297mm\n", 12, "reads 210 (0xD2)"},
        {"*MaxForm 210mm 297mm\n", 16, "no hover"},        // never read: MaxForm2 stays 0
        {"*MinForm 10\n   20\n", 15, "reads 20 (0x14)"},   // a value on the next line
        {"*PPM 16 ; fast\n", 10, "no hover"},
        {"*Version 2 *PPM 3\n", 16, "no hover"},          // a second statement is not read
    };
    for (const Case& c : cases) {
        LspDocument doc = Document(c.text);
        EXPECT_NE(HoverText(doc, c.offset, kCp932).find(c.hover), std::string::npos)
            << c.text << " at " << c.offset << ": " << HoverText(doc, c.offset, kCp932);
    }
    LspDocument quoted = Document("*MinForm \"3\" \"4\"\n");
    EXPECT_EQ(Hints(quoted, kCp932), std::vector<std::string>{"0:16 = 0"});
}

// Texts before a number take two to four bytes a character in the
// editor's text and one or two in the description: the number's hover
// and hint are where it stands in the text, in the client's units, in
// either charset.
TEST(LspFeatures, PlacesInTheTextWhateverTheCharset) {
    const std::string text = "*SupportFeature \"両面😀\" 05A\n";
    const size_t number = text.find("05A");
    for (Charset charset : {Charset::Cp932, Charset::Utf8}) {
        LspDocument doc = Document(text, charset);
        const LspContext context{charset, PositionUnits::Utf16};
        EXPECT_EQ(HoverText(doc, number + 1, context), "**hexadecimal** number: reads 90 (0x5A)") << CharsetName(charset);
        // 両 and 面 one unit each, 😀 two: the text is 6 units, the number ends at 16 + 6 + 1 + 3.
        EXPECT_EQ(Hints(doc, context), std::vector<std::string>{"0:26 = 0x5A"}) << CharsetName(charset);
        const std::string textHover = HoverText(doc, text.find('"') + 1, context);
        EXPECT_NE(textHover.find(charset == Charset::Cp932 ? "5 bytes" : "10 bytes"), std::string::npos) << textHover;
    }
    LspDocument marked = Document("\xEF\xBB\xBF*PPM 1.5\n");
    EXPECT_EQ(Hints(marked, LspContext{Charset::Cp932, PositionUnits::Utf8}), std::vector<std::string>{"0:11 = 1"});
}

// A default names the entries whose value the compiler reads the same,
// however each is written, and from every line of its statement.
TEST(LspFeatures, DefaultsFindEntriesByTheValueRead) {
    struct Case {
        const char* name;
        std::string text;
        size_t line;                // of the default, to ask from
        std::vector<int> entries;   // the lines the definition finds
    };
    const std::string x79(79, 'x');
    const Case cases[] = {
        {"leading zero", "*Resolution 01 \"a\" 2\n*DefaultResolution 1\n", 1, {0}},
        {"fraction dropped", "*Resolution 3 \"a\" 2\n*DefaultResolution 3.7\n", 1, {0}},
        {"other number", "*Resolution 3 \"a\" 2\n*DefaultResolution 30\n", 1, {}},
        {"its value on the next line", "*Resolution 7 \"a\" 2\n*DefaultResolution\n   7\n", 1, {0}},
        {"asked from the value's line", "*Resolution 7 \"a\" 2\n*DefaultResolution\n   7\n", 2, {0}},
        {"entry over two lines", "*Resolution\n 5 \"a\" 6\n*DefaultResolution 5\n", 2, {0}},
        {"texts as stored: cut to 79", "*InputSlot \"" + x79 + "yy\" 1\n*DefaultInputSlot \"" + x79 + "z\" 1\n", 1, {0}},
        {"a text over two lines: no line feed after the first", "*InputSlot \"Tray\n 1\" 1\n*DefaultInputSlot \"Tray 1\" 1\n",
         2, {0}},
        {"a memory size by its first number", "*MemorySize 08 1 1 1 1 1 1\n*MemorySize 4 1 1 1 1 1 1\n"
                                              "*DefaultMemorySize 8 0 0 0 0 0 0\n", 2, {0}},
        {"every form list", "*FormPort \"A4\" 1 2 3 4 5 6\n*FormDevice \"A4\" 0x1\n*FormLand \"A4\" 1 2 3 4 5 6\n"
                            "*DefaultForm \"A4\" 1 2 3 4 5 6\n", 3, {0, 2}},
        {"an entry past its list's limit is none",
         [] {
             std::string text;
             for (int i = 0; i < 17; ++i) text += "*InputSlot \"s" + std::to_string(i) + "\" 1\n";
             return text + "*DefaultInputSlot \"s16\" 1\n";
         }(),
         17, {}},
    };
    for (const Case& c : cases) {
        LspDocument doc = Document(c.text);
        const json found = DefinitionAt(doc, doc.starts[c.line], kCp932);
        std::vector<int> lines;
        for (const json& location : found.is_null() ? json::array() : found) lines.push_back(location["range"]["start"]["line"]);
        EXPECT_EQ(lines, c.entries) << c.name;
    }
    // The location of an entry over two lines covers both.
    LspDocument doc = Document("*Resolution\n 5 \"a\" 6\n*DefaultResolution 5\n");
    const json found = DefinitionAt(doc, doc.starts[2], kCp932);
    ASSERT_TRUE(found.is_array());
    EXPECT_EQ(found[0]["range"]["end"], (json{{"line", 1}, {"character", 8}}));
    EXPECT_NE(HoverText(doc, doc.starts[2] + 19, kCp932).find("Selects the `*Resolution` on line 1"), std::string::npos);
    LspDocument memory = Document("*DefaultMemorySize 3 0 0 0 0 0 0\n*MemorySize 2 0 0 0 0 0 0\n");
    EXPECT_NE(HoverText(memory, 19, kCp932).find("No `*MemorySize` begins with this number."), std::string::npos);
    EXPECT_EQ(HoverText(memory, 21, kCp932), "**decimal** number: reads 0 (0x0)");  // not the number that names
}

// The server never sees the file's bytes, only the editor's text: a text's
// hover says the bytes are that text compiled, and names every code of a
// character code page 932 has several of (counted from the decoder's
// table), the one the text compiles to, and that the file may hold
// another. Each such character is told once; UTF-8 has one code for each.
TEST(LspFeatures, TextHoverNamesEveryCodeOfACharacter) {
    const std::string text = "*FriendlyName \"ⅰ∵a∵\xEF\xBD\xB1\"\n";  // ⅰ∵a∵ｱ
    LspDocument doc = Document(text);
    const std::string hover = HoverText(doc, 15, kCp932);
    EXPECT_EQ(hover,
              "**text** of `*FriendlyName`: 8 bytes in cp932, room for 127\n\n"
              "Stored as the editor's text compiles: `FA 40 81 E6 61 81 E6 B1`\n\n"
              "Characters code page 932 has several codes for:\n"
              "- 'ⅰ' (U+2170) has two codes, `EE EF` and `FA 40`: compiled as `FA 40`\n"
              "- '∵' (U+2235) has three codes, `81 E6`, `87 9A` and `FA 5B`: compiled as `81 E6`\n\n"
              "The file on disk may hold another of their codes: the editor shows them all as the same character, "
              "and saving writes each with the one code the editor picks, edited or not (qtrc's editor guide: "
              "\"Saving can change bytes nobody edited\"; `qtrc diff` shows what a save changed).");
    struct Case {
        const char* text;
        const char* says;  // the list of codes, or "" for none
    };
    const Case cases[] = {
        {"*FriendlyName \"№\"\n", "- '№' (U+2116) has two codes, `87 82` and `FA 59`: compiled as `87 82`\n"},
        {"*FriendlyName \"￢\"\n", "- '￢' (U+FFE2) has three codes, `81 CA`, `EE F9` and `FA 54`: compiled as `81 CA`\n"},
        {"*FriendlyName \"表ソ◯\"\n", ""},
        {"*FriendlyName \"ⅰ\n", "- 'ⅰ' (U+2170) has two codes"},  // no closing quote
    };
    for (const Case& c : cases) {
        LspDocument one = Document(c.text);
        const std::string said = HoverText(one, 15, kCp932);
        if (*c.says == 0) EXPECT_EQ(said.find("several codes"), std::string::npos) << said;
        else EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    LspDocument utf8 = Document(text, Charset::Utf8);
    const std::string said = HoverText(utf8, 15, LspContext{Charset::Utf8, PositionUnits::Utf16});
    EXPECT_NE(said.find("Stored as the editor's text compiles: `E2 85 B0 E2 88 B5 61"), std::string::npos) << said;
    EXPECT_EQ(said.find("several codes"), std::string::npos) << said;
}

namespace {

std::string Hex(const Bytes& bytes) {
    std::string out;
    for (unsigned char b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
    return out;
}

// The diagnostics the server publishes for a text opened in a client that
// counts in UTF-16, as "code line:start-end".
std::vector<std::string> PublishedDiagnostics(const std::string& text) {
    auto framed = [](const json& message) {
        const std::string body = message.dump();
        return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    std::shared_ptr<LspServer> server = MakeLspServer();
    const std::string in =
        framed({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}}) +
        framed({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                {"params", {{"textDocument", {{"uri", "file:///e"}, {"languageId", "qtr"}, {"version", 1}, {"text", text}}}}}});
    std::string out;
    LspReceive(*server, in.data(), in.size(), &out);
    std::vector<std::string> shown;
    for (size_t at = 0; (at = out.find("\r\n\r\n", at)) != std::string::npos;) {
        const size_t header = out.rfind("Content-Length: ", at);
        const size_t length = std::stoul(out.substr(header + 16, at - header - 16));
        const json message = json::parse(out.substr(at + 4, length));
        at += 4 + length;
        if (message.value("method", "") != "textDocument/publishDiagnostics") continue;
        for (const json& d : message["params"]["diagnostics"]) {
            const json& r = d["range"];
            shown.push_back(fmt::format("{} {}:{}-{}", d["code"].get<std::string>(), r["start"]["line"].get<int>(),
                                        r["start"]["character"].get<int>(), r["end"]["character"].get<int>()));
        }
    }
    return shown;
}

}  // namespace

// The bytes the compiler gets for an editor's text in code page 932, and
// the map from each of them back to the text (a byte inside a character
// is that character's start; the end maps to the end). The encoder writes
// the IBM code of an IBM extension character its NEC-selected copy also
// has (ⅰ: FA40, not EEEF), and a JIS or NEC row 13 code over an IBM one
// (∵: 81E6, not 879A or FA5B; №: 8782, not FA59).
TEST(LspText, EncodesAsCodePage932WithItsOffsetMap) {
    struct Case {
        const char* name;
        std::string text;
        const char* bytes;
        std::vector<size_t> textOffsets;  // of each byte, and of the end
        std::vector<Unencodable> unencodable;
    };
    const Case cases[] = {
        {"ASCII and line ends", "a\r\nb\rc\n", "61 0D 0A 62 0D 63 0A", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"half-width katakana: one byte for three", "a\xEF\xBD\xB1\xEF\xBE\x9F" "b", "61 B1 DF 62", {0, 1, 4, 7, 8}, {}},
        {"trail byte FC", "◯滌x", "81 FC 9F FC 78", {0, 0, 3, 3, 6, 7}, {}},
        {"trail bytes 5C and 7C, which are \\ and | alone", "表ソポ\\|", "95 5C 83 5C 83 7C 5C 7C",
         {0, 0, 3, 3, 6, 6, 9, 10, 11}, {}},
        {"NEC and IBM duplicates", "ⅰ№∵￢", "FA 40 87 82 81 E6 81 CA", {0, 0, 3, 3, 6, 6, 9, 9, 12}, {}},
        {"a leading byte order mark stays the UTF-8 one", "\xEF\xBB\xBF*P\xEF\xBD\xB1", "EF BB BF 2A 50 B1",
         {0, 1, 2, 3, 4, 5, 8}, {}},
        {"U+FEFF after the start has no code", "a\xEF\xBB\xBF" "b", "61 3F 62", {0, 1, 4, 5}, {{1, 0xFEFF}}},
        {"no code: one ? for two and four bytes", "\xC3\xA9😀\r\nx", "3F 3F 0D 0A 78", {0, 2, 6, 7, 8, 9},
         {{0, 0xE9}, {2, 0x1F600}}},
        {"a byte that is no UTF-8 reads as U+FFFD", "\xFF" "a表", "3F 61 95 5C", {0, 1, 2, 2, 5}, {{0, 0xFFFD}}},
    };
    for (const Case& c : cases) {
        std::vector<Unencodable> unencodable;
        std::vector<LengthChange> changes;
        const Bytes bytes = EncodeText(c.text, Charset::Cp932, &unencodable, &changes);
        EXPECT_EQ(Hex(bytes), c.bytes) << c.name;
        std::vector<size_t> offsets;
        for (size_t b = 0; b <= bytes.size(); ++b) offsets.push_back(TextOffsetOf(changes, b));
        EXPECT_EQ(offsets, c.textOffsets) << c.name;
        ASSERT_EQ(unencodable.size(), c.unencodable.size()) << c.name;
        for (size_t k = 0; k < unencodable.size(); ++k) {
            EXPECT_EQ(unencodable[k].textOffset, c.unencodable[k].textOffset) << c.name;
            EXPECT_EQ(unencodable[k].codePoint, c.unencodable[k].codePoint) << c.name;
        }
        // Each character's length as the column count has it.
        size_t counted = c.text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        for (size_t i = counted; i < c.text.size();) {
            const CodePoint point = CodePointAt(c.text, i);
            counted += EncodedLength(point.value, Charset::Cp932);
            i += point.length;
        }
        EXPECT_EQ(counted, bytes.size()) << c.name;
        // UTF-8 descriptions get the editor's bytes as they are.
        std::vector<Unencodable> none;
        std::vector<LengthChange> noChanges;
        EXPECT_EQ(EncodeText(c.text, Charset::Utf8, &none, &noChanges), Bytes(c.text.begin(), c.text.end())) << c.name;
        EXPECT_TRUE(none.empty() && noChanges.empty()) << c.name;
    }
    // A character with no code is an error at that character, in the
    // client's units (😀 is two UTF-16 units).
    EXPECT_EQ(PublishedDiagnostics("*FriendlyName \"\xC3\xA9😀\"\n"),
              (std::vector<std::string>{"not-in-code-page 0:15-16", "not-in-code-page 0:16-18"}));
}

// Semantic tokens stay in order and apart, and the outline's lists hold
// their entries, on every example and on texts where a value, a remark
// and a quote meet: a ; inside a text, texts over lines, values on later
// lines, a list broken up by other statements.
TEST(LspFeatures, TokensAndOutlineKeepTheirShape) {
    std::vector<std::pair<std::string, std::string>> texts = {
        {"; in a text", "*FriendlyName \"a;b\" ; remark\n"},
        {"; in a text before the value after it", "*InputSlot \"Tray;1\" 4 ; remark ; more\n"},
        {"; in a text no statement reads", "*PPM 16 \"a;b\"\n"},
        {"; in a text over lines", "*FriendlyName \"a;\nb;c\" ;d\n*PPM 3\n"},
        {"; in a text that never closes", "*FriendlyName \"a;b\n*PPM 3 ; c\n"},
        {"; right after a number", "*PPM 16;fast\n*Version 1 ;x\n"},
        {"; in a text and a value on the next line", "*Resolution 1 \"a;b\"\n 600 ; dpi\n"},
        {"values on later lines", "*MinForm 10 ; first\n   20 ; second\n"},
        {"a text, then %", "*FriendlyName \"a%;b\n c\" ; d\n"},
        {"a list broken up", "*InputSlot \"A\" 1\n*PPM 3\n*InputSlot \"B;\n\" 2 ; x\n*Version 1\n*InputSlot \"C\" 3\n"},
        {"a list entry running on to the end", "*InputSlot \"A\" 1\n*InputSlot \"B\n*PPM 3\n; c\n"},
        {"Japanese text and a surrogate pair", "*FriendlyName \"両;😀\" ;😀\n*InputSlot \"面\" 1 ; 😀\n"},
        {"a byte order mark", "\xEF\xBB\xBF*PPM 3 ; x\n"},
        {"CR line ends", "*InputSlot \"A;\r\nB\" 1 ; c\r*InputSlot \"C\" 2\r\n"},
    };
    for (size_t i = 0; i < kExampleDescriptionCount; ++i) {
        const ExampleDescription& example = kExampleDescriptions[i];
        Bytes bytes(example.Bytes, example.Bytes + example.Size);
        texts.emplace_back(example.Name, ShownText(std::string(bytes.begin(), bytes.end()), Charset::Cp932));
    }
    for (const auto& [name, text] : texts) {
        for (PositionUnits units : {PositionUnits::Utf8, PositionUnits::Utf16, PositionUnits::Utf32}) {
            const LspDocument doc = Document(text);
            EXPECT_EQ(LspShapeFaults(doc, LspContext{Charset::Cp932, units}), "") << name << " in " << PositionUnitsName(units);
        }
    }
}

// A text fills its room exactly or runs one byte past it, counted in the
// description's bytes (one or two a character in code page 932, up to
// four in UTF-8), never in the editor's: the hint says "cut" only when
// the image keeps less than is written, and the hover says so with it.
TEST(LspFeatures, TextsAtTheEndOfTheirRoom) {
    struct Case {
        Keyword keyword;
        std::string text;  // between the quotes
        const char* after;
        Charset charset;
        uint32_t room;
        uint32_t bytes;  // in the description
        bool split;      // the cut falls inside a character
    };
    const std::string a = "\xE3\x81\x82";  // あ: two bytes in code page 932, three in UTF-8
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const Case cases[] = {
        {Keyword::InputSlot, std::string(79, 'x'), " 1", Charset::Cp932, 79, 79, false},
        {Keyword::InputSlot, std::string(80, 'x'), " 1", Charset::Cp932, 79, 80, false},
        {Keyword::InputSlot, "", " 1", Charset::Cp932, 79, 0, false},
        {Keyword::InputSlot, std::string(77, 'x') + a, " 1", Charset::Cp932, 79, 79, false},
        {Keyword::InputSlot, std::string(78, 'x') + a, " 1", Charset::Cp932, 79, 80, true},  // cut inside the character
        {Keyword::InputSlot, times(a, 39) + "x", " 1", Charset::Cp932, 79, 79, false},      // 118 bytes in the editor
        {Keyword::InputSlot, times(a, 39) + "x", " 1", Charset::Utf8, 79, 118, true},
        {Keyword::InputSlot, std::string(76, 'x') + a, " 1", Charset::Utf8, 79, 79, false},
        {Keyword::InputSlot, std::string(77, 'x') + a, " 1", Charset::Utf8, 79, 80, true},
        {Keyword::FriendlyName, std::string(127, 'x'), "", Charset::Cp932, 127, 127, false},
        {Keyword::FriendlyName, std::string(128, 'x'), "", Charset::Cp932, 127, 128, false},
        {Keyword::FriendlyName, times(a, 64), "", Charset::Cp932, 127, 128, true},
    };
    for (const Case& c : cases) {
        const std::string keyword = KeywordText(c.keyword);
        const std::string line = keyword + " \"" + c.text + "\"" + c.after;
        LspDocument doc = Document(line + "\n", c.charset);
        const LspContext context{c.charset, PositionUnits::Utf16};
        const std::string name = fmt::format("{} of {} bytes in {}", keyword, c.bytes, CharsetName(c.charset));
        // The image keeps the room's bytes, and no more.
        ASSERT_EQ(doc.statements.size(), 1u) << name;
        const ItemInfo* item = ItemOf(doc.statements[0].keyword);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_EQ(TextRoomOf(doc.statements[0].keyword), c.room) << name;
        size_t kept = 0;
        for (const ImageItem& it : ReadItems(CompileBytes(doc.bytes))) {
            if (it.info == item && !it.entries.empty()) kept = it.entries[0].text.size();
        }
        EXPECT_EQ(kept, std::min(c.bytes, c.room)) << name;
        const bool cut = c.bytes > c.room;
        const size_t quoteEnd = keyword.size() + 2 + c.text.size() + 1;
        const uint32_t hintAt = PositionOfOffset(doc.text, doc.starts, quoteEnd, PositionUnits::Utf16).character;
        EXPECT_EQ(Hints(doc, context), cut ? std::vector<std::string>{fmt::format("0:{} cut after {} bytes", hintAt, c.room)}
                                           : std::vector<std::string>{})
            << name;
        const std::string hover = HoverText(doc, keyword.size() + 2, context);
        EXPECT_NE(hover.find(fmt::format(": {} byte{} in {}, room for {}", c.bytes, c.bytes == 1 ? "" : "s",
                                         CharsetName(c.charset), c.room)),
                  std::string::npos)
            << name << ": " << hover;
        EXPECT_EQ(hover.find("Cut after") != std::string::npos, cut) << name << ": " << hover;
        EXPECT_EQ(hover.find("The cut falls inside") != std::string::npos, c.split) << name << ": " << hover;
    }
    LspDocument split = Document("*InputSlot \"" + std::string(78, 'x') + a + "\" 1\n", Charset::Utf8);
    EXPECT_NE(HoverText(split, 12, LspContext{Charset::Utf8, PositionUnits::Utf16})
                  .find("Cut after 79 bytes: the rest is dropped. The cut falls inside 'あ': the image keeps 1 of its 3 "
                        "bytes, which show as no character."),
              std::string::npos);
}

namespace {

// The editor's text once a client applies the edits (made against the
// original, none overlapping), and the lines of the original they cover
// (a line is covered when an edit's range holds any of it).
struct Applied {
    std::string text;
    std::vector<uint32_t> lines;
};
Applied ApplyEdits(const std::string& text, const json& edits, PositionUnits units) {
    const std::vector<uint32_t> starts = LineStarts(text);
    struct Placed {
        size_t begin, end;
        std::string text;
    };
    std::vector<Placed> placed;
    Applied applied;
    for (const json& e : edits) {
        const json& r = e["range"];
        const TextPosition a{r["start"]["line"].get<uint32_t>(), r["start"]["character"].get<uint32_t>()};
        const TextPosition b{r["end"]["line"].get<uint32_t>(), r["end"]["character"].get<uint32_t>()};
        placed.push_back({OffsetOf(text, starts, a, units), OffsetOf(text, starts, b, units), e["newText"].get<std::string>()});
        // Whole lines: an edit begins at a line's start.
        EXPECT_EQ(a.character, 0u) << e.dump();
        for (uint32_t line = a.line; line < b.line || (line == b.line && b.character > 0); ++line) applied.lines.push_back(line);
    }
    std::sort(placed.begin(), placed.end(), [](const Placed& x, const Placed& y) { return x.begin < y.begin; });
    size_t at = 0;
    for (const Placed& p : placed) {
        EXPECT_LE(at, p.begin) << "edits overlap";
        applied.text.append(text, at, p.begin - at);
        applied.text += p.text;
        at = p.end;
    }
    applied.text.append(text, at, std::string::npos);
    return applied;
}

}  // namespace

// Formatting in the editor: the edits, applied to the editor's text, give
// the text whose bytes are the formatter's output; they cover only the
// lines the formatter changed (or, for a range, the statements touching
// it), and a character code page 932 has no code for keeps the editor's
// own text on a changed line. Columns are the client's units (😀 is two
// UTF-16 units, four UTF-8 ones).
TEST(LspFormatting, EditsGiveTheFormattersTextOverTheLinesItChanged) {
    struct Case {
        const char* name;
        Charset charset;
        std::string text;
        std::optional<std::pair<uint32_t, uint32_t>> rangeLines;  // a range from the start of one line to the end of another
        std::string formatted;
        std::vector<uint32_t> editedLines;
    };
    const std::string japanese =
        "; 事務所用プリンタ\r\n*FriendlyName   \"オフィス  プリンタ\"\r\n*PPM  16 ; 毎分の枚数\r\n"
        "*Resolution 1 \"高画質\" 600\r\n*Resolution\t2  \"標準\" 300\r\n";
    const std::string japaneseFormatted =
        "; 事務所用プリンタ\r\n*FriendlyName \"オフィス  プリンタ\"\r\n*PPM 16 ; 毎分の枚数\r\n"
        "*Resolution 1 \"高画質\" 600\r\n*Resolution 2 \"標準\" 300\r\n";
    const Case cases[] = {
        {"code page 932, CR LF", Charset::Cp932, japanese, std::nullopt, japaneseFormatted, {1, 2, 4}},
        {"UTF-8, CR LF", Charset::Utf8, japanese, std::nullopt, japaneseFormatted, {1, 2, 4}},
        {"a range: only its statement", Charset::Cp932, japanese, std::pair{2u, 2u},
         "; 事務所用プリンタ\r\n*FriendlyName   \"オフィス  プリンタ\"\r\n*PPM 16 ; 毎分の枚数\r\n"
         "*Resolution 1 \"高画質\" 600\r\n*Resolution\t2  \"標準\" 300\r\n",
         {2}},
        {"a range over two lines, one already in shape", Charset::Cp932, japanese, std::pair{3u, 4u},
         "; 事務所用プリンタ\r\n*FriendlyName   \"オフィス  プリンタ\"\r\n*PPM  16 ; 毎分の枚数\r\n"
         "*Resolution 1 \"高画質\" 600\r\n*Resolution 2 \"標準\" 300\r\n",
         {4}},
        {"blank lines dropped, hex spelled, a last line given its end", Charset::Utf8,
         "\n\n*Version:  3\n*PrivateID 0x4c58\n\n\n*PPM 16\n  ; 😀 終わり", std::nullopt,
         "*Version 3\n*PrivateID 0x4C58\n\n*PPM 16\n; 😀 終わり\n", {0, 1, 2, 3, 7}},
        {"characters without a code on a changed line keep the editor's text", Charset::Cp932,
         "*PPM 16\n*FriendlyName   \"?\xEF\xBF\xBD\xC2\x83x\"  ; é ? \xEF\xA3\xB0\n*Version 3\n", std::nullopt,
         "*PPM 16\n*FriendlyName \"?\xEF\xBF\xBD\xC2\x83x\" ; é ? \xEF\xA3\xB0\n*Version 3\n", {1}},
        {"NEC and IBM duplicates on a changed line stay as the editor has them", Charset::Cp932,
         "*FriendlyName  \"ⅰ№∵￢\"\r\n", std::nullopt, "*FriendlyName \"ⅰ№∵￢\"\r\n", {0}},
        {"a byte order mark on a changed first line stays one", Charset::Cp932, "\xEF\xBB\xBF*Version  3\r\n; 終わり\r\n",
         std::nullopt, "\xEF\xBB\xBF*Version 3\r\n; 終わり\r\n", {0}},
        {"already in shape: no edits", Charset::Cp932, japaneseFormatted, std::nullopt, japaneseFormatted, {}},
    };
    for (const PositionUnits units : {PositionUnits::Utf16, PositionUnits::Utf8}) {
        for (const Case& c : cases) {
            const LspDocument doc = Document(c.text, c.charset);
            const LspContext context{c.charset, units};
            std::optional<FormatRange> range;
            if (c.rangeLines) {
                range = FormatRange{doc.starts[c.rangeLines->first], LineEndOf(doc.text, doc.starts, c.rangeLines->second)};
            }
            const FormattingAnswer answer = FormattingEdits(doc, range ? &*range : nullptr, context);
            ASSERT_EQ(answer.refusal, "") << c.name;
            const Applied applied = ApplyEdits(c.text, answer.edits, units);
            EXPECT_EQ(applied.text, c.formatted) << c.name;
            EXPECT_EQ(applied.lines, c.editedLines) << c.name;
            // The editor's new text is, in the charset, the formatter's bytes.
            const Bytes original = EncodeText(c.text, c.charset, nullptr);
            const FormatOutcome outcome = range ? FormatDescriptionRange(original, static_cast<uint32_t>(range->begin),
                                                                         static_cast<uint32_t>(range->end))
                                                : FormatDescription(original);
            EXPECT_EQ(Hex(EncodeText(applied.text, c.charset, nullptr)), Hex(outcome.formatted)) << c.name;
        }
    }
}

// A format the guard refuses gives no edits and one warning, and the
// answer is still a result: nothing of the shaped text reaches the editor.
TEST(LspFormatting, ARefusedFormatGivesNoEditsAndOneWarning) {
    auto framed = [](const json& message) {
        const std::string body = message.dump();
        return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const json document{{"uri", "file:///f"}};
    const json whole{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "textDocument/formatting"},
                     {"params", {{"textDocument", document}, {"options", {{"tabSize", 4}, {"insertSpaces", true}}}}}};
    const json range{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "textDocument/rangeFormatting"},
                     {"params", {{"textDocument", document},
                                 {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 3}}}}},
                                 {"options", {{"tabSize", 4}, {"insertSpaces", true}}}}}};
    for (const bool planted : {false, true}) {
        // The shaped text loses its last byte: the guard's line-end or image check fails.
        SetShapedBytesFaultForTests(planted ? ShapedBytesFault([](Bytes* shaped) { shaped->pop_back(); }) : nullptr);
        std::shared_ptr<LspServer> server = MakeLspServer();
        const std::string in =
            framed({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}}) +
            framed({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                    {"params", {{"textDocument", {{"uri", "file:///f"}, {"languageId", "qtr"}, {"version", 1},
                                                  {"text", "*PPM   16\n*Version  3\n"}}}}}}) +
            framed(whole) + framed(range);
        std::string out;
        LspReceive(*server, in.data(), in.size(), &out);
        SetShapedBytesFaultForTests(nullptr);
        std::map<int, json> results;
        std::vector<std::string> warnings;
        for (size_t at = 0; (at = out.find("\r\n\r\n", at)) != std::string::npos;) {
            const size_t header = out.rfind("Content-Length: ", at);
            const size_t length = std::stoul(out.substr(header + 16, at - header - 16));
            const json message = json::parse(out.substr(at + 4, length));
            at += 4 + length;
            if (message.value("method", "") == "window/showMessage") {
                EXPECT_EQ(message["params"]["type"], 2);
                warnings.push_back(message["params"]["message"].get<std::string>());
            }
            if (message.contains("id") && message["id"] != 1) results[message["id"].get<int>()] = message.value("result", json());
        }
        ASSERT_EQ(results.size(), 2u) << planted;
        if (!planted) {
            EXPECT_TRUE(warnings.empty());
            // Both lines, or the first only (each edit ends before its last line end).
            ASSERT_EQ(results[2].size(), 1u);
            EXPECT_EQ(results[2][0]["range"]["end"], json({{"line", 1}, {"character", 11}}));
            ASSERT_EQ(results[3].size(), 1u);
            EXPECT_EQ(results[3][0]["range"]["end"], json({{"line", 0}, {"character", 9}}));
            continue;
        }
        EXPECT_EQ(results[2], json::array());
        EXPECT_EQ(results[3], json::array());
        ASSERT_EQ(warnings.size(), 2u);  // one for each request
        EXPECT_NE(warnings[0].find("not formatted: the guard's"), std::string::npos) << warnings[0];
    }
}
