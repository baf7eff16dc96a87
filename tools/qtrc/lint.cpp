/*
 * Finds slips in a description by watching a compile of it. RunLinter installs a Linter as the
 * compile's observer; the reader's events tell it of lines, keywords, quotes and numbers, and it
 * turns them into diagnostics placed by file offset. ReadDirectives and ApplyDirectives then drop
 * what '; qtrc:' comments silence, and Finalize applies the settings and fills in lines and
 * columns. LintBytes collects the findings in a report, while LintBytesTo compiles twice and hands
 * them out in file order as it goes. A file that is empty or in UTF-16 gets one finding and no
 * compile.
 */
#include "lint.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "compile_bytes.h"
#include "compile_observer.h"
#include "file_io.h"
#include "image_cache.h"
#include "input_kind.h"
#include "staging_record.h"
#include "text_decode.h"
#include "text_out.h"

// A check's name ties the parts together: Add and the directives must spell it as its row does,
// since ReadDirectives accepts no name that FindCheck cannot find here. The severity is given
// again where a finding is added, so a change has to be made in both places. Samples that hold
// zero bytes are string views with their length, 17 for the zero-byte one, because a plain literal
// would end at the first zero. The UTF-16 sample is split before its 1 so that the digit does not
// join the octal escape before it.
const std::vector<CheckInfo> kLintChecks = {
    {"unknown-keyword", Severity::Warning, "a line begins with '*' but names no keyword: it is skipped",
     "A line begins with `*` but its first token is no keyword, so the compiler skips the whole line. Lint "
     "suggests the keyword meant for a wrong letter case (`*resolution`), a near miss (`*Resolutoin`) or a "
     "semicolon run into the token (`*Version;`).",
     "*resolution 2 \"600 dpi\" 600\n",
     "Write the keyword exactly as the keyword reference spells it; keywords are case-sensitive.", "Keyword tokens",
     "keyword-tokens"},
    {"keyword-too-long", Severity::Warning, "a keyword token longer than 79 characters is cut and names no keyword",
     "A `*` token longer than 79 characters is cut at 79, so it names no keyword and the line is skipped.",
     "*KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK"
     "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK 1\n",
     "Put a blank between the keyword and its first value.", "Keyword tokens", "keyword-tokens"},
    {"swallowed-statement", Severity::Warning,
     "a statement's values ran on into the next line and took its statement",
     "A statement's values were not all on its line, so they were looked for on the next line, and the "
     "statement on that line was lost. Told at the lost statement, naming the statement whose values took it.",
     "*MaxForm 5\n*PPM 16\n", "Give every value a statement takes on its own line.",
     "Values that run on", "values-that-run-on-to-the-next-line"},
    {"missing-value", Severity::Warning,
     "a number is missing from its statement's line and is looked for further on",
     "A number is missing on its statement's line: it is looked for on the next line (which is dropped) or the "
     "file ends, and it reads 0. A keyword line taken this way is told as `swallowed-statement` instead.",
     "*PPM\n; fast\n", "Give the number on the statement's own line.", "Values that run on",
     "values-that-run-on-to-the-next-line"},
    {"list-overflow", Severity::Warning, "a list statement beyond its list's limit is dropped unread",
     "A list holds 16, 32 or 64 entries; a list statement beyond that limit is dropped and its values are not "
     "read. Each statement beyond the limit is told.",
     "*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n"
     "*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n"
     "*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n"
     "*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n",
     "Keep the list within its limit: remove entries, or split the printer into two descriptions.",
     "Repeated statements and list limits", "repeated-statements-and-list-limits"},
    {"repeated-statement", Severity::Warning, "a scalar or block statement given again overwrites the earlier one",
     "A scalar or block statement given a second time overwrites the values of the first (whose line is named).",
     "*Version 1\n*Version 2\n", "Keep one of the two statements.", "Repeated statements and list limits",
     "repeated-statements-and-list-limits"},
    {"text-cut", Severity::Warning, "a quoted text longer than its room (127 or 79 characters) is cut",
     "A quoted text longer than its room (127 bytes for the two names, 79 for the others, line feeds of "
     "continuation lines included) is read to its end but stored cut. Counted in bytes; for a text with bytes "
     "above 127 also in characters of code page 932, and when the cut splits a double-byte character it says so "
     "(the stored text then ends in a lone lead byte).",
     "*InputSlot \"tttttttttttttttttttttttttttttttttttttttt"
     "tttttttttttttttttttttttttttttttttttttttt\" 1\n",
     "Shorten the text to fit its room.", "Capacity", "capacity"},
    {"line-too-long", Severity::Warning, "a line longer than 160 characters loses its 161st character",
     "A physical line longer than 160 characters: the 161st character is lost and the characters after it are "
     "read as a line of their own (cut again every 160 characters; the line is told once).",
     "*Version 1                                                                                 "
     "                                                                                x\n",
     "Keep lines to 160 characters; a long text may go on over several lines.", "Lines", "lines"},
    {"number-sign", Severity::Warning, "a sign where none is read: the number reads 0",
     "A sign where none is read: `+5`, `-0x10`, or a minus sign apart from its digits. The number reads 0.",
     "*PPM +5\n", "Leave out the plus sign; write a minus sign right before the digits of a decimal number.",
     "Numbers", "numbers"},
    {"hex-prefix", Severity::Warning, "a hexadecimal number without its leading 0 reads 0",
     "A hexadecimal number without its leading `0x` (`1F`) reads 0. Told only when the whole word is "
     "hexadecimal digits; a word such as `Default` or `FAST` is a `malformed-number`.",
     "*Flags 1F\n", "Write the number with its prefix: `0x1F`.", "Hexadecimal numbers", "hexadecimal-numbers"},
    {"number-junk", Severity::Warning, "digits run into letters: the letters are not read",
     "Digits run into letters (`12ab`, `0x1G`): the number ends before them and the letters are not read.",
     "*PPM 12ab\n", "Write the number alone, with a blank after it.", "Numbers", "numbers"},
    {"number-wrap", Severity::Warning, "a number that does not fit 32 bits wraps around",
     "A number that does not fit 32 bits wraps around: decimals outside -2147483648..2147483647, hexadecimals of "
     "more than 8 significant digits.",
     "*PPM 4294967297\n", "Give a number that fits 32 bits.", "Numbers", "numbers"},
    {"fraction-dropped", Severity::Warning, "a fraction is skipped: 1.5 reads as 1",
     "Numbers are whole: a fraction is skipped, so `1.5` reads as 1.", "*PPM 1.5\n",
     "Write a whole number.", "Decimal numbers", "decimal-numbers"},
    {"number-quotes", Severity::Warning, "a number in its own quotes after a quoted value reads 0",
     "A number in quotes of its own right after a quoted value (`\"1\" \"2\"`, `*InputSlot \"Tray\" \"2\"`): the "
     "closing quote before it is read as the number's opening, so the number reads 0.",
     "*MaxForm \"1\" \"2\"\n", "Write the numbers without quotes, or both in one pair of quotes.",
     "Quotes around numbers", "quotes-around-numbers"},
    {"malformed-number", Severity::Warning, "no number where one is read: it reads 0",
     "Something else where a number is read (`fast`): it reads 0.", "*PPM fast\n", "Give a number there.",
     "What a bad number does", "what-a-bad-number-does-to-the-rest-of-the-line"},
    {"missing-quote", Severity::Warning, "no opening quote where a quoted text is read: the text is empty",
     "No double quote on the rest of the line where a quoted text is read: the text is empty.",
     "*FriendlyName Office\n", "Put the text in double quotes.", "A text with no opening quote",
     "a-text-with-no-opening-quote-on-the-line"},
    {"unclosed-quote", Severity::Warning, "a quoted value that never closes runs to the end of the file",
     "A quoted value that never closes runs to the end of the file; one that does not close on its line takes "
     "the statements on the lines it runs over with it. Told at the opening quote, with a note at each statement "
     "it took and where it finally closed. A text over several lines that takes no statement is not told.",
     "*PrinterName \"OP-1\n*PPM 16\n", "Close the text with a double quote on its line.",
     "A text that never closes", "a-text-that-never-closes"},
    {"percent-in-quotes", Severity::Warning, "a percent sign inside a quoted value drops the rest of its line",
     "A percent sign inside a quoted value drops the rest of its line, a closing quote too; the value goes on "
     "with the next line.",
     "*FriendlyName \"50% off\"\n\"\n", "Write the text without a percent sign.", "Quoted texts", "quoted-texts"},
    {"missing-line-end", Severity::Warning, "the last line has no line end: it is not compiled",
     "The last line has no line end, so the compiler never reads it. A lone DOS end-of-file byte (0x1A) after "
     "the last line end is not told: it holds nothing to read.",
     "*Version 1\n*PPM 16",
     "End the file with a line end.", "Lines", "lines"},
    {"zero-byte", Severity::Warning, "a zero byte inside a line hides the rest of the line",
     "A zero byte inside a line ends the line for the compiler: the rest of that line is never read.",
     std::string_view("*Version 1\0 junk\n", 17), "Remove the zero byte (the file may have been saved as UTF-16).",
     "Lines", "lines"},
    {"byte-order-mark", Severity::Warning, "a byte order mark is stepped over; texts are not converted",
     "A UTF-8 byte order mark at the start of the file is stepped over, but texts are stored as their bytes, not "
     "converted to the driver's code page.",
     "\xEF\xBB\xBF*Version 1\n", "Save the file in code page 932 (Shift-JIS) without a byte order mark.",
     "Lines", "lines"},
    {"empty-file", Severity::Error, "a file of zero bytes gives no image at all",
     "A file of zero bytes: `LoadQTRInfo` gives no image at all for it (exit 2).", "",
     "Write at least one statement.", "Lines", "lines"},
    {"missing-star", Severity::Warning,
     "a keyword written without its '*' begins no statement: the line is skipped",
     "A keyword written without its `*` (`Version 2`) begins no statement, so the line is skipped. Told only "
     "when a value follows the word, so a comment line that begins with one (`Resolution settings follow`) is "
     "left alone.",
     "Version 2\n", "Write the keyword with its star: `*Version`.", "Keyword tokens", "keyword-tokens"},
    {"second-statement", Severity::Warning, "a statement after another on the same line is dropped",
     "The rest of a line after a statement's values is not read, so a second statement on the same line "
     "(`*Version 2 *PPM 3`) is dropped.",
     "*Version 2 *PPM 3\n", "Give each statement a line of its own.", "What is silently ignored",
     "what-is-silently-ignored-or-changed"},
    {"text-before-quote", Severity::Warning, "something before a text's opening quote is skipped unread",
     "Something before a text's opening quote (`*FriendlyName = \"Name\"`, or a number where the text comes "
     "first, `*Resolution 2 600 \"600 dpi\"`) is skipped unread.",
     "*FriendlyName = \"Name\"\n", "Give the values in the order the keyword takes them, the text first.",
     "Quoted texts", "quoted-texts"},
    {"quoted-number-text", Severity::Warning, "the closing quote of a quoted number opens the text that follows",
     "A quoted number right before a text (`*Resolution \"1\" \"600 dpi\" 600`): the number's closing quote is "
     "left over and opens the text, so the text is stored as a blank and the name is read as numbers.",
     "*Resolution \"1\" \"600 dpi\" 600\n", "Write the number without quotes.", "Quotes around numbers",
     "quotes-around-numbers"},
    {"inner-byte-order-mark", Severity::Warning, "a byte order mark inside the file: the statement after it is skipped",
     "A byte order mark that is not at the start of the file (two files joined): the statement after it is "
     "skipped.",
     "*Version 1\n\xEF\xBB\xBF*PPM 3\n", "Remove the three bytes of the byte order mark.", "Lines", "lines"},
    {"invisible-character", Severity::Warning,
     "a character shown as a blank or not at all, in a line's first word: the statement is lost",
     "A no-break space, a zero-width or typographic space, a vertical tab, a form feed, an escape or another "
     "control byte in a line's first word (before `*PPM`, or between `*PPM` and its number): only spaces and tabs "
     "part words, so the word keeps the character, names no keyword, and the statement on the line is lost. "
     "Editors show these as a blank or not at all.",
     "*Version 1\n\xC2\xA0*PPM 16\n", "Replace the character with a space, or remove it.", "Lines", "lines"},
    {"default-unmatched", Severity::Note, "a default that matches no entry of its list",
     "`*DefaultResolution` matches no `*Resolution` entry's first value; `*DefaultInputSlot` no `*InputSlot` of "
     "its text (or only one with another value); `*DefaultForm` no form entry of its text (or only with other "
     "values). Allowed, but usually a slip. A default text that names no entry gets the nearest entry's text "
     "(`did you mean \"カセット1\"?`, compared character by character, when at most 2 characters or a third of the "
     "text differ), with a note at that entry's statement.",
     "*Resolution 1 \"600 dpi\" 600\n*DefaultResolution 2\n", "Make the default name one of the list's entries.",
     "Keyword reference", "keyword-reference"},
    {"utf-16-file", Severity::Error,
     "the file is in UTF-16: the compiler reads bytes and takes no statement from it",
     "The file is in UTF-16 (either byte order, with or without a byte order mark): the compiler reads bytes, "
     "meets a zero byte in every line and takes no statement. One finding for the file, instead of one for every "
     "zero byte.",
     std::string_view("\xFF\xFE*\0P\0P\0M\0 \0" "1\0\n\0", 16),
     "Save the file in code page 932 (Shift-JIS).", "Lines", "lines"},
    {"utf-8-text", Severity::Note, "texts are in UTF-8, but the driver shows them in code page 932",
     "The file is valid UTF-8 and a text holds characters beyond ASCII: the driver shows texts in code page 932, "
     "so they come out garbled. Told once, at the first such text, with the text as the driver will show it. A "
     "file whose only such characters are in comments gets none.",
     "*FriendlyName \"\xE3\x82\xAB\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88\"\n",
     "Save the file in code page 932 (Shift-JIS).", "Lines", "lines"},
    {"full-width-form", Severity::Warning, "a full-width character typed where the format needs its ASCII form",
     "A full-width form an input method types where the format needs ASCII, in code page 932 or UTF-8: `＊` for "
     "`*` and the ideographic space (U+3000) for a blank in or before a keyword token (the line is skipped), "
     "`０`-`９` and the ideographic space where a number is read (it reads 0, or ends there), `＂` `“` `”` for "
     "`\"` where a text is read (the text is empty). Inside texts and on comment lines full-width characters are "
     "fine.",
     "*PPM \x82\x51\x82\x53\n", "Write the ASCII character the finding names (switch the input method to "
     "half-width).", "Keyword tokens", "keyword-tokens"},
    {"bad-directive", Severity::Warning, "a '; qtrc:' comment lint cannot follow",
     "A `; qtrc:` comment line that names a check lint does not have, asks for something other than "
     "`disable=` or `disable-file=`, or is a `disable=` with no statement after it. The compiler skips it as it "
     "skips every comment; lint follows the rest of the line.",
     "; qtrc: disable=unknown-keywrod\n*Version 1\n", "Spell the check as `qtrc lint --list-checks` lists it.",
     "Lines that begin with no keyword", "lines-that-begin-with-no-keyword-comments"},
};

