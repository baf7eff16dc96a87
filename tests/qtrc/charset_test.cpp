// Texts shown decoded: the same cases on every build, so qtrc on Linux
// and qtrc.exe show a text the same way.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "text_decode.h"

namespace {

// One text, how to read it, and exactly what must be shown. Its name becomes part of the test's
// name, so it has to be unique and free of blanks.
struct DecodeCase {
    const char* name;
    std::string bytes;
    Charset charset;
    std::string shown;
    bool quoted = false;
};

// Bytes that give no character appear as \xNN. In 85 40 both bytes are escaped, since they form a
// pair without a character; in 83 20 only the lead is, and the blank stays. A 5C that is the
// second byte of a valid pair is not doubled even in quoted text.
const DecodeCase kDecodeCases[] = {
    {"ascii", "Tray 1", Charset::Cp932, "Tray 1"},
    {"kana", "\x83J\x83Z\x83" "b\x83g", Charset::Cp932, "カセット"},
    {"kanji", "\x8E\xE8\x8D\xB7\x82\xB5", Charset::Cp932, "手差し"},
    {"half_width_katakana", "\xB6\xBE\xAF\xC4", Charset::Cp932, "ｶｾｯﾄ"},
    {"lone_lead_byte_at_the_end", "A\x83", Charset::Cp932, "A\\x83"},
    {"lead_byte_before_a_blank", "\x83 B", Charset::Cp932, "\\x83 B"},
    {"pair_without_a_character", "\x85\x40!", Charset::Cp932, "\\x85\\x40!"},
    {"pair_without_a_character_ending_in_a_backslash", "\x85\x5C", Charset::Cp932, "\\x85\\x5C", true},
    {"single_bytes_that_are_no_characters", "\x80\xA0\xFD\xFE\xFF", Charset::Cp932, "\\x80\\xA0\\xFD\\xFE\\xFF"},
    {"user_defined_area", "\xF0\x40\xF9\xFC", Charset::Cp932, "\\xF0\\x40\\xF9\\xFC"},
    {"nec_row_13", "\x87\x40\x87\x54", Charset::Cp932, "①Ⅰ"},
    {"nec_selected_ibm_extension", "\xED\x40", Charset::Cp932, "纊"},
    {"ibm_extension", "\xFA\x5C\xFA\x40", Charset::Cp932, "纊ⅰ"},
    {"full_width_forms", "\x81\x5F\x81\x60\x81\x96\xFA\x57\x82\x4F", Charset::Cp932, "＼～＊＂０"},
    {"trail_byte_that_is_a_backslash", "\x83\x5C", Charset::Cp932, "ソ", true},
    {"control_bytes", "a\tb\x7F", Charset::Cp932, "a\\x09b\\x7F"},
    {"quoted_escapes", "say \"hi\"\\\n", Charset::Cp932, "say \\\"hi\\\"\\\\\\n", true},
    {"unquoted_keeps_quotes", "say \"hi\"\n", Charset::Cp932, "say \"hi\"\\x0A"},
    {"utf8_decoded", "\xE3\x82\xAB\xE3\x82\xBB", Charset::Utf8, "カセ"},
    {"utf8_invalid_bytes", "\xE3\x82 \x83J", Charset::Utf8, "\\xE3\\x82 \\x83J"},
    {"utf8_c1_control", "\xC2\x85", Charset::Utf8, "\\xC2\\x85"},
    {"utf8_reads_cp932_as_escapes", "\x83J", Charset::Utf8, "\\x83J"},
    {"bytes", "\x83J\xE3\x82\xAB", Charset::Bytes, "\\x83J\\xE3\\x82\\xAB"},
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, ShowsWhatDecodesAndEscapesTheRest) {
    const DecodeCase& c = GetParam();
    // Both arguments besides the bytes matter: the same line feed is shown as \n when quoted and
    // as \x0A when not.
    EXPECT_EQ(ShownText(c.bytes, c.charset, c.quoted), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, Decode, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Every double-byte pair decodes to the same character on every build,
// whether the system's table comes from the C library or from Windows:
// a digest of the whole table, and its count of characters.
TEST(Decode, EveryPairAsOnEveryBuild) {
    // The digest depends on this start value, the multiplier and the order of the loops. Changing
    // any of them needs a new expected number.
    uint64_t digest = 1469598103934665603ull;
    int characters = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        // 128 leads and 256 trails make 32768 pairs, most of which have no character and must give
        // 0.
        for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
            const uint16_t unit = Cp932Character(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            characters += unit != 0;
            // Lead and trail are mixed in with the result, which ties each character to its pair.
            // The product wraps modulo 2^64, as unsigned arithmetic defines.
            for (uint32_t part : {lead, trail, static_cast<uint32_t>(unit)}) {
                digest = (digest ^ part) * 1099511628211ull;
            }
        }
    }
    // The count helps to read a failure: if it holds and the digest does not, characters changed
    // but none was gained or lost.
    EXPECT_EQ(characters, 7724);
    EXPECT_EQ(digest, 13063141553998861535ull);
}

TEST(Decode, DisplayWidthCountsWideCharactersTwice) {
    EXPECT_EQ(DisplayWidth("*InputSlot \""), 12u);
    // Four full-width characters of two columns each make 8. The half-width forms below take one
    // column each, and an escape counts as the four ASCII characters it is written with.
    EXPECT_EQ(DisplayWidth("カセット"), 8u);
    EXPECT_EQ(DisplayWidth("ｶｾｯﾄ"), 4u);
    EXPECT_EQ(DisplayWidth("\\x83"), 4u);
}

}  // namespace
