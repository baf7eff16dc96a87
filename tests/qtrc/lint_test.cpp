// Each lint check on a small description that shows it, and what lint
// says about it: exactly these findings, at these places.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "compile_observer.h"
#include "example_descriptions.h"
#include "image_cache.h"
#include "lint.h"
#include "lsp_documents.h"
#include "lsp_server.h"
#include "lsp_shape.h"
#include "lsp_text.h"
#include "qtrc_test_support.h"
#include "round_trip.h"

namespace {

// One finding that a fixture expects. The check, line and column must match exactly, and both
// counts start at 1. Columns count bytes: in "*Version 2 \xC2\xA0*PPM 3" the second star is the
// tenth visible character or so, but its column is 14, as the no-break space takes the two bytes
// at 12 and 13.
struct Expected {
    std::string check;
    uint32_t line;
    uint32_t column;
    // Searched for within the message, so the empty default accepts any wording.
    std::string says = "";  // a part of the message
    // Compared as a whole even when left out: the empty default demands that the finding has no
    // related places.
    std::vector<uint32_t> relatedLines = {};  // the lines of its related places, in order
};

// One row of the fixture table: a description's bytes and the full list of findings lint must give
// for them.
struct LintCase {
    // Becomes part of a test's name, so it must be unique in the table and use only letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    std::string text;
    // In the order in which lint reports them. An empty list means that lint must stay silent.
    std::vector<Expected> findings;
};

// A literal with the zero bytes it holds.
template <size_t N>
std::string Raw(const char (&literal)[N]) {
    // N counts the literal's closing zero byte, which N - 1 drops. The length must be passed:
    // built from the pointer alone, the string would end at the first zero byte, and a big-endian
    // UTF-16 text that begins with one would come out empty.
    return std::string(literal, N - 1);
}

// Builds texts that go just past a limit, such as 17 *InputSlot lines for a list of 16. A count of
// zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::vector<LintCase> kCases = {
    {"clean", kOfficePrinter, {}},
    {"comment_lines", "; a comment\n# another\n*Version 1\n", {}},
    {"unknown_keyword_letter_case", "*Version 1\n*resolution 1 \"a\" 2\n",
     {{"unknown-keyword", 2, 1, "wrong letter case: did you mean '*Resolution'?"}}},
    {"unknown_keyword_near_miss", "*Resolutoin 1 \"a\" 2\n", {{"unknown-keyword", 1, 1, "did you mean '*Resolution'?"}}},
    {"unknown_keyword_semicolon", "  *Version; 2\n", {{"unknown-keyword", 1, 3, "the semicolon belongs to the token"}}},
    {"unknown_keyword_far_off", "*Colour 1\n", {{"unknown-keyword", 1, 1, "'*Colour' is no keyword: the line is skipped"}}},
    {"keyword_too_long", "*" + std::string(100, 'K') + " 1\n", {{"keyword-too-long", 1, 1}}},
    {"keyword_of_79_characters", "*" + std::string(78, 'K') + " 1\n", {{"unknown-keyword", 1, 1}}},
    {"swallowed_statement", "*MaxForm 5\n*PPM 16\n",
     {{"swallowed-statement", 2, 1, "this *PPM statement is lost: the values of the *MaxForm statement on line 1"}}},
    // Two statements that each lose the next: two findings, the second
    // not told as lost too with the first.
    {"two_swallowed_statements", "*MaxForm 5\n*PPM 16\n*MinForm 5\n*Version 2\n",
     {{"swallowed-statement", 2, 1, "the values of the *MaxForm statement on line 1"},
      {"swallowed-statement", 4, 1, "the values of the *MinForm statement on line 3"}}},
    {"swallowed_by_a_text", "*FriendlyName \"Office\n*PPM 16\n*Version 2\n\"\n",
     {{"unclosed-quote", 1, 15, "runs on to line 4 and takes 2 statements with it", {2, 3, 4}}}},
    // Each text keeps the statements it took: none of the first's go to the second.
    {"two_texts_swallowing_statements", "*FriendlyName \"Office\n*PPM 16\n\"\n*PrinterName \"OP\n*Version 2\n*PPM 3\n\"\n",
     {{"unclosed-quote", 1, 15, "runs on to line 3 and takes 1 statement with it", {2, 3}},
      {"unclosed-quote", 4, 14, "runs on to line 7 and takes 2 statements with it", {5, 6, 7}}}},
    {"text_over_lines_without_statements", "*FriendlyName \"Office\nPrinter\"\n", {}},
    {"missing_value_before_a_comment", "*PPM\n; fast\n*Version 1\n", {{"missing-value", 1, 5, "*PPM"}}},
    {"missing_value_at_the_end", "*Version 1\n*PPM\n", {{"missing-value", 2, 5, "the file ends"}}},
    {"list_overflow", Repeat("*InputSlot \"Tray\" 1\n", 17), {{"list-overflow", 17, 1, "full at 16 entries"}}},
    {"repeated_scalar", "*Version 1\n*Version 2\n", {{"repeated-statement", 2, 1, "given on line 1"}}},
    {"repeated_block", "*DefaultMemorySize 1 2 3 4 5 6 7\n*DefaultMemorySize 1 2 3 4 5 6 8\n",
     {{"repeated-statement", 2, 1, "*DefaultMemorySize"}}},
    {"name_cut", "*FriendlyName \"" + std::string(130, 'n') + "\"\n", {{"text-cut", 1, 15, "130 bytes cut to 127"}}},
    {"text_cut", "*InputSlot \"" + std::string(80, 't') + "\" 1\n", {{"text-cut", 1, 12, "80 bytes cut to 79: the"}}},
    // 43 double-byte characters of code page 932: 86 bytes, cut inside the 40th.
    {"text_cut_double_byte", "*InputSlot \"" + Repeat("\x83\x4A", 43) + "\" 1\n",
     {{"text-cut", 1, 12,
       "86 bytes cut to 79: the rest is read but not stored (43 characters in code page 932, 39 of them kept); the cut splits a double-byte "
       "character: the stored text ends in the lone lead byte 0x83"}}},
    {"text_cut_between_double_byte_characters", "*InputSlot \"t" + Repeat("\x83\x4A", 43) + "\" 1\n",
     {{"text-cut", 1, 12, "(44 characters in code page 932, 40 of them kept)"}}},
    {"text_of_79_characters", "*InputSlot \"" + std::string(79, 't') + "\" 1\n", {}},
    {"line_too_long", "*Version 1 " + std::string(160, ' ') + "x\n", {{"line-too-long", 1, 161}}},
    {"line_of_160_characters", "*Version 1" + std::string(150, ' ') + "\n", {}},
    // Cut every 160 characters, but one line: one finding.
    {"line_too_long_told_once", "*Version 1" + std::string(400, ' ') + "\n*PPM 16\n", {{"line-too-long", 1, 161}}},
    // Two long lines, each told: what was told for the first is forgotten at its end.
    {"two_long_lines", "*Version 1" + std::string(400, ' ') + "\n*PPM 16\n*MaxForm 1 2" + std::string(200, ' ') + "\n",
     {{"line-too-long", 1, 161}, {"line-too-long", 3, 161}}},
    {"plus_sign", "*PPM +5\n", {{"number-sign", 1, 6, "'+'"}}},
    {"minus_before_hexadecimal", "*PrivateID -0x10\n", {{"number-sign", 1, 12, "'-'"}}},
    {"minus_apart", "*PPM - 5\n", {{"number-sign", 1, 6, "minus sign"}}},
    {"hexadecimal_without_0", "*Flags 1F\n", {{"hex-prefix", 1, 8, "write 0x1F"}}},
    {"hexadecimal_a_word", "*Flags Default\n", {{"malformed-number", 1, 8, "found 'Default'"}}},
    {"hexadecimal_a_word_of_hex_letters", "*Flags FAST\n", {{"malformed-number", 1, 8, "found 'FAST'"}}},
    {"hexadecimal_a_word_of_hex_digits", "*Flags DEAD\n", {{"hex-prefix", 1, 8, "write 0xDEAD"}}},
    {"digits_into_letters", "*PPM 12ab\n", {{"number-junk", 1, 8, "12ab reads as 12"}}},
    {"hexadecimal_into_letters", "*Flags 0x1G\n", {{"number-junk", 1, 11, "0x1G reads as 0x1"}}},
    {"decimal_wraps", "*PPM 4294967297\n", {{"number-wrap", 1, 6, "reads as 1"}}},
    {"decimal_past_the_largest", "*PPM 2147483648\n", {{"number-wrap", 1, 6, "reads as -2147483648"}}},
    {"decimal_at_the_limits", "*PPM 2147483647\n*Version -2147483648\n", {}},
    // The largest unsigned number: its bits fit, but a decimal is signed.
    {"decimal_all_bits_set", "*PPM 4294967295\n", {{"number-wrap", 1, 6, "4294967295 does not fit 32 bits: it wraps around and reads as -1"}}},
    {"decimal_past_the_largest_with_leading_zeros", "*PPM 0002147483648\n", {{"number-wrap", 1, 6, "reads as -2147483648"}}},
    {"decimal_at_the_limit_with_leading_zeros", "*PPM 0002147483647\n", {}},
    {"negative_wraps", "*PPM -2147483649\n", {{"number-wrap", 1, 6, "reads as 2147483647"}}},
    // Named as written: 123456789 alone would fit.
    {"hexadecimal_wraps", "*Flags 0x123456789\n",
     {{"number-wrap", 1, 8, "0x123456789 does not fit 32 bits: it wraps around and reads as 0x23456789"}}},
    {"hexadecimal_wraps_without_x", "*Flags 0123456789A\n", {{"number-wrap", 1, 8, "0123456789A does not fit"}}},
    {"hexadecimal_leading_zeros", "*Flags 0x000000000FF\n", {}},
    // A hexadecimal value is its 32 bits: eight digits fit, all of them set.
    {"hexadecimal_all_bits_set", "*Flags 0xFFFFFFFF\n*PrivateID 0FFFFFFFF\n", {}},
    {"hexadecimal_nine_digits", "*Flags 0x100000000\n*PrivateID 0x1FFFFFFFF\n",
     {{"number-wrap", 1, 8, "0x100000000 does not fit 32 bits: it wraps around and reads as 0x0"},
      {"number-wrap", 2, 12, "0x1FFFFFFFF does not fit 32 bits: it wraps around and reads as 0xFFFFFFFF"}}},
    {"fraction", "*PPM 1.5\n", {{"fraction-dropped", 1, 7, "1.5 reads as 1"}}},
    {"numbers_in_own_quotes", "*MaxForm \"1\" \"2\"\n", {{"number-quotes", 1, 14, "after a quoted number reads 0"}}},
    {"number_in_own_quotes_after_a_text", "*InputSlot \"Tray\" \"2\"\n",
     {{"number-quotes", 1, 19, "after a quoted text reads 0: the text's closing quote"}}},
    {"number_after_two_quotes", "*PPM \"\"16\n", {{"number-quotes", 1, 7, "a second quote before the number"}}},
    {"numbers_in_one_pair_of_quotes", "*MaxForm \"1 2\"\n", {}},
    {"not_a_number", "*PPM fast\n", {{"malformed-number", 1, 6, "found 'fast'"}}},
    {"missing_quote", "*FriendlyName Office\n", {{"missing-quote", 1, 14, "*FriendlyName"}}},
    {"unclosed_quote", "*Version 1\n*PrinterName \"OP-1\n",
     {{"unclosed-quote", 2, 14, "never closes: it runs to the end of the file"}}},
    {"unclosed_quote_takes_statements", "*PrinterName \"OP-1\n*PPM 16\n*Version 2\n",
     {{"unclosed-quote", 1, 14, "never closes: it runs to the end of the file and takes 2 statements", {2, 3}}}},
    {"missing_star", "Version 2\n", {{"missing-star", 1, 1, "write '*Version'"}}},
    {"missing_star_quoted", "  FriendlyName \"Office\"\n", {{"missing-star", 1, 3, "write '*FriendlyName'"}}},
    {"comment_that_begins_with_a_keywords_word", "Resolution settings follow\n*Version 1\n", {}},
    {"second_statement_on_the_line", "*Version 2 *PPM 3\n", {{"second-statement", 1, 12, "this *PPM statement is dropped"}}},
    {"comment_after_the_values", "*Version 2 ; first version\n", {}},
    {"text_before_the_quote", "*FriendlyName = \"Name\"\n", {{"text-before-quote", 1, 15, "'=' before the opening quote"}}},
    {"values_out_of_order", "*Resolution 2 600 \"600 dpi\"\n*Version 1\n",
     {{"text-before-quote", 1, 15, "'600'"}, {"swallowed-statement", 2, 1, "*Version"}}},
    {"quoted_number_before_a_text", "*Resolution \"1\" \"600 dpi\" 600\n",
     {{"quoted-number-text", 1, 15, "*Resolution takes it as its text's opening quote"}}},
    {"byte_order_mark_inside", "*Version 1\n\xEF\xBB\xBF*PPM 3\n",
     {{"inner-byte-order-mark", 2, 1, "the *PPM statement after it is skipped"}}},
    // Characters shown as a blank or not at all, which the reader keeps
    // in the first word: the statement is lost.
    {"no_break_space_before_the_keyword", "*Version 1\n\xC2\xA0*PPM 16\n",
     {{"invisible-character", 2, 1, "no-break space (U+00A0) in the line's first word"}}},
    {"zero_width_space_after_blanks", "  \xE2\x80\x8B*PPM 16\n",
     {{"invisible-character", 1, 3, "zero-width space (U+200B)"}}},
    {"control_bytes_before_keywords", "\x0B*PPM 16\n\x0C*Version 2\n\x1B*MaxForm 5\n\xA0*Flags 0x1\n\x07*PPM 3\n",
     {{"invisible-character", 1, 1, "vertical tab (0x0B)"},
      {"invisible-character", 2, 1, "form feed (0x0C)"},
      {"invisible-character", 3, 1, "escape (0x1B)"},
      {"invisible-character", 4, 1, "byte 0xA0"},
      {"invisible-character", 5, 1, "control byte 0x07 in the line's first word"}}},
    {"hidden_character_between_keyword_and_value", "*PPM\xC2\xA0" "16\n*Version\x0B 2\n",
     {{"invisible-character", 1, 5, "the *PPM statement is lost"},
      {"invisible-character", 2, 9, "the *Version statement is lost"}}},
    {"hidden_character_before_a_second_statement", "*Version 2 \xC2\xA0*PPM 3\n",
     {{"second-statement", 1, 14, "this *PPM statement is dropped"}}},
    // A form feed alone, a no-break space in a text or a comment, and 0xA0
    // as the trail byte of a double-byte character (あ).
    {"hidden_characters_where_they_do_no_harm",
     "\x0C\n*FriendlyName \"a\xC2\xA0" "b\"\n; \xE2\x80\x8B*PPM 2\n*InputSlot \"\x82\xA0\" 1\n", {}},
    {"double_byte_character_ending_in_0xA0", "*PPM\x82\xA0 16\n", {{"unknown-keyword", 1, 1, "is no keyword"}}},
    {"percent_in_quotes", "*FriendlyName \"50% off\" x\nnow\"\n", {{"percent-in-quotes", 1, 18}}},
    {"last_line_without_line_end", "*Version 1\n*PPM 16", {{"missing-line-end", 2, 1}}},
    // A DOS end-of-file byte after the last line end holds nothing to read;
    // on a statement's line it still keeps the line from being read.
    {"end_of_file_byte", "*Version 1\n*PPM 16\r\n\x1A", {}},
    {"end_of_file_byte_after_a_statement", "*Version 1\n*PPM 16\x1A", {{"missing-line-end", 2, 1}}},
    {"zero_byte", std::string("*Version 1\0 junk\n", 17), {{"zero-byte", 1, 11}}},
    {"byte_order_mark", "\xEF\xBB\xBF*Version 1\n", {{"byte-order-mark", 1, 1}}},
    {"empty_file", "", {{"empty-file", 1, 1}}},
    {"default_resolution_unmatched", "*Resolution 1 \"600 dpi\" 600\n*DefaultResolution 2\n",
     {{"default-unmatched", 2, 1, "(their first values: 1)"}}},
    {"default_input_slot_unmatched", "*InputSlot \"Tray 1\" 1\n*DefaultInputSlot \"Tray 2\" 2\n",
     {{"default-unmatched", 2, 1, "matches no *InputSlot entry; did you mean \"Tray 1\"?", {1}}}},
    {"default_input_slot_far_from_every_entry", "*InputSlot \"Manual\" 1\n*DefaultInputSlot \"Cassette\" 2\n",
     {{"default-unmatched", 2, 1, "matches no *InputSlot entry"}}},
    // Code page 932 texts, compared character by character and shown decoded.
    {"default_input_slot_nearest_of_several",
     "*InputSlot \"\x8E\xE8\x8D\xB7\x82\xB5\" 4\n*InputSlot \"\x83J\x83Z\x83\x62\x83g1\" 1\n"
     "*InputSlot \"\x83J\x83Z\x83\x62\x83g2\" 2\n*DefaultInputSlot \"\x83J\x83Z\x83\x62\x83g\x82\x50\" 1\n",
     {{"default-unmatched", 4, 1, "*DefaultInputSlot \"カセット１\" matches no *InputSlot entry; did you mean \"カセット1\"?",
       {2}}}},
    {"default_input_slot_other_value", "*InputSlot \"Tray 1\" 1\n*DefaultInputSlot \"Tray 1\" 2\n",
     {{"default-unmatched", 2, 1, "differs"}}},
    {"default_form_unmatched", "*FormPort \"A4\" 1 2 3 4 5 6\n*DefaultForm \"A5\" 1 2 3 4 5 6\n",
     {{"default-unmatched", 2, 1, "*DefaultForm \"A5\"", {1}}}},
    {"default_form_nearest_in_another_list",
     "*FormPort \"A4\" 1 2 3 4 5 6\n*FormLand \"A4\" 1 2 3 4 5 6\n*FormLandCompatible \"Letter\" 1 2 3 4 5 6\n"
     "*DefaultForm \"Leter\" 1 2 3 4 5 6\n",
     {{"default-unmatched", 4, 1, "did you mean \"Letter\"?", {3}}}},
    {"directive_names_no_check", "; qtrc: disable=fraction-dropd\n*PPM 1.5\n",
     {{"bad-directive", 1, 1, "did you mean 'fraction-dropped'?"}, {"fraction-dropped", 2, 7}}},
    {"default_form_matched", "*FormLand \"A4\" 1 2 3 4 5 6\n*DefaultForm \"A4\" 1 2 3 4 5 6\n", {}},
    // The lists a default is looked up in are the format table's: all four
    // form lists for *DefaultForm, named in image order.
    {"default_form_matched_in_a_compatible_list",
     "*FormPortCompatible \"A4\" 1 2 3 4 5 6\n*DefaultForm \"A4\" 1 2 3 4 5 6\n", {}},
    {"default_form_names_every_form_list", "*DefaultForm \"A4\" 1 2 3 4 5 6\n",
     {{"default-unmatched", 1, 1,
       "*DefaultForm \"A4\" matches no *FormPort, *FormLand, *FormPortCompatible or *FormLandCompatible entry"}}},

