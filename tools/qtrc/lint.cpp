#include "lint.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include <fmt/format.h>

#include "compile_observer.h"
#include "image_cache.h"
#include "staging_record.h"

const std::vector<CheckInfo> kLintChecks = {
    {"unknown-keyword", Severity::Warning, "a line begins with '*' but names no keyword: it is skipped"},
    {"keyword-too-long", Severity::Warning, "a keyword token longer than 79 characters is cut and names no keyword"},
    {"swallowed-statement", Severity::Warning, "a statement's values ran on into the next line and took its statement"},
    {"missing-value", Severity::Warning, "a number is missing from its statement's line and is looked for further on"},
    {"list-overflow", Severity::Warning, "a list statement beyond its list's limit is dropped unread"},
    {"repeated-statement", Severity::Warning, "a scalar or block statement given again overwrites the earlier one"},
    {"text-cut", Severity::Warning, "a quoted text longer than its room (127 or 79 characters) is cut"},
    {"line-too-long", Severity::Warning, "a line longer than 160 characters loses its 161st character"},
    {"number-sign", Severity::Warning, "a sign where none is read: the number reads 0"},
    {"hex-prefix", Severity::Warning, "a hexadecimal number without its leading 0 reads 0"},
    {"number-junk", Severity::Warning, "digits run into letters: the letters are not read"},
    {"number-wrap", Severity::Warning, "a number that does not fit 32 bits wraps around"},
    {"fraction-dropped", Severity::Warning, "a fraction is skipped: 1.5 reads as 1"},
    {"number-quotes", Severity::Warning, "two numbers each in its own quotes: the second reads 0"},
    {"malformed-number", Severity::Warning, "no number where one is read: it reads 0"},
    {"missing-quote", Severity::Warning, "no opening quote where a quoted text is read: the text is empty"},
    {"unclosed-quote", Severity::Warning, "a quoted value that never closes runs to the end of the file"},
    {"percent-in-quotes", Severity::Warning, "a percent sign inside a quoted value drops the rest of its line"},
    {"missing-line-end", Severity::Warning, "the last line has no line end: it is not compiled"},
    {"zero-byte", Severity::Warning, "a zero byte inside a line hides the rest of the line"},
    {"byte-order-mark", Severity::Warning, "a byte order mark is stepped over; texts are not converted"},
    {"empty-file", Severity::Warning, "a file of zero bytes gives no image at all"},
    {"default-unmatched", Severity::Note, "a default that matches no entry of its list"},
};

int LintReport::Warnings() const {
    return static_cast<int>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                          [](const Diagnostic& d) { return d.severity == Severity::Warning; }));
}