namespace {

int CountOf(const std::vector<Diagnostic>& list, Severity severity) {
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [severity](const Diagnostic& d) { return d.severity == severity; }));
}

}  // namespace

int LintReport::Errors() const { return CountOf(diagnostics, Severity::Error); }
int LintReport::Warnings() const { return CountOf(diagnostics, Severity::Warning); }
int LintReport::Notes() const { return CountOf(diagnostics, Severity::Note); }

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* KeywordName(int32_t id) {
    // The table ends with a row whose keyword is null, so it is walked without a count. An id
    // without a row gives a question mark, which keeps the messages readable.
    for (const KeywordRow* row = KeywordTable; row->Keyword != nullptr; ++row) {
        if (row->Id == id) return row->Keyword;
    }
    return "?";
}

std::string Lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 127 become where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Levenshtein distance between two sequences (bytes, or characters).
template <typename Sequence>
size_t Distance(const Sequence& a, const Sequence& b) {
    // One row of the table is enough: before round i, row[j] holds the distance between the first
    // i - 1 elements of a and the first j of b. diagonal saves the value to the upper left before
    // it is overwritten. Two letters swapped count as two replacements, so '*Resolutoin' lies 2
    // away from '*Resolution'.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b) { return Distance(a, b); }

namespace {

// The keyword a token that names none was probably meant to be.
std::string Suggestion(const std::string& token) {
    std::string bare = token;
    // A semicolon run into a keyword is tried first, because it has advice of its own. If the rest
    // names no keyword, the semicolon stays removed for the comparisons below and does not count
    // as a difference.
    if (!bare.empty() && bare.back() == ';') {
        bare.pop_back();
        if (FindKeyword(bare.c_str(), KeywordTable) != 0) {
            return fmt::format("; the semicolon belongs to the token: write '{}' and a blank", bare);
        }
    }
    const char* best = nullptr;
    // Beginning at 3 with a strict comparison lets through a distance of 2 at the most; anything
    // further off gets no suggestion. Among equally near keywords the first in the table wins.
    size_t bestDistance = 3;
    for (const KeywordRow* row = KeywordTable; row->Keyword != nullptr; ++row) {
        // A difference in letter case alone ends the search at once, even if an earlier row was
        // already near, since no other keyword can fit better.
        if (Lower(row->Keyword) == Lower(bare)) return fmt::format("; wrong letter case: did you mean '{}'?", row->Keyword);
        size_t d = EditDistance(Lower(row->Keyword), Lower(bare));
        if (d < bestDistance) {
            bestDistance = d;
            best = row->Keyword;
        }
    }
    if (best != nullptr) return fmt::format("; did you mean '{}'?", best);
    return "";
}

// A full-width form that an input method types in place of an ASCII
// character the format needs, in code page 932 or in UTF-8.
struct FullWidthForm {
    size_t length;  // bytes; 0: none here
    char ascii;
    uint32_t codePoint;
};

// Reads up to three bytes at p but stays within a text that ends in a zero byte: a further byte is
// looked at only after the one before it has matched a value other than zero. Keep that order of
// tests when adding a form.
FullWidthForm FullWidthAt(const char* p) {
    auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    if (b(0) == 0x81 && b(1) == 0x96) return {2, '*', 0xFF0A};
    if (b(0) == 0x81 && b(1) == 0x40) return {2, ' ', 0x3000};
    // The digits lie in a row in both encodings, so the distance from the first one gives the
    // value: 0x82 0x51 is 0x51 - 0x4F = 2, which makes the ASCII '2' and the code point U+FF12.
    if (b(0) == 0x82 && b(1) >= 0x4F && b(1) <= 0x58) return {2, static_cast<char>('0' + b(1) - 0x4F), 0xFF10u + b(1) - 0x4F};
    if (b(0) == 0xFA && b(1) == 0x57) return {2, '"', 0xFF02};
    if (b(0) == 0x81 && (b(1) == 0x67 || b(1) == 0x68)) return {2, '"', 0x201Cu + b(1) - 0x67};
    if (b(0) == 0xEF && b(1) == 0xBC) {
        if (b(2) == 0x8A) return {3, '*', 0xFF0A};
        if (b(2) == 0x82) return {3, '"', 0xFF02};
        if (b(2) >= 0x90 && b(2) <= 0x99) return {3, static_cast<char>('0' + b(2) - 0x90), 0xFF10u + b(2) - 0x90};
    }
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return {3, ' ', 0x3000};
    if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) == 0x9C || b(2) == 0x9D)) return {3, '"', 0x201Cu + b(2) - 0x9C};
    return {0, 0, 0};
}

// A character an editor shows as a blank, or not at all, that the reader
// does not take for one: only spaces and tabs part words.
struct HiddenCharacter {
    size_t length;  // bytes; 0: none here
    const char* name;
};

// As in FullWidthAt, a byte is read only after the one before it matched, so the terminator is not
// passed. The longer sequences are tested before the single bytes.
HiddenCharacter HiddenAt(const char* p) {
    auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    if (b(0) == 0xC2 && b(1) == 0xA0) return {2, "no-break space (U+00A0)"};
    if (b(0) == 0xE2 && b(1) == 0x80) {
        if (b(2) >= 0x80 && b(2) <= 0x8A) return {3, "typographic space (U+2000-U+200A)"};
        if (b(2) == 0x8B) return {3, "zero-width space (U+200B)"};
        if (b(2) == 0x8C || b(2) == 0x8D) return {3, "zero-width joiner or non-joiner (U+200C, U+200D)"};
        if (b(2) == 0xAF) return {3, "narrow no-break space (U+202F)"};
    }
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0xA0) return {3, "word joiner (U+2060)"};
    switch (b(0)) {
    case 0x0B: return {1, "vertical tab (0x0B)"};
    case 0x0C: return {1, "form feed (0x0C)"};
    case 0x1B: return {1, "escape (0x1B)"};
    case 0x7F: return {1, "delete (0x7F)"};
    // This byte may also be the second half of a double-byte character. A caller that scans a word
    // has to step over such characters whole, as HiddenInToken does, or it would report part of a
    // normal letter.
    case 0xA0: return {1, "byte 0xA0 (a no-break space in Latin-1)"};
    default: break;
    }
    // Other control bytes but the line ends, tab, zero and end-of-file.
    if (b(0) >= 0x01 && b(0) < 0x20 && b(0) != '\t' && b(0) != '\n' && b(0) != '\r' && b(0) != 0x1A) {
        // HiddenInToken compares the name with this very text and puts the byte's value in its
        // place; change the two together.
        return {1, "control byte"};
    }
    return {0, nullptr};
}

