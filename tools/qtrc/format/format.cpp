// The shape and the guard. The shape (docs/qtrc.md, "qtrc fmt"):
//   - a statement on one line: its keyword as the format spells it, then
//     each value after one space; hexadecimal numbers as 0x and capital
//     digits (their number of digits kept); decimal numbers and quoted
//     texts byte for byte; what follows the last value (a remark the
//     reader passes over) after one space;
//   - a line outside statements (a comment): without blanks before or
//     after it, its bytes otherwise kept;
//   - blank lines: none at the start or end, at most one in a row;
//   - every line ends as the file's first line does (CR LF, LF or CR);
//     the last line too, unless a line end would make the compiler read
//     it as a statement it does not read now.
// Whatever the compiler would read differently when re-spaced is left as
// it is, and so is everything between `; qtrc fmt: off` and `on`.
#include "format.h"

#include <algorithm>
#include <optional>

#include "format_reading.h"
#include "lint.h"
#include "lint_observer.h"  // KeywordName
#include "messages.h"
#include "source_text.h"

namespace {

ShapedBytesFault& PlantedFault() {
    static ShapedBytesFault fault;
    return fault;
}

constexpr size_t kLineLimit = 160;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

std::string Slice(const Bytes& b, uint32_t from, uint32_t to) {
    return std::string(reinterpret_cast<const char*>(b.data()) + from, to - from);
}

// [from, to) without the blanks at either end.
std::string Trimmed(const Bytes& b, uint32_t from, uint32_t to) {
    while (from < to && IsBlankByte(b[from])) ++from;
    while (to > from && IsBlankByte(b[to - 1])) --to;
    return Slice(b, from, to);
}

bool AllBlank(const Bytes& b, uint32_t from, uint32_t to) {
    for (uint32_t p = from; p < to; ++p) {
        if (!IsBlankByte(b[p])) return false;
    }
    return true;
}

// The file's line end: that of its first line which has one.
std::string LineEndOf(const Bytes& b, const Reading& reading) {
    for (const PhysicalLine& line : reading.lines) {
        if (line.end > line.contentEnd) return Slice(b, line.contentEnd, line.end);
    }
    return "\n";
}

// `; qtrc fmt: off` or `on` (blanks free around the words): +1 on, -1 off, 0 neither.
int FormatDirective(const std::string& comment) {
    size_t p = 0;
    auto blanks = [&] {
        while (p < comment.size() && (comment[p] == ' ' || comment[p] == '\t')) ++p;
    };
    auto word = [&](std::string_view w) {
        if (comment.compare(p, w.size(), w) != 0) return false;
        p += w.size();
        return true;
    };
    if (!word(";")) return 0;
    blanks();
    if (!word("qtrc")) return 0;
    blanks();
    if (!word("fmt:")) return 0;
    blanks();
    int which = word("off") ? -1 : word("on") ? 1 : 0;
    blanks();
    return p == comment.size() ? which : 0;
}

// A hexadecimal number as the reader took it, in the shape: 0x and its
// digits in capitals. Nothing when the bytes are not just such a number.
std::optional<std::string> ShapedHex(const std::string& written) {
    if (written.empty() || written[0] != '0') return std::nullopt;
    size_t p = 1;
    if (p < written.size() && (written[p] == 'x' || written[p] == 'X')) ++p;
    std::string digits;
    for (; p < written.size(); ++p) {
        const unsigned char c = static_cast<unsigned char>(written[p]);
        if (!IsHexDigit(c)) return std::nullopt;
        digits += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    }
    return "0x" + (digits.empty() ? std::string("0") : digits);
}

// A decimal number with nothing running on from its digits but a fraction.
bool PlainDecimal(const std::string& written) {
    size_t p = written.empty() || written[0] != '-' ? 0 : 1;
    const size_t digits = p;
    while (p < written.size() && IsDigit(static_cast<unsigned char>(written[p]))) ++p;
    if (p == digits) return false;
    return p == written.size() || written[p] == '.';
}

// One statement's line in the shape, or why it stays as it is.
struct ShapedStatement {
    std::string line;
    std::string keptBecause;  // "" when shaped
    std::vector<Check> explainedBy = {};  // lint's checks that find the same
};

ShapedStatement ShapeStatement(const Bytes& b, const Reading& reading, const ReadStatement& s) {
    const PhysicalLine& line = reading.lines[s.firstLine];
    if (line.cut) {
        return {"", _("its line is longer than the reader's 160 characters, which cuts it"), {Check::LineTooLong}};
    }
    if (line.shared) return {"", _("it shares its line with another statement"), {Check::LineTooLong}};
    if (line.zeroByte) return {"", _("a zero byte hides the rest of its line from the reader"), {Check::ZeroByte}};
    if (s.lastLine != s.firstLine) {
        for (const ReadValue& v : s.values) {
            if (v.kind == 't' && !v.found) {
                return {"", _("a quoted text runs on over lines"),
                        {Check::UnclosedQuote, Check::PercentInQuotes, Check::SwallowedStatement}};
            }
        }
        return {"", _("its values run on over lines"), {Check::MissingValue, Check::SwallowedStatement}};
    }
    std::string shaped = KeywordName(s.id);
    uint32_t at = s.tokenEnd;
    for (const ReadValue& v : s.values) {
        if (!v.found || v.begin < at || v.end > line.contentEnd || v.begin >= v.end) {
            return {"",
                    v.kind == 't' ? _("a text the reader does not find where it is written")
                                  : _("a number the reader does not find where it is written"),
                    {Check::MissingQuote, Check::MissingValue, Check::MalformedNumber, Check::NumberSign,
                     Check::NumberQuotes, Check::FullWidthForm}};
        }
        if (v.begin == at || !AllBlank(b, at, v.begin)) {
            return {"", _("the reader passes over something between its values"),
                    {Check::TextBeforeQuote, Check::NumberQuotes, Check::QuotedNumberText}};
        }
        const std::string written = Slice(b, v.begin, v.end);
        shaped += ' ';
        if (v.kind == 'h') {
            std::optional<std::string> hex = ShapedHex(written);
            if (!hex) return {"", _("a number followed by letters"), {Check::NumberJunk, Check::HexPrefix}};
            shaped += *hex;
        } else if (v.kind == 'd') {
            if (!PlainDecimal(written)) return {"", _("a number followed by letters"), {Check::NumberJunk}};
            shaped += written;
        } else {
            shaped += written;  // a text's bytes as they are, code page and all
        }
        at = v.end;
    }
    if (at < line.contentEnd) {
        if (!IsBlankByte(b[at]) && !AllBlank(b, at, line.contentEnd)) {
            return {"", _("what follows its last value touches it"), {Check::NumberQuotes, Check::NumberJunk}};
        }
        const std::string rest = Trimmed(b, at, line.contentEnd);
        if (!rest.empty()) shaped += ' ' + rest;
    }
    if (shaped.size() > kLineLimit) return {"", _("re-spaced, its line would be longer than 160 characters")};
    return {shaped, ""};
}

struct Shaping {
    Bytes bytes;
    std::vector<LeftAsIs> leftAsIs;
    std::vector<std::vector<Check>> explainedBy;  // per leftAsIs
};

// The shaped text of `b`: lines touching [from, to) are shaped, the others
// kept byte for byte. finalLineEnd: a last line without a line end gets one.
Shaping Shape(const Bytes& b, const Reading& reading, uint32_t from, uint32_t to, bool finalLineEnd) {
    Shaping shaping;
    Bytes& out = shaping.bytes;
    const bool whole = from == 0 && to >= b.size();
    const std::string lineEnd = LineEndOf(b, reading);
    auto put = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
    auto putSlice = [&](uint32_t p, uint32_t q) { out.insert(out.end(), b.begin() + p, b.begin() + q); };
    auto inRange = [&](uint32_t p, uint32_t q) {
        return whole || (p < to && q > from) || (p == q && p >= from && p < to);
    };
    auto keep = [&](const std::string& reason, uint32_t offset, std::vector<Check> checks) {
        LeftAsIs left;
        left.offset = offset;
        left.reason = reason;
        shaping.leftAsIs.push_back(std::move(left));
        shaping.explainedBy.push_back(std::move(checks));
    };

    putSlice(0, reading.prefix);
    bool written = false;       // a line has been written
    bool blankPending = false;  // blank lines since the last one written
    bool off = false;           // inside `; qtrc fmt: off`
    const size_t count = reading.lines.size();
    // A line's end as the shape writes it; the last line's own when it has none.
    auto endOf = [&](const PhysicalLine& line, size_t index) {
        // A range changes no line end: each of its lines keeps its own (a
        // line end made or dropped there could pair with one kept beside
        // it, and the lines would no longer be the same lines).
        if (!whole) return Slice(b, line.contentEnd, line.end);
        if (line.end == line.contentEnd && index + 1 == count) {
            // Inside a statement (an open text runs to the end) the bytes
            // after the last line end are not read; a line end would add them.
            if (finalLineEnd && line.statement < 0) return lineEnd;
            keep(_("the last line has no line end, and with one the compiler would read it"), line.begin,
                 {Check::MissingLineEnd});
            return std::string();
        }
        return lineEnd;
    };
    for (size_t i = 0; i < count;) {
        const PhysicalLine& line = reading.lines[i];
        const bool statement = line.statement >= 0;
        const size_t last = statement ? std::max(i, reading.statements[line.statement].lastLine) : i;
        const uint32_t unitBegin = line.begin, unitEnd = reading.lines[last].end;
        if (!inRange(unitBegin, unitEnd)) {
            // Its directive holds for the range after it all the same.
            if (!statement) {
                const int directive = FormatDirective(Trimmed(b, line.begin, line.contentEnd));
                if (directive != 0) off = directive < 0;
            }
            putSlice(unitBegin, unitEnd);
            written = true;
            blankPending = false;
            i = last + 1;
            continue;
        }
        // The unit's lines as they are, each with its line end as endOf writes it.
        auto verbatim = [&] {
            if (blankPending) put(lineEnd);
            blankPending = false;
            for (size_t k = i; k <= last; ++k) {
                putSlice(reading.lines[k].begin, reading.lines[k].contentEnd);
                put(endOf(reading.lines[k], k));
            }
            written = true;
        };
        if (!statement && !line.zeroByte && !line.cut && AllBlank(b, line.begin, line.contentEnd)) {
            if (off) {
                verbatim();
            } else if (whole) {
                blankPending = written;
            } else {
                putSlice(line.begin, line.end);  // a range keeps its blank lines as they are
            }
            i = last + 1;
            continue;
        }
        if (statement) {
            if (off) {
                verbatim();
            } else {
                const ShapedStatement shaped = ShapeStatement(b, reading, reading.statements[line.statement]);
                if (!shaped.keptBecause.empty()) {
                    keep(shaped.keptBecause, reading.statements[line.statement].tokenBegin, shaped.explainedBy);
                    verbatim();
                } else {
                    if (blankPending) put(lineEnd);
                    blankPending = false;
                    put(shaped.line);
                    put(endOf(line, i));
                    written = true;
                }
            }
            i = last + 1;
            continue;
        }
        // A line outside statements.
        const std::string comment = Trimmed(b, line.begin, line.contentEnd);
        const int directive = FormatDirective(comment);
        // A range cannot put a line end before it (it changes no line end).
        const bool markFirst = !whole && out.empty() && comment.compare(0, 3, "\xEF\xBB\xBF") == 0;
        if (line.cut || line.zeroByte || (off && directive != 1) || markFirst) {
            if (line.cut && !off) {
                keep(_("its line is longer than the reader's 160 characters, which cuts it"), line.begin,
                     {Check::LineTooLong});
            }
            if (line.zeroByte && !off) {
                keep(_("a zero byte hides the rest of its line from the reader"), line.begin, {Check::ZeroByte});
            }
            verbatim();
        } else {
            if (blankPending) put(lineEnd);
            blankPending = false;
            put(comment);
            put(endOf(line, i));
            written = true;
        }
        if (directive != 0) off = directive < 0;
        i = last + 1;
    }
    // Bytes 0xEF 0xBB 0xBF are a byte order mark only at the very start,
    // where the reader skips them: a line that begins with them stays
    // behind a line end when the blank lines before it go.
    auto bomAt = [](const Bytes& bytes) {
        return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    };
    if (whole && bomAt(out) && !bomAt(b)) out.insert(out.begin(), lineEnd.begin(), lineEnd.end());
    // Blank lines alone are a description of defaults; no bytes at all are
    // none (the compiler gives no image): one line end stays.
    if (whole && out.size() == reading.prefix && b.size() > reading.prefix) put(lineEnd);
    // What the reader's lines did not cover stays as it is.
    putSlice(std::min<uint32_t>(reading.readTo, static_cast<uint32_t>(b.size())), static_cast<uint32_t>(b.size()));
    return shaping;
}

// What the guard compares of two texts.
struct Seen {
    std::vector<std::string> comments;  // lines outside statements, and what follows a statement's values
    std::vector<uint32_t> commentLines;
    std::vector<std::string> lineEnds;
    std::vector<uint32_t> lineEndLines;
};

Seen SeenIn(const Bytes& b, const Reading& reading) {
    Seen seen;
    for (size_t i = 0; i < reading.lines.size(); ++i) {
        const PhysicalLine& line = reading.lines[i];
        if (line.end > line.contentEnd) {
            seen.lineEnds.push_back(Slice(b, line.contentEnd, line.end));
            seen.lineEndLines.push_back(static_cast<uint32_t>(i + 1));
        }
        if (line.statement >= 0) {
            const ReadStatement& s = reading.statements[line.statement];
            if (s.firstLine != i || s.lastLine != i || line.cut) continue;
            uint32_t at = s.tokenEnd;
            for (const ReadValue& v : s.values) at = std::max(at, v.end);
            if (at < line.contentEnd) {
                std::string rest = Trimmed(b, at, line.contentEnd);
                if (!rest.empty()) {
                    seen.comments.push_back(std::move(rest));
                    seen.commentLines.push_back(static_cast<uint32_t>(i + 1));
                }
            }
            continue;
        }
        if (AllBlank(b, line.begin, line.contentEnd) && !line.zeroByte) continue;
        seen.comments.push_back(Trimmed(b, line.begin, line.contentEnd));
        seen.commentLines.push_back(static_cast<uint32_t>(i + 1));
    }
    return seen;
}

// A text for a message: bytes outside printable ASCII as \xNN.
std::string Escaped(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (unsigned char c : text.substr(0, 60)) {
        if (c >= 0x20 && c < 0x7F && c != '\\') shown += static_cast<char>(c);
        else shown += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
    return text.size() > 60 ? shown + "..." : shown;
}

uint32_t LineOfOffset(const Bytes& b, size_t offset) {
    SourceText text{Bytes(b.begin(), b.begin() + std::min(offset, b.size()))};
    return text.PositionOf(static_cast<uint32_t>(std::min(offset, b.size()))).line;
}

size_t FirstDifference(const Bytes& a, const Bytes& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

// The guard. Empty when the shaped text passes; otherwise the check it
// failed, what differed and on which line of the shaped text.
struct Verdict {
    GuardCheck failed = GuardCheck::None;
    std::string failure;
    uint32_t line = 0;
};

Verdict Guard(const Bytes& original, const Reading& before, const Bytes& shaped, bool whole,
              const std::function<Bytes(const Bytes&)>& shapeAgain, const Bytes& fixpoint) {
    const Reading after = ReadThroughCompiler(shaped);
    if (after.image != before.image) {
        const size_t at = FirstDifference(before.image, after.image);
        return {GuardCheck::Image,
                Localized("the formatted text compiles to another image (they differ from byte {})", at),
                LineOfOffset(shaped, FirstDifference(original, shaped))};
    }
    const Seen was = SeenIn(original, before), is = SeenIn(shaped, after);
    for (size_t i = 0; i < std::max(was.comments.size(), is.comments.size()); ++i) {
        if (i >= was.comments.size() || i >= is.comments.size() || was.comments[i] != is.comments[i]) {
            const uint32_t line = i < is.commentLines.size() ? is.commentLines[i]
                                  : is.commentLines.empty() ? 0 : is.commentLines.back();
            return {GuardCheck::Comments,
                    i < was.comments.size()
                        ? Localized("comment {} of the original (line {}) is lost or changed", i + 1, was.commentLines[i])
                        : std::string(_("the formatted text has a comment the original has not")),
                    line};
        }
    }
    if (before.texts != after.texts) {
        size_t i = 0;
        while (i < before.texts.size() && i < after.texts.size() && before.texts[i] == after.texts[i]) ++i;
        auto shown = [](const std::vector<std::string>& texts, size_t k) {
            // TRANSLATORS: stands for a quoted text one side lacks, in "quoted text {} reads {}, not {}".
            return k < texts.size() ? "\"" + Escaped(texts[k]) + "\"" : std::string(_("none"));
        };
        return {GuardCheck::Texts,
                Localized("quoted text {} reads {}, not {}", i + 1, shown(after.texts, i), shown(before.texts, i)),
                LineOfOffset(shaped, FirstDifference(original, shaped))};
    }
    // A range keeps every line end as it is; a whole format writes the file's.
    for (size_t i = 0; i < is.lineEnds.size(); ++i) {
        const bool known = whole ? is.lineEnds[i] == LineEndOf(original, before)
                                 : i < was.lineEnds.size() && is.lineEnds[i] == was.lineEnds[i];
        if (!known) return {GuardCheck::LineEnds, _("a line end that is not the file's"), is.lineEndLines[i]};
    }
    if (!whole && is.lineEnds.size() != was.lineEnds.size()) {
        return {GuardCheck::LineEnds, _("a line end made or dropped in a range"), 0};
    }
    const Bytes again = shapeAgain(shaped);
    if (again != fixpoint) {
        return {GuardCheck::Idempotent, _("formatting the result again changes it"),
                LineOfOffset(again, FirstDifference(again, fixpoint))};
    }
    return {};
}

// Lint's finding on each statement left as it is, where it has one.
void AddLintFindings(const Bytes& original, const Reading& reading, Shaping* shaping) {
    if (shaping->leftAsIs.empty()) return;
    const LintReport report = LintBytes(original);
    SourceText text{original};
    for (size_t k = 0; k < shaping->leftAsIs.size(); ++k) {
        LeftAsIs& l = shaping->leftAsIs[k];
        const std::vector<Check>& checks = shaping->explainedBy[k];
        l.line = text.PositionOf(l.offset).line;
        uint32_t begin = l.offset, end = static_cast<uint32_t>(original.size());
        for (const PhysicalLine& line : reading.lines) {
            if (line.begin <= l.offset && l.offset < std::max(line.end, line.begin + 1)) {
                begin = line.begin;
                end = line.statement >= 0 ? reading.lines[reading.statements[line.statement].lastLine].end : line.end;
                break;
            }
        }
        for (const Diagnostic& d : report.diagnostics) {
            const bool explains = std::find(checks.begin(), checks.end(), d.check) != checks.end();
            if (explains && d.offset >= begin && d.offset < std::max(end, l.offset + 1)) {
                l.check = InfoOf(d.check).name;
                l.finding = d.message;
                break;
            }
        }
    }
}

FormatOutcome Format(const Bytes& original, uint32_t from, uint32_t to) {
    FormatOutcome outcome;
    outcome.formatted = original;
    if (original.empty()) return outcome;
    const Reading reading = ReadThroughCompiler(original);
    if (reading.image.empty()) {
        outcome.refused = true;
        outcome.failed = GuardCheck::NoImage;
        outcome.failure = _("the compiler gives no image for it, so nothing can prove a formatted text keeps it");
        return outcome;
    }
    const bool whole = from == 0 && to >= original.size();
    // One attempt: the shaped text and the guard's verdict on it.
    struct Attempt {
        Shaping shaping;
        Bytes shaped;
        Verdict verdict;
    };
    auto attempt = [&](bool finalLineEnd) {
        Attempt a;
        a.shaping = Shape(original, reading, from, to, finalLineEnd);
        a.shaped = a.shaping.bytes;
        if (PlantedFault()) PlantedFault()(&a.shaped);
        auto shapeWhole = [finalLineEnd](const Bytes& b) {
            if (b.empty()) return b;
            return Shape(b, ReadThroughCompiler(b), 0, static_cast<uint32_t>(b.size()), finalLineEnd).bytes;
        };
        // Whole: the result is its own fixpoint. A range: the result and
        // the original come to the same text when formatted whole.
        const Bytes fixpoint = whole ? a.shaped : shapeWhole(original);
        a.verdict = Guard(original, reading, a.shaped, whole, shapeWhole, fixpoint);
        return a;
    };
    Attempt chosen = attempt(true);
    // A last line without a line end is never read; with one it might be,
    // and then it stays without.
    const bool lastLineOpen = !reading.lines.empty() && reading.lines.back().end == reading.lines.back().contentEnd;
    if (chosen.verdict.failed != GuardCheck::None && lastLineOpen) {
        Attempt without = attempt(false);
        if (without.verdict.failed == GuardCheck::None) chosen = std::move(without);
    }
    Shaping& shaping = chosen.shaping;
    Bytes& shaped = chosen.shaped;
    const Verdict& verdict = chosen.verdict;
    AddLintFindings(original, reading, &shaping);
    outcome.leftAsIs = std::move(shaping.leftAsIs);
    if (verdict.failed != GuardCheck::None) {
        outcome.refused = true;
        outcome.failed = verdict.failed;
        outcome.failure = verdict.failure;
        outcome.failureLine = verdict.line;
        outcome.rejected = std::move(shaped);
        return outcome;
    }
    outcome.changed = shaped != original;
    outcome.formatted = std::move(shaped);
    return outcome;
}

}  // namespace

const char* GuardCheckName(GuardCheck check) {
    switch (check) {
        case GuardCheck::None: return "none";
        case GuardCheck::NoImage: return "no-image";
        case GuardCheck::Image: return "image";
        case GuardCheck::Comments: return "comments";
        case GuardCheck::Texts: return "texts";
        case GuardCheck::LineEnds: return "line-ends";
        case GuardCheck::Idempotent: return "idempotent";
    }
    return "?";
}

FormatOutcome FormatDescription(const Bytes& original) {
    return Format(original, 0, static_cast<uint32_t>(original.size()));
}

FormatOutcome FormatDescriptionRange(const Bytes& original, uint32_t begin, uint32_t end) {
    // An empty range (a place) is the line that holds it.
    return Format(original, begin, std::max(end, begin + 1));
}

void SetShapedBytesFaultForTests(ShapedBytesFault fault) { PlantedFault() = std::move(fault); }
