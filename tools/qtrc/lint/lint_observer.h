// The linter: a compile observer that turns what the reader and the
// dispatch do into findings. Its events and the line, statement and text
// findings are in lint_observer.cpp, the number findings in
// lint_numbers.cpp, the findings about defaults in lint_defaults.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compile_observer.h"
#include "staging_record.h"
#include "format_table.h"
#include "lint.h"
#include "lint_characters.h"
#include "lint_checks.h"
#include "lint_directives.h"

// A keyword's text with its star ("*PPM"), by id.
const char* KeywordName(int32_t id);

// Positions: the observer knows where in the file the line in LineBuffer
// began, so a pointer into LineBuffer is an offset in the file.
class Linter : public CompileObserver {
public:
    // base: the first byte of the bytes being compiled.
    Linter(const SourceText& source, const unsigned char* base, Charset charset)
        : source_(source), base_(base), charset_(charset) {}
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
    // A finding holds at most kHeldPlaces related places when they stream
    // (LintBytesTo; LintBytes holds them all). A finding with more is
    // one of `streamed`: the first pass keeps it there, without its
    // places, as it needs the whole text it took; the second tells
    // `begin` when its places begin to stream (it goes out then), hands
    // each place to `place` and ends it with `end`.
    static constexpr size_t kHeldPlaces = 64;
    struct PlaceStream {
        std::function<void(uint32_t at)> begin;
        std::function<void(const RelatedPlace&)> place;
        std::function<void()> end;
    };
    void StreamPlaces(PlaceStream stream) {
        streaming_ = true;
        stream_ = std::move(stream);
    }
    std::vector<Diagnostic> streamed;
    // After the compile: what needs the whole file.
    void Finish();

    void ByteOrderMark(const DescriptionReader*) override;
    void LineCollected(const DescriptionReader* r, const unsigned char* start, size_t length, bool atEnd) override;
    void KeywordRead(const DescriptionReader* r, const char* token, int32_t id) override;
    void ListStatement(uint32_t count, uint32_t limit) override;
    void StatementDone(const DescriptionReader* r, int32_t id) override;
    void QuotedOpen(const DescriptionReader* r, const char* open) override;
    void QuotedPartEnd(const DescriptionReader* r) override;
    void QuotedEnd(const DescriptionReader*, int32_t count, int32_t capacity) override;
    void NumberBegin(const DescriptionReader* r, bool hex) override;
    void NumberFraction(const DescriptionReader* r) override;
    void NumberEnd(const DescriptionReader* r, bool found, uint32_t value) override;
    void Dispatched(const ImageHeader* h, const StagingRecord* s) override;

private:
    // The line collected last.
    struct LineState {
        uint32_t start = 0;
        uint32_t end = 0;
        bool cut = false;  // at 160 characters
    };
    // The statement being read, from its keyword token to StatementDone.
    struct StatementState {
        bool open = false;
        int32_t id = IdOf(Keyword::None);
        uint32_t at = 0;  // its first token
        uint32_t lineStart = 0;
        bool isList = false;
        size_t tokenLength = 0;
        bool isMeant = false;  // a statement, not a comment: it has a keyword or was meant to
        int swallowed = 0;     // statements its values ran on into
        size_t swallowedAt = SIZE_MAX;  // its swallowed-statement finding
        bool placesStreamed = false;    // a text of it took more than kHeldPlaces statements
    };
    // The quoted text being read.
    struct QuoteState {
        bool opened = false;  // an opening quote was found
        uint32_t at = 0;
        char lastStop = 0;  // what ended its last part: '"', '%' or the line's end
        bool reading = false;
        int parts = 0;
        size_t start = 0;  // in LineBuffer: the first character after the opening quote
        std::string text = {};  // as read, before the cut
        std::vector<RelatedPlace> swallowed = {};  // the statements it took (streaming: the first ones)
        size_t taken = 0;                           // how many it took
        uint32_t closeAt = 0;
    };
    // The number being read.
    struct NumberState {
        bool hex = false;
        uint32_t at = 0;
        uint32_t lineStart = 0;
        const char* fraction = nullptr;  // its full stop, when it has one
    };
    struct NamedEntry {
        const char* text;
        int32_t listId;  // the list keyword's id
        uint32_t index;
    };

