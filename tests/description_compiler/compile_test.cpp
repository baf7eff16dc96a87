// Keyword dispatch, measuring and layout: description text to image.
#include <gtest/gtest.h>

#include <string>

#include "compile_text.h"
#include "staging_record.h"

namespace {

// Input of the byte-for-byte test below. It leaves out memory sizes, features, devices, forms and
// applications, so the expected image also shows what absent items look like. "Tray 1" occurs both
// as the default slot and in the slot list, and its text is stored once for each.
const char kOfficePrinter[] =
    "*Version 2\n"
    "*FriendlyName \"Office Printer\"\n"
    "*PrinterName \"OP-1\"\n"
    "*PPM 16\n"
    "*PrivateID 0x5A\n"
    "*Resolution 1 \"600 dpi\" 600\n"
    "*Resolution 2 \"300 dpi\" 300\n"
    "*DefaultResolution 1\n"
    "*DefaultInputSlot \"Tray 1\" 1\n"
    "*InputSlot \"Tray 1\" 1\n"
    "*InputSlot \"Manual\" 4\n";

// Writes v low byte first, whatever the byte order of the machine running the test: 280 is 0x118
// and becomes 18 01 00 00. The caller must leave four bytes at the given position, as nothing here
// checks the size of b.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Pins the whole image against a table worked out by hand, so a change in field position, item
// order, padding or text placement shows up even where the header and the items still agree with
// each other. The other tests read through the image's own offsets and would not notice a layout
// that moved consistently.
TEST(Compile, OfficePrinterGivesItsImageByteForByte) {
    // The header takes 168 bytes. Fields missing from the table below stay zero and are compared
    // as zero too, among them the counts of the empty lists.
    Bytes expected(168, 0);
    // Pairs of byte position and value. An item without statements gets the offset where the next
    // item starts, not zero: positions 44, 48 and 56 hold 192, which is also where the resolutions
    // begin (position 64). Absent items behind the last slot text point at 280, the end of the
    // image.
    const std::pair<size_t, uint32_t> fields[] = {
        {0, 280},   {4, 2},     {8, 168},   {12, 184},  {16, 16},   {20, 90},   {44, 192},  {48, 192},
        {56, 192},  {60, 2},    {64, 192},  {68, 1},    {72, 2},    {76, 248},  {80, 232},  {88, 280},
        {96, 280},  {104, 280}, {128, 280}, {136, 280}, {144, 280}, {152, 280}, {156, 280}, {164, 280},
    };
    for (auto [at, value] : fields) PutU32(expected, at, value);
    // Everything behind the header; the notes at the right are image offsets in hexadecimal. Two
    // resolution entries of 12 bytes start at 192, so their texts start at 216 (0xd8). The default
    // slot follows at 232 with its text at 240 (0xf0), then two slot entries of 8 bytes at 248
    // with texts at 264 (0x108) and 272 (0x110).
    const unsigned char body[] = {
        0x4f, 0x66, 0x66, 0x69, 0x63, 0x65, 0x20, 0x50, 0x72, 0x69, 0x6e, 0x74, 0x65, 0x72, 0x00, 0x00,  // 00a8
        0x4f, 0x50, 0x2d, 0x31, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xd8, 0x00, 0x00, 0x00,  // 00b8
        0x58, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xe0, 0x00, 0x00, 0x00, 0x2c, 0x01, 0x00, 0x00,  // 00c8
        0x36, 0x30, 0x30, 0x20, 0x64, 0x70, 0x69, 0x00, 0x33, 0x30, 0x30, 0x20, 0x64, 0x70, 0x69, 0x00,  // 00d8
        0xf0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x54, 0x72, 0x61, 0x79, 0x20, 0x31, 0x00, 0x00,  // 00e8
        0x08, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // 00f8
        0x54, 0x72, 0x61, 0x79, 0x20, 0x31, 0x00, 0x00, 0x4d, 0x61, 0x6e, 0x75, 0x61, 0x6c, 0x00, 0x00,  // 0108
    };
    expected.insert(expected.end(), std::begin(body), std::end(body));
    // Checks the hand-made table itself before the compiler is judged by it: 168 header bytes and
    // seven rows of 16 give 280.
    ASSERT_EQ(expected.size(), 280u);
    EXPECT_EQ(CompileText(kOfficePrinter), expected);
}

// Four ways to end up with no effective statement: an empty line, a comment with an unknown
// keyword, a keyword in the wrong case, and a statement whose line has no line end. Such input
// still compiles to an image of the header alone, not to a failure.
TEST(Compile, NoStatementGivesTheBareHeader) {
    for (const std::string text : {"\n", "% comment only\n*Unknown 5\n\n", "*version 3\n", "*Version 1"}) {
        Bytes image = CompileText(text);
        ASSERT_EQ(image.size(), 168u) << text;
        const ImageHeader& h = HeaderOf(image);
        EXPECT_EQ(h.ImageLength, 168u);
        // Walks the offset fields by pointer to member. With nothing to store, each of them holds
        // 168, the end of the image, so a reader cannot recognise an absent list by a zero offset
        // and has to go by its count.
        for (uint32_t ImageHeader::*offset :
             {&ImageHeader::FriendlyNameOffset, &ImageHeader::PrinterNameOffset, &ImageHeader::MemorySizeOffset,
              &ImageHeader::DefaultMemorySizeOffset, &ImageHeader::SupportFeatureOffset,
              &ImageHeader::ResolutionOffset, &ImageHeader::InputSlotOffset, &ImageHeader::DefaultInputSlotOffset,
              &ImageHeader::InputDeviceOffset, &ImageHeader::OptionDeviceOffset, &ImageHeader::FormDeviceOffset,
              &ImageHeader::FormPortOffset, &ImageHeader::FormLandOffset, &ImageHeader::FormPortCompatibleOffset,
              &ImageHeader::FormLandCompatibleOffset, &ImageHeader::DefaultFormOffset,
              &ImageHeader::ApplicationOffset}) {
            EXPECT_EQ(h.*offset, 168u);
        }
        EXPECT_EQ(h.Version, 0);
    }
}

// One description and the signed header field it should set. The field is a pointer to member, so
// a single test body serves them all; the unsigned fields have another type and are tested
// separately further down.
struct ScalarCase {
    const char* name;
    std::string text;
    int32_t ImageHeader::*field;
    int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScalarCase. Failure messages then show the case name instead of the bytes of the struct.
void PrintTo(const ScalarCase& c, std::ostream* out) { *out << c.name; }

class ScalarCases : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarCases, StoresTheValue) {
    const ScalarCase& c = GetParam();
    EXPECT_EQ(HeaderOf(CompileText(c.text)).*c.field, c.expected);
}

// The cases fix how numbers are read as well as where they go. "16.5" gives 16 because reading
// stops at the point; a default resolution of 7 is stored although the list has no such entry; a
// second number may stand on the following line, as in "10" and then "20". The names become part
// of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Compile, ScalarCases,
    ::testing::Values(
        ScalarCase{"Version", "*Version -3\n", &ImageHeader::Version, -3},
        ScalarCase{"LastOneWins", "*Version 1\n*Version 2\n", &ImageHeader::Version, 2},
        ScalarCase{"PPM", "*PPM 16.5\n", &ImageHeader::PPM, 16},
        ScalarCase{"DefaultLocalTime", "*DefaultLocalTime 540\n", &ImageHeader::DefaultLocalTime, 540},
        ScalarCase{"DefaultResolutionAsWritten", "*Resolution 1 \"a\" 2\n*DefaultResolution 7\n",
                   &ImageHeader::DefaultResolution, 7},
        ScalarCase{"MaxForm", "*MaxForm 4961 7016\n", &ImageHeader::MaxForm2, 7016},
        ScalarCase{"MinFormOverTwoLines", "*MinForm 10\n 20\n", &ImageHeader::MinForm2, 20},
        ScalarCase{"TextAfterValueIgnored", "*Version 4 5 6\n*PPM 1\n", &ImageHeader::Version, 4},
        ScalarCase{"LowerCaseKeywordSkipped", "*version 5\n", &ImageHeader::Version, 0},
        ScalarCase{"LastLineWithoutLineEnd", "*PPM 3\n*Version 5", &ImageHeader::Version, 0},
        ScalarCase{"ByteOrderMark", "\xEF\xBB\xBF*Version 6\n", &ImageHeader::Version, 6},
        // The missing second value comes from the next line, whose
        // statement is then lost.
        ScalarCase{"MaxFormMissingValue", "*MaxForm 5\n*Version 9\n", &ImageHeader::MaxForm2, 0},
        ScalarCase{"MaxFormMissingValueLosesStatement", "*MaxForm 5\n*Version 9\n", &ImageHeader::Version, 0}),
    [](const auto& info) { return info.param.name; });

