// The description text reader over text in memory.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "description_reader.h"
#include "staging_record.h"

namespace {

// A reader over a string, as the compile driver sets one up over a view.
struct TextReader {
    // Owns the bytes that FilePos and ViewBase point into, so it must stay unchanged while r is in
    // use. A copied or moved TextReader would keep pointers into the old object, which is why the
    // tests build each one in place.
    std::string text;
    DescriptionReader r{};

    explicit TextReader(std::string t) : text(std::move(t)) {
        // Taken from the member, not from the parameter: the move may leave a short string's bytes
        // at a new address.
        r.FilePos = reinterpret_cast<const unsigned char*>(text.data());
        r.ViewBase = text.data();
        // The size comes from the string, not from a search for a terminator, so zero bytes inside
        // the text count as data.
        r.BytesLeft = static_cast<int32_t>(text.size());
    }
    // Copies from LinePos up to the terminating zero. LinePos is set by ReadLine, so ReadLine must
    // have been called first.
    std::string Rest() const { return r.LinePos; }
};

// Collects lines until ReadLine reports the end of the data. Building a string from LineBuffer
// stops at the first zero byte, so whatever follows one in a line does not show here. A last line
// without a line end is not in the result; it stays in LineBuffer, where the caller can look at
// it.
std::vector<std::string> DeliveredLines(TextReader& t) {
    std::vector<std::string> lines;
    while (ReadLine(&t.r) == 0) lines.push_back(t.r.LineBuffer);
    return lines;
}

using Lines = std::vector<std::string>;

struct LineCase {
    const char* name;
    std::string text;
    Lines lines;           // delivered with result 0
    std::string leftover;  // in LineBuffer at the end of the data
};

// By name: gtest would otherwise print the record's bytes, padding and all.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class ReadLineCases : public ::testing::TestWithParam<LineCase> {};

// Checks the state after the last delivered line as well: the end flag, the undelivered rest, and
// LinePos back at the start of the buffer. One more call must then clear that rest.
TEST_P(ReadLineCases, DeliversLinesAsTheFormatCutsThem) {
    const LineCase& c = GetParam();
    TextReader t(c.text);
    EXPECT_EQ(DeliveredLines(t), c.lines);
    EXPECT_EQ(t.r.EndOfFile, 1);
    EXPECT_EQ(std::string(t.r.LineBuffer), c.leftover);
    EXPECT_EQ(t.r.LinePos, t.r.LineBuffer);
    // Once at the end, it stays there with an empty line.
    EXPECT_EQ(ReadLine(&t.r), 1);
    EXPECT_EQ(t.r.LineBuffer[0], 0);
}

const std::string k160(160, 'a');

// Line ends need no pairing: in CR LF the CR ends the line and the LF ends an empty one, which is
// dropped. A line holds 160 characters. In OverlongLineGoesOnAsNewLine the X is number 161; it
// completes the line and is lost, and 1234 starts the next line. Texts with a zero byte are given
// with a length, because a string built from the bare literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReadLineCases,
    ::testing::Values(
        LineCase{"NoData", "", {}, ""},
        LineCase{"LastLineWithoutLineEndIsNotDelivered", "*Version 1", {}, "*Version 1"},
        LineCase{"CrLf", "*Version 1\r\n", {"*Version 1"}, ""},
        LineCase{"LoneCr", "a\rb\r", {"a", "b"}, ""},
        LineCase{"LoneLf", "a\nb\n", {"a", "b"}, ""},
        LineCase{"LfCr", "a\n\rb\n\r", {"a", "b"}, ""},
        LineCase{"BlankLinesSkipped", std::string("a\n\n \t \n\0rest\nb\n", 16), {"a", "b"}, ""},
        LineCase{"ZeroByteHidesRestOfLine", std::string("*Version 1\0 99\n", 15), {"*Version 1"}, ""},
        LineCase{"ExactlyFullLine", k160 + "\nb\n", {k160, "b"}, ""},
        LineCase{"Character161IsLost", k160 + "X\nb\n", {k160, "b"}, ""},
        LineCase{"OverlongLineGoesOnAsNewLine", k160 + "X1234\n", {k160, "1234"}, ""},
        LineCase{"LeadingBlanksKept", "  *Version 2\n", {"  *Version 2"}, ""}),
    [](const auto& info) { return info.param.name; });