// The byte length of the character at p, as code page 932 or UTF-8
// count it, so a scan never lands inside a character.
size_t CharacterLength(const char* p) {
    // The full-width forms come first because their UTF-8 bytes can look like a lead byte of code
    // page 932: the ideographic space 0xE3 0x80 0x80 would count as 2 bytes and leave the scan
    // inside the character. The test of p[1] keeps a lone lead byte at the end from carrying the
    // scan past the terminator.
    if (FullWidthForm f = FullWidthAt(p); f.length != 0) return f.length;
    return IsCp932LeadByte(static_cast<unsigned char>(*p)) && p[1] != 0 ? 2 : 1;
}

// Texts as characters (a double-byte character is one), for distances.
std::vector<uint32_t> Characters(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // A pair becomes one number, 0x83 0x4A giving 0x834A, so that one wrong character counts
        // as one difference and not as two. Single bytes are made lower case, which keeps letter
        // case out of the distance. A lead byte at the very end stands alone.
        if (IsCp932LeadByte(c) && i + 1 < text.size()) {
            out.push_back(c << 8 | static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.push_back(static_cast<uint32_t>(std::tolower(c)));
            ++i;
        }
    }
    return out;
}

size_t CharacterDistance(const std::string& a, const std::string& b) { return Distance(Characters(a), Characters(b)); }
// The bytes one statement read, from the start of its first line to the
// end of its last.
struct StatementSpan {
    uint32_t begin;
    // Just behind the text of the statement's last line. ApplyDirectives counts this offset as
    // inside, which takes in a line-too-long finding: it is placed at the character that was lost,
    // exactly here.
    uint32_t end;
};

// Turns the compiler's events into diagnostics. Positions: the observer
// knows where in the file the line in LineBuffer began, so a pointer into
// LineBuffer is an offset in the file.
class Linter : public CompileObserver {
public:
    // base: the first byte of the bytes being compiled.
    Linter(const SourceText& source, const unsigned char* base, Charset charset)
        : source_(source), base_(base), charset_(charset) {}
    // In the order of discovery, which is not quite that of the offsets. swallowedAt_ is an index
    // into this list while a statement is being read, so nothing may be taken out until the
    // statement is done.
    std::vector<Diagnostic> diagnostics;
    // Every statement and the bytes it read, for `; qtrc: disable=` (a
    // statement's values may run on over later lines).
    std::vector<StatementSpan> statements;

    // Which findings this pass keeps: those that need the whole file (the
    // defaults, found after the dispatch, and what Finish finds), the
    // others, or both (the default).
    void KeepOnly(bool late, bool others) {
        keepLate_ = late;
        keepOthers_ = others;
    }
    // Called as each line outside a statement begins, with the line's
    // offset: no finding kept from then on lies before it, but for those
    // that need the whole file.
    void OnLineOutsideStatements(std::function<void(uint32_t)> reached) { reached_ = std::move(reached); }

    // After the compile: what needs the whole file.
    void Finish() {
        // From here on findings count as late ones, so a pass that keeps only the others drops
        // them in Keep.
        late_ = true;
        if (firstWideText_.empty()) return;
        const Bytes& bytes = source_.bytes();
        // The file is tested as a whole, comments included. A single sequence that is not valid
        // UTF-8 means that the bytes above 127 are not taken for UTF-8, and nothing is said.
        if (!IsValidUtf8(std::string(bytes.begin(), bytes.end()))) return;
        std::string message = "this text and the file's others are in UTF-8, but the driver shows texts in code page "
                              "932";
        // The two readings of the text are set side by side so that the garbling can be seen.
        // Where texts are shown as bytes there would be nothing to compare.
        if (charset_ != Charset::Bytes) {
            message += fmt::format(": \"{}\" shows as \"{}\"", ShownText(firstWideText_, Charset::Utf8),
                                   ShownText(firstWideText_, Charset::Cp932));
        }
        message += "; save the file in code page 932 (Shift-JIS)";
        // The lines below are shown as the driver reads them; the author's
        // editor shows them in UTF-8.
        if (charset_ == Charset::Cp932) message += " (--charset utf-8 shows the lines as written)";
        Add(Severity::Note, "utf-8-text", firstWideTextAt_, message);
    }

    void ByteOrderMark(const DescriptionReader*) override {
        if (quiet_) return;
        Add(Severity::Warning, "byte-order-mark", 0,
            "UTF-8 byte order mark: it is stepped over, but texts are stored as their bytes, not converted to "
            "the driver's code page");
    }

    void LineCollected(const DescriptionReader* r, const unsigned char* start, size_t length, bool atEnd) override {
        if (quiet_) return;
        // Set before anything else, because Offset measures from it and nearly all findings of the
        // line go through Offset. The callback below runs before this line has added a finding, so
        // its promise holds: what is added later lies at or behind this offset.
        lineStart_ = static_cast<uint32_t>(start - base_);
        if (!inStatement_ && reached_) reached_(lineStart_);
        lineEnd_ = lineStart_ + static_cast<uint32_t>(length);
        bool blank = IsBlankLine(r->LineBuffer);
        // The length is that of the collected line, so a zero found within it came from the file
        // and is not the terminator of LineBuffer.
        if (const void* zero = memchr(r->LineBuffer, 0, length)) {
            uint32_t at = static_cast<uint32_t>(static_cast<const char*>(zero) - r->LineBuffer);
            Add(Severity::Warning, "zero-byte", lineStart_ + at,
                "zero byte inside the line: the rest of the line is never read", 1);
        }
        // A long line is cut every 160 characters; it is told once.
        const bool cut = !atEnd && start[length] != '\r' && start[length] != '\n';
        // A line of 400 characters arrives in three pieces. The first is cut and told; the second
        // is cut as well but finds the flag set and stays silent; the third ends at the line end
        // and clears the flag for the next line.
        const bool continued = cutBefore_;
        cutBefore_ = cut;
        if (cut && !continued) {
            Add(Severity::Warning, "line-too-long", lineStart_ + static_cast<uint32_t>(length),
                fmt::format("line longer than 160 characters: character 161 ('{}') is lost and the characters "
                            "after it are read as a line of their own",
                            Shown(std::string(1, static_cast<char>(start[length])))),
                1);
        }
        InnerByteOrderMarks(r, length);
        // A DOS end-of-file byte after the last line end holds nothing to
        // compile: the reader leaves it unread like any unended line.
        const bool endOfFileMark = length == 1 && start[0] == 0x1A;
        if (atEnd && !blank && !endOfFileMark) {
            Add(Severity::Warning, "missing-line-end", lineStart_,
                "the last line has no line end, so it is not compiled: end the file with a line end");
        }
        // A line collected while a statement is still being read was fetched for its values. A
        // blank line has no statement to lose, and one without a line end has been told above.
        if (inStatement_ && !blank && !atEnd) RunOnLine(r);
    }

    // Starts the record of a new line outside a statement. It is called for comment lines too,
    // with id 0, so the code below has to tell a comment from a keyword gone wrong. The causes are
    // tried from the most particular to the plainest, and each one that applies returns, so that a
    // line gets one finding here: full-width forms, hidden characters, a lost star, then a token
    // cut or unknown.
    void KeywordRead(const DescriptionReader* r, const char* token, int32_t id) override {
        if (quiet_) return;
        const char* first = r->LineBuffer;
        while (IsBlank(*first)) ++first;
        statementAt_ = Offset(r, first);
        statementLineStart_ = lineStart_;
        statementId_ = id;
        statementIsList_ = false;
        swallowed_ = 0;
        swallowedAt_ = SIZE_MAX;
        inStatement_ = true;
        statementTokenLength_ = static_cast<size_t>(r->LinePos - first);
        // A first word that begins with a star is counted as a statement even if it names no
        // keyword. The spans recorded in StatementDone depend on this, and with them what a
        // 'disable=' line refers to.
        statementIsMeant_ = id != 0 || token[0] == '*';
        if (id == 0 && FullWidthToken(r, first)) {
            statementIsMeant_ = true;  // a keyword typed in full width
            return;
        }
        if (id == 0 && HiddenInToken(r, first)) {
            statementIsMeant_ = true;
            return;
        }
        if (id == 0 && token[0] != '*' && token[0] != 0) {
            MissingStar(r, token);
            return;
        }
        if (id != 0 || token[0] != '*') return;
        size_t span = statementTokenLength_;
        char next = *r->LinePos;
        // The token filled its buffer, which holds one character less than its size, and the next
        // character still belongs to the word. A token whose last character is a semicolon is not
        // taken for cut; it goes to the unknown keywords, where Suggestion deals with the
        // semicolon.
        bool cut = span >= static_cast<size_t>(kKeywordTokenSize - 1) && next != 0 && !IsBlank(next) &&
                   r->LinePos[-1] != ';';
        if (cut) {
            Add(Severity::Warning, "keyword-too-long", statementAt_,
                "keyword token longer than 79 characters: it is cut there and names no keyword; the line is "
                "skipped",
                span);
        } else {
            Add(Severity::Warning, "unknown-keyword", statementAt_,
                fmt::format("'{}' is no keyword: the line is skipped{}", Shown(token), Suggestion(token)), span);
        }
    }

    void ListStatement(uint32_t count, uint32_t limit) override {
        if (quiet_) return;
        statementIsList_ = true;
        // count is the number of entries held before this statement. With a limit of 16 the 17th
        // statement comes with count 16: it is told as dropped and gets no place in entriesAt_.
        // The indexes there thus stay equal to those of the stored list, which AddUnmatchedText
        // relies on to point at an entry's statement.
        if (count < limit) entriesAt_[statementId_].push_back(statementAt_);
        if (count + 1 > limit) {
            Add(Severity::Warning, "list-overflow", statementAt_,
                fmt::format("{} statement dropped: its list is full at {} entries, and its values are not read",
                            KeywordName(statementId_), limit),
                statementTokenLength_);
        }
    }

    void StatementDone(const DescriptionReader* r, int32_t id) override {
        if (quiet_) return;
        inStatement_ = false;
        swallowedAt_ = SIZE_MAX;
        // Recorded even when the id is 0, so that a 'disable=' line can silence the
        // unknown-keyword finding of the line below it. Comments are left out; otherwise a
        // directive would be spent on the next comment instead of the next statement.
        if (statementIsMeant_) statements.push_back(StatementSpan{statementLineStart_, lineEnd_});
        // Looked for only if the values ended on the line they began on. After a run-on, RunOnLine
        // has already dealt with the statement on the later line.
        if (id > 0 && lineStart_ == statementLineStart_) SecondStatement(r, id);
        // List statements may be repeated, so they do not go into seen_.
        if (id <= 0 || statementIsList_) return;
        auto earlier = seen_.find(id);
        if (earlier != seen_.end()) {
            Add(Severity::Warning, "repeated-statement", statementAt_,
                fmt::format("{} given again: it overwrites the values given on line {}", KeywordName(id),
                            LineOf(earlier->second)),
                statementTokenLength_);
        }
        seen_[id] = statementAt_;
    }

