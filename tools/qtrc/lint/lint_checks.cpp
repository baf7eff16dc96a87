// The check table: every check's name, severity and documentation, one
// row each in the order of `Check`. docs/qtrc.md's check reference,
// `qtrc explain` and the rule lists of JSON and SARIF are printed from it.
#include "lint_checks.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "lint_characters.h"
#include "messages.h"

namespace {

// Ties each check value to its fixed texts and answers questions about it from two directions.
// Code holding a Check goes through InfoOf, which indexes the constant table by the enum's number.
// Code holding a name goes through FindCheck for an exact match or NearestCheck for a suggestion,
// and both scan kLintChecks, a copy of the same rows made at startup. Finding starts from InfoOf,
// so a diagnostic's severity comes from the table and not from the caller. The indexing is right
// only while rows and enum keep the same order, which is proved at compile time.
struct CheckRow {
    // Read only by RowsInCheckOrder. Lookups go by a row's position, so this field proves that the
    // position is right and is not a search key.
    Check check;
    // Filled by position: name, severity, one-line summary, full explanation, example input,
    // remedy, then the title and anchor of a documentation section. The texts stand side by side
    // as strings, so two swapped ones still compile. Title and anchor are given separately because
    // one cannot be made from the other: "Values that run on" goes with
    // "values-that-run-on-to-the-next-line".
    CheckInfo info;
};

// An example is input for its row's own check: list-overflow repeats a statement 17 times, one
// more than the smallest limit its text names. Examples holding zero bytes need a string_view with
// an explicit length, since a plain literal would end at the first zero; the length must follow an
// edit. For zero-byte it is 10 for the statement, 1 for the zero, 5 for the blank and junk, 1 for
// the line feed: 17. The UTF-16 literal is split between \0 and 1 because \01 would be one octal
// escape.
constexpr CheckRow kCheckRows[] = {
    {Check::UnknownKeyword,
     {"unknown-keyword", Severity::Warning, N_("a line begins with '*' but names no keyword: it is skipped"),
      N_("A line begins with `*` but its first token is no keyword, so the compiler skips the whole line. Lint "
      "suggests the keyword meant for a wrong letter case (`*resolution`), a near miss (`*Resolutoin`) or a "
      "semicolon run into the token (`*Version;`)."),
      "*resolution 2 \"600 dpi\" 600\n",
      N_("Write the keyword exactly as the keyword reference spells it; keywords are case-sensitive."), "Keyword tokens",
      "keyword-tokens"}},
    {Check::KeywordTooLong,
     {"keyword-too-long", Severity::Warning, N_("a keyword token longer than 79 characters is cut and names no keyword"),
      N_("A `*` token longer than 79 characters is cut at 79, so it names no keyword and the line is skipped."),
      "*KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK"
      "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK 1\n",
      N_("Put a blank between the keyword and its first value."), "Keyword tokens", "keyword-tokens"}},
    {Check::SwallowedStatement,
     {"swallowed-statement", Severity::Warning,
      N_("a statement's values ran on into the next line and took its statement"),
      N_("A statement's values were not all on its line, so they were looked for on the next line, and the "
      "statement on that line was lost. Told at the lost statement, naming the statement whose values took it."),
      "*MaxForm 5\n*PPM 16\n", N_("Give every value a statement takes on its own line."),
      "Values that run on", "values-that-run-on-to-the-next-line"}},
    {Check::MissingValue,
     {"missing-value", Severity::Warning,
      N_("a number is missing from its statement's line and is looked for further on"),
      N_("A number is missing on its statement's line: it is looked for on the next line (which is dropped) or the "
      "file ends, and it reads 0. A keyword line taken this way is told as `swallowed-statement` instead."),
      "*PPM\n; fast\n", N_("Give the number on the statement's own line."), "Values that run on",
      "values-that-run-on-to-the-next-line"}},
    {Check::ListOverflow,
     {"list-overflow", Severity::Warning, N_("a list statement beyond its list's limit is dropped unread"),
      N_("A list holds 16, 32 or 64 entries; a list statement beyond that limit is dropped and its values are not "
      "read. Each statement beyond the limit is told."),
      "*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n"
      "*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n"
      "*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n"
      "*InputSlot \"T\" 1\n*InputSlot \"T\" 1\n",
      N_("Keep the list within its limit: remove entries, or split the printer into two descriptions."),
      "Repeated statements and list limits", "repeated-statements-and-list-limits"}},
    {Check::RepeatedStatement,
     {"repeated-statement", Severity::Warning, N_("a scalar or block statement given again overwrites the earlier one"),
      N_("A scalar or block statement given a second time overwrites the values of the first (whose line is named)."),
      "*Version 1\n*Version 2\n", N_("Keep one of the two statements."), "Repeated statements and list limits",
      "repeated-statements-and-list-limits"}},
    {Check::TextCut,
     {"text-cut", Severity::Warning, N_("a quoted text longer than its room (127 or 79 characters) is cut"),
      N_("A quoted text longer than its room (127 bytes for the two names, 79 for the others, line feeds of "
      "continuation lines included) is read to its end but stored cut. Counted in bytes; for a text with bytes "
      "above 127 also in characters of code page 932, and when the cut splits a double-byte character it says so "
      "(the stored text then ends in a lone lead byte)."),
      "*InputSlot \"tttttttttttttttttttttttttttttttttttttttt"
      "tttttttttttttttttttttttttttttttttttttttt\" 1\n",
      N_("Shorten the text to fit its room."), "Capacity", "capacity"}},
    {Check::LineTooLong,
     {"line-too-long", Severity::Warning, N_("a line longer than 160 characters loses its 161st character"),
      N_("A physical line longer than 160 characters: the 161st character is lost and the characters after it are "
      "read as a line of their own (cut again every 160 characters; the line is told once)."),
      "*Version 1                                                                                 "
      "                                                                                x\n",
      N_("Keep lines to 160 characters; a long text may go on over several lines."), "Lines", "lines"}},
    {Check::NumberSign,
     {"number-sign", Severity::Warning, N_("a sign where none is read: the number reads 0"),
      N_("A sign where none is read: `+5`, `-0x10`, or a minus sign apart from its digits. The number reads 0."),
      "*PPM +5\n", N_("Leave out the plus sign; write a minus sign right before the digits of a decimal number."),
      "Numbers", "numbers"}},
    {Check::HexPrefix,
     {"hex-prefix", Severity::Warning, N_("a hexadecimal number without its leading 0 reads 0"),
      N_("A hexadecimal number without its leading `0x` (`1F`) reads 0. Told only when the whole word is "
      "hexadecimal digits; a word such as `Default` or `FAST` is a `malformed-number`."),
      "*Flags 1F\n", N_("Write the number with its prefix: `0x1F`."), "Hexadecimal numbers", "hexadecimal-numbers"}},
    {Check::NumberJunk,
     {"number-junk", Severity::Warning, N_("digits run into letters: the letters are not read"),
      N_("Digits run into letters (`12ab`, `0x1G`): the number ends before them and the letters are not read."),
      "*PPM 12ab\n", N_("Write the number alone, with a blank after it."), "Numbers", "numbers"}},
    {Check::NumberWrap,
     {"number-wrap", Severity::Warning, N_("a number that does not fit 32 bits wraps around"),
      N_("A number that does not fit 32 bits wraps around: decimals outside -2147483648..2147483647, hexadecimals of "
      "more than 8 significant digits."),
      "*PPM 4294967297\n", N_("Give a number that fits 32 bits."), "Numbers", "numbers"}},
    {Check::FractionDropped,
     {"fraction-dropped", Severity::Warning, N_("a fraction is skipped: 1.5 reads as 1"),
      N_("Numbers are whole: a fraction is skipped, so `1.5` reads as 1."), "*PPM 1.5\n",
      N_("Write a whole number."), "Decimal numbers", "decimal-numbers"}},
    {Check::NumberQuotes,
     {"number-quotes", Severity::Warning, N_("a number in its own quotes after a quoted value reads 0"),
      N_("A number in quotes of its own right after a quoted value (`\"1\" \"2\"`, `*InputSlot \"Tray\" \"2\"`): the "
      "closing quote before it is read as the number's opening, so the number reads 0."),
      "*MaxForm \"1\" \"2\"\n", N_("Write the numbers without quotes, or both in one pair of quotes."),
      "Quotes around numbers", "quotes-around-numbers"}},
    {Check::MalformedNumber,
     {"malformed-number", Severity::Warning, N_("no number where one is read: it reads 0"),
      N_("Something else where a number is read (`fast`): it reads 0."), "*PPM fast\n", N_("Give a number there."),
      "What a bad number does", "what-a-bad-number-does-to-the-rest-of-the-line"}},
    {Check::MissingQuote,
     {"missing-quote", Severity::Warning, N_("no opening quote where a quoted text is read: the text is empty"),
      N_("No double quote on the rest of the line where a quoted text is read: the text is empty."),
      "*FriendlyName Office\n", N_("Put the text in double quotes."), "A text with no opening quote",
      "a-text-with-no-opening-quote-on-the-line"}},
    {Check::UnclosedQuote,
     {"unclosed-quote", Severity::Warning, N_("a quoted value that never closes runs to the end of the file"),
      N_("A quoted value that never closes runs to the end of the file; one that does not close on its line takes "
      "the statements on the lines it runs over with it. Told at the opening quote, with a note at each statement "
      "it took and where it finally closed. A text over several lines that takes no statement is not told."),
      "*PrinterName \"OP-1\n*PPM 16\n", N_("Close the text with a double quote on its line."),
      "A text that never closes", "a-text-that-never-closes"}},
    {Check::PercentInQuotes,
     {"percent-in-quotes", Severity::Warning, N_("a percent sign inside a quoted value drops the rest of its line"),
      N_("A percent sign inside a quoted value drops the rest of its line, a closing quote too; the value goes on "
      "with the next line."),
      "*FriendlyName \"50% off\"\n\"\n", N_("Write the text without a percent sign."), "Quoted texts", "quoted-texts"}},
    {Check::MissingLineEnd,
     {"missing-line-end", Severity::Warning, N_("the last line has no line end: it is not compiled"),
      N_("The last line has no line end, so the compiler never reads it. A lone DOS end-of-file byte (0x1A) after "
      "the last line end is not told: it holds nothing to read."),
      "*Version 1\n*PPM 16",
      N_("End the file with a line end."), "Lines", "lines"}},
    {Check::ZeroByte,
     {"zero-byte", Severity::Warning, N_("a zero byte inside a line hides the rest of the line"),
      N_("A zero byte inside a line ends the line for the compiler: the rest of that line is never read."),
      std::string_view("*Version 1\0 junk\n", 17), N_("Remove the zero byte (the file may have been saved as UTF-16)."),
      "Lines", "lines"}},
    {Check::ByteOrderMark,
     {"byte-order-mark", Severity::Warning, N_("a byte order mark is stepped over; texts are not converted"),
      N_("A UTF-8 byte order mark at the start of the file is stepped over, but texts are stored as their bytes, not "
      "converted to the driver's code page."),
      "\xEF\xBB\xBF*Version 1\n", N_("Save the file in code page 932 (Shift-JIS) without a byte order mark."),
      "Lines", "lines"}},
    {Check::EmptyFile,
     {"empty-file", Severity::Error, N_("a file of zero bytes gives no image at all"),
      N_("A file of zero bytes: `LoadQTRInfo` gives no image at all for it (exit 2)."), "",
      N_("Write at least one statement."), "Lines", "lines"}},
    {Check::MissingStar,
     {"missing-star", Severity::Warning,
      N_("a keyword written without its '*' begins no statement: the line is skipped"),
      N_("A keyword written without its `*` (`Version 2`) begins no statement, so the line is skipped. Told only "
      "when a value follows the word, so a comment line that begins with one (`Resolution settings follow`) is "
      "left alone."),
      "Version 2\n", N_("Write the keyword with its star: `*Version`."), "Keyword tokens", "keyword-tokens"}},
    {Check::SecondStatement,
     {"second-statement", Severity::Warning, N_("a statement after another on the same line is dropped"),
      N_("The rest of a line after a statement's values is not read, so a second statement on the same line "
      "(`*Version 2 *PPM 3`) is dropped."),
      "*Version 2 *PPM 3\n", N_("Give each statement a line of its own."), "What is silently ignored",
      "what-is-silently-ignored-or-changed"}},
    {Check::TextBeforeQuote,
     {"text-before-quote", Severity::Warning, N_("something before a text's opening quote is skipped unread"),
      N_("Something before a text's opening quote (`*FriendlyName = \"Name\"`, or a number where the text comes "
      "first, `*Resolution 2 600 \"600 dpi\"`) is skipped unread."),
      "*FriendlyName = \"Name\"\n", N_("Give the values in the order the keyword takes them, the text first."),
      "Quoted texts", "quoted-texts"}},
    {Check::QuotedNumberText,
     {"quoted-number-text", Severity::Warning, N_("the closing quote of a quoted number opens the text that follows"),
      N_("A quoted number right before a text (`*Resolution \"1\" \"600 dpi\" 600`): the number's closing quote is "
      "left over and opens the text, so the text is stored as a blank and the name is read as numbers."),
      "*Resolution \"1\" \"600 dpi\" 600\n", N_("Write the number without quotes."), "Quotes around numbers",
      "quotes-around-numbers"}},
    {Check::InnerByteOrderMark,
     {"inner-byte-order-mark", Severity::Warning,
      N_("a byte order mark inside the file: the statement after it is skipped"),
      N_("A byte order mark that is not at the start of the file (two files joined): the statement after it is "
      "skipped."),
      "*Version 1\n\xEF\xBB\xBF*PPM 3\n", N_("Remove the three bytes of the byte order mark."), "Lines", "lines"}},
    {Check::InvisibleCharacter,
     {"invisible-character", Severity::Warning,
      N_("a character shown as a blank or not at all, in a line's first word: the statement is lost"),
      N_("A no-break space, a zero-width or typographic space, a vertical tab, a form feed, an escape or another "
      "control byte in a line's first word (before `*PPM`, or between `*PPM` and its number): only spaces and tabs "
      "part words, so the word keeps the character, names no keyword, and the statement on the line is lost. "
      "Editors show these as a blank or not at all."),
      "*Version 1\n\xC2\xA0*PPM 16\n", N_("Replace the character with a space, or remove it."), "Lines", "lines"}},
    {Check::DefaultUnmatched,
     {"default-unmatched", Severity::Note, N_("a default that matches no entry of its list"),
      N_("`*DefaultResolution` matches no `*Resolution` entry's first value; `*DefaultInputSlot` no `*InputSlot` of "
      "its text (or only one with another value); `*DefaultForm` no form entry of its text (or only with other "
      "values). Allowed, but usually a slip. A default text that names no entry gets the nearest entry's text "
      "(`did you mean \"カセット1\"?`, compared character by character, when at most 2 characters or a third of the "
      "text differ), with a note at that entry's statement."),
      "*Resolution 1 \"600 dpi\" 600\n*DefaultResolution 2\n", N_("Make the default name one of the list's entries."),
      "Keyword reference", "keyword-reference"}},
    {Check::Utf16File,
     {"utf-16-file", Severity::Error,
      N_("the file is in UTF-16: the compiler reads bytes and takes no statement from it"),
      N_("The file is in UTF-16 (either byte order, with or without a byte order mark): the compiler reads bytes, "
      "meets a zero byte in every line and takes no statement. One finding for the file, instead of one for every "
      "zero byte."),
      std::string_view("\xFF\xFE*\0P\0P\0M\0 \0" "1\0\n\0", 16),
      N_("Save the file in code page 932 (Shift-JIS)."), "Lines", "lines"}},
    {Check::Utf8Text,
     {"utf-8-text", Severity::Note, N_("texts are in UTF-8, but the driver shows them in code page 932"),
      N_("The file is valid UTF-8 and a text holds characters beyond ASCII: the driver shows texts in code page 932, "
      "so they come out garbled. Told once, at the first such text, with the text as the driver will show it. A "
      "file whose only such characters are in comments gets none."),
      "*FriendlyName \"\xE3\x82\xAB\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88\"\n",
      N_("Save the file in code page 932 (Shift-JIS)."), "Lines", "lines"}},
    {Check::FullWidthForm,
     {"full-width-form", Severity::Warning, N_("a full-width character typed where the format needs its ASCII form"),
      N_("A full-width form an input method types where the format needs ASCII, in code page 932 or UTF-8: `＊` for "
      "`*` and the ideographic space (U+3000) for a blank in or before a keyword token (the line is skipped), "
      "`０`-`９` and the ideographic space where a number is read (it reads 0, or ends there), `＂` `“` `”` for "
      "`\"` where a text is read (the text is empty). Inside texts and on comment lines full-width characters are "
      "fine."),
      "*PPM \x82\x51\x82\x53\n", N_("Write the ASCII character the finding names (switch the input method to "
      "half-width)."), "Keyword tokens", "keyword-tokens"}},
    {Check::BadDirective,
     {"bad-directive", Severity::Warning, N_("a '; qtrc:' comment lint cannot follow"),
      N_("A `; qtrc:` comment line that names a check lint does not have, asks for something other than "
      "`disable=` or `disable-file=`, or is a `disable=` with no statement after it. The compiler skips it as it "
      "skips every comment; lint follows the rest of the line."),
      "; qtrc: disable=unknown-keywrod\n*Version 1\n", N_("Spell the check as `qtrc lint --list-checks` lists it."),
      "Lines that begin with no keyword", "lines-that-begin-with-no-keyword-comments"}},
};

// Proves during compilation that a row's index equals its check's number. Without this, a check
// inserted in the middle of the enum but not here would shift the lookups after it, and findings
// would carry a neighbour's name and severity.
constexpr bool RowsInCheckOrder() {
    for (size_t i = 0; i < std::size(kCheckRows); ++i) {
        // Compares number with position: were the rows of NumberSign (8) and HexPrefix (9)
        // swapped, the loop would stop at i = 8 with 9 on the left.
        if (static_cast<size_t>(kCheckRows[i].check) != i) return false;
    }
    // The loop cannot notice rows left out at the end, so the count is tied to the last check:
    // BadDirective is 32, and 32 + 1 gives the 33 rows. A new check therefore goes before
    // BadDirective, or this line has to name the new last one.
    return static_cast<size_t>(Check::BadDirective) + 1 == std::size(kCheckRows);
}
// InfoOf relies on this to index without a bounds check. When it fails, a row has to be moved or
// added; the test itself must stay as strict as it is.
static_assert(RowsInCheckOrder(), "one row for every Check, in its order");

// Leaves out the check field without losing anything: the rows are taken in table order, so an
// element's index still equals the number of its check.
std::vector<CheckInfo> AllChecks() {
    std::vector<CheckInfo> all;
    for (const CheckRow& row : kCheckRows) all.push_back(row.info);
    return all;
}

}  // namespace