// The second ReadLine call must pass all the blank lines before it can deliver *PPM 4. Each CR LF
// counts as two empty lines, so 150,000 are dropped within that one call.
TEST(Reader, HundredThousandBlankLinesChangeNothing) {
    std::string text = "*Version 1\n";
    for (int i = 0; i < 100000; ++i) text += (i % 2) ? "\r\n" : " \t\n";
    TextReader t(text + "*PPM 4\n");
    EXPECT_EQ(DeliveredLines(t), (Lines{"*Version 1", "*PPM 4"}));
}

struct KeywordCase {
    const char* name;
    std::string line;
    // 0 stands for a token that is not in the table; ids start at 1.
    int32_t id;
    std::string rest;  // what follows LinePos
};

void PrintTo(const KeywordCase& c, std::ostream* out) { *out << c.name; }

class NextKeywordCases : public ::testing::TestWithParam<KeywordCase> {};

// The line end is added here because ReadLine returns 0 only for a line that has one. LinePos is
// checked for unknown keywords too: the token is used up whether or not it was found.
TEST_P(NextKeywordCases, FindsTheLinesKeyword) {
    const KeywordCase& c = GetParam();
    TextReader t(c.line + "\n");
    ASSERT_EQ(ReadLine(&t.r), 0);
    EXPECT_EQ(NextKeyword(KeywordTable, &t.r), c.id);
    EXPECT_EQ(t.Rest(), c.rest);
}

// *Version has 8 characters, so with 71 colons the token is exactly 79 long and LinePos stops at
// the blank. With 72 colons the limit comes one character earlier than the blank, and the last
// colon stays in the line. The keyword is found both times, since colons never reach the text that
// is compared.
INSTANTIATE_TEST_SUITE_P(
    Reader, NextKeywordCases,
    ::testing::Values(KeywordCase{"LeadingBlanks", "  *Version 2", 1, " 2"},
                      KeywordCase{"ColonAfter", "*Resolution: 600", 11, " 600"},
                      KeywordCase{"ColonInside", "*Reso:lution 600", 11, " 600"},
                      KeywordCase{"LowerCase", "*resolution 600", 0, " 600"},
                      KeywordCase{"Prefix", "*Resol 600", 0, " 600"},
                      KeywordCase{"Longer", "*ResolutionX 600", 0, " 600"},
                      KeywordCase{"SemicolonBelongsToToken", "*Version; 2", 0, " 2"},
                      KeywordCase{"TabSeparates", "*PPM\t16", 5, "\t16"},
                      KeywordCase{"NoKeyword", "Comment line", 0, " line"},
                      // Colons are dropped but count: the token ends after
                      // 79 characters examined.
                      KeywordCase{"Token79ColonsIncluded", "*Version" + std::string(71, ':') + " 2", 1, " 2"},
                      KeywordCase{"Token80ColonsIncluded", "*Version" + std::string(72, ':') + " 2", 1, ": 2"}),
    [](const auto& info) { return info.param.name; });

TEST(Reader, EveryKeywordHasItsId) {
    const std::pair<const char*, int32_t> expected[] = {
        {"*Version", 1},          {"*PrivateID", 2},         {"*FriendlyName", 3},
        {"*PrinterName", 4},      {"*PPM", 5},               {"*Flags", 6},
        {"*PresetFlags", 7},      {"*DefaultMemorySize", 8}, {"*MemorySize", 9},
        {"*DefaultResolution", 10}, {"*Resolution", 11},     {"*DefaultInputSlot", 12},
        {"*InputSlot", 13},       {"*InputDevice", 14},      {"*OptionDevice", 15},
        {"*FormDevice", 16},      {"*MaxForm", 17},          {"*MinForm", 18},
        {"*DefaultForm", 19},     {"*FormPort", 20},         {"*FormLand", 21},
        {"*FormPortCompatible", 22}, {"*FormLandCompatible", 23}, {"*Application", 24},
        {"*DefaultLocalTime", 25}, {"*SupportFeature", 26},
    };
    // The table ends with a null Keyword. Counting its rows catches an added one, which the loop
    // over the expected pairs would not notice.
    int rows = 0;
    while (KeywordTable[rows].Keyword != nullptr) ++rows;
    EXPECT_EQ(rows, 26);
    for (const auto& [keyword, id] : expected) EXPECT_EQ(FindKeyword(keyword, KeywordTable), id) << keyword;
}