    void QuotedOpen(const DescriptionReader* r, const char* open) override {
        if (quiet_) return;
        // open points at the opening quote, or at another character if the rest of the line holds
        // none. The other quote handlers look at this flag before they use the positions stored
        // here.
        quoteOpened_ = *open == '"';
        quoteAt_ = Offset(r, open);
        lastStop_ = 0;
        inQuote_ = true;
        quoteParts_ = 0;
        quoteStart_ = static_cast<size_t>(open - r->LineBuffer) + 1;
        quoteText_.clear();
        quoteSwallowed_.clear();
        if (quoteOpened_) BeforeOpeningQuote(r, open);
        // A full-width quote explains why no ASCII quote was found, so its finding takes the place
        // of the general one.
        if (!quoteOpened_ && FullWidthQuote(r)) return;
        if (!quoteOpened_) {
            Add(Severity::Warning, "missing-quote", Offset(r, r->LinePos),
                fmt::format("{} expects a quoted text here, but the rest of the line holds no double quote: the "
                            "text is empty",
                            KeywordName(statementId_)));
        }
    }

    void QuotedPartEnd(const DescriptionReader* r) override {
        if (quiet_) return;
        // LinePos stands on what stopped this part: the closing quote, a percent sign or the end
        // of the line. The last value stored here tells QuotedEnd whether the text was closed at
        // all.
        lastStop_ = *r->LinePos;
        if (quoteOpened_) {
            // The first part begins behind the opening quote; later ones begin at the start of
            // their line, since the text simply goes on there.
            const char* from = quoteParts_ == 0 ? r->LineBuffer + quoteStart_ : r->LineBuffer;
            quoteText_.append(from, static_cast<const char*>(r->LinePos));
            // A line feed is added after a part in the middle, but not after the first part or the
            // one that ends in the closing quote. TextCut compares the length of the result with
            // the reader's count before it relies on this text.
            if (quoteParts_ > 0 && lastStop_ != '"') quoteText_ += '\n';
            ++quoteParts_;
            closeAt_ = Offset(r, r->LinePos);
        }
        if (lastStop_ == '%') {
            Add(Severity::Warning, "percent-in-quotes", Offset(r, r->LinePos),
                "percent sign inside a quoted value: the rest of this line is dropped, a closing quote too, and "
                "the value goes on with the next line",
                1);
        }
    }

    void QuotedEnd(const DescriptionReader*, int32_t count, int32_t capacity) override {
        if (quiet_) return;
        inQuote_ = false;
        // Kept for the number that may follow. The reader leaves the closing quote where it is,
        // and NumberAfterQuote recognises by this offset that it was taken for the number's
        // opening quote.
        textCloseAt_ = quoteOpened_ && lastStop_ == '"' ? closeAt_ : UINT32_MAX;
        if (!quoteOpened_) return;
        // A text that runs over several lines and does close is allowed. It is told only if it
        // took statements with it, or if it stopped at something other than a quote.
        if (lastStop_ != '"' || !quoteSwallowed_.empty()) UnclosedQuote();
        // Only the first text with a byte above 127 is kept. Whether it matters is decided in
        // Finish, when the whole file can be tested for UTF-8.
        if (firstWideText_.empty() &&
            std::any_of(quoteText_.begin(), quoteText_.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            firstWideText_ = quoteText_;
            firstWideTextAt_ = quoteAt_;
        }
        if (count > capacity) TextCut(count, capacity);
    }

    void NumberBegin(const DescriptionReader* r, bool hex) override {
        if (quiet_) return;
        numberHex_ = hex;
        numberAt_ = Offset(r, r->LinePos);
        // If the line has changed by the time the number ends, its digits were looked for further
        // on. NoNumber and NumberWasQuoted compare against this.
        numberLineStart_ = lineStart_;
        fraction_ = nullptr;
    }

    void NumberFraction(const DescriptionReader* r) override {
        if (!quiet_) fraction_ = r->LinePos;
    }

    void NumberEnd(const DescriptionReader* r, bool found, uint32_t value) override {
        if (quiet_) return;
        if (found) FoundNumber(r, value);
        else NoNumber(r);
        // Set only for a number with a pair of quotes to itself. The next text or number compares
        // its own quote with this place to see whether it is the one left over here; a number
        // without quotes clears it.
        numberEnd_ = found && NumberWasQuoted(r) ? Offset(r, r->LinePos) : UINT32_MAX;
    }

    void Dispatched(const ImageHeader* h, const StagingRecord* s) override {
        if (quiet_) return;
        // The defaults can be checked only when the lists are complete, so they count as late
        // findings, and the flag goes back afterwards for whatever events still come.
        late_ = true;
        CheckDefaults(h, s);
        late_ = false;
    }

private:
    static bool AllHexDigits(const std::string& word) {
        if (word.empty()) return false;
        for (char c : word) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        }
        return true;
    }

    std::string Shown(const std::string& text) const { return ShownText(text, charset_); }

    // A full-width form as a message names it: the character and its
    // code point, or its bytes when texts are shown as bytes.
    std::string FormName(const char* p, const FullWidthForm& form) const {
        if (charset_ == Charset::Bytes) return Shown(std::string(p, form.length));
        std::string out;
        AppendUtf8(out, form.codePoint);
        return fmt::format("{} (U+{:04X})", out, form.codePoint);
    }

    static const char* AsciiName(char c) {
        switch (c) {
        case ' ': return "a blank";
        case '*': return "'*'";
        case '"': return "'\"'";
        default: return nullptr;
        }
    }

    void FullWidthFinding(const DescriptionReader* r, const char* p, const FullWidthForm& form, const std::string& effect) {
        std::string ascii = AsciiName(form.ascii) != nullptr ? AsciiName(form.ascii)
                                                             : fmt::format("the ASCII digit '{}'", form.ascii);
        Add(Severity::Warning, "full-width-form", Offset(r, p),
            fmt::format("full-width {} where the format needs {}: {}", FormName(p, form), ascii, effect));
    }

    // A first token that is no keyword but names one with its full-width
    // forms made ASCII: `＊InputSlot`, `*PPM　16`, `　*PPM`.
    bool FullWidthToken(const DescriptionReader* r, const char* first) {
        std::string ascii;
        const char* firstForm = nullptr;
        FullWidthForm form{};
        for (const char* p = first; *p != 0 && !IsBlank(*p);) {
            FullWidthForm f = FullWidthAt(p);
            if (f.length != 0 && firstForm == nullptr) {
                firstForm = p;
                form = f;
            }
            // A full-width blank before the word is passed over, because nothing has been
            // collected yet. One behind the word ends it as an ASCII blank would, so '*PPM'
            // followed by it and 16 leaves '*PPM'.
            if (f.ascii == ' ' && !ascii.empty()) break;
            if (f.length != 0 && f.ascii != ' ') ascii += f.ascii;
            else if (f.length == 0) ascii.append(p, CharacterLength(p));
            p += f.length != 0 ? f.length : CharacterLength(p);
        }
        if (firstForm == nullptr || ascii.empty() || ascii[0] != '*') return false;
        // Full-width digits typed right behind the keyword have become ASCII ones and joined the
        // word: '*PPM' with a full-width 16 gives '*PPM16'. Cutting at the first digit or quote
        // brings back '*PPM' for the lookup.
        std::string word = ascii.substr(0, ascii.find_first_of("0123456789\""));
        if (FindKeyword(word.c_str(), KeywordTable) == 0) return false;
        FullWidthFinding(r, firstForm, form, fmt::format("the line is no {} statement and is skipped", word));
        return true;
    }

    // No opening quote on the line, but a full-width one.
    bool FullWidthQuote(const DescriptionReader* r) {
        // The step is a whole character, so the second byte of a double-byte character is not
        // mistaken for the start of a full-width form.
        for (const char* p = r->LinePos; *p != 0; p += CharacterLength(p)) {
            FullWidthForm f = FullWidthAt(p);
            if (f.length != 0 && f.ascii == '"') {
                // Remembered because the statement's next number may be looked for at the same
                // place; FullWidthInNumber then does not tell the same character twice.
                fullWidthQuoteAt_ = Offset(r, p);
                FullWidthFinding(r, p, f, fmt::format("{} finds no quoted text, and its text is empty",
                                                      KeywordName(statementId_)));
                return true;
            }
        }
        return false;
    }

    // Full-width digits or an ideographic space where a number is read.
    bool FullWidthInNumber(const DescriptionReader* r, const char* p, const std::string& effect) {
        FullWidthForm f = FullWidthAt(p);
        if (f.length == 0 || f.ascii == '*') return false;
        // A full-width quote already told as the text's missing quote.
        if (f.ascii != '"' || Offset(r, p) != fullWidthQuoteAt_) FullWidthFinding(r, p, f, effect);
        // True even when nothing was added, as the character has then been told already. The
        // callers take true as explained and do not add a finding about a malformed number on top.
        return true;
    }

    // The number just read stood in quotes of its own, and its closing
    // quote is where LinePos stands: the reader leaves that quote behind.
    bool NumberWasQuoted(const DescriptionReader* r) const {
        // A number on a later line than the one its reading began on is not considered. Otherwise
        // the code steps back from the closing quote over the digits and the blanks before them.
        // In '"1"' that leads to a quote; in '"1 2"', read to the end, it leads to the 1, so the 2
        // was not in quotes of its own.
        if (lineStart_ != numberLineStart_ || *r->LinePos != '"') return false;
        const char* p = r->LinePos;
        while (p > r->LineBuffer && !IsBlank(p[-1]) && p[-1] != '"') --p;
        while (p > r->LineBuffer && IsBlank(p[-1])) --p;
        // The quote must lie at or behind the place where reading the number began. One further
        // back belongs to an earlier value.
        return p > r->LineBuffer && p[-1] == '"' && Offset(r, p - 1) >= numberAt_;
    }

    // The id of the keyword token that begins at p, without telling anyone.
    int32_t KeywordAt(const DescriptionReader* r, const char* p) {
        // The word is read through a copy, so the compile's own reader stays where it is. The
        // position is carried over as a distance from the start of the line, and quiet_ covers the
        // read so that its events are not taken for the compile's.
        DescriptionReader copy = *r;
        copy.LinePos = copy.LineBuffer + (p - r->LineBuffer);
        char token[kKeywordTokenSize];
        quiet_ = true;
        ReadToken(token, kKeywordTokenSize, &copy);
        int32_t id = FindKeyword(token, KeywordTable);
        quiet_ = false;
        return id;
    }