// These fields are read as hexadecimal text with its prefix: "0x10" gives 16, while a plain "10"
// gives 0 and not 10 or 16. The all-ones value shows that the full 32 bits survive, without being
// cut to the signed range.
TEST(Compile, HexadecimalFieldsNeedTheLeadingZero) {
    EXPECT_EQ(HeaderOf(CompileText("*Flags 0x10\n")).Flags, 16u);
    EXPECT_EQ(HeaderOf(CompileText("*Flags 10\n")).Flags, 0u);
    EXPECT_EQ(HeaderOf(CompileText("*PresetFlags 0xFFFFFFFF\n")).PresetFlags, 0xFFFFFFFFu);
    EXPECT_EQ(HeaderOf(CompileText("*PrivateID 0x5A\n")).PrivateID, 0x5Au);
}

// A name's room is its length plus the terminating zero, rounded up to a multiple of four. "abc"
// needs 4 bytes, so the printer name starts at 172; "abcd" needs 5 and takes 8, so the image ends
// at 180.
TEST(Compile, NamesTakeRoomsOfFour) {
    Bytes three = CompileText("*FriendlyName \"abc\"\n*PrinterName \"abcd\"\n");
    EXPECT_EQ(HeaderOf(three).FriendlyNameOffset, 168u);
    EXPECT_EQ(HeaderOf(three).PrinterNameOffset, 172u);
    EXPECT_EQ(HeaderOf(three).ImageLength, 180u);
    EXPECT_EQ(TextAt(three, 172), "abcd");
    // Covers the terminator of "abcd" and the three padding bytes behind it; padding has to be
    // zero for equal descriptions to give equal images.
    for (size_t i = 176; i < 180; ++i) EXPECT_EQ(three[i], 0) << i;

    // Without a friendly name both offsets point at the printer name.
    Bytes printerOnly = CompileText("*PrinterName \"P\"\n");
    // An absent friendly name takes no room at all, not even a terminator, so both offsets come
    // out as 168.
    EXPECT_EQ(HeaderOf(printerOnly).FriendlyNameOffset, 168u);
    EXPECT_EQ(HeaderOf(printerOnly).PrinterNameOffset, 168u);
    EXPECT_EQ(TextAt(printerOnly, 168), "P");

    // A long name keeps 127 characters.
    Bytes longName = CompileText("*FriendlyName \"" + std::string(300, 'n') + "\"\n*Version 1\n");
    // 127 characters and the terminator fill 128 bytes exactly, so no padding is added. The
    // version check below shows that the rest of the overlong line is passed over and the next
    // statement is still read.
    EXPECT_EQ(TextAt(longName, 168), std::string(127, 'n'));
    EXPECT_EQ(HeaderOf(longName).PrinterNameOffset, 168u + 128u);
    EXPECT_EQ(HeaderOf(longName).Version, 1);

    // So does a long printer name: its room is a name's, not a text's.
    Bytes longPrinter = CompileText("*PrinterName \"" + std::string(300, 'p') + "\"\n");
    EXPECT_EQ(TextAt(longPrinter, 168), std::string(127, 'p'));
    EXPECT_EQ(HeaderOf(longPrinter).ImageLength, 168u + 128u);
}