int LintReport::Notes() const { return static_cast<int>(diagnostics.size()) - Warnings(); }

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* KeywordName(int32_t id) {
    for (const KeywordRow* row = KeywordTable; row->Keyword != nullptr; ++row) {
        if (row->Id == id) return row->Keyword;
    }
    return "?";
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

size_t EditDistance(const std::string& a, const std::string& b) {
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

// The keyword a token that names none was probably meant to be.
std::string Suggestion(const std::string& token) {
    std::string bare = token;
    if (!bare.empty() && bare.back() == ';') {
        bare.pop_back();
        if (FindKeyword(bare.c_str(), KeywordTable) != 0) {
            return fmt::format("; the semicolon belongs to the token: write '{}' and a blank", bare);
        }
    }
    const char* best = nullptr;
    size_t bestDistance = 3;
    for (const KeywordRow* row = KeywordTable; row->Keyword != nullptr; ++row) {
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

std::string Shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) out += fmt::format("\\x{:02X}", c);
        else out += static_cast<char>(c);
    }
    return out;
}

// Turns the compiler's events into diagnostics. Positions: the observer
// knows where in the file the line in LineBuffer began, so a pointer into
// LineBuffer is an offset in the file.
class Linter : public CompileObserver {
public:
    explicit Linter(const SourceText& source) : source_(source) {}
    std::vector<Diagnostic> diagnostics;

    void ByteOrderMark(const DescriptionReader*) override {
        if (quiet_) return;
        Add(Severity::Warning, "byte-order-mark", 0,
            "UTF-8 byte order mark: it is stepped over, but texts are stored as their bytes, not converted to "
            "the driver's code page");
    }

    void LineCollected(const DescriptionReader* r, const unsigned char* start, size_t length, bool atEnd) override {
        if (quiet_) return;
        base_ = static_cast<const unsigned char*>(r->ViewBase);
        lineStart_ = static_cast<uint32_t>(start - base_);
        bool blank = IsBlankLine(r->LineBuffer);
        if (const void* zero = memchr(r->LineBuffer, 0, length)) {
            uint32_t at = static_cast<uint32_t>(static_cast<const char*>(zero) - r->LineBuffer);
            Add(Severity::Warning, "zero-byte", lineStart_ + at,
                "zero byte inside the line: the rest of the line is never read");
        }
        if (!atEnd && start[length] != '\r' && start[length] != '\n') {
            Add(Severity::Warning, "line-too-long", lineStart_ + static_cast<uint32_t>(length),
                fmt::format("line longer than 160 characters: character 161 ('{}') is lost and the characters "
                            "after it are read as a line of their own",
                            Shown(std::string(1, static_cast<char>(start[length])))));
        }
        if (atEnd && !blank) {
            Add(Severity::Warning, "missing-line-end", lineStart_,
                "the last line has no line end, so it is not compiled: end the file with a line end");
        }
        if (inStatement_ && !blank && !atEnd) RunOnLine(r);
    }

    void KeywordRead(const DescriptionReader* r, const char* token, int32_t id) override {
        if (quiet_) return;
        const char* first = r->LineBuffer;
        while (IsBlank(*first)) ++first;
        statementAt_ = Offset(r, first);
        statementLineStart_ = lineStart_;
        statementId_ = id;
        statementIsList_ = false;
        swallowed_ = 0;
        inStatement_ = true;
        if (id != 0 || token[0] != '*') return;
        size_t span = static_cast<size_t>(r->LinePos - first);
        char next = *r->LinePos;
        bool cut = span >= static_cast<size_t>(kKeywordTokenSize - 1) && next != 0 && !IsBlank(next) &&
                   r->LinePos[-1] != ';';
        if (cut) {
            Add(Severity::Warning, "keyword-too-long", statementAt_,
                "keyword token longer than 79 characters: it is cut there and names no keyword; the line is "
                "skipped");
        } else {
            Add(Severity::Warning, "unknown-keyword", statementAt_,
                fmt::format("'{}' is no keyword: the line is skipped{}", Shown(token), Suggestion(token)));
        }
    }

    void ListStatement(uint32_t count, uint32_t limit) override {
        if (quiet_) return;
        statementIsList_ = true;
        if (count + 1 > limit) {
            Add(Severity::Warning, "list-overflow", statementAt_,
                fmt::format("{} statement dropped: its list is full at {} entries, and its values are not read",
                            KeywordName(statementId_), limit));
        }
    }

    void StatementDone(const DescriptionReader*, int32_t id) override {
        if (quiet_) return;
        inStatement_ = false;
        if (swallowed_ > 1) {
            Add(Severity::Note, "swallowed-statement", statementAt_,
                fmt::format("{} statements in all were lost to the values of this {}", swallowed_, KeywordName(id)));
        }
        if (id <= 0 || statementIsList_) return;
        auto earlier = seen_.find(id);
        if (earlier != seen_.end()) {
            Add(Severity::Warning, "repeated-statement", statementAt_,
                fmt::format("{} given again: it overwrites the values given on line {}", KeywordName(id),
                            LineOf(earlier->second)));
        }
        seen_[id] = statementAt_;
    }

    void QuotedOpen(const DescriptionReader* r, const char* open) override {
        if (quiet_) return;
        quoteOpened_ = *open == '"';
        quoteAt_ = Offset(r, open);
        lastStop_ = 0;
        if (!quoteOpened_) {
            Add(Severity::Warning, "missing-quote", Offset(r, r->LinePos),
                fmt::format("{} expects a quoted text here, but the rest of the line holds no double quote: the "
                            "text is empty",
                            KeywordName(statementId_)));
        }
    }

    void QuotedPartEnd(const DescriptionReader* r) override {
        if (quiet_) return;
        lastStop_ = *r->LinePos;
        if (lastStop_ == '%') {
            Add(Severity::Warning, "percent-in-quotes", Offset(r, r->LinePos),
                "percent sign inside a quoted value: the rest of this line is dropped, a closing quote too, and "
                "the value goes on with the next line");
        }
    }

    void QuotedEnd(const DescriptionReader*, int32_t count, int32_t capacity) override {
        if (quiet_ || !quoteOpened_) return;
        if (lastStop_ != '"') {
            Add(Severity::Warning, "unclosed-quote", quoteAt_,
                "this quoted value never closes: it runs to the end of the file");
        }
        if (count > capacity) {
            Add(Severity::Warning, "text-cut", quoteAt_,
                fmt::format("text of {} characters cut to {}: the rest is read but not stored", count - 1,
                            capacity - 1));
        }
    }

    void NumberBegin(const DescriptionReader* r, bool hex) override {
        if (quiet_) return;
        numberHex_ = hex;
        numberAt_ = Offset(r, r->LinePos);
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
    }

    void Dispatched(const ImageHeader* h, const StagingRecord* s) override {
        if (quiet_) return;
        CheckDefaults(h, s);
    }

private:
    uint32_t LineOf(uint32_t offset) const { return source_.PositionOf(offset).line; }

    void Add(Severity severity, const char* check, uint32_t offset, std::string message) {
        diagnostics.push_back(Diagnostic{severity, check, std::move(message), offset});
    }

    uint32_t Offset(const DescriptionReader* r, const char* p) const {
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
        if (id == 0) return;
        if (++swallowed_ > 1) return;
        const char* first = r->LineBuffer;
        while (IsBlank(*first)) ++first;
        Add(Severity::Warning, "swallowed-statement", Offset(r, first),
            fmt::format("this {} statement is lost: the values of the {} statement on line {} ran on into this "
                        "line",
                        KeywordName(id), KeywordName(statementId_), LineOf(statementAt_)));
    }

    void NoNumber(const DescriptionReader* r) {
        const char* p = r->LinePos;
        char c = *p;
        const char* kind = numberHex_ ? "hexadecimal" : "decimal";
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
            Add(Severity::Warning, "number-quotes", Offset(r, p),
                "a number in quotes of its own after a quoted number reads 0: put the numbers in one pair of "
                "quotes, or write them without quotes");
        } else if (c == '+' || (numberHex_ && c == '-')) {
            Add(Severity::Warning, "number-sign", Offset(r, p),
                fmt::format("'{}' before a {} number: no sign is read here, and the number reads 0", c, kind));
        } else if (!numberHex_ && p > r->LineBuffer && p[-1] == '-') {
            Add(Severity::Warning, "number-sign", Offset(r, p - 1),
                "minus sign without digits right after it: the number reads 0");
        } else if (numberHex_ && std::isxdigit(static_cast<unsigned char>(c))) {
            Add(Severity::Warning, "hex-prefix", Offset(r, p),
                fmt::format("hexadecimal number without its leading 0 reads 0: write 0x{}", Shown(WordAt(p))));
        } else {
            Add(Severity::Warning, "malformed-number", Offset(r, p),
                fmt::format("{} expects a {} number here, found '{}': it reads 0", KeywordName(statementId_), kind,
                            Shown(WordAt(p))));
        }
    }

    void FoundNumber(const DescriptionReader* r, uint32_t value) {
        const char* end = fraction_ != nullptr ? fraction_ : r->LinePos;
        const char* digits = end;
        auto isDigit = [this](char c) {
            return numberHex_ ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        };
        while (digits > r->LineBuffer && isDigit(digits[-1])) --digits;
        uint32_t at = Offset(r, digits);
        bool negative = !numberHex_ && digits > r->LineBuffer && digits[-1] == '-';
        std::string written(negative ? digits - 1 : digits, static_cast<const char*>(r->LinePos));
        char next = *r->LinePos;
        if (next != 0 && !IsBlank(next) && next != '"') {
            Add(Severity::Warning, "number-junk", Offset(r, r->LinePos),
                fmt::format("the number runs into '{}': {} reads as {}", Shown(WordAt(r->LinePos)),
                            Shown(written + WordAt(r->LinePos)), Written(value)));
        }
        if (fraction_ != nullptr) {
            Add(Severity::Warning, "fraction-dropped", Offset(r, fraction_),
                fmt::format("fraction dropped: {} reads as {}", Shown(written), Written(value)));
        }
        // Does the number the digits spell fit 32 bits?
        const char* significant = digits;
        while (significant < end - 1 && *significant == '0') ++significant;
        size_t count = static_cast<size_t>(end - significant);
        bool wraps;
        if (numberHex_) {
            wraps = count > 8;
        } else if (count > 10) {
            wraps = true;
        } else {
            uint64_t exact = 0;
            for (const char* d = significant; d < end; ++d) exact = exact * 10 + static_cast<uint64_t>(*d - '0');
            wraps = exact > (negative ? 0x80000000ull : 0x7FFFFFFFull);
        }
        if (wraps) {
            Add(Severity::Warning, "number-wrap", negative ? at - 1 : at,
                fmt::format("{} does not fit 32 bits: it wraps around and reads as {}",
                            Shown(std::string(negative ? digits - 1 : digits, end)), Written(value)));
        }
    }

    std::string Written(uint32_t value) const {
        return numberHex_ ? fmt::format("0x{:X}", value) : fmt::format("{}", static_cast<int32_t>(value));
    }

    static std::string WordAt(const char* p) {
        std::string word;
        while (*p != 0 && !IsBlank(*p) && *p != '"' && word.size() < 20) word += *p++;
        return word;
    }

    void CheckDefaults(const ImageHeader* h, const StagingRecord* s) {
        auto given = [this](int32_t id) { return seen_.count(id) != 0; };
        if (given(10)) {
            bool match = false;
            std::string values;
            for (uint32_t i = 0; i < h->ResolutionCount; ++i) {
                match = match || s->Resolution[i].Value1 == h->DefaultResolution;
                values += fmt::format("{}{}", i ? ", " : "", s->Resolution[i].Value1);
            }
            if (!match) {
                Add(Severity::Note, "default-unmatched", seen_[10],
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
                Add(Severity::Note, "default-unmatched", seen_[12],
                    fmt::format("*DefaultInputSlot \"{}\" matches no *InputSlot entry", Shown(d.Text)));
            } else if (same->Value != d.Value) {
                Add(Severity::Note, "default-unmatched", seen_[12],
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
            bool named = false, equal = false;
            for (const auto& [entries, count] : lists) {
                for (uint32_t i = 0; i < count; ++i) {
                    if (strcmp(entries[i].Text, d.Text) != 0) continue;
                    named = true;
                    equal = equal || memcmp(entries[i].Value, d.Value, sizeof d.Value) == 0;
                }
            }
            if (!named) {
                Add(Severity::Note, "default-unmatched", seen_[19],
                    fmt::format("*DefaultForm \"{}\" matches no *FormPort, *FormLand, *FormPortCompatible or "
                                "*FormLandCompatible entry",
                                Shown(d.Text)));
            } else if (!equal) {
                Add(Severity::Note, "default-unmatched", seen_[19],
                    fmt::format("*DefaultForm \"{}\": the form entries of that name have other values",
                                Shown(d.Text)));
            }
        }
    }

    const SourceText& source_;
    const unsigned char* base_ = nullptr;
    uint32_t lineStart_ = 0;
    bool quiet_ = false;

    bool inStatement_ = false;
    int32_t statementId_ = 0;
    uint32_t statementAt_ = 0;
    uint32_t statementLineStart_ = 0;
    bool statementIsList_ = false;
    int swallowed_ = 0;
    std::map<int32_t, uint32_t> seen_;  // scalar and block keywords: their last statement

    bool quoteOpened_ = false;
    uint32_t quoteAt_ = 0;
    char lastStop_ = 0;

    bool numberHex_ = false;
    uint32_t numberAt_ = 0;
    uint32_t numberLineStart_ = 0;
    const char* fraction_ = nullptr;
};

}  // namespace

LintReport LintDescription(const std::string& path) {
    LintReport report;
    std::ifstream file(path, std::ios::binary);
    if (!file) return report;
    Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return report;
    report.readable = true;
    report.source = SourceText(bytes);
    if (bytes.empty()) {
        report.diagnostics.push_back(
            Diagnostic{Severity::Warning, "empty-file", "the file is empty: LoadQTRInfo gives no image for it", 0});
    } else {
        Linter linter(report.source);
        CompileObserver* before = SetCompileObserver(&linter);
        unsigned char* image = CompileDescription(path.c_str());
        SetCompileObserver(before);
        if (image == nullptr) {
            report.readable = false;
            return report;
        }
        GlobalFree(image);
        report.diagnostics = std::move(linter.diagnostics);
    }
    std::stable_sort(report.diagnostics.begin(), report.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.offset < b.offset; });
    for (Diagnostic& d : report.diagnostics) {
        SourceText::Position p = report.source.PositionOf(d.offset);
        d.line = p.line;
        d.column = p.column;
    }
    return report;
}
