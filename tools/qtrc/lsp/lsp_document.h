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

// A value of a statement as the editor shows it (offsets in the text).
struct ValueToken {
    uint32_t begin, end;  // a quoted text: its quotes included
    bool quoted;
    char kind;            // what the statement reads there: 'd' dec, 'h' hex, 'n' name, 't' text, 0 extra
};

// A statement line: a keyword token at the start of a line.
struct StatementLine {
    uint32_t line;       // from 0
    uint32_t begin, end; // the keyword token in the text
    int keyword;         // index into kKeywordDocs
    std::vector<ValueToken> values;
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

// The statement lines of a text (a scan of each line's first token).
std::vector<StatementLine> ScanStatements(const std::string& text, const std::vector<uint32_t>& starts);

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