    // Encodings. UTF-16 in either byte order, with or without a byte
    // order mark: one error, not a finding for every zero byte.
    {"utf_16_little_endian", Raw("*\0P\0P\0M\0 \0001\0006\0\r\0\n\0*\0V\0e\0r\0s\0i\0o\0n\0 \0002\0\n\0"),
     {{"utf-16-file", 1, 1, "UTF-16 (little-endian, without a byte order mark)"}}},
    {"utf_16_little_endian_marked", Raw("\xFF\xFE*\0P\0P\0M\0 \0001\0006\0\n\0"),
     {{"utf-16-file", 1, 1, "UTF-16 (little-endian, with a byte order mark)"}}},
    {"utf_16_big_endian", Raw("\0*\0P\0P\0M\0 \0001\0006\0\n"),
     {{"utf-16-file", 1, 1, "UTF-16 (big-endian, without a byte order mark)"}}},
    {"utf_16_big_endian_marked", Raw("\xFE\xFF\0*\0P\0P\0M\0 \0001\0006\0\n"),
     {{"utf-16-file", 1, 1, "UTF-16 (big-endian, with a byte order mark)"}}},
    // UTF-8 texts: one note, with the text as the driver will show it.
    {"utf_8_texts", "*FriendlyName \"\xE3\x82\xAB\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88\"\n*InputSlot \"\xE6\x89\x8B\" 1\n",
     {{"utf-8-text", 1, 15, "\"カセット\" shows as \"繧ｫ繧ｻ繝\\x83\\xE3ヨ\""}}},
    {"utf_8_only_in_a_comment", "; \xE3\x82\xAB\xE3\x82\xBB\n*FriendlyName \"Office\"\n", {}},
    {"cp932_texts", "; \x83J\x83Z\x83\x62\x83g\n*FriendlyName \"\x83J\x83Z\x83\x62\x83g\"\n", {}},
    // Full-width forms where the format needs ASCII, in code page 932
    // and in UTF-8; in texts and comments they are fine.
    {"full_width_star", "\x81\x96InputSlot \"A\" 1\n",
     {{"full-width-form", 1, 1, "full-width ＊ (U+FF0A) where the format needs '*': the line is no *InputSlot statement"}}},
    {"full_width_star_utf_8", "\xEF\xBC\x8APPM 16\n", {{"full-width-form", 1, 1, "needs '*'"}}},
    {"ideographic_space_after_the_keyword", "*PPM\x81\x40" "16\n",
     {{"full-width-form", 1, 5, "full-width \xE3\x80\x80 (U+3000) where the format needs a blank: the line is no *PPM"}}},
    {"ideographic_space_before_the_keyword", "\xE3\x80\x80*PPM 16\n", {{"full-width-form", 1, 1, "needs a blank"}}},
    {"ideographic_space_before_a_number", "*InputSlot \"B\"\x81\x40" "2\n",
     {{"full-width-form", 1, 15, "needs a blank: no number is read here, and it reads 0"}}},
    {"full_width_digits", "*PPM \x82\x51\x82\x53\n",
     {{"full-width-form", 1, 6, "full-width ２ (U+FF12) where the format needs the ASCII digit '2'"}}},
    {"full_width_digits_utf_8", "*PPM \xEF\xBC\x92\xEF\xBC\x94\n", {{"full-width-form", 1, 6, "the ASCII digit '2'"}}},
    // １２ and ０９ (the ends of the full-width digits): no digits to the reader.
    {"full_width_one_two", "*PPM \x82\x50\x82\x51\n",
     {{"full-width-form", 1, 6,
       "full-width １ (U+FF11) where the format needs the ASCII digit '1': no number is read here, and it reads 0"}}},
    {"full_width_zero_and_nine", "*Version \x82\x4F\n*PPM \x82\x58\n",
     {{"full-width-form", 1, 10, "full-width ０ (U+FF10) where the format needs the ASCII digit '0'"},
      {"full-width-form", 2, 6, "full-width ９ (U+FF19) where the format needs the ASCII digit '9'"}}},
    {"full_width_digit_after_digits", "*Version 1\x82\x55\n",
     {{"full-width-form", 1, 11, "the ASCII digit '6': the number reads as 1"}}},
    {"full_width_quotes", "*InputSlot \xFA\x57Tray\xFA\x57 1\n",
     {{"full-width-form", 1, 12, "full-width ＂ (U+FF02) where the format needs '\"': *InputSlot finds no quoted text"}}},
    {"curly_quotes_utf_8", "*FriendlyName \xE2\x80\x9COffice\xE2\x80\x9D\n", {{"full-width-form", 1, 15, "(U+201C)"}}},
    {"full_width_forms_in_texts_and_comments",
     "; \x82\x4F\x81\x40\x81\x96\n\x82\x4F\x8E\x9E\n*FriendlyName \"\x81\x96\x82\x50\x81\x40\xFA\x57\"\n", {}},
};