    // A first word that is a '*' token once the hidden characters in it
    // are left out: `\xC2\xA0*PPM 16`, `*PPM\x0B 16`. The reader keeps
    // them in the word, so it names no keyword and the line is skipped.
    bool HiddenInToken(const DescriptionReader* r, const char* first) {
        std::string visible;
        const char* hidden = nullptr;
        HiddenCharacter found{};
        for (const char* p = first; p < r->LinePos;) {
            HiddenCharacter h = HiddenAt(p);
            if (h.length == 0) {
                // A double-byte character whole: its trail byte may be 0xA0.
                size_t n = IsCp932LeadByte(static_cast<unsigned char>(*p)) && p + 1 < r->LinePos ? 2 : 1;
                if (*p != ':') visible.append(p, n);  // the reader drops colons from tokens
                p += n;
                continue;
            }
            if (hidden == nullptr) {
                hidden = p;
                found = h;
            }
            p += h.length;
        }
        // Without a hidden character, or without a star word once it is left out, the line is none
        // of this check's business. A comment that begins with a no-break space ends up here and
        // stays a comment.
        if (hidden == nullptr || visible.size() < 2 || visible[0] != '*') return false;
        // A hidden character between keyword and number has held the two together: '*PPM', a
        // no-break space and 16 leave '*PPM16' as the visible word. Cut at the first digit it
        // names the keyword again, and the message can say which statement is lost.
        std::string word = visible.substr(0, visible.find_first_of("0123456789\""));
        const int32_t id = FindKeyword(word.c_str(), KeywordTable);
        std::string name = found.length == 1 && std::string(found.name) == "control byte"
                               ? fmt::format("control byte 0x{:02X}", static_cast<unsigned char>(*hidden))
                               : std::string(found.name);
        Add(Severity::Warning, "invisible-character", Offset(r, hidden),
            fmt::format("{} in the line's first word '{}': only spaces and tabs part words, so the word is no "
                        "keyword and {}",
                        name, Shown(std::string(first, static_cast<const char*>(r->LinePos))),
                        id != 0 ? fmt::format("the {} statement is lost", KeywordName(id))
                                : std::string("the line is skipped")),
            found.length);
        return true;
    }

    void MissingStar(const DescriptionReader* r, const char* token) {
        std::string starred = std::string("*") + token;
        // The word with a star in front must be a keyword exactly as written, letter case
        // included; ordinary words of a comment fail here.
        if (FindKeyword(starred.c_str(), KeywordTable) == 0) return;
        // A comment line may begin with a keyword's word; a statement has
        // a value after it.
        const char* p = r->LinePos;
        while (IsBlank(*p)) ++p;
        // A digit, a quote or a minus sign after the word looks like a value. 'Version 2' passes,
        // 'Resolution settings follow' does not.
        if (!((*p >= '0' && *p <= '9') || *p == '"' || *p == '-')) return;
        // Makes StatementDone record the line as a statement, so a directive above it can silence
        // this finding.
        statementIsMeant_ = true;
        Add(Severity::Warning, "missing-star", statementAt_,
            fmt::format("'{}' begins no statement without its '*': the line is skipped; write '{}'", Shown(token),
                        starred),
            statementTokenLength_);
    }

    void SecondStatement(const DescriptionReader* r, int32_t id) {
        const char* p = r->LinePos;
        while (IsBlank(*p)) ++p;
        // A hidden character before it does not save it.
        while (HiddenAt(p).length != 0) p += HiddenAt(p).length;
        if (*p == 0) return;
        // What is left on the line may be a remark. Unless its first word names a keyword, no
        // statement is lost and nothing is said.
        int32_t next = KeywordAt(r, p);
        if (next == 0) return;
        Add(Severity::Warning, "second-statement", Offset(r, p),
            fmt::format("this {} statement is dropped: after the values of {} the rest of the line is not read; "
                        "put each statement on a line of its own",
                        KeywordName(next), KeywordName(id)),
            WordLength(p));
    }

    void BeforeOpeningQuote(const DescriptionReader* r, const char* open) {
        uint32_t at = Offset(r, open);
        // In '*Resolution "1" "600 dpi" 600' the reader left the quote behind the 1 where it was,
        // and it now opens the text. The text is the blank up to the next quote, and 600 dpi is
        // read as numbers. This cause is told by itself, before the search for skipped characters.
        if (at == numberEnd_) {
            Add(Severity::Warning, "quoted-number-text", at,
                fmt::format("this quote closes the quoted number before it, but {} takes it as its text's opening "
                            "quote: the text ends at the next quote, and what follows is read as the next values; "
                            "write the number without quotes",
                            KeywordName(statementId_)),
                1);
            return;
        }
        const char* first = r->LinePos;
        while (IsBlank(*first)) ++first;
        if (first == open) return;
        const char* last = open;
        while (last > first && IsBlank(last[-1])) --last;
        std::string skipped(first, last);
        // Only the message is shortened. The length of the finding comes from first and last and
        // still covers what was skipped in full.
        if (skipped.size() > 20) skipped = skipped.substr(0, 20) + "...";
        Add(Severity::Warning, "text-before-quote", Offset(r, first),
            fmt::format("'{}' before the opening quote is skipped unread: {}'s text begins at the quote",
                        Shown(skipped), KeywordName(statementId_)),
            static_cast<size_t>(last - first));
    }

    void InnerByteOrderMarks(const DescriptionReader* r, size_t length) {
        const char* line = r->LineBuffer;
        // Written as a sum because length is unsigned: for a line shorter than three bytes, length
        // - 3 would wrap around and the loop would run far past the line.
        for (size_t i = 0; i + 3 <= length; ++i) {
            if (memcmp(line + i, "\xEF\xBB\xBF", 3) != 0) continue;
            const char* first = line;
            while (IsBlank(*first)) ++first;
            std::string effect = "its three bytes are read as text";
            // Only a mark in front of the line's first word spoils the keyword there, since it
            // becomes part of that word. Further on in the line its bytes are merely read with the
            // rest.
            if (first == line + i) {
                int32_t id = KeywordAt(r, line + i + 3);
                effect = id != 0 ? fmt::format("the {} statement after it is skipped", KeywordName(id))
                                 : std::string("the line is skipped");
            }
            Add(Severity::Warning, "inner-byte-order-mark", lineStart_ + static_cast<uint32_t>(i),
                fmt::format("byte order mark inside the file (two files joined?): {}", effect), 3);
        }
    }

    void UnclosedQuote() {
        size_t taken = quoteSwallowed_.size();
        std::string statements =
            taken == 0 ? "" : fmt::format(" and takes {} statement{} with it", taken, taken == 1 ? "" : "s");
        // Built by hand and passed to Keep, because Add has no way to attach the related places:
        // the statements the text took and the quote that closed it.
        Diagnostic d{Severity::Warning, "unclosed-quote", "", quoteAt_};
        d.length = 1;
        d.related = quoteSwallowed_;
        if (lastStop_ != '"') {
            d.message = "this quoted value never closes: it runs to the end of the file" + statements;
        } else {
            d.message = fmt::format("this quoted value does not close on its line: it runs on to line {}{}",
                                    LineOf(closeAt_), statements);
            d.related.push_back(RelatedPlace{closeAt_, "the quoted value closes here"});
        }
        Keep(std::move(d));
    }

    void TextCut(int32_t count, int32_t capacity) {
        // Both numbers count the terminator. A count of 101 with a capacity of 80 is told as 100
        // bytes cut to 79.
        size_t total = static_cast<size_t>(count - 1), kept = static_cast<size_t>(capacity - 1);
        std::string message = fmt::format("text of {} bytes cut to {}: the rest is read but not stored", total, kept);
        const std::string& text = quoteText_;
        bool wide = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        // Characters are counted only if the text gathered from the parts has exactly the reader's
        // length. If the two differ, the positions in it say nothing about the cut, and the
        // message stays with bytes.
        if (wide && text.size() == total) {
            size_t characters = 0, keptCharacters = 0;
            int splitLead = -1;
            for (size_t i = 0; i < text.size(); ++characters) {
                auto c = static_cast<unsigned char>(text[i]);
                size_t width = IsCp932LeadByte(c) && i + 1 < text.size() ? 2 : 1;
                // With 79 bytes kept, a double-byte character at index 78 would end at 80. It does
                // not fit, but its first byte does, so that byte is remembered as the lone one at
                // the end of the stored text.
                if (i + width <= kept) ++keptCharacters;
                else if (i < kept) splitLead = c;
                i += width;
            }
            message += fmt::format(" ({} characters in code page 932, {} of them kept)", characters, keptCharacters);
            if (splitLead >= 0) {
                message += fmt::format("; the cut splits a double-byte character: the stored text ends in the lone "
                                       "lead byte 0x{:02X}",
                                       splitLead);
            }
        }
        // For a text closed on its own line the finding covers it with both quotes. A text over
        // several lines gets length 0, since its range would not lie in one line.
        bool oneLine = quoteParts_ == 1 && lastStop_ == '"';
        Add(Severity::Warning, "text-cut", quoteAt_, message, oneLine ? closeAt_ - quoteAt_ + 1 : 0);
    }

    uint32_t LineOf(uint32_t offset) const { return source_.PositionOf(offset).line; }

    void Add(Severity severity, const char* check, uint32_t offset, std::string message, size_t length = 0) {
        Diagnostic d{severity, check, std::move(message), offset};
        d.length = static_cast<uint32_t>(length);
        Keep(std::move(d));
    }

    // A finding is kept unless this pass leaves its kind to another: the
    // findings that need the whole file (after the dispatch, at the end)
    // or the others.
    void Keep(Diagnostic d) {
        if (late_ ? !keepLate_ : !keepOthers_) return;
        diagnostics.push_back(std::move(d));
    }

    // A finding about a whole statement: its range is the keyword token.
    void AddAtKeyword(Severity severity, const char* check, uint32_t offset, std::string message) {
        Add(severity, check, offset, std::move(message), TokenLengthAt(offset));
    }

