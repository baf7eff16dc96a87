// qtrc lint: what the compiler does silently, said out loud.
//
// Lint compiles the description with the compiler's own code (the
// observed build, compile_observer.h) and turns what the reader and the
// dispatch report into diagnostics. It never reads the text by itself, so
// lint and compiler cannot disagree.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "source_text.h"
#include "text_decode.h"

enum class Severity { Error, Warning, Note };

// The checks lint has, each named once: a value picks a row of the check
// table (kLintChecks, below; the rows are in lint_checks.cpp), and a
// finding takes its name and severity from that row, so a misspelt check
// does not compile. In the order of kLintChecks: --list-checks and the
// rule lists of JSON and SARIF print them so.
enum class Check {
    UnknownKeyword,
    KeywordTooLong,
    SwallowedStatement,
    MissingValue,
    ListOverflow,
    RepeatedStatement,
    TextCut,
    LineTooLong,
    NumberSign,
    HexPrefix,
    NumberJunk,
    NumberWrap,
    FractionDropped,
    NumberQuotes,
    MalformedNumber,
    MissingQuote,
    UnclosedQuote,
    PercentInQuotes,
    MissingLineEnd,
    ZeroByte,
    ByteOrderMark,
    EmptyFile,
    MissingStar,
    SecondStatement,
    TextBeforeQuote,
    QuotedNumberText,
    InnerByteOrderMark,
    InvisibleCharacter,
    DefaultUnmatched,
    Utf16File,
    Utf8Text,
    FullWidthForm,
    BadDirective,
};

// A further place that belongs to a finding: where a text closed, a
// statement it took with it.
struct RelatedPlace {
    uint32_t offset;
    std::string message;
    uint32_t line = 0;    // filled from offset
    uint32_t column = 0;
};

// The edit that mends a finding for sure, made where its check fires:
// bytes [begin, end) of the file become `replacement`, bytes as the file
// holds them. A replacement that is not plain ASCII is made only when it
// shows as text in the charset lint was given (no \xNN in it), so an
// editor can write it.
struct LintFix {
    uint32_t begin;
    uint32_t end;
    std::string replacement;
    std::string title;  // what the edit does, for an editor's quick fix
};

// The text a finding leaves unread as statements, for an editor to fade.
enum class Unread {
    Nothing,
    RestOfLine,         // from the finding to the end of its line
    ToLastRelatedLine,  // from the finding to the end of the line of its last related place
};

struct Diagnostic {
    Severity severity;
    Check check;          // its name and docs: InfoOf(check)
    std::string message;
    uint32_t offset;      // byte offset in the file
    uint32_t line = 0;    // filled from offset
    uint32_t column = 0;
    std::vector<RelatedPlace> related = {};
    uint32_t length = 0;  // bytes of the token or value it is about; 0: a place only
    std::optional<LintFix> fix = std::nullopt;
    Unread unread = Unread::Nothing;
};

// How many findings of each severity a file has.
struct LintCounts {
    int errors = 0;
    int warnings = 0;
    int notes = 0;
    void Count(Severity severity);
};

struct LintReport {
    bool readable = false;  // false: the file cannot be opened
    std::vector<Diagnostic> diagnostics;  // in file order
    SourceText source{Bytes{}};
    int Errors() const;
    int Warnings() const;
    int Notes() const;
    LintCounts Counts() const;
};

// What the command line chose. In-file directives (`; qtrc: disable=...`)
// are applied on top of it.
struct LintSettings {
    std::set<std::string> disabled;  // check names; "all" is never stored here
    bool warningsAsErrors = false;
};

// Lints a description held in memory, compiled with the observed build.
// Texts quoted in messages are shown decoded by `charset`.
LintReport LintBytes(const Bytes& bytes, Charset charset = Charset::Cp932,
                     const LintSettings& settings = LintSettings{});
// What takes lint's findings one at a time: each finding in file order,
// without its related places (d.related is empty), then each of them
// (there may be more than fit in memory: an open quote takes every
// statement to the end of the file), then `done`.
struct LintTaker {
    std::function<void(const Diagnostic&)> finding;
    std::function<void(const RelatedPlace&)> place;
    std::function<void()> done;
};
// The same findings, handed to `take` as each is final, none of them
// held: memory grows with the file, not with its findings or their
// places. It compiles twice: the first pass finds what needs the whole
// file (directives, defaults), the second the rest. `source` is the
// file's SourceText.
LintCounts LintBytesTo(const Bytes& bytes, Charset charset, const LintSettings& settings, const SourceText& source,
                       const LintTaker& take);
// The same, each finding handed over whole, its places in it.
LintCounts LintBytesTo(const Bytes& bytes, Charset charset, const LintSettings& settings, const SourceText& source,
                       const std::function<void(const Diagnostic&)>& take);
// Reads the file first; readable is false when it cannot be read.
LintReport LintDescription(const std::string& path, Charset charset = Charset::Cp932,
                           const LintSettings& settings = LintSettings{});

// Every check lint has: what it finds, what that means, a fragment of a
// description that shows it, and how to mend it. docs/qtrc.md's check
// reference is printed from this table (qtrc lint --list-checks --format
// markdown). The rows are in lint_checks.cpp; lint names them by `Check`.
struct CheckInfo {
    const char* name;
    Severity severity;
    const char* summary;      // one line
    const char* explanation;  // what it means (Markdown: `code` only)
    std::string_view example; // a description fragment lint reports it for (may hold any byte)
    const char* fix;
    const char* ruleTitle;    // the format rule in description-format.md (its English title: never translated) ...
    const char* ruleAnchor;   // ... and its anchor there
};
extern const std::vector<CheckInfo> kLintChecks;

// A check's row: its name (as output, in directives and settings), severity and docs.
const CheckInfo& InfoOf(Check check);

const CheckInfo* FindCheck(std::string_view name);
// The check whose name is nearest, for a did-you-mean; nullptr when none is close.
const CheckInfo* NearestCheck(std::string_view name);
// "no such check: did you mean 'x'?" for a check name not in the table.
std::string UnknownCheck(const std::string& name);
// A check's example as it is shown: control bytes and bytes past ASCII as \xNN.
std::string ExampleShown(std::string_view example);
// Edits (insertions, deletions, replacements) from one text to the other.
size_t EditDistance(const std::string& a, const std::string& b);
// Where the check is explained: "docs/qtrc.md#NAME".
std::string CheckDocsLink(std::string_view name);
const char* SeverityName(Severity s);