// Carries no state of its own; the fixture row arrives as the test parameter.
class LintCheck : public testing::TestWithParam<LintCase> {};

TEST_P(LintCheck, FindsExactlyWhatTheCompilerDoes) {
    TestFolder folder;
    const LintCase& c = GetParam();
    LintReport report = LintDescription(folder.Write("d.txt", c.text));
    ASSERT_TRUE(report.readable);
    std::vector<std::string> got;
    for (const Diagnostic& d : report.diagnostics) {
        got.push_back(std::string(InfoOf(d.check).name) + " " + std::to_string(d.line) + ":" + std::to_string(d.column) +
                      " " + d.message);
    }
    ASSERT_EQ(report.diagnostics.size(), c.findings.size()) << testing::PrintToString(got);
    for (size_t i = 0; i < c.findings.size(); ++i) {
        const Diagnostic& d = report.diagnostics[i];
        const Expected& e = c.findings[i];
        EXPECT_EQ(InfoOf(d.check).name, e.check) << got[i];
        EXPECT_EQ(d.line, e.line) << got[i];
        EXPECT_EQ(d.column, e.column) << got[i];
        EXPECT_NE(d.message.find(e.says), std::string::npos) << got[i];
        std::vector<uint32_t> relatedLines;
        for (const RelatedPlace& place : d.related) relatedLines.push_back(place.line);
        EXPECT_EQ(relatedLines, e.relatedLines) << got[i];
    }
}