    size_t TokenLengthAt(uint32_t offset) const {
        // Reads the file's bytes and not the reader's line, because the offset may lie many lines
        // back: the findings about defaults are added after the dispatch, when LineBuffer holds
        // something else.
        const Bytes& bytes = source_.bytes();
        size_t n = 0;
        while (offset + n < bytes.size()) {
            unsigned char c = bytes[offset + n];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0) break;
            ++n;
        }
        return n;
    }

    static size_t WordLength(const char* p) {
        size_t n = 0;
        while (p[n] != 0 && !IsBlank(p[n]) && p[n] != '"') ++n;
        return n;
    }

    uint32_t Offset(const DescriptionReader* r, const char* p) const {
        // Holds only for a pointer into the line collected last. A pointer into a copy of the
        // reader, or one kept from an earlier line, would give a wrong place without any sign of
        // it.
        return lineStart_ + static_cast<uint32_t>(p - r->LineBuffer);
    }

    static bool IsBlankLine(const char* line) {
        while (IsBlank(*line)) ++line;
        return *line == 0;
    }

    // A line the values of the current statement reached. Its statement,
    // if it has one, is lost: the dispatch drops the rest of the line on
    // which the values ended.
    void RunOnLine(const DescriptionReader* r) {
        DescriptionReader copy = *r;
        copy.LinePos = copy.LineBuffer;
        char token[kKeywordTokenSize];
        quiet_ = true;
        ReadToken(token, kKeywordTokenSize, &copy);
        int32_t id = FindKeyword(token, KeywordTable);
        quiet_ = false;
        // A line that begins with no keyword holds values or a comment, so no statement was lost
        // with it.
        if (id == 0) return;
        const char* first = r->LineBuffer;
        while (IsBlank(*first)) ++first;
        uint32_t at = Offset(r, first);
        if (inQuote_) {
            // Told with the text that took it, at its opening quote.
            quoteSwallowed_.push_back(RelatedPlace{
                at, fmt::format("this {} statement is part of the text of the {} statement on line {}",
                                KeywordName(id), KeywordName(statementId_), LineOf(statementAt_))});
            return;
        }
        // The first statement lost makes the finding, and later ones are attached to it. The
        // comparison with the list's size covers a pass that does not keep such findings:
        // swallowedAt_ then equals the size, nothing lies at that index, and the code goes on to
        // Add, which drops the finding again.
        if (++swallowed_ > 1 && swallowedAt_ < diagnostics.size()) {
            diagnostics[swallowedAt_].related.push_back(RelatedPlace{
                at, fmt::format("this {} statement is lost too", KeywordName(id))});
            return;
        }
        swallowedAt_ = diagnostics.size();
        Add(Severity::Warning, "swallowed-statement", at,
            fmt::format("this {} statement is lost: the values of the {} statement on line {} ran on into this "
                        "line",
                        KeywordName(id), KeywordName(statementId_), LineOf(statementAt_)),
            TokenLengthAt(at));
    }

    void NoNumber(const DescriptionReader* r) {
        const char* p = r->LinePos;
        char c = *p;
        const char* kind = numberHex_ ? "hexadecimal" : "decimal";
        // The reader went on to another line for the digits. If that line begins with a keyword
        // and the reader stopped right on it, RunOnLine has told the loss already, and a second
        // finding for the same slip would only repeat it.
        if (lineStart_ != numberLineStart_) {
            // The number was looked for on a following line.
            const char* first = r->LineBuffer;
            while (IsBlank(*first)) ++first;
            DescriptionReader copy = *r;
            copy.LinePos = copy.LineBuffer;
            char token[kKeywordTokenSize];
            quiet_ = true;
            ReadToken(token, kKeywordTokenSize, &copy);
            bool keyword = FindKeyword(token, KeywordTable) != 0;
            quiet_ = false;
            if (keyword && p == first) return;  // told as a swallowed statement
        }
        if (lineStart_ == numberLineStart_ && FullWidthInNumber(r, p, "no number is read here, and it reads 0")) {
            return;
        }
        // The end of the file is tested before the change of line, because the reader may have run
        // through later lines before it gave up, and then both conditions hold.
        if (c == 0 && r->EndOfFile) {
            Add(Severity::Warning, "missing-value", numberAt_,
                fmt::format("{} is missing a {} number: the file ends, and it reads 0", KeywordName(statementId_),
                            kind));
        } else if (lineStart_ != numberLineStart_) {
            Add(Severity::Warning, "missing-value", numberAt_,
                fmt::format("{} is missing a {} number on its line: it was looked for on the next line, which "
                            "gives 0 and is dropped",
                            KeywordName(statementId_), kind));
        } else if (c == '"') {
            NumberAfterQuote(r, p);
        } else if (c == '+' || (numberHex_ && c == '-')) {
            // A decimal number may have a minus sign, which is why the minus counts here only for
            // hexadecimal ones; a plus sign is wrong for both.
            Add(Severity::Warning, "number-sign", Offset(r, p),
                fmt::format("'{}' before a {} number: no sign is read here, and the number reads 0", c, kind), 1);
        } else if (!numberHex_ && p > r->LineBuffer && p[-1] == '-') {
            // For a decimal number the reader has already stepped over the minus sign when it
            // finds no digit, so the sign lies one character back. This is what '- 5' leads to.
            Add(Severity::Warning, "number-sign", Offset(r, p - 1),
                "minus sign without digits right after it: the number reads 0", 1);
        } else if (numberHex_ && AllHexDigits(WordAt(p))) {
            // '1F' consists of hexadecimal digits and most likely lacks its prefix. 'FAST' has an
            // S and a T in it and is told as malformed below.
            Add(Severity::Warning, "hex-prefix", Offset(r, p),
                fmt::format("hexadecimal number without its leading 0 reads 0: write 0x{}", Shown(WordAt(p))),
                WordLength(p));
        } else {
            Add(Severity::Warning, "malformed-number", Offset(r, p),
                fmt::format("{} expects a {} number here, found '{}': it reads 0", KeywordName(statementId_), kind,
                            Shown(WordAt(p))),
                WordLength(p));
        }
    }

    // A quote where the digits should be: the quote before it, which the
    // reader passed over as the number's opening, closed something else.
    void NumberAfterQuote(const DescriptionReader* r, const char* p) {
        // Steps back over blanks to the quote the reader took for the number's opening. In
        // '*InputSlot "Tray" "2"' that is the quote behind Tray, equal to textCloseAt_; in
        // '*MaxForm "1" "2"' it is the one behind the 1, equal to numberEnd_. The offset decides
        // which explanation fits.
        const char* q = p;
        while (q > r->LineBuffer && IsBlank(q[-1])) --q;
        const uint32_t passed = q > r->LineBuffer && q[-1] == '"' ? Offset(r, q - 1) : UINT32_MAX;
        std::string message;
        if (passed == textCloseAt_) {
            message = "a number in quotes of its own after a quoted text reads 0: the text's closing quote is read "
                      "as the number's opening one; write the number without quotes";
        } else if (passed == numberEnd_) {
            message = "a number in quotes of its own after a quoted number reads 0: put the numbers in one pair of "
                      "quotes, or write them without quotes";
        } else {
            message = "a second quote before the number: it reads 0; write the number without quotes";
        }
        Add(Severity::Warning, "number-quotes", Offset(r, p), message, 1);
    }

    void FoundNumber(const DescriptionReader* r, uint32_t value) {
        // The event brings the value but not the spelling, so the number is found again by walking
        // back from where its digits ended. After a fraction, LinePos is already behind it; the
        // place noted at the fraction is where the whole part stops.
        const char* end = fraction_ != nullptr ? fraction_ : r->LinePos;
        const char* digits = end;
        auto isDigit = [this](char c) {
            return numberHex_ ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        };
        while (digits > r->LineBuffer && isDigit(digits[-1])) --digits;
        bool negative = !numberHex_ && digits > r->LineBuffer && digits[-1] == '-';
        // The number as written: its sign, or its 0x, with the digits.
        const char* from = negative ? digits - 1 : digits;
        // The x is no hexadecimal digit and has stopped the walk back, so for '0x1F' digits stands
        // on the 1. The prefix is two characters further left.
        if (numberHex_ && digits - r->LineBuffer >= 2 && digits[-2] == '0' && (digits[-1] == 'x' || digits[-1] == 'X')) {
            from = digits - 2;
        }
        std::string written(from, static_cast<const char*>(r->LinePos));
        char next = *r->LinePos;
        // The call in the condition adds the finding, and the branch is empty because nothing more
        // is to be done. It only keeps the same character from being told as junk as well.
        if (FullWidthInNumber(r, r->LinePos, fmt::format("the number reads as {} and what follows is not read as "
                                                         "the next value",
                                                         Written(value)))) {
        } else if (next != 0 && !IsBlank(next) && next != '"') {
            // For '12ab' LinePos stands on the a: the message joins the 12 read with the rest of
            // the word, and the marked range is the unread letters alone.
            Add(Severity::Warning, "number-junk", Offset(r, r->LinePos),
                fmt::format("the number runs into '{}': {} reads as {}", Shown(WordAt(r->LinePos)),
                            Shown(written + WordAt(r->LinePos)), Written(value)),
                WordLength(r->LinePos));
        }
        if (fraction_ != nullptr) {
            Add(Severity::Warning, "fraction-dropped", Offset(r, fraction_),
                fmt::format("fraction dropped: {} reads as {}", Shown(written), Written(value)),
                static_cast<size_t>(r->LinePos - fraction_));
        }
        // Does the number the digits spell fit 32 bits?
        const char* significant = digits;
        while (significant < end - 1 && *significant == '0') ++significant;
        // Leading zeros do not count towards the size, but the loop leaves the last digit
        // standing, so 0000 has one significant digit. The fraction is not included, because end
        // lies before it.
        size_t count = static_cast<size_t>(end - significant);
        bool wraps;
        if (numberHex_) {
            // Each hexadecimal digit takes 4 bits, so 8 of them fill 32 bits. 0x00000000FF has 2
            // significant digits and fits.
            wraps = count > 8;
        } else if (count > 10) {
            // The largest value that fits has 10 digits, so a longer number needs no arithmetic.
            // This also keeps the sum below within 64 bits.
            wraps = true;
        } else {
            uint64_t exact = 0;
            for (const char* d = significant; d < end; ++d) exact = exact * 10 + static_cast<uint64_t>(*d - '0');
            // The negative range reaches one further than the positive one: -2147483648 fits,
            // while 2147483648 wraps around.
            wraps = exact > (negative ? 0x80000000ull : 0x7FFFFFFFull);
        }
        if (wraps) {
            Add(Severity::Warning, "number-wrap", Offset(r, from),
                fmt::format("{} does not fit 32 bits: it wraps around and reads as {}", Shown(std::string(from, end)),
                            Written(value)),
                static_cast<size_t>(end - from));
        }
    }

    std::string Written(uint32_t value) const {
        // Decimal values are shown signed, as the number would be written in a description:
        // 0xFFFFFFFF shows as -1.
        return numberHex_ ? fmt::format("0x{:X}", value) : fmt::format("{}", static_cast<int32_t>(value));
    }

    // Stops at 20 characters to keep messages short. It is meant for showing a word; the length to
    // mark comes from WordLength, which counts the word in full.
    static std::string WordAt(const char* p) {
        std::string word;
        while (*p != 0 && !IsBlank(*p) && *p != '"' && word.size() < 20) word += *p++;
        return word;
    }

    struct NamedEntry {
        // Points into the staging record and is not copied, so an entry may be used only while
        // CheckDefaults runs.
        const char* text;
        int32_t listId;  // the list keyword's id
        uint32_t index;
    };

    // A default text that names no entry, with the nearest entry's name
    // suggested and its statement pointed at.
    void AddUnmatchedText(const char* keyword, const char* text, uint32_t at, const char* lists,
                          const std::vector<NamedEntry>& entries) {
        Diagnostic d{Severity::Note, "default-unmatched",
                     fmt::format("{} \"{}\" matches no {}", keyword, Shown(text), lists), at};
        d.length = static_cast<uint32_t>(TokenLengthAt(at));
        const NamedEntry* nearest = nullptr;
        size_t best = SIZE_MAX;
        for (const NamedEntry& e : entries) {
            size_t distance = CharacterDistance(text, e.text);
            // Strictly less, so that among equally near entries the first one added is suggested.
            if (distance < best) {
                best = distance;
                nearest = &e;
            }
        }
        const size_t length = nearest == nullptr ? 0 : std::max(Characters(text).size(), Characters(nearest->text).size());
        // Up to 2 differing characters are accepted at any length, and more only in longer texts:
        // of 12 characters 4 may differ, since 4 * 3 is 12, but not 5.
        if (nearest != nullptr && (best <= 2 || best * 3 <= length)) {
            d.message += fmt::format("; did you mean \"{}\"?", Shown(nearest->text));
            const std::vector<uint32_t>& places = entriesAt_[nearest->listId];
            // The entry's index in its list is also its index among the recorded statements.
            // Without a recorded statement the suggestion stands alone, with no place to point at.
            if (nearest->index < places.size()) {
                d.related.push_back(RelatedPlace{places[nearest->index],
                                                 fmt::format("{} \"{}\" is here", KeywordName(nearest->listId),
                                                             Shown(nearest->text))});
            }
        }
        Keep(std::move(d));
    }

    void CheckDefaults(const ImageHeader* h, const StagingRecord* s) {
        // The bare numbers in this method are keyword ids: 10 is *DefaultResolution, 12
        // *DefaultInputSlot, 13 *InputSlot, 19 *DefaultForm, and the four form lists begin at 20.
        // They must agree with KeywordTable; after a renumbering the notes would be placed at
        // other statements. The resolution has no flag that says it was given, so seen_ answers
        // for it.
        auto given = [this](int32_t id) { return seen_.count(id) != 0; };
        if (given(10)) {
            bool match = false;
            std::string values;
            for (uint32_t i = 0; i < h->ResolutionCount; ++i) {
                // Only the first value of a resolution entry identifies it. The values are
                // gathered in the same round for the message, which lists what the default could
                // have been.
                match = match || s->Resolution[i].Value1 == h->DefaultResolution;
                values += fmt::format("{}{}", i ? ", " : "", s->Resolution[i].Value1);
            }
            if (!match) {
                AddAtKeyword(Severity::Note, "default-unmatched", seen_[10],
                    fmt::format("*DefaultResolution {} matches no *Resolution entry (their first values: {})",
                                h->DefaultResolution, values.empty() ? "none" : values));
            }
        }
        if (s->DefaultInputSlotPresent) {
            const StagedText& d = s->DefaultInputSlot;
            const StagedText* same = nullptr;
            for (uint32_t i = 0; i < h->InputSlotCount && same == nullptr; ++i) {
                if (strcmp(s->InputSlot[i].Text, d.Text) == 0) same = &s->InputSlot[i];
            }
            if (same == nullptr) {
                std::vector<NamedEntry> slots;
                for (uint32_t i = 0; i < h->InputSlotCount; ++i) slots.push_back({s->InputSlot[i].Text, 13, i});
                AddUnmatchedText("*DefaultInputSlot", d.Text, seen_[12], "*InputSlot entry", slots);
            } else if (same->Value != d.Value) {
                AddAtKeyword(Severity::Note, "default-unmatched", seen_[12],
                    fmt::format("*DefaultInputSlot \"{}\" {} differs from *InputSlot \"{}\" {}", Shown(d.Text),
                                static_cast<int32_t>(d.Value), Shown(same->Text), static_cast<int32_t>(same->Value)));
            }
        }
        if (s->DefaultFormPresent) {
            const StagedForm& d = s->DefaultForm;
            const std::pair<const StagedForm*, uint32_t> lists[] = {
                {s->FormPort, h->FormPortCount},
                {s->FormLand, h->FormLandCount},
                {s->FormPortCompatible, h->FormPortCompatibleCount},
                {s->FormLandCompatible, h->FormLandCompatibleCount},
            };
            // Two questions are kept apart across the four lists: whether an entry has the
            // default's text, and whether one of those has its values as well. One exact match is
            // enough, even if other entries of that name differ. Without the name a nearby one is
            // suggested; with the name alone the note speaks of the values.
            bool named = false, equal = false;
            for (const auto& [entries, count] : lists) {
                for (uint32_t i = 0; i < count; ++i) {
                    if (strcmp(entries[i].Text, d.Text) != 0) continue;
                    named = true;
                    equal = equal || memcmp(entries[i].Value, d.Value, sizeof d.Value) == 0;
                }
            }
            if (!named) {
                std::vector<NamedEntry> forms;
                int32_t id = 20;  // *FormPort; the lists follow in keyword order
                for (const auto& [entries, count] : lists) {
                    for (uint32_t i = 0; i < count; ++i) forms.push_back({entries[i].Text, id, i});
                    ++id;
                }
                AddUnmatchedText("*DefaultForm", d.Text, seen_[19],
                                 "*FormPort, *FormLand, *FormPortCompatible or *FormLandCompatible entry", forms);
            } else if (!equal) {
                AddAtKeyword(Severity::Note, "default-unmatched", seen_[19],
                    fmt::format("*DefaultForm \"{}\": the form entries of that name have other values",
                                Shown(d.Text)));
            }
        }
    }

    // Held by reference: the source has to outlive the linter, and both callers keep it alive
    // until they are done with the findings.
    const SourceText& source_;
    const unsigned char* base_ = nullptr;
    const Charset charset_;
    std::map<int32_t, std::vector<uint32_t>> entriesAt_;  // list keywords: each entry's statement
    uint32_t fullWidthQuoteAt_ = UINT32_MAX;
    std::string firstWideText_;  // the first text with a byte outside ASCII
    uint32_t firstWideTextAt_ = 0;
    uint32_t lineStart_ = 0;
    // Set while ReadToken runs on a copy of the reader just to look at a word. Every event handler
    // returns at once then; otherwise such a trial read could change the state of the statement
    // being followed.
    bool quiet_ = false;
    bool late_ = false;  // in what needs the whole file
    bool keepLate_ = true;
    bool keepOthers_ = true;
    std::function<void(uint32_t)> reached_;
    bool cutBefore_ = false;  // the line collected last was cut at 160 characters

    bool inStatement_ = false;
    int32_t statementId_ = 0;
    uint32_t statementAt_ = 0;
    uint32_t statementLineStart_ = 0;
    bool statementIsList_ = false;
    size_t statementTokenLength_ = 0;
    bool statementIsMeant_ = false;  // a statement, not a comment: it has a keyword or was meant to
    uint32_t lineEnd_ = 0;
    int swallowed_ = 0;
    size_t swallowedAt_ = SIZE_MAX;  // the swallowed-statement finding of this statement
    std::map<int32_t, uint32_t> seen_;  // scalar and block keywords: their last statement

    bool quoteOpened_ = false;
    uint32_t quoteAt_ = 0;
    char lastStop_ = 0;
    bool inQuote_ = false;
    int quoteParts_ = 0;
    size_t quoteStart_ = 0;  // in LineBuffer: the first character after the opening quote
    std::string quoteText_;  // the text as read, before the cut
    std::vector<RelatedPlace> quoteSwallowed_;
    uint32_t closeAt_ = 0;
    uint32_t textCloseAt_ = UINT32_MAX;  // the last text's closing quote, which the reader leaves behind
    uint32_t numberEnd_ = UINT32_MAX;  // just behind a quoted number, on its closing quote

    bool numberHex_ = false;
    uint32_t numberAt_ = 0;
    uint32_t numberLineStart_ = 0;
    const char* fraction_ = nullptr;
};

}  // namespace