// The last two pairs are prefixes of each other in both directions, so a comparison that stops at
// the end of either text alone would fail one of them.
TEST(Reader, SameStringComparesWholeTextsCaseSensitively) {
    EXPECT_EQ(SameString("", ""), 1);
    EXPECT_EQ(SameString("*PPM", "*PPM"), 1);
    EXPECT_EQ(SameString("*PPM", "*ppm"), 0);
    EXPECT_EQ(SameString("*PP", "*PPM"), 0);
    EXPECT_EQ(SameString("*PPM", "*PP"), 0);
}

TEST(Reader, TokensAreCutAtTheBufferSize) {
    const std::string token79(79, 'k');
    TextReader exact(token79 + " x\n");
    ReadLine(&exact.r);
    // Eight bytes more than ReadToken is told about, filled with a marker, so that a write past
    // the given size shows.
    char buffer[kKeywordTokenSize + 8];
    memset(buffer, 0x7F, sizeof buffer);
    ReadToken(buffer, kKeywordTokenSize, &exact.r);
    EXPECT_EQ(std::string(buffer), token79);
    EXPECT_EQ(exact.Rest(), " x");

    // Of 100 characters, 79 and the terminating zero fill the buffer. The other 21 are not thrown
    // away: they stay at LinePos and would be read as the next token.
    TextReader longer(std::string(100, 'k') + "\n");
    ReadLine(&longer.r);
    memset(buffer, 0x7F, sizeof buffer);
    ReadToken(buffer, kKeywordTokenSize, &longer.r);
    EXPECT_EQ(std::string(buffer), token79);
    EXPECT_EQ(longer.Rest(), std::string(21, 'k'));
    EXPECT_EQ(buffer[kKeywordTokenSize], 0x7F);  // nothing beyond the buffer
    TextReader again(std::string(100, 'k') + "\n");
    ReadLine(&again.r);
    EXPECT_EQ(NextKeyword(KeywordTable, &again.r), 0);
}

TEST(Reader, NextKeywordReadsOnAndEndsWithMinusOne) {
    TextReader t("*PPM 4\n\n*Version 2\n");
    ASSERT_EQ(ReadLine(&t.r), 0);
    // With LinePos on the terminating zero, NextKeyword has to fetch a line itself. ReadLine drops
    // the blank line on the way, so the next keyword is *Version.
    t.r.LinePos += strlen(t.r.LinePos);  // the first line used up
    EXPECT_EQ(NextKeyword(KeywordTable, &t.r), 1);
    t.r.LinePos += strlen(t.r.LinePos);
    EXPECT_EQ(NextKeyword(KeywordTable, &t.r), -1);

    // Here the data has ended before the first call, so -1 must come without any line ever having
    // been delivered.
    TextReader empty("");
    ReadLine(&empty.r);
    EXPECT_EQ(NextKeyword(KeywordTable, &empty.r), -1);
}

struct QuotedCase {
    const char* name;
    std::string text;  // the first line is read, then ReadQuoted
    std::string value;
    // The length of the value plus one for its terminating zero: 15 for the 14 characters of
    // Office Printer, 1 for an empty value.
    int32_t result;
    std::string rest;  // at LinePos afterwards
    int32_t capacity = kTextCapacity;
};

void PrintTo(const QuotedCase& c, std::ostream* out) { *out << c.name; }

class ReadQuotedCases : public ::testing::TestWithParam<QuotedCase> {};

// The output has eight marked bytes beyond the capacity passed to ReadQuoted, so an overrun shows
// in the first of them.
TEST_P(ReadQuotedCases, ReadsTheValue) {
    const QuotedCase& c = GetParam();
    TextReader t(c.text);
    ReadLine(&t.r);
    std::vector<char> out(static_cast<size_t>(c.capacity) + 8, 0x7F);
    EXPECT_EQ(ReadQuoted(out.data(), c.capacity, &t.r), c.result);
    EXPECT_EQ(std::string(out.data()), c.value);
    EXPECT_EQ(t.Rest(), c.rest);
    EXPECT_EQ(out[static_cast<size_t>(c.capacity)], 0x7F);  // nothing beyond the capacity
}