// The generator names each test after its row, so a failure shows the fixture's name instead of an
// index, and a single row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Fixtures, LintCheck, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LintCase>& info) { return std::string(info.param.name); });

// Every check lint lists has a fixture above that shows it.
TEST(LintChecks, EachHasAFixture) {
    // Looks only at the expected lists and does not run lint: that the expected findings really
    // appear is proved by the parameterised test. A check added to kLintChecks without a row that
    // expects it fails here under its own name.
    for (const CheckInfo& check : kLintChecks) {
        bool shown = std::any_of(kCases.begin(), kCases.end(), [&](const LintCase& c) {
            return std::any_of(c.findings.begin(), c.findings.end(),
                               [&](const Expected& e) { return e.check == check.name; });
        });
        EXPECT_TRUE(shown) << check.name;
    }
}

// The fix a finding carries, made where its check fires: the bytes it
// replaces and what replaces them, pinned here so that no rewording of a
// message changes it. `mended` is the text with the fix applied: it no
// longer has that finding.
struct FixCase {
    const char* name;
    std::string text;
    Check check;
    bool fixed;  // false: the finding has no sure fix
    uint32_t begin = 0, end = 0;
    std::string replacement = "";
    std::string title = "";
    std::string mended = "";
    Charset charset = Charset::Cp932;
};