namespace {

bool IsBlankByte(unsigned char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankByte(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsBlankByte(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// One `; qtrc: disable=...` or `; qtrc: disable-file=...` line.
struct Directive {
    uint32_t offset;  // the line's first byte
    bool wholeFile;
    std::vector<std::string> checks;  // known names, or "all"
};

// Reads the directive lines. Each problem with one becomes a bad-directive
// finding; a directive the compiler reads as a statement's values is no
// comment and is not followed.
std::vector<Directive> ReadDirectives(const Bytes& bytes, const std::vector<StatementSpan>& statements,
                                      std::vector<Diagnostic>* findings) {
    std::vector<Directive> directives;
    // Walks the raw bytes itself, apart from the compile, because the compile's events do not
    // report comments as such. Lines end here at either line end character, without the limit of
    // 160.
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        const auto lineStart = static_cast<uint32_t>(at);
        // A carriage return followed by a line feed is one line end and is skipped as a pair. At
        // the end of the file this may step one past the size, which ends the loop.
        at = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
        std::string text = Trimmed(line);
        if (text.empty() || text[0] != ';') continue;
        text = Trimmed(text.substr(1));
        if (text.compare(0, 5, "qtrc:") != 0) continue;
        // Only blanks can stand before the first semicolon, as the trimmed line begins with it.
        // The finding therefore starts at the semicolon and runs to the end of the line.
        const uint32_t directiveAt = lineStart + static_cast<uint32_t>(line.find(';'));
        const uint32_t directiveLength = static_cast<uint32_t>(line.size()) - (directiveAt - lineStart);
        auto bad = [&](std::string message) {
            Diagnostic d{Severity::Warning, "bad-directive", std::move(message), directiveAt};
            d.length = directiveLength;
            findings->push_back(std::move(d));
        };
        // A statement whose first line lies above and whose last line reaches this one has read
        // the line as values. The first line itself cannot match, since its begin is not less than
        // its own start.
        auto inside = std::find_if(statements.begin(), statements.end(), [&](const StatementSpan& s) {
            return s.begin < lineStart && lineStart <= s.end;
        });
        if (inside != statements.end()) {
            bad("this line is read as part of the statement above it, not as a comment: the directive is not "
                "followed");
            continue;
        }
        text = Trimmed(text.substr(5));
        size_t equals = text.find('=');
        std::string verb = Trimmed(text.substr(0, equals));
        // Without an equals sign the verb is the whole rest of the line, so 'disable' alone is
        // refused too. The message then shows the word that was found.
        if (equals == std::string::npos || (verb != "disable" && verb != "disable-file")) {
            bad(fmt::format("'{}' is no directive: write '; qtrc: disable=CHECK[,CHECK...]' for the next statement "
                            "or '; qtrc: disable-file=CHECK[,CHECK...]' for the whole file",
                            ShownName(verb.empty() ? text : verb)));
            continue;
        }
        Directive directive{lineStart, verb == "disable-file", {}};
        const bool statementFollows = std::any_of(statements.begin(), statements.end(),
                                                  [&](const StatementSpan& s) { return s.begin > lineStart; });
        // A 'disable=' line works on the next statement, so at the end of a file it would have no
        // effect. A 'disable-file=' line may stand anywhere, the last line included.
        if (!directive.wholeFile && !statementFollows) {
            bad("no statement follows this line: the directive silences nothing; '; qtrc: disable-file=' is for "
                "the whole file");
            continue;
        }
        // The added comma lets the last name end as the others do: 'a,b' becomes 'a,b,' and gives
        // two names. An empty list becomes a single comma and gives one empty name, which is told.
        std::string list = text.substr(equals + 1) + ",";
        for (size_t from = 0, comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1) {
            std::string name = Trimmed(list.substr(from, comma - from));
            // An unknown name costs only itself. The known names in the same list still take
            // effect, and the directive is kept with them.
            if (name == "all" || FindCheck(name) != nullptr) {
                directive.checks.push_back(name);
                continue;
            }
            const CheckInfo* nearest = name.empty() ? nullptr : NearestCheck(name);
            bad(name.empty() ? std::string("an empty check name in the directive")
                             : fmt::format("'{}' is no check{}: it is not disabled", ShownName(name),
                                           nearest ? fmt::format("; did you mean '{}'?", nearest->name) : ""));
        }
        directives.push_back(std::move(directive));
    }
    return directives;
}

bool Names(const std::vector<std::string>& checks, const std::string& check) {
    return std::any_of(checks.begin(), checks.end(), [&](const std::string& c) { return c == "all" || c == check; });
}

// Drops what the directives silence: a disable-file anywhere in the file,
// a disable in the next statement after it.
void ApplyDirectives(const std::vector<Directive>& directives, const std::vector<StatementSpan>& statements,
                     std::vector<Diagnostic>* findings) {
    auto silenced = [&](const Diagnostic& d) {
        for (const Directive& directive : directives) {
            if (!Names(directive.checks, d.check)) continue;
            if (directive.wholeFile) return true;
            // The spans were recorded as the statements were read, so they are in file order and
            // the first that begins behind the directive is the next one. Several directive lines
            // above one statement therefore all reach it. Findings on comment lines in between
            // belong to no span and are not silenced by it.
            auto next = std::find_if(statements.begin(), statements.end(),
                                     [&](const StatementSpan& s) { return s.begin > directive.offset; });
            if (next != statements.end() && next->begin <= d.offset && d.offset <= next->end) return true;
        }
        return false;
    };
    findings->erase(std::remove_if(findings->begin(), findings->end(), silenced), findings->end());
}

// The one finding of a file that gives the compiler nothing to read (it
// is empty, or in UTF-16); false for a file the compiler reads.
bool WholeFileFinding(const Bytes& bytes, std::vector<Diagnostic>* findings) {
    if (bytes.empty()) {
        findings->push_back(
            Diagnostic{Severity::Error, "empty-file", "the file is empty: LoadQTRInfo gives no image for it", 0});
        return true;
    }
    const InputFacts facts = ClassifyInput(bytes);
    if (facts.kind != InputKind::Utf16Text) return false;
    // One finding, not one for every zero byte the compiler meets.
    const bool mark = bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                            (bytes[0] == 0xFE && bytes[1] == 0xFF));
    findings->push_back(Diagnostic{
        Severity::Error, "utf-16-file",
        fmt::format("the file is in UTF-16 ({}, {} byte order mark): the compiler reads it byte by byte, "
                    "meets a zero byte in every line and takes no statement from it; save it in code page 932 "
                    "(Shift-JIS)",
                    facts.what, mark ? "with a" : "without a"),
        0});
    return true;
}

// The linter observes one compile of the bytes.
void RunLinter(Linter& linter, const Bytes& bytes) {
    // The observer has to be in place before the compile begins, because the linter learns of the
    // file through the events alone. Finish comes last, as it judges the file as a whole.
    ScopedCompileObserver observing(&linter);
    CompileBytes(bytes);
    linter.Finish();
}

// A finding as it goes out: dropped when the command line disabled its
// check, made an error by --werror, its places in lines and columns.
bool Finalize(Diagnostic& d, const SourceText& source, const LintSettings& settings) {
    if (settings.disabled.count(d.check) != 0) return false;
    // Notes stay notes. Counting happens after this, so a warning raised here is counted among the
    // errors.
    if (settings.warningsAsErrors && d.severity == Severity::Warning) d.severity = Severity::Error;
    SourceText::Position p = source.PositionOf(d.offset);
    d.line = p.line;
    d.column = p.column;
    // The related places were recorded as offsets as well and need their lines and columns before
    // the finding goes out.
    for (RelatedPlace& place : d.related) {
        SourceText::Position q = source.PositionOf(place.offset);
        place.line = q.line;
        place.column = q.column;
    }
    return true;
}

void ByPlace(std::vector<Diagnostic>* findings) {
    // Stable, so findings at the same offset keep the order in which they were added; LintBytesTo
    // counts on this to give the same order as LintBytes.
    std::stable_sort(findings->begin(), findings->end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.offset < b.offset; });
}

}  // namespace

