// The linter's events, and its findings about lines, keyword tokens,
// statements and quoted texts (lint_observer.h).
#include "lint_observer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include "text_decode.h"
#include "text_out.h"
#include "messages.h"

const char* KeywordName(int32_t id) {
    for (const KeywordRow* row = KeywordTable; row->Keyword != nullptr; ++row) {
        if (row->Id == id) return row->Keyword;
    }
    return "?";
}

namespace {

// The keyword a token that names none was probably meant to be: what
// the message says of it, and what replaces the token (empty: none).
struct Suggestion {
    std::string said;
    std::string replacement;
    std::string title;
};

Suggestion SuggestionFor(const std::string& token) {
    std::string bare = token;
    if (!bare.empty() && bare.back() == ';') {
        bare.pop_back();
        if (FindKeyword(bare.c_str(), KeywordTable) != IdOf(Keyword::None)) {
            return {Localized("; the semicolon belongs to the token: write '{}' and a blank", bare), bare + " ",
                    Localized("Write '{}' and a blank", bare)};
        }
    }
    const char* best = nullptr;
    size_t bestDistance = 3;
    for (const KeywordRow* row = KeywordTable; row->Keyword != nullptr; ++row) {
        if (Lower(row->Keyword) == Lower(bare)) {
            return {Localized("; wrong letter case: did you mean '{}'?", row->Keyword), row->Keyword,
                    Localized("Change to '{}'", row->Keyword)};
        }
        size_t d = EditDistance(Lower(row->Keyword), Lower(bare));
        if (d < bestDistance) {
            bestDistance = d;
            best = row->Keyword;
        }
    }
    if (best != nullptr) return {Localized("; did you mean '{}'?", best), best, Localized("Change to '{}'", best)};
    return {};
}

const char* AsciiName(char c) {
    switch (c) {
    case ' ': return N_("a blank");
    case '*': return "'*'";
    case '"': return "'\"'";
    default: return nullptr;
    }
}

bool IsBlankLine(const char* line) {
    while (IsBlank(*line)) ++line;
    return *line == 0;
}

}  // namespace

void Linter::Finish() {
    late_ = true;
    if (firstWideText_.empty()) return;
    const Bytes& bytes = source_.bytes();
    if (!IsValidUtf8(std::string(bytes.begin(), bytes.end()))) return;
    std::string message = _("this text and the file's others are in UTF-8, but the driver shows texts in code page "
                          "932");
    if (charset_ != Charset::Bytes) {
        message += Localized(": \"{}\" shows as \"{}\"", ShownText(firstWideText_, Charset::Utf8),
                               ShownText(firstWideText_, Charset::Cp932));
    }
    message += _("; save the file in code page 932 (Shift-JIS)");
    // The lines below are shown as the driver reads them; the author's
    // editor shows them in UTF-8.
    if (charset_ == Charset::Cp932) message += _(" (--charset utf-8 shows the lines as written)");
    Add(Check::Utf8Text, firstWideTextAt_, message);
}

void Linter::ByteOrderMark(const DescriptionReader*) {
    Add(Check::ByteOrderMark, 0,
        _("UTF-8 byte order mark: it is stepped over, but texts are stored as their bytes, not converted to "
        "the driver's code page"));
}

void Linter::LineCollected(const DescriptionReader* r, const unsigned char* start, size_t length, bool atEnd) {
    // A long line is cut every 160 characters; it is told once.
    const bool cut = !atEnd && start[length] != '\r' && start[length] != '\n';
    const bool continued = line_.cut;
    const auto lineStart = static_cast<uint32_t>(start - base_);
    line_ = LineState{lineStart, lineStart + static_cast<uint32_t>(length), cut};
    if (!statement_.open && reached_) reached_(line_.start);
    bool blank = IsBlankLine(r->LineBuffer);
    if (const void* zero = memchr(r->LineBuffer, 0, length)) {
        uint32_t at = static_cast<uint32_t>(static_cast<const char*>(zero) - r->LineBuffer);
        Add(Check::ZeroByte, line_.start + at,
            _("zero byte inside the line: the rest of the line is never read"), 1);
    }
    if (cut && !continued) {
        Add(Check::LineTooLong, line_.start + static_cast<uint32_t>(length),
            Localized("line longer than 160 characters: character 161 ('{}') is lost and the characters "
                        "after it are read as a line of their own",
                        Shown(std::string(1, static_cast<char>(start[length])))),
            1);
    }
    InnerByteOrderMarks(r, length);
    // A DOS end-of-file byte after the last line end holds nothing to
    // compile: the reader leaves it unread like any unended line.
    const bool endOfFileMark = length == 1 && start[0] == 0x1A;
    if (atEnd && !blank && !endOfFileMark) {
        Add(Check::MissingLineEnd, line_.start,
            _("the last line has no line end, so it is not compiled: end the file with a line end"));
    }
    if (statement_.open && !blank && !atEnd) RunOnLine(r);
}