const std::vector<FixCase> kFixCases = {
    {"hex_prefix", "*Flags 1F\n", Check::HexPrefix, true, 7, 7, "0x", "Write the hexadecimal prefix 0x", "*Flags 0x1F\n"},
    {"hex_prefix_further_on", "*PrivateID 0x10\n*Flags   beef\n", Check::HexPrefix, true, 25, 25, "0x",
     "Write the hexadecimal prefix 0x", "*PrivateID 0x10\n*Flags   0xbeef\n"},
    {"missing_star", "  FriendlyName \"Office\"\n", Check::MissingStar, true, 2, 2, "*", "Write the keyword's *",
     "  *FriendlyName \"Office\"\n"},
    {"letter_case", "*Version 1\n*resolution 1 \"a\" 2\n", Check::UnknownKeyword, true, 11, 22, "*Resolution",
     "Change to '*Resolution'", "*Version 1\n*Resolution 1 \"a\" 2\n"},
    // The word ends at a tab as at a blank.
    {"near_miss", "*Resolutoin\t1 \"a\" 2\n", Check::UnknownKeyword, true, 0, 11, "*Resolution",
     "Change to '*Resolution'", "*Resolution\t1 \"a\" 2\n"},
    {"semicolon", "  *Version; 2\r\n", Check::UnknownKeyword, true, 2, 11, "*Version ", "Write '*Version' and a blank",
     "  *Version  2\r\n"},
    {"far_off", "*Colour 1\n", Check::UnknownKeyword, false},
    {"full_width_star", "\x81\x96PPM 16\n", Check::FullWidthForm, true, 0, 2, "*", "Write the ASCII '*'", "*PPM 16\n"},
    {"full_width_star_utf_8", "\xEF\xBC\x8APPM 16\n", Check::FullWidthForm, true, 0, 3, "*", "Write the ASCII '*'",
     "*PPM 16\n", Charset::Utf8},
    {"ideographic_space", "*PPM\x81\x40" "16\n", Check::FullWidthForm, true, 4, 6, " ", "Write the ASCII ' '",
     "*PPM 16\n"},
    {"full_width_digit", "*Version 1\x82\x55\n", Check::FullWidthForm, true, 10, 12, "6", "Write the ASCII '6'",
     "*Version 16\n"},
    {"full_width_quote", "*InputSlot \xFA\x57Tray\xFA\x57 1\n", Check::FullWidthForm, true, 11, 13, "\"",
     "Write the ASCII '\"'", "*InputSlot \"Tray\xFA\x57 1\n"},
    {"curly_quote_utf_8", "*FriendlyName \xE2\x80\x9COffice\xE2\x80\x9D\n", Check::FullWidthForm, true, 14, 17, "\"",
     "Write the ASCII '\"'", "*FriendlyName \"Office\xE2\x80\x9D\n", Charset::Utf8},
    // Bytes 81 67 are a curly quote in code page 932, but in UTF-8 the
    // end of one character and a 'g'.
    {"curly_quote_in_code_page_932", "*InputSlot \xE3\x81\x81g 1\n", Check::FullWidthForm, true, 13, 15, "\"",
     "Write the ASCII '\"'", "*InputSlot \xE3\x81\" 1\n"},
    {"no_curly_quote_inside_a_utf_8_character", "*InputSlot \xE3\x81\x81g 1\n", Check::FullWidthForm, false, 0, 0, "", "",
     "", Charset::Utf8},
    {"default_named_nearly", "*InputSlot \"Tray 1\" 1\n*DefaultInputSlot \"Tray 2\" 1\n", Check::DefaultUnmatched, true,
     40, 48, "\"Tray 1\"", "Change to \"Tray 1\"", "*InputSlot \"Tray 1\" 1\n*DefaultInputSlot \"Tray 1\" 1\n"},
    // The replacement is the file's bytes; the title shows them decoded.
    {"default_named_in_code_page_932",
     "*InputSlot \"\x83J\x83Z\x83\x62\x83g2\" 2\n*DefaultInputSlot \"\x83J\x83Z\x83\x62\x83g\x82\x50\" 2\n",
     Check::DefaultUnmatched, true, 43, 55, "\"\x83J\x83Z\x83\x62\x83g2\"",
     "Change to \"\xE3\x82\xAB\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88" "2\"",
     "*InputSlot \"\x83J\x83Z\x83\x62\x83g2\" 2\n*DefaultInputSlot \"\x83J\x83Z\x83\x62\x83g2\" 2\n"},
    {"default_form", "*FormPort \"Letter\" 1 2 3 4 5 6\n*DefaultForm \"Leter\" 1 2 3 4 5 6\n", Check::DefaultUnmatched,
     true, 44, 51, "\"Letter\"", "Change to \"Letter\"",
     "*FormPort \"Letter\" 1 2 3 4 5 6\n*DefaultForm \"Letter\" 1 2 3 4 5 6\n"},
    {"default_far_from_every_entry", "*InputSlot \"Manual\" 1\n*DefaultInputSlot \"Cassette\" 2\n",
     Check::DefaultUnmatched, false},
    // A name an editor cannot write, or none: suggested, but not written.
    {"default_named_with_a_control_byte", "*InputSlot \"Tr\x01y\" 2\n*DefaultInputSlot \"Tray\" 1\n",
     Check::DefaultUnmatched, false},
    {"default_named_empty", "*InputSlot \"\" 2\n*DefaultInputSlot \"x\" 1\n", Check::DefaultUnmatched, false},
    // The default's text is not on its line: nothing to replace there.
    {"default_text_on_the_next_line", "*InputSlot \"Tray 1\" 1\n*DefaultInputSlot\n\"Tray 2\" 2\n",
     Check::DefaultUnmatched, false},
};

// A failing row is told by its name, not by its bytes.
void PrintTo(const FixCase& c, std::ostream* os) { *os << c.name; }

class LintFixOf : public testing::TestWithParam<FixCase> {};