// A repeated default slot replaces the earlier one, and its room is measured from the new text: 8
// bytes of entry and 4 for "T2" with its zero. The last of those four bytes is padding; had the
// longer text shown through, it would hold the "g" of "Long".
TEST(Compile, ShorterRepeatedTextLeavesNoTraceOfTheLonger) {
    Bytes image = CompileText("*DefaultInputSlot \"Long tray name\" 1\n*DefaultInputSlot \"T2\" 2\n");
    const ImageHeader& h = HeaderOf(image);
    auto block = EntryAt<TextValueEntry>(image, h.DefaultInputSlotOffset);
    EXPECT_EQ(block.Value, 2u);
    EXPECT_EQ(TextAt(image, block.TextOffset), "T2");
    EXPECT_EQ(h.ImageLength, 168u + 8u + 4u);
    EXPECT_EQ(image[block.TextOffset + 3], 0);
}

// Every keyword once, read back through the image's own offsets.
TEST(Compile, EveryKeywordLandsInItsItem) {
    // The statements stand in the reverse of the order in which the image stores their items, so a
    // layout that followed the text would fail the order check below. The values differ from
    // keyword to keyword, so an item stored in another's place is noticed.
    Bytes image = CompileText(
        "*Application \"App\" 0x24\n"
        "*FormLandCompatible \"FLC\" 61 62 63 64 65 66\n"
        "*FormPortCompatible \"FPC\" 51 52 53 54 55 56\n"
        "*FormLand \"FL\" 41 42 43 44 45 46\n"
        "*FormPort \"FP\" 31 32 33 34 35 36\n"
        "*DefaultForm \"DF\" 21 22 23 24 25 26\n"
        "*FormDevice \"FD\" 0x16\n"
        "*OptionDevice \"OD\" 0x15\n"
        "*InputDevice \"ID\" 0x14\n"
        "*InputSlot \"IS\" 13\n"
        "*DefaultInputSlot \"DIS\" 12\n"
        "*Resolution 600 \"R\" 1200\n"
        "*SupportFeature \"SF\" 0x26\n"
        "*MemorySize 1 2 3 4 5 6 7\n"
        "*DefaultMemorySize 8 9 10 11 12 13 14\n"
        "*MinForm 1 2\n*MaxForm 3 4\n*DefaultLocalTime 25\n*PresetFlags 0x7\n*Flags 0x6\n"
        "*PPM 5\n*PrinterName \"PN\"\n*FriendlyName \"FN\"\n*PrivateID 0x2\n*Version 1\n");
    const ImageHeader& h = HeaderOf(image);
    EXPECT_EQ(h.ImageLength, image.size());
    EXPECT_EQ(TextAt(image, h.FriendlyNameOffset), "FN");
    EXPECT_EQ(TextAt(image, h.PrinterNameOffset), "PN");

    // Item order is fixed, whatever the statements' order.
    const uint32_t order[] = {h.FriendlyNameOffset,     h.PrinterNameOffset,      h.DefaultMemorySizeOffset,
                              h.MemorySizeOffset,       h.SupportFeatureOffset,   h.ResolutionOffset,
                              h.DefaultInputSlotOffset, h.InputSlotOffset,        h.InputDeviceOffset,
                              h.OptionDeviceOffset,     h.FormDeviceOffset,       h.DefaultFormOffset,
                              h.FormPortOffset,         h.FormLandOffset,         h.FormPortCompatibleOffset,
                              h.FormLandCompatibleOffset, h.ApplicationOffset};
    // Strictly increasing offsets hold here because no item is empty; with an absent item two
    // neighbours would be equal.
    for (size_t i = 1; i < std::size(order); ++i) {
        EXPECT_LT(order[i - 1], order[i]) << i;
        EXPECT_EQ(order[i] % 4, 0u);
    }
    // A memory size entry is seven 4-byte numbers and has no text, so the single default entry
    // takes 28 bytes.
    EXPECT_EQ(h.MemorySizeOffset, h.DefaultMemorySizeOffset + 28);

    auto defaultMemory = EntryAt<MemorySizeEntry>(image, h.DefaultMemorySizeOffset);
    EXPECT_EQ(defaultMemory.Value1, 8);
    EXPECT_EQ(defaultMemory.Value7, 14);
    auto memory = EntryAt<MemorySizeEntry>(image, h.MemorySizeOffset);
    EXPECT_EQ(memory.Value1, 1);
    EXPECT_EQ(memory.Value7, 7);

    auto resolution = EntryAt<ResolutionEntry>(image, h.ResolutionOffset);
    EXPECT_EQ(resolution.Value1, 600);
    EXPECT_EQ(resolution.Value2, 1200);
    // A resolution entry is three 4-byte fields, and with one entry in the list its text follows
    // directly, 12 bytes on.
    EXPECT_EQ(resolution.TextOffset, h.ResolutionOffset + 12);
    EXPECT_EQ(TextAt(image, resolution.TextOffset), "R");

    // The default slot is a single block without a count field in the header, hence the literal 1
    // in its row; the default form is treated the same way further down.
    const std::tuple<uint32_t, uint32_t, const char*, uint32_t> textValues[] = {
        {h.SupportFeatureCount, h.SupportFeatureOffset, "SF", 0x26}, {h.InputSlotCount, h.InputSlotOffset, "IS", 13},
        {1, h.DefaultInputSlotOffset, "DIS", 12},                    {h.InputDeviceCount, h.InputDeviceOffset, "ID", 0x14},
        {h.OptionDeviceCount, h.OptionDeviceOffset, "OD", 0x15},     {h.FormDeviceCount, h.FormDeviceOffset, "FD", 0x16},
        {h.ApplicationCount, h.ApplicationOffset, "App", 0x24},
    };
    for (auto [count, offset, text, value] : textValues) {
        EXPECT_EQ(count, 1u) << text;
        auto entry = EntryAt<TextValueEntry>(image, offset);
        EXPECT_EQ(entry.TextOffset, offset + 8) << text;
        EXPECT_EQ(TextAt(image, entry.TextOffset), text);
        EXPECT_EQ(entry.Value, value) << text;
    }

    const std::tuple<uint32_t, uint32_t, const char*, int32_t> forms[] = {
        {1, h.DefaultFormOffset, "DF", 21},           {h.FormPortCount, h.FormPortOffset, "FP", 31},
        {h.FormLandCount, h.FormLandOffset, "FL", 41}, {h.FormPortCompatibleCount, h.FormPortCompatibleOffset, "FPC", 51},
        {h.FormLandCompatibleCount, h.FormLandCompatibleOffset, "FLC", 61},
    };
    for (auto [count, offset, text, first] : forms) {
        EXPECT_EQ(count, 1u) << text;
        auto entry = EntryAt<FormEntry>(image, offset);
        EXPECT_EQ(entry.Reserved, 0u);
        // A form entry has eight 4-byte fields: the reserved one, the text offset and six values.
        // The values in the description run consecutively, so checking the first and the sixth
        // (first + 5) catches a shift by one field.
        EXPECT_EQ(entry.TextOffset, offset + 32) << text;
        EXPECT_EQ(TextAt(image, entry.TextOffset), text);
        EXPECT_EQ(entry.Value1, first) << text;
        EXPECT_EQ(entry.Value6, first + 5) << text;
    }
    EXPECT_EQ(h.Version, 1);
    EXPECT_EQ(h.PrivateID, 2u);
    EXPECT_EQ(h.PPM, 5);
    EXPECT_EQ(h.Flags, 6u);
    EXPECT_EQ(h.PresetFlags, 7u);
    EXPECT_EQ(h.DefaultLocalTime, 25);
    EXPECT_EQ(h.MaxForm1, 3);
    EXPECT_EQ(h.MinForm2, 2);
}