void Linter::KeywordRead(const DescriptionReader* r, const char* token, int32_t id) {
    const char* first = r->LineBuffer;
    while (IsBlank(*first)) ++first;
    statement_ = StatementState{
        .open = true,
        .id = id,
        .at = Offset(r, first),
        .lineStart = line_.start,
        .tokenLength = static_cast<size_t>(r->LinePos - first),
        .isMeant = id != IdOf(Keyword::None) || token[0] == '*',
    };
    if (id == IdOf(Keyword::None) && FullWidthToken(r, first)) {
        statement_.isMeant = true;  // a keyword typed in full width
        return;
    }
    if (id == IdOf(Keyword::None) && HiddenInToken(r, first)) {
        statement_.isMeant = true;
        return;
    }
    if (id == IdOf(Keyword::None) && token[0] != '*' && token[0] != 0) {
        MissingStar(r, token);
        return;
    }
    if (id != IdOf(Keyword::None) || token[0] != '*') return;
    size_t span = statement_.tokenLength;
    char next = *r->LinePos;
    bool cut = span >= static_cast<size_t>(kKeywordTokenSize - 1) && next != 0 && !IsBlank(next) &&
               r->LinePos[-1] != ';';
    if (cut) {
        Add(Check::KeywordTooLong, statement_.at,
            _("keyword token longer than 79 characters: it is cut there and names no keyword; the line is "
            "skipped"),
            span);
    } else {
        // The fix takes the word as an editor sees it, up to a blank.
        Suggestion meant = SuggestionFor(token);
        std::optional<LintFix> fix;
        if (!meant.replacement.empty()) {
            fix = LintFix{statement_.at, WordEndAt(statement_.at), meant.replacement, meant.title};
        }
        Add(Check::UnknownKeyword, statement_.at,
            Localized("'{}' is no keyword: the line is skipped{}", Shown(token), meant.said), span, std::move(fix));
    }
}

void Linter::ListStatement(uint32_t count, uint32_t limit) {
    statement_.isList = true;
    if (count < limit) entriesAt_[statement_.id].push_back(statement_.at);
    if (count + 1 > limit) {
        Add(Check::ListOverflow, statement_.at,
            Localized("{} statement dropped: its list is full at {} entries, and its values are not read",
                        KeywordName(statement_.id), limit),
            statement_.tokenLength);
    }
}

void Linter::StatementDone(const DescriptionReader* r, int32_t id) {
    statement_.open = false;
    if (statement_.isMeant) statements.push_back(StatementSpan{statement_.lineStart, line_.end});
    if (id > IdOf(Keyword::None) && line_.start == statement_.lineStart) SecondStatement(r, id);
    if (id <= IdOf(Keyword::None) || statement_.isList) return;
    auto earlier = seen_.find(id);
    if (earlier != seen_.end()) {
        // Its place is before a text whose places streamed, which has
        // gone out: it goes with what needs the whole file.
        const bool wasLate = late_;
        late_ = late_ || statement_.placesStreamed;
        Add(Check::RepeatedStatement, statement_.at,
            Localized("{} given again: it overwrites the values given on line {}", KeywordName(id),
                        LineOf(earlier->second)),
            statement_.tokenLength);
        late_ = wasLate;
    }
    seen_[id] = statement_.at;
}

void Linter::QuotedOpen(const DescriptionReader* r, const char* open) {
    quote_ = QuoteState{
        .opened = *open == '"',
        .at = Offset(r, open),
        .reading = true,
        .start = static_cast<size_t>(open - r->LineBuffer) + 1,
    };
    if (quote_.opened) BeforeOpeningQuote(r, open);
    if (!quote_.opened && FullWidthQuote(r)) return;
    if (!quote_.opened) {
        Add(Check::MissingQuote, Offset(r, r->LinePos),
            Localized("{} expects a quoted text here, but the rest of the line holds no double quote: the "
                        "text is empty",
                        KeywordName(statement_.id)));
    }
}