TEST_P(LintFixOf, IsTheEditThatMendsIt) {
    const FixCase& c = GetParam();
    const Bytes bytes(c.text.begin(), c.text.end());
    const LintReport report = LintBytes(bytes, c.charset);
    auto finding = std::find_if(report.diagnostics.begin(), report.diagnostics.end(),
                                [&](const Diagnostic& d) { return d.check == c.check; });
    ASSERT_NE(finding, report.diagnostics.end()) << InfoOf(c.check).name;
    if (!c.fixed) {
        EXPECT_FALSE(finding->fix.has_value()) << finding->fix->begin << " " << finding->fix->replacement;
        return;
    }
    ASSERT_TRUE(finding->fix.has_value()) << finding->message;
    const LintFix& fix = *finding->fix;
    EXPECT_EQ(fix.begin, c.begin);
    EXPECT_EQ(fix.end, c.end);
    EXPECT_EQ(fix.replacement, c.replacement);
    EXPECT_EQ(fix.title, c.title);
    ASSERT_LE(fix.begin, fix.end);
    ASSERT_LE(fix.end, c.text.size());
    const std::string mended = c.text.substr(0, fix.begin) + fix.replacement + c.text.substr(fix.end);
    EXPECT_EQ(mended, c.mended);
    const LintReport after = LintBytes(Bytes(mended.begin(), mended.end()), c.charset);
    for (const Diagnostic& d : after.diagnostics) {
        EXPECT_FALSE(d.check == c.check && d.offset == finding->offset) << "not mended: " << d.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixes, LintFixOf, testing::ValuesIn(kFixCases),
                         [](const testing::TestParamInfo<FixCase>& info) { return std::string(info.param.name); });

// Every check that makes a fix for some fixture has its fixes pinned above.
TEST(LintFixes, EachCheckWithAFixIsPinned) {
    for (const LintCase& c : kCases) {
        for (const Diagnostic& d : LintBytes(Bytes(c.text.begin(), c.text.end())).diagnostics) {
            if (!d.fix) continue;
            const bool pinned = std::any_of(kFixCases.begin(), kFixCases.end(),
                                            [&](const FixCase& f) { return f.fixed && f.check == d.check; });
            EXPECT_TRUE(pinned) << c.name << ": " << InfoOf(d.check).name << " makes a fix no row pins";
        }
    }
}

// What a finding leaves unread, for an editor to fade: the rest of a
// skipped line, or all an open quote takes up to its last related place.
TEST(LintFixes, UnreadText) {
    const struct {
        const char* text;
        Check check;
        Unread unread;
    } cases[] = {
        {"*Colour 1\n", Check::UnknownKeyword, Unread::RestOfLine},
        {"Version 2\n", Check::MissingStar, Unread::RestOfLine},
        {"*Version 2 *PPM 3\n", Check::SecondStatement, Unread::RestOfLine},
        {"*MaxForm 5\n*PPM 16\n", Check::SwallowedStatement, Unread::RestOfLine},
        {"*PPM 1.5\n", Check::FractionDropped, Unread::Nothing},
        {"*FriendlyName \"Office\n*PPM 16\n\"\n", Check::UnclosedQuote, Unread::ToLastRelatedLine},
        {"*PrinterName \"OP-1\n*PPM 16\n", Check::UnclosedQuote, Unread::ToLastRelatedLine},
        {"*Version 1\n*PrinterName \"OP-1\n", Check::UnclosedQuote, Unread::Nothing},
    };
    for (const auto& c : cases) {
        const LintReport report = LintBytes(Bytes(c.text, c.text + strlen(c.text)));
        auto finding = std::find_if(report.diagnostics.begin(), report.diagnostics.end(),
                                    [&](const Diagnostic& d) { return d.check == c.check; });
        ASSERT_NE(finding, report.diagnostics.end()) << c.text;
        EXPECT_EQ(static_cast<int>(finding->unread), static_cast<int>(c.unread)) << c.text;
    }
}

// The limits come from the dispatch itself: the first statement beyond
// each list's limit, and only that one, is reported.
struct ListCase {
    const char* statement;
    // The number of entries that must still bring no finding.
    int limit;
};

TEST(LintChecks, ListOverflowAtEachListsOwnLimit) {
    const ListCase lists[] = {
        {"*MemorySize 1 2 3 4 5 6 7", 16}, {"*SupportFeature \"f\" 0x1", 16}, {"*Resolution 1 \"r\" 2", 16},
        {"*InputSlot \"s\" 1", 16},        {"*InputDevice \"d\" 0x1", 32},    {"*OptionDevice \"o\" 0x1", 32},
        {"*FormDevice \"f\" 0x1", 32},     {"*FormPort \"p\" 1 2 3 4 5 6", 32}, {"*FormLand \"l\" 1 2 3 4 5 6", 32},
        {"*FormPortCompatible \"p\" 1 2 3 4 5 6", 32}, {"*FormLandCompatible \"l\" 1 2 3 4 5 6", 32},
        {"*Application \"a\" 0x1", 64},
    };
    TestFolder folder;
    for (const ListCase& list : lists) {
        LintReport atLimit = LintDescription(folder.Write("a.txt", Repeat(std::string(list.statement) + "\n", list.limit)));
        EXPECT_TRUE(atLimit.diagnostics.empty()) << list.statement;
        LintReport over = LintDescription(folder.Write("b.txt", Repeat(std::string(list.statement) + "\n", list.limit + 2)));
        ASSERT_EQ(over.diagnostics.size(), 2u) << list.statement;
        EXPECT_EQ(over.diagnostics[0].check, Check::ListOverflow);
        EXPECT_EQ(over.diagnostics[0].line, static_cast<uint32_t>(list.limit + 1));
    }
}

// The bundled examples are written to lint clean.
TEST(LintChecks, ExamplesAreClean) {
    TestFolder folder;
    ASSERT_GT(kExampleDescriptionCount, 0u);
    for (size_t i = 0; i < kExampleDescriptionCount; ++i) {
        const ExampleDescription& example = kExampleDescriptions[i];
        std::string text(reinterpret_cast<const char*>(example.Bytes), example.Size);
        LintReport report = LintDescription(folder.Write(example.Name, text));
        EXPECT_TRUE(report.readable);
        for (const Diagnostic& d : report.diagnostics) {
            ADD_FAILURE() << example.Name << ":" << d.line << ":" << d.column << ": " << d.message << " ["
                          << InfoOf(d.check).name << "]";
        }
    }
}

// The laser printer example shows every keyword: the dispatch itself
// says which statements it ran.
class KeywordRecorder : public CompileObserver {
public:
    // A set, because a description may run the same statement many times and only whether it ran
    // at all matters.
    std::set<int32_t> ids;
    // Notes the statement's id and leaves the reader alone, so recording does not touch the state
    // of the compile.
    void StatementDone(const DescriptionReader*, int32_t id) override { ids.insert(id); }
};

// Compiles the example with a recorder listening, then walks the keyword table and asks for each
// id. A keyword added to the table therefore also needs a statement in the laser printer example.
TEST(LintChecks, LaserPrinterExampleUsesEveryKeyword) {
    TestFolder folder;
    // Stays null when no example has the name, which the assertion after the loop turns into a
    // clear failure before the pointer is used.
    const ExampleDescription* laser = nullptr;
    for (size_t i = 0; i < kExampleDescriptionCount; ++i) {
        // The name is turned into a std::string so that its characters are compared, not two
        // pointers.
        if (std::string(kExampleDescriptions[i].Name) == "laser-printer.txt") laser = &kExampleDescriptions[i];
    }
    ASSERT_NE(laser, nullptr);
    std::string path = folder.Write("laser.txt", std::string(reinterpret_cast<const char*>(laser->Bytes), laser->Size));
    // Declared outside the inner block so that it outlives the observer scope that holds its
    // address and can still be read by the checks at the end.
    KeywordRecorder recorder;
    unsigned char* image = nullptr;
    {
        // Lives only to the end of the inner block, so the scope closes right after the compile
        // and before the image is checked and freed.
        ScopedCompileObserver observing(&recorder);
        image = CompileDescription(path.c_str());
    }
    // Comes before the free and the id checks: a failed compile would otherwise be reported as a
    // long list of unused keywords.
    ASSERT_NE(image, nullptr);
    // The caller owns the image. It can go at once, as the checks below need only the recorded
    // ids.
    GlobalFree(image);
    // The table has no separate count; a row with a null Keyword ends it.
    for (const KeywordRow* row = KeywordTable; row->Keyword != nullptr; ++row) {
        // A set's count is 0 or 1, so 1 means that the statement ran at least once. Each keyword
        // that did not run is reported, not just the first.
        EXPECT_EQ(recorder.ids.count(row->Id), 1u) << row->Keyword;
    }
}

TEST(LintChecks, UnreadableFile) {
    TestFolder folder;
    // Nothing is written under this name beforehand, so lint is given a path with no file behind
    // it and must say so in the report.
    EXPECT_FALSE(LintDescription(folder.Path("missing.txt")).readable);
}

}  // namespace