// Filled at run time, unlike the constexpr table, so static initializers in another source file
// may find it still empty. FindCheck and NearestCheck return pointers into it; being const, it
// does not grow or reallocate, and those pointers stay good until static objects are destroyed at
// exit.
const std::vector<CheckInfo> kLintChecks = AllChecks();

// Reads the constexpr table directly, so it works even before kLintChecks is filled. The check
// must be a named value of the enum, as a number cast from elsewhere could index past the table.
// The reference stays good for the whole run, so callers may keep it.
const CheckInfo& InfoOf(Check check) { return kCheckRows[static_cast<size_t>(check)].info; }

namespace {

// Checks whose finding marks text the compiler never reads as
// statements, from the finding to the end of its line.
constexpr Check kSkipRestOfLine[] = {
    Check::UnknownKeyword, Check::KeywordTooLong, Check::SwallowedStatement,
    Check::ListOverflow,   Check::LineTooLong,    Check::MissingLineEnd,
    Check::ZeroByte,       Check::MissingStar,    Check::SecondStatement,
};

}  // namespace

// Builds the part that findings have in common; a fix and related places are for the caller to
// add, as Linter::AddUnmatchedText does before it passes the finding on. The message is taken by
// value and moved in, so a temporary is handed over without a copy of its text.
Diagnostic Finding(Check check, uint32_t offset, std::string message, size_t length) {
    const CheckInfo& info = InfoOf(check);
    // The braces fill members by position, so severity, check, message and offset must stay in the
    // order Diagnostic declares them.
    Diagnostic d{info.severity, check, std::move(message), offset};
    d.length = static_cast<uint32_t>(length);
    // Whether the rest of the line counts as unread depends on the check alone, not on the place
    // or the message. SecondStatement is in the list and gets the mark; NumberJunk is not, and its
    // finding keeps the default. A new check whose finding means that the compiler drops the rest
    // of the line has to be added to kSkipRestOfLine by hand, as nothing at compile time asks for
    // it.
    if (std::find(std::begin(kSkipRestOfLine), std::end(kSkipRestOfLine), check) != std::end(kSkipRestOfLine)) {
        d.unread = Unread::RestOfLine;
    }
    return d;
}