void Linter::QuotedPartEnd(const DescriptionReader* r) {
    quote_.lastStop = *r->LinePos;
    if (quote_.opened) {
        const char* from = quote_.parts == 0 ? r->LineBuffer + quote_.start : r->LineBuffer;
        quote_.text.append(from, static_cast<const char*>(r->LinePos));
        if (quote_.parts > 0 && quote_.lastStop != '"') quote_.text += '\n';
        ++quote_.parts;
        quote_.closeAt = Offset(r, r->LinePos);
    }
    if (quote_.lastStop == '%') {
        Add(Check::PercentInQuotes, Offset(r, r->LinePos),
            _("percent sign inside a quoted value: the rest of this line is dropped, a closing quote too, and "
            "the value goes on with the next line"),
            1);
    }
}

void Linter::QuotedEnd(const DescriptionReader*, int32_t count, int32_t capacity) {
    quote_.reading = false;
    textCloseAt_ = quote_.opened && quote_.lastStop == '"' ? quote_.closeAt : UINT32_MAX;
    if (!quote_.opened) return;
    if (quote_.lastStop != '"' || quote_.taken > 0) UnclosedQuote();
    const bool wide = std::any_of(quote_.text.begin(), quote_.text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (firstWideText_.empty() && wide) {
        firstWideText_ = quote_.text;
        firstWideTextAt_ = quote_.at;
    }
    if (count > capacity) TextCut(count, capacity);
}

// A full-width form as a message names it: the character and its
// code point, or its bytes when texts are shown as bytes.
std::string Linter::FormName(const char* p, const FullWidthForm& form) const {
    if (charset_ == Charset::Bytes) return Shown(std::string(p, form.length));
    std::string out;
    AppendUtf8(out, form.codePoint);
    return fmt::format("{} (U+{:04X})", out, form.codePoint);
}

void Linter::FullWidthFinding(const DescriptionReader* r, const char* p, const FullWidthForm& form,
                              const std::string& effect) {
    std::string ascii = AsciiName(form.ascii) != nullptr ? _(AsciiName(form.ascii))
                                                         : Localized("the ASCII digit '{}'", form.ascii);
    // Only a form that is a character of the file's encoding is replaced:
    // a scan by code page 932's lengths can meet one inside a UTF-8
    // character.
    const bool character = charset_ == Charset::Bytes || (form.length == 3) == (charset_ == Charset::Utf8);
    std::optional<LintFix> fix;
    if (character) {
        const uint32_t at = Offset(r, p);
        fix = LintFix{at, at + static_cast<uint32_t>(form.length), std::string(1, form.ascii),
                      Localized("Write the ASCII '{}'", form.ascii)};
    }
    Add(Check::FullWidthForm, Offset(r, p),
        Localized("full-width {} where the format needs {}: {}", FormName(p, form), ascii, effect), 0,
        std::move(fix));
}

// A first token that is no keyword but names one with its full-width
// forms made ASCII: `＊InputSlot`, `*PPM　16`, `　*PPM`.
bool Linter::FullWidthToken(const DescriptionReader* r, const char* first) {
    std::string ascii;
    const char* firstForm = nullptr;
    FullWidthForm form{};
    for (const char* p = first; *p != 0 && !IsBlank(*p);) {
        FullWidthForm f = FullWidthAt(p);
        if (f.length != 0 && firstForm == nullptr) {
            firstForm = p;
            form = f;
        }
        if (f.ascii == ' ' && !ascii.empty()) break;
        if (f.length != 0 && f.ascii != ' ') ascii += f.ascii;
        else if (f.length == 0) ascii.append(p, CharacterLength(p));
        p += f.length != 0 ? f.length : CharacterLength(p);
    }
    if (firstForm == nullptr || ascii.empty() || ascii[0] != '*') return false;
    std::string word = ascii.substr(0, ascii.find_first_of("0123456789\""));
    if (FindKeyword(word.c_str(), KeywordTable) == IdOf(Keyword::None)) return false;
    FullWidthFinding(r, firstForm, form, Localized("the line is no {} statement and is skipped", word));
    return true;
}

// No opening quote on the line, but a full-width one.
bool Linter::FullWidthQuote(const DescriptionReader* r) {
    for (const char* p = r->LinePos; *p != 0; p += CharacterLength(p)) {
        FullWidthForm f = FullWidthAt(p);
        if (f.length != 0 && f.ascii == '"') {
            fullWidthQuoteAt_ = Offset(r, p);
            FullWidthFinding(r, p, f, Localized("{} finds no quoted text, and its text is empty",
                                                  KeywordName(statement_.id)));
            return true;
        }
    }
    return false;
}

// The id of the keyword token that begins at p. The reader is read on a
// copy, and with no observer: the look-ahead is no event of the compile.
int32_t Linter::KeywordAt(const DescriptionReader* r, const char* p) {
    DescriptionReader copy = *r;
    copy.LinePos = copy.LineBuffer + (p - r->LineBuffer);
    char token[kKeywordTokenSize];
    ScopedCompileObserver unobserved(nullptr);
    ReadToken(token, kKeywordTokenSize, &copy);
    return FindKeyword(token, KeywordTable);
}

// A first word that is a '*' token once the hidden characters in it
// are left out: `\xC2\xA0*PPM 16`, `*PPM\x0B 16`. The reader keeps
// them in the word, so it names no keyword and the line is skipped.
bool Linter::HiddenInToken(const DescriptionReader* r, const char* first) {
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
    if (hidden == nullptr || visible.size() < 2 || visible[0] != '*') return false;
    std::string word = visible.substr(0, visible.find_first_of("0123456789\""));
    const int32_t id = FindKeyword(word.c_str(), KeywordTable);
    std::string name = found.length == 1 && std::string(found.name) == _("control byte")
                           ? Localized("control byte 0x{:02X}", static_cast<unsigned char>(*hidden))
                           : std::string(found.name);
    Add(Check::InvisibleCharacter, Offset(r, hidden),
        Localized("{} in the line's first word '{}': only spaces and tabs part words, so the word is no "
                    "keyword and {}",
                    name, Shown(std::string(first, static_cast<const char*>(r->LinePos))),
                    id != IdOf(Keyword::None) ? Localized("the {} statement is lost", KeywordName(id))
                            : std::string(_("the line is skipped"))),
        found.length);
    return true;
}

void Linter::MissingStar(const DescriptionReader* r, const char* token) {
    std::string starred = std::string("*") + token;
    if (FindKeyword(starred.c_str(), KeywordTable) == IdOf(Keyword::None)) return;
    // A comment line may begin with a keyword's word; a statement has
    // a value after it.
    const char* p = r->LinePos;
    while (IsBlank(*p)) ++p;
    if (!((*p >= '0' && *p <= '9') || *p == '"' || *p == '-')) return;
    statement_.isMeant = true;
    Add(Check::MissingStar, statement_.at,
        Localized("'{}' begins no statement without its '*': the line is skipped; write '{}'", Shown(token),
                    starred),
        statement_.tokenLength, LintFix{statement_.at, statement_.at, "*", _("Write the keyword's *")});
}

void Linter::SecondStatement(const DescriptionReader* r, int32_t id) {
    const char* p = r->LinePos;
    while (IsBlank(*p)) ++p;
    // A hidden character before it does not save it.
    while (HiddenAt(p).length != 0) p += HiddenAt(p).length;
    if (*p == 0) return;
    int32_t next = KeywordAt(r, p);
    if (next == IdOf(Keyword::None)) return;
    Add(Check::SecondStatement, Offset(r, p),
        Localized("this {} statement is dropped: after the values of {} the rest of the line is not read; "
                    "put each statement on a line of its own",
                    KeywordName(next), KeywordName(id)),
        WordLength(p));
}

void Linter::BeforeOpeningQuote(const DescriptionReader* r, const char* open) {
    uint32_t at = Offset(r, open);
    if (at == numberEnd_) {
        Add(Check::QuotedNumberText, at,
            Localized("this quote closes the quoted number before it, but {} takes it as its text's opening "
                        "quote: the text ends at the next quote, and what follows is read as the next values; "
                        "write the number without quotes",
                        KeywordName(statement_.id)),
            1);
        return;
    }
    const char* first = r->LinePos;
    while (IsBlank(*first)) ++first;
    if (first == open) return;
    const char* last = open;
    while (last > first && IsBlank(last[-1])) --last;
    std::string skipped(first, last);
    if (skipped.size() > 20) skipped = skipped.substr(0, 20) + "...";
    Add(Check::TextBeforeQuote, Offset(r, first),
        Localized("'{}' before the opening quote is skipped unread: {}'s text begins at the quote",
                    Shown(skipped), KeywordName(statement_.id)),
        static_cast<size_t>(last - first));
}

void Linter::InnerByteOrderMarks(const DescriptionReader* r, size_t length) {
    const char* line = r->LineBuffer;
    for (size_t i = 0; i + 3 <= length; ++i) {
        if (memcmp(line + i, "\xEF\xBB\xBF", 3) != 0) continue;
        const char* first = line;
        while (IsBlank(*first)) ++first;
        std::string effect = _("its three bytes are read as text");
        if (first == line + i) {
            int32_t id = KeywordAt(r, line + i + 3);
            effect = id != IdOf(Keyword::None) ? Localized("the {} statement after it is skipped", KeywordName(id))
                             : std::string(_("the line is skipped"));
        }
        Add(Check::InnerByteOrderMark, line_.start + static_cast<uint32_t>(i),
            Localized("byte order mark inside the file (two files joined?): {}", effect), 3);
    }
}

void Linter::UnclosedQuote() {
    size_t taken = quote_.taken;
    Diagnostic d = Finding(Check::UnclosedQuote, quote_.at, "", 1);
    const bool streams = streaming_ && taken > kHeldPlaces;
    if (!streams) d.related = std::move(quote_.swallowed);
    if (quote_.lastStop != '"') {
        d.message = taken == 0 ? std::string(_("this quoted value never closes: it runs to the end of the file"))
                               : LocalizedPlural("this quoted value never closes: it runs to the end of the file and "
                                                 "takes {} statement with it",
                                                 "this quoted value never closes: it runs to the end of the file and "
                                                 "takes {} statements with it",
                                                 taken, taken);
    } else {
        d.message = taken == 0 ? Localized("this quoted value does not close on its line: it runs on to line {}",
                                           LineOf(quote_.closeAt))
                               : LocalizedPlural("this quoted value does not close on its line: it runs on to line {} "
                                                 "and takes {} statement with it",
                                                 "this quoted value does not close on its line: it runs on to line {} "
                                                 "and takes {} statements with it",
                                                 taken, LineOf(quote_.closeAt), taken);
        RelatedPlace close{quote_.closeAt, _("the quoted value closes here")};
        if (!streams) d.related.push_back(std::move(close));
        else if (stream_.place) stream_.place(close);
    }
    // What it takes with it, up to where it closes, is read as no statement.
    if (!d.related.empty() || streams) d.unread = Unread::ToLastRelatedLine;
    if (!streams) {
        Keep(std::move(d));
        return;
    }
    if (stream_.end) stream_.end();
    statement_.placesStreamed = true;
    if (keepLate_) streamed.push_back(std::move(d));
}

void Linter::TextCut(int32_t count, int32_t capacity) {
    size_t total = static_cast<size_t>(count - 1), kept = static_cast<size_t>(capacity - 1);
    std::string message = Localized("text of {} bytes cut to {}: the rest is read but not stored", total, kept);
    const std::string& text = quote_.text;
    bool wide = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (wide && text.size() == total) {
        size_t characters = 0, keptCharacters = 0;
        int splitLead = -1;
        for (size_t i = 0; i < text.size(); ++characters) {
            auto c = static_cast<unsigned char>(text[i]);
            size_t width = IsCp932LeadByte(c) && i + 1 < text.size() ? 2 : 1;
            if (i + width <= kept) ++keptCharacters;
            else if (i < kept) splitLead = c;
            i += width;
        }
        message += Localized(" ({} characters in code page 932, {} of them kept)", characters, keptCharacters);
        if (splitLead >= 0) {
            message += Localized("; the cut splits a double-byte character: the stored text ends in the lone "
                                   "lead byte 0x{:02X}",
                                   splitLead);
        }
    }
    bool oneLine = quote_.parts == 1 && quote_.lastStop == '"';
    Add(Check::TextCut, quote_.at, message, oneLine ? quote_.closeAt - quote_.at + 1 : 0);
}

void Linter::Add(Check check, uint32_t offset, std::string message, size_t length, std::optional<LintFix> fix) {
    Diagnostic d = Finding(check, offset, std::move(message), length);
    d.fix = std::move(fix);
    Keep(std::move(d));
}

// A finding is kept unless this pass leaves its kind to another: the
// findings that need the whole file (after the dispatch, at the end)
// or the others.
void Linter::Keep(Diagnostic d) {
    if (late_ ? !keepLate_ : !keepOthers_) return;
    diagnostics.push_back(std::move(d));
}

// A finding about a whole statement: its range is the keyword token.
void Linter::AddAtKeyword(Check check, uint32_t offset, std::string message) {
    Add(check, offset, std::move(message), TokenLengthAt(offset));
}

size_t Linter::TokenLengthAt(uint32_t offset) const {
    const Bytes& bytes = source_.bytes();
    size_t n = 0;
    while (offset + n < bytes.size()) {
        unsigned char c = bytes[offset + n];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0) break;
        ++n;
    }
    return n;
}