// A text keeps 79 characters in every entry shape and in both blocks;
// the values behind it are read as usual.
struct TextCutCase {
    // The positions are byte offsets within the entry, so one test body can read entries of
    // different shapes as plain 32-bit numbers.
    const char* keyword;
    const char* values;            // behind the text
    uint32_t ImageHeader::*offset;  // of the entry
    uint32_t textOffsetAt;         // the entry's TextOffset field
    uint32_t valueAt;              // a value read behind the text
    uint32_t value;
};

void PrintTo(const TextCutCase& c, std::ostream* out) { *out << c.keyword; }

class TextCuts : public ::testing::TestWithParam<TextCutCase> {};

// Feeds 100 characters and expects the first 79, which with the terminator make 80 bytes. The
// value behind the text must still arrive, so the characters cut off have to be consumed up to the
// closing quote and not read as a number.
TEST_P(TextCuts, TextsKeep79Characters) {
    const TextCutCase& c = GetParam();
    std::string text;
    while (text.size() < 100) text += "0123456789";
    // Resolution is the one keyword here with a number in front of its text.
    const std::string prefix = std::string(c.keyword) == "*Resolution" ? "*Resolution 600 " : std::string(c.keyword) + " ";
    Bytes image = CompileText(prefix + "\"" + text + "\" " + c.values + "\n");
    const uint32_t entry = HeaderOf(image).*c.offset;
    // Stops the test before the reads below could run past the end of an image that came out too
    // short.
    ASSERT_LT(entry + c.valueAt + 4, image.size());
    EXPECT_EQ(TextAt(image, EntryAt<uint32_t>(image, entry + c.textOffsetAt)), text.substr(0, 79));
    EXPECT_EQ(EntryAt<uint32_t>(image, entry + c.valueAt), c.value);
}