namespace {

// Every fixture above, however odd, compiles to an image that decompiles
// to a description of the very same image.
TEST(LintFixtures, EachDecompilesToADescriptionOfTheSameImage) {
    // The loop goes on after a failure, and the row's name is added to the message because this
    // test is not split into one test per row.
    for (const LintCase& c : kCases) EXPECT_TRUE(DecompilesToTheSameImage(c.text)) << c.name;
}

}  // namespace

namespace {

// A fixture's bytes as an editor decodes them from code page 932, with
// the UTF-16 column of each byte; false when some byte is no character.
bool DecodeCp932(const std::string& bytes, std::string* text, std::vector<uint32_t>* columns) {
    // The column of the next character, counted from 0 and set back at each line end. Each
    // character takes one column however many bytes it has: "*PPM \x82\x51\x82\x53\n" gives 0 1 2
    // 3 4 5 5 6 6 7, and a last 0 for the end of the text.
    uint32_t column = 0;
    size_t i = 0;
    // Handled before the loop, which would try to read these three bytes as code page 932
    // characters.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        *text += "\xEF\xBB\xBF";  // the byte order mark, as the editor keeps it
        // All three bytes belong to one character at column 0. It is a single UTF-16 unit, so the
        // text after it begins at column 1.
        columns->insert(columns->end(), 3, 0);
        column = 1;
        i = 3;
    }
    for (; i < bytes.size();) {
        // Plain char may be signed. Without the cast a byte such as 0x83 could be negative and
        // pass the test for ASCII below.
        const auto c = static_cast<unsigned char>(bytes[i]);
        uint32_t unit = 0;
        size_t length = 1;
        // Single bytes are settled first: ASCII stands for itself, and 0xA1 to 0xDF are the
        // half-width katakana from U+FF61 to U+FF9F, so 0xB1 becomes U+FF71. Other bytes need a
        // second one that forms a character with them. A lead byte at the very end or an unknown
        // pair makes the function return false, with text and columns filled only up to there.
        if (c < 0x80) unit = c;
        else if (c >= 0xA1 && c <= 0xDF) unit = 0xFF61u + (c - 0xA1u);
        else if (i + 1 < bytes.size() && (unit = Cp932Character(c, static_cast<unsigned char>(bytes[i + 1]))) != 0) length = 2;
        else return false;
        // Adds one entry per byte, so a double-byte character enters its column twice. This keeps
        // columns indexable by byte offset, which is how the findings are looked up.
        columns->insert(columns->end(), length, column);
        AppendUtf8(*text, unit);
        // In a CR LF pair only the LF ends the line, while a CR on its own ends it too. The bytes
        // "a\r\nb" therefore get the columns 0 1 2 0.
        const bool lineEnd = c == '\n' || (c == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'));
        column = lineEnd ? 0 : column + 1;
        i += length;
    }
    // One entry more than there are bytes, for a finding placed at the end of the text. It also
    // means that columns is not empty after a successful decode, even for an empty fixture.
    columns->push_back(column);
    return true;
}

// Puts the language server protocol's header before a message. The length is that of the dumped
// body in bytes, not characters, so the body must be dumped before the header can be written. The
// strings in the message must be valid UTF-8, or dump throws.
std::string Framed(const nlohmann::json& message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The diagnostics the language server publishes for the text.
nlohmann::json ServerDiagnostics(const std::string& text) {
    // A new server for each text, so no document or setting is carried over from the fixture
    // before.
    std::shared_ptr<LspServer> server = MakeLspServer();
    // The protocol wants initialize before anything else, so it goes first. Both messages are sent
    // in one buffer, and the server has to split them by their headers.
    std::string in = Framed({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", nlohmann::json::object()}}}}) +
                     Framed({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                             {"params", {{"textDocument", {{"uri", "file:///a"}, {"languageId", "qtr"}, {"version", 1}, {"text", text}}}}}});
    std::string out;
    LspReceive(*server, in.data(), in.size(), &out);
    // Walks the answers frame by frame. With "Content-Length: 52" at the start, the blank line is
    // found at 18, the digits are the two characters from 16, the body begins at 22 and the next
    // search starts at 74.
    for (size_t at = 0; (at = out.find("\r\n\r\n", at)) != std::string::npos;) {
        const size_t header = out.rfind("Content-Length: ", at);
        // 16 is the length of "Content-Length: ", so the digits run from there up to the blank
        // line.
        const size_t length = std::stoul(out.substr(header + 16, at - header - 16));
        nlohmann::json message = nlohmann::json::parse(out.substr(at + 4, length));
        // Replies to requests have no method, hence the empty default; they are passed over until
        // the first publishDiagnostics notification.
        if (message.value("method", "") == "textDocument/publishDiagnostics") return message["params"]["diagnostics"];
        // Skips the body as a whole, so the next search begins at the next header.
        at += 4 + length;
    }
    // A JSON null, not an empty array, so that a server that published nothing is not mistaken for
    // one that found nothing.
    return nullptr;
}

// Findings handed over one at a time (JSON and SARIF output) are the
// findings collected whole (text output, the language server), in the same
// order: for every fixture, every example, and files where the findings
// that need the whole file (defaults, directives, UTF-8 texts) fall among
// the others at the same places.
TEST(LintFixtures, HandedOverAsCollected) {
    std::vector<std::string> texts;
    for (const LintCase& c : kCases) texts.push_back(c.text);
    for (size_t i = 0; i < kExampleDescriptionCount; ++i) {
        texts.emplace_back(reinterpret_cast<const char*>(kExampleDescriptions[i].Bytes), kExampleDescriptions[i].Size);
    }
    texts.push_back("; qtrc: disable-file=fraction-dropped\n*DefaultInputSlot \"Tray\"\n*PPM 1.5\n"
                    "; qtrc: disable=unknown-keyword\n*Bogus 1\n*Bogus 2\n*InputSlot \"Tary\" 1\n; qtrc: nonsense\n"
                    "*PPM 2.5\n*DefaultForm \"A4\"\n*FormPort \"A4\" 1 2 3 4\n; qtrc: disable=\n");
    texts.push_back("*FriendlyName \"\xE3\x81\x82\"\n*DefaultResolution 7\n*DefaultResolution 7\n*Resolution 1 \"open\n*PPM 3\n*PPM 4\n"
                    "\" 2\n*DefaultInputSlot \"x\"\n*DefaultInputSlot \"x\"\n");
    std::vector<LintSettings> settings(3);
    settings[1].warningsAsErrors = true;
    settings[2].disabled = {"unknown-keyword", "repeated-statement"};
    auto same = [](const Diagnostic& a, const Diagnostic& b) {
        bool related = a.related.size() == b.related.size();
        for (size_t k = 0; related && k < a.related.size(); ++k) {
            related = a.related[k].offset == b.related[k].offset && a.related[k].line == b.related[k].line &&
                      a.related[k].column == b.related[k].column && a.related[k].message == b.related[k].message;
        }
        return related && a.severity == b.severity && a.check == b.check && a.message == b.message &&
               a.offset == b.offset && a.line == b.line && a.column == b.column && a.length == b.length;
    };
    for (const std::string& text : texts) {
        const Bytes bytes(text.begin(), text.end());
        for (const LintSettings& chosen : settings) {
            const LintReport whole = LintBytes(bytes, Charset::Cp932, chosen);
            std::vector<Diagnostic> handed;
            const LintCounts counts = LintBytesTo(bytes, Charset::Cp932, chosen, SourceText(bytes),
                                                  [&](const Diagnostic& d) { handed.push_back(d); });
            ASSERT_EQ(handed.size(), whole.diagnostics.size()) << text;
            for (size_t i = 0; i < handed.size(); ++i) {
                EXPECT_TRUE(same(handed[i], whole.diagnostics[i]))
                    << text << "\n#" << i << ": " << InfoOf(handed[i].check).name << " at " << handed[i].offset
                    << " / " << InfoOf(whole.diagnostics[i].check).name << " at " << whole.diagnostics[i].offset;
            }
            EXPECT_EQ(counts.errors, whole.Errors());
            EXPECT_EQ(counts.warnings, whole.Warnings());
            EXPECT_EQ(counts.notes, whole.Notes());
        }
    }
}

// The language server reports what qtrc lint reports, for every fixture an
// editor can hold: the same checks and severities at the same places, the
// columns counted in the editor's characters. The server lints the bytes
// the editor's text compiles to: a fixture whose text compiles to other
// bytes (a character with several codes) is compared with lint's report
// on those. The fixtures an editor cannot hold as text, and those that
// compile to other bytes, are named here: a fixture that moves from one
// kind to another, or falls out of the comparison, fails by name.
TEST(LintFixtures, LanguageServerAgrees) {
    // Bytes that are no character of code page 932: UTF-8 and UTF-16
    // files, control and undecodable bytes.
    const std::set<std::string> kNotText = {
        "byte_order_mark_inside",
        "control_bytes_before_keywords",
        "curly_quotes_utf_8",
        "full_width_digits_utf_8",
        "full_width_star_utf_8",
        "hidden_character_before_a_second_statement",
        "hidden_character_between_keyword_and_value",
        "hidden_characters_where_they_do_no_harm",
        "ideographic_space_before_the_keyword",
        "no_break_space_before_the_keyword",
        "utf_16_big_endian_marked",
        "utf_16_little_endian_marked",
        "utf_8_texts",
        "zero_width_space_after_blanks",
    };
    // Characters the editor's text writes with another of their codes.
    const std::set<std::string> kCompiledOtherwise = {
        "nec_selected_ibm_extension",
        "nec_row_13_and_ibm_codes",
    };
    std::vector<LintCase> cases = kCases;
    cases.push_back({"nec_selected_ibm_extension", "*FriendlyName \"\xEE\xEF\xED\x40\" 1\n*PPM 1.5\n", {}});
    cases.push_back({"nec_row_13_and_ibm_codes", "*InputSlot \"\x87\x9A\xFA\x5B\" 1\n*PPM +5\n", {}});
    std::set<std::string> notText, compiledOtherwise;
    for (const LintCase& c : cases) {
        std::string text;
        std::vector<uint32_t> columns;
        if (!DecodeCp932(c.text, &text, &columns)) {
            notText.insert(c.name);
            continue;
        }
        const Bytes written(c.text.begin(), c.text.end());
        const Bytes bytes = EncodeText(text, Charset::Cp932, nullptr);
        if (bytes != written) {
            compiledOtherwise.insert(c.name);
            // Same text, other codes of its characters: the same columns.
            std::string again;
            std::vector<uint32_t> againColumns;
            ASSERT_TRUE(DecodeCp932(std::string(bytes.begin(), bytes.end()), &again, &againColumns)) << c.name;
            ASSERT_EQ(again, text) << c.name;
            columns = againColumns;
        }
        const LintReport report = LintBytes(bytes);
        const nlohmann::json got = ServerDiagnostics(text);
        ASSERT_TRUE(got.is_array()) << c.name;
        ASSERT_EQ(got.size(), report.diagnostics.size()) << c.name << ": " << got.dump();
        for (size_t i = 0; i < got.size(); ++i) {
            const Diagnostic& d = report.diagnostics[i];
            const nlohmann::json& g = got[i];
            const std::string name = InfoOf(d.check).name;
            EXPECT_EQ(g["code"], name) << c.name;
            EXPECT_EQ(g["severity"], d.severity == Severity::Error ? 1 : d.severity == Severity::Warning ? 2 : 3) << c.name;
            EXPECT_EQ(g["range"]["start"]["line"], d.line - 1) << c.name << " " << name;
            EXPECT_EQ(g["range"]["start"]["character"], columns[std::min<size_t>(d.offset, columns.size() - 1)])
                << c.name << " " << name;
            const size_t related = g.contains("relatedInformation") ? g["relatedInformation"].size() : 0;
            ASSERT_EQ(related, d.related.size()) << c.name;
            for (size_t k = 0; k < related; ++k) {
                EXPECT_EQ(g["relatedInformation"][k]["location"]["range"]["start"]["line"], d.related[k].line - 1) << c.name;
            }
        }
    }
    auto names = [](const std::set<std::string>& set) {
        std::string out;
        for (const std::string& name : set) out += "\n  \"" + name + "\",";
        return out;
    };
    EXPECT_EQ(notText, kNotText) << "fixtures no editor holds as text:" << names(notText);
    EXPECT_EQ(compiledOtherwise, kCompiledOtherwise) << "fixtures whose text compiles to other bytes:" << names(compiledOtherwise);
}

// The editor features keep their shape on every fixture an editor holds:
// semantic tokens in order and apart, each list around its entries.
TEST(LintFixtures, EditorFeaturesKeepTheirShape) {
    for (const LintCase& c : kCases) {
        std::string text;
        std::vector<uint32_t> columns;
        if (!DecodeCp932(c.text, &text, &columns)) continue;  // LanguageServerAgrees names these
        LspDocument doc;
        doc.text = text;
        doc.starts = LineStarts(text);
        AnalyseDocument(doc, LspSettings{Charset::Cp932, {}});
        for (PositionUnits units : {PositionUnits::Utf8, PositionUnits::Utf16}) {
            EXPECT_EQ(LspShapeFaults(doc, LspContext{Charset::Cp932, units}), "") << c.name << " in " << PositionUnitsName(units);
        }
    }
}

}  // namespace