// The end of the word at offset as an editor sees it: up to a blank or
// the line's end. Unlike a token, it goes on past a zero byte.
uint32_t Linter::WordEndAt(uint32_t offset) const {
    const Bytes& bytes = source_.bytes();
    uint32_t end = offset;
    while (end < bytes.size() && bytes[end] != ' ' && bytes[end] != '\t' && bytes[end] != '\r' && bytes[end] != '\n') {
        ++end;
    }
    return end;
}

// The first quoted text on the line of the statement at `statement`,
// quotes and all, written as `text` in quotes; none when the line holds
// no closed text, or when `text` is empty or does not show as text (an
// editor could not write it).
std::optional<LintFix> Linter::QuotedTextFix(uint32_t statement, const std::string& text) const {
    const std::string shown = Shown(text);
    if (shown.empty() || shown.find("\\x") != std::string::npos) return std::nullopt;
    const Bytes& bytes = source_.bytes();
    uint32_t lineEnd = statement;
    while (lineEnd < bytes.size() && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n') ++lineEnd;
    uint32_t open = statement;
    while (open < lineEnd && bytes[open] != '"') ++open;
    uint32_t close = open + 1;
    while (close < lineEnd && bytes[close] != '"') ++close;
    if (close >= lineEnd) return std::nullopt;
    return LintFix{open, close + 1, "\"" + text + "\"", Localized("Change to \"{}\"", shown)};
}

size_t Linter::WordLength(const char* p) {
    size_t n = 0;
    while (p[n] != 0 && !IsBlank(p[n]) && p[n] != '"') ++n;
    return n;
}

uint32_t Linter::Offset(const DescriptionReader* r, const char* p) const {
    return line_.start + static_cast<uint32_t>(p - r->LineBuffer);
}

// A line the values of the current statement reached. Its statement,
// if it has one, is lost: the dispatch drops the rest of the line on
// which the values ended.
void Linter::RunOnLine(const DescriptionReader* r) {
    const int32_t id = KeywordAt(r, r->LineBuffer);
    if (id == IdOf(Keyword::None)) return;
    const char* first = r->LineBuffer;
    while (IsBlank(*first)) ++first;
    uint32_t at = Offset(r, first);
    if (quote_.reading) {
        // Told with the text that took it, at its opening quote.
        RelatedPlace place{at, Localized("this {} statement is part of the text of the {} statement on line {}",
                                           KeywordName(id), KeywordName(statement_.id), LineOf(statement_.at))};
        ++quote_.taken;
        if (!streaming_ || quote_.taken <= kHeldPlaces) {
            quote_.swallowed.push_back(std::move(place));
            return;
        }
        // One place too many to hold: the finding goes out now, with the
        // findings before it (so a swallowed-statement finding is no
        // longer at hand), and its places as they come.
        if (quote_.taken == kHeldPlaces + 1) {
            statement_.swallowedAt = SIZE_MAX;
            if (stream_.begin) stream_.begin(quote_.at);
            for (const RelatedPlace& held : quote_.swallowed) {
                if (stream_.place) stream_.place(held);
            }
            quote_.swallowed = {};
        }
        if (stream_.place) stream_.place(place);
        return;
    }
    if (++statement_.swallowed > 1 && statement_.swallowedAt < diagnostics.size()) {
        diagnostics[statement_.swallowedAt].related.push_back(RelatedPlace{
            at, Localized("this {} statement is lost too", KeywordName(id))});
        return;
    }
    statement_.swallowedAt = diagnostics.size();
    Add(Check::SwallowedStatement, at,
        Localized("this {} statement is lost: the values of the {} statement on line {} ran on into this "
                    "line",
                    KeywordName(id), KeywordName(statement_.id), LineOf(statement_.at)),
        TokenLengthAt(at));
}