void LintCounts::Count(Severity severity) {
    ++(severity == Severity::Error ? errors : severity == Severity::Warning ? warnings : notes);
}

LintCounts LintReport::Counts() const { return LintCounts{Errors(), Warnings(), Notes()}; }

LintReport LintBytes(const Bytes& bytes, Charset charset, const LintSettings& settings) {
    LintReport report;
    report.readable = true;
    // Filled in before the linter is made, since the linter keeps a reference to it and asks it
    // for line numbers while the compile runs.
    report.source = SourceText(bytes);
    std::vector<Diagnostic> found;
    if (!WholeFileFinding(bytes, &found)) {
        Linter linter(report.source, bytes.data(), charset);
        RunLinter(linter, bytes);
        found = std::move(linter.diagnostics);
        // The directives' own findings are added before anything is silenced, so a
        // 'disable-file=bad-directive' line works on them too.
        std::vector<Directive> directives = ReadDirectives(bytes, linter.statements, &found);
        ApplyDirectives(directives, linter.statements, &found);
    }
    ByPlace(&found);
    // In place: a file's findings are held once.
    size_t kept = 0;
    // Findings that are kept move down over those that are dropped. Of three with the second
    // disabled, the third moves to index 1 and the list is cut to 2. The comparison of kept with i
    // avoids moving a finding onto itself.
    for (size_t i = 0; i < found.size(); ++i) {
        if (!Finalize(found[i], report.source, settings)) continue;
        if (kept != i) found[kept] = std::move(found[i]);
        ++kept;
    }
    found.resize(kept);
    report.diagnostics = std::move(found);
    return report;
}

LintCounts LintBytesTo(const Bytes& bytes, Charset charset, const LintSettings& settings, const SourceText& source,
                       const std::function<void(const Diagnostic&)>& take) {
    // Gives the findings of LintBytes without holding them all: the price is a second compile. The
    // first pass collects what must be known before anything can go out, the second produces the
    // bulk and releases it line by line, so take is called while that compile is still running.
    LintCounts counts;
    auto emit = [&](Diagnostic& d) {
        if (!Finalize(d, source, settings)) return;
        counts.Count(d.severity);
        take(d);
    };
    std::vector<Diagnostic> whole;
    if (WholeFileFinding(bytes, &whole)) {
        for (Diagnostic& d : whole) emit(d);
        return counts;
    }
    // The first pass keeps what needs the whole file: the statements (for
    // the directives), the directives' own findings and the late ones.
    Linter first(source, bytes.data(), charset);
    first.KeepOnly(true, false);
    RunLinter(first, bytes);
    std::vector<Diagnostic> late = std::move(first.diagnostics);
    const std::vector<Directive> directives = ReadDirectives(bytes, first.statements, &late);
    // Sorted once here, so that release can merge from the front and nextLate only moves forward.
    ByPlace(&late);
    size_t nextLate = 0;

    // The second pass keeps the rest, and lets go of the findings that lie
    // before each line it reaches outside a statement, in file order: a
    // late finding at the same place goes after them, as in LintBytes.
    Linter second(source, bytes.data(), charset);
    second.KeepOnly(false, true);
    std::vector<Diagnostic> batch;
    // Hands out what lies before the given offset, which no later finding can precede. It is
    // called between statements, when the linter holds no index into its list, and so may take
    // findings out of it.
    auto release = [&](uint32_t below) {
        std::vector<Diagnostic>& held = second.diagnostics;
        // The findings at or behind the offset stay with the linter for a later call; they keep
        // their order on both sides of the split.
        auto split = std::stable_partition(held.begin(), held.end(),
                                           [&](const Diagnostic& d) { return d.offset < below; });
        std::vector<Diagnostic> before(std::make_move_iterator(held.begin()), std::make_move_iterator(split));
        held.erase(held.begin(), split);
        ByPlace(&before);
        batch.clear();
        size_t i = 0;
        // A late finding goes first only if its offset is strictly smaller. At the same offset the
        // other one wins, because LintBytes has it earlier in its list before the stable sort: the
        // late ones are added when the compile is over.
        auto lateNext = [&] {
            return nextLate < late.size() && late[nextLate].offset < below &&
                   (i == before.size() || late[nextLate].offset < before[i].offset);
        };
        while (i < before.size() || (nextLate < late.size() && late[nextLate].offset < below)) {
            batch.push_back(std::move(lateNext() ? late[nextLate++] : before[i++]));
        }
        // The statements come from the first pass. The second pass has recorded only those it has
        // reached, and a directive could then not find the statement that follows it.
        ApplyDirectives(directives, first.statements, &batch);
        for (Diagnostic& d : batch) emit(d);
    };
    second.OnLineOutsideStatements(release);
    RunLinter(second, bytes);
    // After the last line no further call comes from the compile. The highest offset lets out the
    // rest, late findings included, such as those of a statement that ran to the end of the file.
    release(UINT32_MAX);
    return counts;
}

LintReport LintDescription(const std::string& path, Charset charset, const LintSettings& settings) {
    Bytes bytes;
    // The readable flag is set in LintBytes, so a report returned from here without it tells a
    // file that could not be read from one without findings.
    if (ReadInput(path, &bytes).failed) return LintReport{};
    return LintBytes(bytes, charset, settings);
}

const CheckInfo* FindCheck(std::string_view name) {
    for (const CheckInfo& check : kLintChecks) {
        if (name == check.name) return &check;
    }
    return nullptr;
}

const CheckInfo* NearestCheck(std::string_view name) {
    const CheckInfo* best = nullptr;
    // One more than the number of edits allowed, for the strict comparison below. A name of 15
    // characters such as 'unknown-keywrod' gives max(3, 5) + 1 = 6, so up to 5 edits; names
    // shorter than 12 characters may differ by 3.
    size_t bestDistance = std::max<size_t>(3, name.size() / 3) + 1;
    for (const CheckInfo& check : kLintChecks) {
        size_t d = EditDistance(Lower(std::string(name)), check.name);
        if (d < bestDistance) {
            bestDistance = d;
            best = &check;
        }
    }
    return best;
}

std::string CheckDocsLink(std::string_view name) { return "docs/qtrc.md#" + std::string(name); }

const char* SeverityName(Severity s) {
    switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
    }
    return "";
}