// Counts bytes, which is enough for check names, as they are plain ASCII. Two letters in swapped
// order cost 2: unknown-keywrod becomes unknown-keyword by replacing r with o and o with r. Texts
// that may hold double-byte characters go through CharacterDistance instead, so that such a
// character weighs 1.
size_t EditDistance(const std::string& a, const std::string& b) { return Distance(a, b); }

// The match is exact and case-sensitive: Zero-Byte is not found, though NearestCheck suggests
// zero-byte for it. An unknown or empty name gives nullptr. The word all has no row either, so
// callers that accept it must test for it themselves, as ReadDirectives does.
const CheckInfo* FindCheck(std::string_view name) {
    for (const CheckInfo& check : kLintChecks) {
        // The address is that of the element in kLintChecks, which is why the loop variable has to
        // be a reference: the address of a copy would dangle after the return.
        if (name == check.name) return &check;
    }
    return nullptr;
}

// Gives the check with the fewest edits to a mistyped name, or nullptr when none is near enough. A
// correct name comes back as its own suggestion at distance 0, so the result does not tell whether
// a name is valid; that is FindCheck's task. One distance is computed per check, which suits an
// error path better than a loop over findings.
const CheckInfo* NearestCheck(std::string_view name) {
    const CheckInfo* best = nullptr;
    // Starts one above the largest distance accepted, because the test below is a strict
    // less-than. Up to 3 edits are allowed, or a third of the name if that is more: text-cat has 8
    // bytes and 8 / 3 = 2, so the limit is 3; unknown-keywrod has 15, so the limit is 5. An empty
    // name gets no suggestion, since its distance to a check is the length of that check's name,
    // and the shortest, text-cut, has 8 bytes.
    size_t bestDistance = std::max<size_t>(3, name.size() / 3) + 1;
    for (const CheckInfo& check : kLintChecks) {
        // The names in the table are lower case, so the typed name is lowered first. Otherwise
        // ZERO-BYTE would be 8 substitutions away from zero-byte, far over its limit of 3.
        size_t d = EditDistance(Lower(std::string(name)), check.name);
        // The strict comparison keeps the earlier row on a tie, so the order of the table decides
        // between two equally near names.
        if (d < bestDistance) {
            bestDistance = d;
            best = &check;
        }
    }
    return best;
}

