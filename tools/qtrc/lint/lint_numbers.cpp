// The linter's findings about numbers: what the reader makes of a sign,
// a prefix, a fraction, digits run into letters, quotes around a number,
// and a number too large for 32 bits (lint_observer.h).
#include "lint_observer.h"

#include <cctype>

#include <fmt/format.h>

#include "text_decode.h"
#include "messages.h"

namespace {

// An empty word is no hex number, so a missing number never gets the 0x fix in NoNumber.
bool AllHexDigits(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word) {
        // The cast keeps bytes from 0x80 up out of isxdigit as negative values, for which its
        // behavior is undefined.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

void Linter::NumberBegin(const DescriptionReader* r, bool hex) {
    // Replaces the whole state, so no fraction of an earlier number stays behind. lineStart lets
    // the later events tell whether the reader has moved to another line meanwhile.
    number_ = NumberState{.hex = hex, .at = Offset(r, r->LinePos), .lineStart = line_.start};
}

void Linter::NumberFraction(const DescriptionReader* r) {
    number_.fraction = r->LinePos;
}

void Linter::NumberEnd(const DescriptionReader* r, bool found, uint32_t value) {
    if (found) FoundNumber(r, value);
    else NoNumber(r);
    // Set only after NoNumber has run: NumberAfterQuote compares with the previous number's
    // closing quote. UINT32_MAX stands for no such quote.
    numberEnd_ = found && NumberWasQuoted(r) ? Offset(r, r->LinePos) : UINT32_MAX;
}

// Full-width digits or an ideographic space where a number is read.
bool Linter::FullWidthInNumber(const DescriptionReader* r, const char* p, const std::string& effect) {
    FullWidthForm f = FullWidthAt(p);
    if (f.length == 0 || f.ascii == '*') return false;
    // A full-width quote already told as the text's missing quote.
    if (f.ascii != '"' || Offset(r, p) != fullWidthQuoteAt_) FullWidthFinding(r, p, f, effect);
    // True even when the finding was left out as already told, so that the caller does not report
    // the same place as something else.
    return true;
}

// The number just read stood in quotes of its own, and its closing
// quote is where LinePos stands: the reader leaves that quote behind.
bool Linter::NumberWasQuoted(const DescriptionReader* r) const {
    if (line_.start != number_.lineStart || *r->LinePos != '"') return false;
    const char* p = r->LinePos;
    while (p > r->LineBuffer && !IsBlank(p[-1]) && p[-1] != '"') --p;
    while (p > r->LineBuffer && IsBlank(p[-1])) --p;
    // For `"16"` the walk goes back from the closing quote over 16 to the opening one. For the
    // second number of `"600 600"` it ends at a digit, so that closing quote belongs to no single
    // number. A quote before the place where this read began does not count.
    return p > r->LineBuffer && p[-1] == '"' && Offset(r, p - 1) >= number_.at;
}

// Tells at most one finding; the order of the tests decides which. Places on a later line are
// reported at number_.at, where the number was due.
void Linter::NoNumber(const DescriptionReader* r) {
    const char* p = r->LinePos;
    char c = *p;
    const char* kind = number_.hex ? _("hexadecimal") : _("decimal");
    if (line_.start != number_.lineStart) {
        // The number was looked for on a following line.
        const char* first = r->LineBuffer;
        while (IsBlank(*first)) ++first;
        const bool keyword = KeywordAt(r, r->LineBuffer) != IdOf(Keyword::None);
        // RunOnLine reported this keyword when its line was collected.
        if (keyword && p == first) return;  // told as a swallowed statement
    }
    if (line_.start == number_.lineStart && FullWidthInNumber(r, p, _("no number is read here, and it reads 0"))) {
        return;
    }
    // Tested before the line change, since the search for a number can also reach the end of the
    // file on a later line.
    if (c == 0 && r->EndOfFile) {
        Add(Check::MissingValue, number_.at,
            Localized("{} is missing a {} number: the file ends, and it reads 0", KeywordName(statement_.id),
                        kind));
    } else if (line_.start != number_.lineStart) {
        Add(Check::MissingValue, number_.at,
            Localized("{} is missing a {} number on its line: it was looked for on the next line, which "
                        "gives 0 and is dropped",
                        KeywordName(statement_.id), kind));
    } else if (c == '"') {
        NumberAfterQuote(r, p);
    } else if (c == '+' || (number_.hex && c == '-')) {
        Add(Check::NumberSign, Offset(r, p),
            Localized("'{}' before a {} number: no sign is read here, and the number reads 0", c, kind), 1);
    } else if (!number_.hex && p > r->LineBuffer && p[-1] == '-') {
        // The reader has already stepped over the minus: for `- 5` it stands on the blank, and the
        // sign is one byte back.
        Add(Check::NumberSign, Offset(r, p - 1),
            _("minus sign without digits right after it: the number reads 0"), 1);
    } else if (number_.hex && AllHexDigits(WordAt(p))) {
        // The fix has equal begin and end, so it inserts and replaces nothing: `FF` becomes
        // `0xFF`.
        Add(Check::HexPrefix, Offset(r, p),
            Localized("hexadecimal number without its leading 0 reads 0: write 0x{}", Shown(WordAt(p))),
            WordLength(p), LintFix{Offset(r, p), Offset(r, p), "0x", _("Write the hexadecimal prefix 0x")});
    } else {
        Add(Check::MalformedNumber, Offset(r, p),
            Localized("{} expects a {} number here, found '{}': it reads 0", KeywordName(statement_.id), kind,
                        Shown(WordAt(p))),
            WordLength(p));
    }
}

// A quote where the digits should be: the quote before it, which the
// reader passed over as the number's opening, closed something else.
void Linter::NumberAfterQuote(const DescriptionReader* r, const char* p) {
    const char* q = p;
    while (q > r->LineBuffer && IsBlank(q[-1])) --q;
    const uint32_t passed = q > r->LineBuffer && q[-1] == '"' ? Offset(r, q - 1) : UINT32_MAX;
    std::string message;
    if (passed == textCloseAt_) {
        message = _("a number in quotes of its own after a quoted text reads 0: the text's closing quote is read "
                  "as the number's opening one; write the number without quotes");
    } else if (passed == numberEnd_) {
        // In `"16" "32"` the reader takes the quote after 16 as the opening one and stops at the
        // quote before 32.
        message = _("a number in quotes of its own after a quoted number reads 0: put the numbers in one pair of "
                  "quotes, or write them without quotes");
    } else {
        message = _("a second quote before the number: it reads 0; write the number without quotes");
    }
    Add(Check::NumberQuotes, Offset(r, p), message, 1);
}

// The reader passes only the value, so the spelling is recovered by walking back from where it
// stopped.
void Linter::FoundNumber(const DescriptionReader* r, uint32_t value) {
    const char* end = number_.fraction != nullptr ? number_.fraction : r->LinePos;
    const char* digits = end;
    auto isDigit = [this](char c) {
        return number_.hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
    };
    while (digits > r->LineBuffer && isDigit(digits[-1])) --digits;
    bool negative = !number_.hex && digits > r->LineBuffer && digits[-1] == '-';
    // The number as written: its sign, or its 0x, with the digits.
    const char* from = negative ? digits - 1 : digits;
    // The walk back stops at the x, which is no hex digit: for `0x1F` it stands at 1F and the
    // prefix is the two bytes before.
    if (number_.hex && digits - r->LineBuffer >= 2 && digits[-2] == '0' && (digits[-1] == 'x' || digits[-1] == 'X')) {
        from = digits - 2;
    }
    std::string written(from, static_cast<const char*>(r->LinePos));
    char next = *r->LinePos;
    // The call adds the finding itself, hence the empty branch; it comes first so that full-width
    // bytes are not told as junk too.
    if (FullWidthInNumber(r, r->LinePos, Localized("the number reads as {} and what follows is not read as "
                                                     "the next value",
                                                     Written(value)))) {
    } else if (next != 0 && !IsBlank(next) && next != '"') {
        Add(Check::NumberJunk, Offset(r, r->LinePos),
            Localized("the number runs into '{}': {} reads as {}", Shown(WordAt(r->LinePos)),
                        Shown(written + WordAt(r->LinePos)), Written(value)),
            WordLength(r->LinePos));
    }
    if (number_.fraction != nullptr) {
        Add(Check::FractionDropped, Offset(r, number_.fraction),
            Localized("fraction dropped: {} reads as {}", Shown(written), Written(value)),
            static_cast<size_t>(r->LinePos - number_.fraction));
    }
    // Does the number the digits spell fit 32 bits?
    const char* significant = digits;
    while (significant < end - 1 && *significant == '0') ++significant;
    // Leading zeros do not count, but the last digit stays even if it is 0: `0x000000001` has one
    // significant digit and fits.
    size_t count = static_cast<size_t>(end - significant);
    bool wraps;
    if (number_.hex) {
        wraps = count > 8;
    } else if (count > 10) {
        // More than ten digits cannot fit, and ten at most keep the exact sum below far inside 64
        // bits.
        wraps = true;
    } else {
        uint64_t exact = 0;
        for (const char* d = significant; d < end; ++d) exact = exact * 10 + static_cast<uint64_t>(*d - '0');
        // -2147483648 fits, 2147483648 does not. Hexadecimal numbers may use all 32 bits, so
        // 0xFFFFFFFF is no wrap.
        wraps = exact > (negative ? 0x80000000ull : 0x7FFFFFFFull);
    }
    if (wraps) {
        Add(Check::NumberWrap, Offset(r, from),
            Localized("{} does not fit 32 bits: it wraps around and reads as {}", Shown(std::string(from, end)),
                        Written(value)),
            static_cast<size_t>(end - from));
    }
}

std::string Linter::Written(uint32_t value) const {
    // Decimal values are shown signed, so 4294967295 appears as -1.
    return number_.hex ? fmt::format("0x{:X}", value) : fmt::format("{}", static_cast<int32_t>(value));
}

std::string Linter::WordAt(const char* p) {
    // Cut at 20 bytes to keep messages short; WordLength measures the whole word for the finding's
    // range.
    std::string word;
    while (*p != 0 && !IsBlank(*p) && *p != '"' && word.size() < 20) word += *p++;
    return word;
}