// The end of the first line adds nothing to the value, while each continuation line adds a line
// feed: abc, def, ghi become abcdef, line feed, ghi. A percent sign drops the rest of its line,
// quotes included, but a continuation line still adds its line feed. Blank lines leave no trace
// because ReadLine never delivers them. A value too long for the buffer is cut, yet reading goes
// on to the closing quote, so LinePos ends up in the same place as for a short one.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReadQuotedCases,
    ::testing::Values(
        QuotedCase{"OneLine", "*FriendlyName \"Office Printer\" x\n", "Office Printer", 15, "\" x"},
        QuotedCase{"Empty", "*FriendlyName \"\"\n", "", 1, "\""},
        QuotedCase{"TextBeforeQuotePassedOver", "*FriendlyName junk \"v\"\n", "v", 2, "\""},
        QuotedCase{"ThreeLines", "*F \"abc\ndef\nghi\" more\n", "abcdef\nghi", 11, "\" more"},
        QuotedCase{"ThreeLinesCrLf", "*F \"abc\r\ndef\r\nghi\" more\r\n", "abcdef\nghi", 11, "\" more"},
        QuotedCase{"LeadingBlanksOfContinuationKept", "*F \"\n  line1\nline2\n\"\n", "  line1\nline2\n", 15,
                   "\""},
        QuotedCase{"PercentDropsRestOfLine", "*F \"50% off\" more\nnext\" x\n", "50next", 7, "\" x"},
        QuotedCase{"PercentInContinuation", "*F \"a\nb%c\nd\"\n", "ab\nd", 5, "\""},
        QuotedCase{"BlankLinesAddNothing", "*F \"a\n\n   \nb\"\n", "ab", 3, "\""},
        QuotedCase{"NeverClosed", "*F \"red\ngreen\nblue", "redgreen\n", 10, "blue"},
        QuotedCase{"NoQuoteOnLine", "*FriendlyName novalue\n\"next\"\n", "", 1, "*FriendlyName novalue"},
        QuotedCase{"CutAtCapacity", "*F \"" + std::string(100, 'x') + "\" rest\n", std::string(79, 'x'), 80,
                   "\" rest"},
        QuotedCase{"CutValueStillReadToItsQuote", "*F \"" + std::string(78, 'x') + "\nyy\nzz\" tail\n",
                   std::string(78, 'x') + "y", 80, "\" tail"},
        QuotedCase{"NameCapacity", "*F \"" + std::string(200, 'n') + "\"\n", std::string(127, 'n'), 128, "\"",
                   kNameCapacity},
        QuotedCase{"HighBytesPassUnchanged", "*F \"\x83\x65\x83\x58\x83\x67\"\n", "\x83\x65\x83\x58\x83\x67", 7,
                   "\""}),
    [](const auto& info) { return info.param.name; });

// The search for the closing quote runs to the end of the data, so any statements after an
// unclosed value are swallowed with it.
TEST(Reader, NeverClosedValueEndsTheData) {
    TextReader t("*F \"red\ngreen\nblue");
    ReadLine(&t.r);
    char out[kTextCapacity];
    ReadQuoted(out, kTextCapacity, &t.r);
    EXPECT_EQ(t.r.EndOfFile, 1);
    EXPECT_EQ(t.r.LinePos, t.r.LineBuffer);
}

// ReadQuoted leaves LinePos on the closing quote. A second call takes that quote as an opening one
// and returns the blank between the two values. To get b, a caller must first step past the quote.
TEST(Reader, SecondQuotedValueStartsAtTheFirstsClosingQuote) {
    TextReader t("*F \"a\" \"b\"\n");
    ReadLine(&t.r);
    char out[kTextCapacity];
    EXPECT_EQ(ReadQuoted(out, kTextCapacity, &t.r), 2);
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(ReadQuoted(out, kTextCapacity, &t.r), 2);
    EXPECT_STREQ(out, " ");
    EXPECT_EQ(t.Rest(), "\"b\"");
}