// The positions follow from the entry shapes. Text-and-value entries hold the text offset at 0 and
// the value at 4; a resolution has its first number in front, which gives 4 and 8; a form has its
// reserved field in front and six values from 8 on, so the sixth lies at 8 + 5 * 4 = 28.
INSTANTIATE_TEST_SUITE_P(
    Compile, TextCuts,
    ::testing::Values(TextCutCase{"*SupportFeature", "0x26", &ImageHeader::SupportFeatureOffset, 0, 4, 0x26},
                      TextCutCase{"*InputSlot", "13", &ImageHeader::InputSlotOffset, 0, 4, 13},
                      TextCutCase{"*InputDevice", "0x14", &ImageHeader::InputDeviceOffset, 0, 4, 0x14},
                      TextCutCase{"*Application", "0x24", &ImageHeader::ApplicationOffset, 0, 4, 0x24},
                      TextCutCase{"*DefaultInputSlot", "12", &ImageHeader::DefaultInputSlotOffset, 0, 4, 12},
                      TextCutCase{"*Resolution", "1200", &ImageHeader::ResolutionOffset, 4, 8, 1200},
                      TextCutCase{"*FormPort", "31 32 33 34 35 36", &ImageHeader::FormPortOffset, 4, 28, 36},
                      TextCutCase{"*DefaultForm", "21 22 23 24 25 26", &ImageHeader::DefaultFormOffset, 4, 28, 26}),
    [](const auto& info) { return std::string(info.param.keyword + 1); });