    // lint_observer.cpp: lines, statements, texts.
    std::string Shown(const std::string& text) const { return ShownText(text, charset_); }
    std::string FormName(const char* p, const FullWidthForm& form) const;
    void FullWidthFinding(const DescriptionReader* r, const char* p, const FullWidthForm& form,
                          const std::string& effect);
    bool FullWidthToken(const DescriptionReader* r, const char* first);
    bool FullWidthQuote(const DescriptionReader* r);
    int32_t KeywordAt(const DescriptionReader* r, const char* p);
    bool HiddenInToken(const DescriptionReader* r, const char* first);
    void MissingStar(const DescriptionReader* r, const char* token);
    void SecondStatement(const DescriptionReader* r, int32_t id);
    void BeforeOpeningQuote(const DescriptionReader* r, const char* open);
    void InnerByteOrderMarks(const DescriptionReader* r, size_t length);
    void UnclosedQuote();
    void TextCut(int32_t count, int32_t capacity);
    void RunOnLine(const DescriptionReader* r);
    uint32_t LineOf(uint32_t offset) const { return source_.PositionOf(offset).line; }
    void Add(Check check, uint32_t offset, std::string message, size_t length = 0,
             std::optional<LintFix> fix = std::nullopt);
    void Keep(Diagnostic d);
    void AddAtKeyword(Check check, uint32_t offset, std::string message);
    size_t TokenLengthAt(uint32_t offset) const;
    uint32_t WordEndAt(uint32_t offset) const;
    std::optional<LintFix> QuotedTextFix(uint32_t statement, const std::string& text) const;
    static size_t WordLength(const char* p);
    uint32_t Offset(const DescriptionReader* r, const char* p) const;

    // lint_numbers.cpp
    bool FullWidthInNumber(const DescriptionReader* r, const char* p, const std::string& effect);
    bool NumberWasQuoted(const DescriptionReader* r) const;
    void NoNumber(const DescriptionReader* r);
    void NumberAfterQuote(const DescriptionReader* r, const char* p);
    void FoundNumber(const DescriptionReader* r, uint32_t value);
    std::string Written(uint32_t value) const;
    static std::string WordAt(const char* p);

    // lint_defaults.cpp
    void AddUnmatchedText(const char* keyword, const char* text, uint32_t at, const char* lists,
                          const std::vector<NamedEntry>& entries);
    void CheckDefaults(const ImageHeader* h, const StagingRecord* s);

    const SourceText& source_;
    const unsigned char* base_ = nullptr;
    const Charset charset_;

    // What this pass keeps, and where it stands.
    bool late_ = false;  // in what needs the whole file
    bool keepLate_ = true;
    bool keepOthers_ = true;
    std::function<void(uint32_t)> reached_;
    bool streaming_ = false;
    PlaceStream stream_;

    LineState line_;
    StatementState statement_;
    QuoteState quote_;
    NumberState number_;

    // What a value leaves behind for the next one: the reader stands on
    // the closing quote of the last text or quoted number.
    uint32_t textCloseAt_ = UINT32_MAX;  // the last text's closing quote
    uint32_t numberEnd_ = UINT32_MAX;    // just behind a quoted number, on its closing quote
    uint32_t fullWidthQuoteAt_ = UINT32_MAX;  // a full-width quote told as a text's missing quote

    // What needs the whole file.
    std::map<int32_t, std::vector<uint32_t>> entriesAt_;  // list keywords: each entry's statement
    std::map<int32_t, uint32_t> seen_;  // scalar and block keywords: their last statement
    std::string firstWideText_;  // the first text with a byte outside ASCII
    uint32_t firstWideTextAt_ = 0;
};