// The anchor is the check's name itself: hex-prefix gives docs/qtrc.md#hex-prefix. Renaming a
// check in the table therefore changes its link, and the heading it points to has to follow. The
// name is not looked up here, so a misspelt one yields a link all the same.
std::string CheckDocsLink(std::string_view name) { return "docs/qtrc.md#" + std::string(name); }

// These words do not go through _ or Localized as the messages do, so they stay the same whatever
// language the messages are in.
const char* SeverityName(Severity s) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a Severity is added.
    switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
    }
    // Reached only by a value that is none of the three, such as one cast from a number; callers
    // then get an empty string and not a null pointer.
    return "";
}

// An example as it is shown: control bytes and bytes past ASCII as \xNN.
std::string ExampleShown(std::string_view example) {
    std::string out;
    // Bytes are taken as unsigned. Where char is signed, 0xEF would be a negative number and would
    // not be written as \xEF.
    for (unsigned char c : example) {
        // Line feeds pass through, so an example of several lines keeps its lines, while a tab
        // would come out as \x09. The byte-order-mark example begins \xEF\xBB\xBF*Version 1, and
        // the zero-byte one reads *Version 1\x00 junk, so bytes that a terminal would hide can be
        // seen.
        if (c != '\n' && (c < 0x20 || c >= 0x7F)) out += fmt::format("\\x{:02X}", c);
        else out += static_cast<char>(c);
    }
    return out;
}

// "unknown check" with a did-you-mean, for every place a check is named.
std::string UnknownCheck(const std::string& name) {
    // "all" (every check) is no check of the list, so it is no one's nearest.
    const CheckInfo* nearest = NearestCheck(name);
    // The test for all comes first and ignores case, so ALL is answered with a hint at the
    // lower-case word. An empty string stands for no suggestion, which is unambiguous because no
    // check has an empty name, and it keeps a null nearest from being read.
    const std::string meant = Lower(name) == "all" ? "all" : nearest ? nearest->name : "";
    if (meant.empty()) return _("no such check (qtrc lint --list-checks lists them)");
    // The name goes in through a placeholder, so a translator gets the whole sentence and can move
    // the name within it.
    return Localized("no such check: did you mean '{}'? (qtrc lint --list-checks lists them)", meant);
}