struct LimitCase {
    const char* keyword;
    const char* values;
    uint32_t limit;
    uint32_t ImageHeader::*count;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.keyword; }

class ListLimits : public ::testing::TestWithParam<LimitCase> {};

// A full list drops further statements without failing the compile, and the count stays at the
// limit.
TEST_P(ListLimits, StatementsBeyondTheLimitAreIgnored) {
    const LimitCase& c = GetParam();
    std::string text;
    // The loop includes the limit itself, so it writes one statement more than the list holds, for
    // example 17 for a limit of 16.
    for (uint32_t i = 0; i <= c.limit; ++i) text += std::string(c.keyword) + " " + c.values + "\n";
    // The dropped statement's value runs on over a further line, which is
    // then read as a statement of its own.
    text += std::string(c.keyword) + " \"open\n*Version 77\n";
    // In a list with room left, the open quote would take the following line into its text. Here
    // the list is full, so that line is read as a statement and the version becomes 77.
    Bytes image = CompileText(text);
    EXPECT_EQ(HeaderOf(image).*c.count, c.limit);
    EXPECT_EQ(HeaderOf(image).Version, 77);
    EXPECT_EQ(HeaderOf(image).ImageLength, image.size());
}

INSTANTIATE_TEST_SUITE_P(
    Compile, ListLimits,
    ::testing::Values(LimitCase{"*MemorySize", "1 2 3 4 5 6 7", 16, &ImageHeader::MemorySizeCount},
                      LimitCase{"*SupportFeature", "\"f\" 0x1", 16, &ImageHeader::SupportFeatureCount},
                      LimitCase{"*Resolution", "1 \"r\" 2", 16, &ImageHeader::ResolutionCount},
                      LimitCase{"*InputSlot", "\"s\" 1", 16, &ImageHeader::InputSlotCount},
                      LimitCase{"*InputDevice", "\"d\" 0x1", 32, &ImageHeader::InputDeviceCount},
                      LimitCase{"*OptionDevice", "\"d\" 0x1", 32, &ImageHeader::OptionDeviceCount},
                      LimitCase{"*FormDevice", "\"d\" 0x1", 32, &ImageHeader::FormDeviceCount},
                      LimitCase{"*FormPort", "\"f\" 1 2 3 4 5 6", 32, &ImageHeader::FormPortCount},
                      LimitCase{"*FormLand", "\"f\" 1 2 3 4 5 6", 32, &ImageHeader::FormLandCount},
                      LimitCase{"*FormPortCompatible", "\"f\" 1 2 3 4 5 6", 32, &ImageHeader::FormPortCompatibleCount},
                      LimitCase{"*FormLandCompatible", "\"f\" 1 2 3 4 5 6", 32, &ImageHeader::FormLandCompatibleCount},
                      LimitCase{"*Application", "\"a\" 0x1", 64, &ImageHeader::ApplicationCount}),
    [](const auto& info) { return std::string(info.param.keyword + 1); });

