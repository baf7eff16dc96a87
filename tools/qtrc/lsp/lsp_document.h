// An open document of the language server and what the editor features
// read from it. Internal to qtrc lsp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "format_table.h"
#include "lint.h"
#include "lsp_text.h"
#include "value_lines.h"

using nlohmann::json;

// A value of a statement as the compiler read it, placed in the text.
struct ValueToken {
    // A number: from its sign, 0x or first digit (where the reader stood,
    // when it found none) to the next blank, quote or line end. A quoted
    // text: its quotes included; to where the reader stopped when it does
    // not close.
    uint32_t begin, end;
    bool quoted;    // a quoted text
    char kind;      // 'd' dec, 'h' hex, 'n' name, 't' text
    bool written;   // false: nothing stands for it (no opening quote on the line, no number before the line's end)
    bool found;     // a number with digits, a text that closes; otherwise a number reads 0, a text runs on
    uint32_t value;    // a number as read
    std::string text;  // a text as read, in the description's bytes, before the cut to its room
};

// A statement the compiler read: its keyword token and the values its
// handler read, which may run on over later lines.
struct StatementLine {
    uint32_t line;       // of the keyword, from 0
    uint32_t begin, end; // the keyword token in the text
    int keyword;         // index into kKeywordDocs
    uint32_t lastLine;   // of its last written value, or its keyword's
    bool read;           // false: a list statement past the list's limit, whose values are not read
    std::vector<ValueToken> values;  // every value read, in order
};

struct LspDocument {
    std::string uri;
    std::string text;  // UTF-8, as the client sent it
    int64_t version = 0;
    std::vector<uint32_t> starts;  // line starts in text

    // What the last analysis found; fresh when it matches text and settings.
    bool fresh = false;
    bool tooLarge = false;
    Bytes bytes;
    std::vector<Unencodable> unencodable;
    LintReport report;
    std::vector<StatementLine> statements;
    bool imageFresh = false;
    Bytes image;
    ValueLines valueLines;
};

// One keyword of the format: what it sets, for hover and completion.
struct KeywordDoc {
    const char* keyword;  // "*Version"
    const char* values;   // value kinds in order: d, h, n, t
    const char* what;     // Markdown: what it sets (a list's limit and a name's room left to the item table)
    enum Kind { Scalar, Name, Block, List } kind;
    const char* list;     // a default's list(s), a list's own name; "" for none
};
extern const KeywordDoc kKeywordDocs[kKeywordCount];

struct LspContext {
    Charset charset;
    PositionUnits units;
};

// The statements the compiler reads in bytes, placed in the editor's text
// they encode (EncodeText's length changes, the text's line starts): a
// compile watched through the compiler's observer.
std::vector<StatementLine> ReadStatements(const Bytes& bytes, const std::vector<LengthChange>& changes,
                                          const std::vector<uint32_t>& starts);

json HoverAt(LspDocument& doc, size_t offset, const LspContext& context);
json CompletionAt(const LspDocument& doc, size_t offset, const LspContext& context);
json DefinitionAt(const LspDocument& doc, size_t offset, const LspContext& context);
json ReferencesAt(const LspDocument& doc, size_t offset, bool includeDeclaration, const LspContext& context);
json DocumentSymbols(const LspDocument& doc, const LspContext& context);
// Keywords, numbers, texts, comments and directives ("macro"), in the
// order of SemanticTokenTypes.
json SemanticTokenTypes();
json SemanticTokens(const LspDocument& doc, const LspContext& context);
// Where what is stored differs from what is written: a number read
// otherwise than it looks, a text cut.
json InlayHints(const LspDocument& doc, const LspContext& context);

json RangeOf(const LspDocument& doc, size_t begin, size_t end, PositionUnits units);