struct NumberCase {
    const char* name;
    std::string line;
    std::string ops;  // D: ReadDecimal, H: ReadHex, in turn
    // 64 bits wide, so negative decimals and large hex values can stand in one list and compare by
    // value.
    std::vector<int64_t> values;
    std::string rest;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class NumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberCases, ReadsTheNumbers) {
    const NumberCase& c = GetParam();
    TextReader t(c.line);
    ReadLine(&t.r);
    std::vector<int64_t> values;
    for (char op : c.ops) {
        values.push_back(op == 'D' ? static_cast<int64_t>(ReadDecimal(&t.r)) : static_cast<int64_t>(ReadHex(&t.r)));
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(t.Rest(), c.rest);
}

// Values keep their low 32 bits: 4294967297 is 2^32 + 1 and gives 1. A fraction is skipped up to a
// blank, tab or quote. One leading quote is passed over, so after "1" the second read uses up the
// closing quote, meets the quote before 2 and gives 0. Hex needs a leading 0 but no x, so 010 is
// 16. A used-up line makes the reader fetch the next one, even an unterminated last line; if that
// begins with an asterisk the result is 0 and the statement stays unread.
INSTANTIATE_TEST_SUITE_P(
    Reader, NumberCases,
    ::testing::Values(
        NumberCase{"Decimal", "600\n", "D", {600}, ""},
        NumberCase{"Negative", "-12 x\n", "D", {-12}, " x"},
        NumberCase{"PlusStopsTheLine", "+5 7\n", "DD", {0, 0}, "+5 7"},
        NumberCase{"MinusBlankDigits", "- 5\n", "DD", {0, 5}, ""},
        NumberCase{"QuotedWithBlanks", "\"  42\"\n", "D", {42}, "\""},
        NumberCase{"TwoInOneQuote", "\"1 2\"\n", "DD", {1, 2}, "\""},
        NumberCase{"TwoInOwnQuotes", "\"1\" \"2\"\n", "DD", {1, 0}, "\"2\""},
        NumberCase{"FractionSkipped", "1.5 x\n", "D", {1}, " x"},
        NumberCase{"FractionBeforeTab", "2.75\tz\n", "D", {2}, "\tz"},
        NumberCase{"FractionStopsAtQuote", "4.x\"5\n", "D", {4}, "\"5"},
        NumberCase{"NegativeFraction", "-1.9\n", "D", {-1}, ""},
        NumberCase{"DigitsIntoLetters", "12ab\n", "D", {12}, "ab"},
        NumberCase{"WrapsAround", "4294967297\n", "D", {1}, ""},
        NumberCase{"MostNegative", "2147483648\n", "D", {INT32_MIN}, ""},
        NumberCase{"Hex", "0x1F 0X2a 0xff 0x00ff 0xAbC 0x9b\n", "HHHHHH", {31, 42, 255, 255, 0xABC, 155}, ""},
        NumberCase{"HexWithoutX", "010 0\n", "HH", {16, 0}, ""},
        NumberCase{"HexXAlone", "0x z\n", "H", {0}, " z"},
        NumberCase{"HexNeedsLeadingZero", "1F\n", "H", {0}, "1F"},
        NumberCase{"HexTakesNoSign", "-0x10\n", "H", {0}, "-0x10"},
        NumberCase{"HexNineDigits", "0x123456789\n", "H", {0x23456789}, ""},
        NumberCase{"HexTwoInOwnQuotes", "\"0x1\" \"0x2\"\n", "HH", {1, 0}, "\"0x2\""},
        NumberCase{"HexTwoInOneQuote", "\"0x1 0x2\"\n", "HH", {1, 2}, "\""},
        NumberCase{"ReadOnToNextLine", "5\n\n  7 8\n", "DD", {5, 7}, " 8"},
        NumberCase{"NextStatementGivesZero", "5\n*Version 3\n", "DD", {5, 0}, "*Version 3"},
        NumberCase{"EndOfDataGivesZero", "5\n", "DHD", {5, 0, 0}, ""},
        NumberCase{"UnterminatedLastLineIsRead", "5\n 7", "DD", {5, 7}, ""},
        NumberCase{"ZeroByteEndsTheLine", std::string("1\0 99\n7\n", 8), "DD", {1, 7}, ""}),
    [](const auto& info) { return info.param.name; });

// The mark has to be skipped before the first ReadLine, which would otherwise copy it into the
// line as ordinary characters and hide the keyword.
TEST(Reader, ByteOrderMarkIsSteppedOver) {
    TextReader t("\xEF\xBB\xBF*Version 3\n");
    SkipByteOrderMark(&t.r);
    ASSERT_EQ(ReadLine(&t.r), 0);
    EXPECT_EQ(NextKeyword(KeywordTable, &t.r), 1);

    // A mark that is not at the very start is left alone: no byte may be consumed.
    TextReader elsewhere("*Version 3\n\xEF\xBB\xBF");
    SkipByteOrderMark(&elsewhere.r);
    EXPECT_EQ(elsewhere.r.BytesLeft, static_cast<int32_t>(elsewhere.text.size()));
}

}  // namespace