// Writes 17 numbered slots and expects S1 to S16 in that order: the extra one is dropped, rather
// than pushing out the first or overwriting the last.
TEST(Compile, ListKeepsStatementOrderAndFirstEntriesPastTheLimit) {
    std::string text;
    for (int i = 1; i <= 17; ++i) text += "*InputSlot \"S" + std::to_string(i) + "\" " + std::to_string(i) + "\n";
    Bytes image = CompileText(text);
    const ImageHeader& h = HeaderOf(image);
    // An ASSERT, since the loop below reads 16 entries and would go beyond the array if there were
    // fewer.
    ASSERT_EQ(h.InputSlotCount, 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        auto entry = EntryAt<TextValueEntry>(image, h.InputSlotOffset + 8 * i);
        EXPECT_EQ(entry.Value, i + 1);
        EXPECT_EQ(TextAt(image, entry.TextOffset), "S" + std::to_string(i + 1));
    }
}

// The three entries of 8 bytes come first, then their texts, each in a room rounded up to four:
// the empty one takes 4, "multiline" with its zero needs 10 and takes 12, and "x" takes 4. The
// image therefore ends at 168 + 24 + 20 = 212.
TEST(Compile, TextsOfAnArrayFollowItInEntryOrder) {
    Bytes image = CompileText("*Application \"\" 0x1\n*Application \"multi\nline\" 0x2\n*Application \"x\" 0x3\n");
    const ImageHeader& h = HeaderOf(image);
    const uint32_t texts = h.ApplicationOffset + 3 * 8;
    auto empty = EntryAt<TextValueEntry>(image, h.ApplicationOffset);
    auto multi = EntryAt<TextValueEntry>(image, h.ApplicationOffset + 8);
    auto last = EntryAt<TextValueEntry>(image, h.ApplicationOffset + 16);
    EXPECT_EQ(empty.TextOffset, texts);  // an empty text takes four zero bytes
    EXPECT_EQ(multi.TextOffset, texts + 4);
    EXPECT_EQ(TextAt(image, multi.TextOffset), "multiline");  // the closing line takes no line feed
    EXPECT_EQ(last.TextOffset, texts + 4 + 12);
    EXPECT_EQ(h.ImageLength, last.TextOffset + 4);
}

// The search for the missing number goes on into the next line and uses it up: "*Version 3" does
// not start with a number, so the value is 0 and the version is never set. Normal reading resumes
// one line later, as the PPM value shows.
TEST(Compile, ResolutionMissingSecondNumberTakesItFromTheNextLine) {
    Bytes image = CompileText("*Resolution 1 \"r\"\n*Version 3\n*PPM 4\n");
    const ImageHeader& h = HeaderOf(image);
    EXPECT_EQ(EntryAt<ResolutionEntry>(image, h.ResolutionOffset).Value2, 0);
    EXPECT_EQ(h.Version, 0);
    EXPECT_EQ(h.PPM, 4);
}

}  // namespace
