// An open document of the language server, the statements the compiler
// reads in it, and what the editor features share in reading it.
// Internal to qtrc lsp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lint.h"
#include "lsp_keyword_docs.h"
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

// Descriptions are small; a document this large is not compiled.
constexpr size_t kMaxDocumentBytes = size_t{16} << 20;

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
    // The diagnostics of that analysis as JSON text, in the units they
    // were written for: made once, whatever asks for them.
    bool diagnosticsFresh = false;
    PositionUnits diagnosticsUnits = PositionUnits::Utf16;
    std::string diagnostics;
    bool imageFresh = false;
    Bytes image;
    ValueLines valueLines;
};

// What a request reads the document with: the description's charset and
// the client's units.
struct LspContext {
    Charset charset;
    PositionUnits units;
    // A hover on a keyword links to the statement's place in the page of
    // the image (qtrc.hover.imagePage, on unless the client turns it off).
    bool pageLinks = false;
};

// The statements the compiler reads in bytes, placed in the editor's text
// they encode (EncodeText's length changes, the text's line starts): a
// compile watched through the compiler's observer (lsp_statements.cpp).
std::vector<StatementLine> ReadStatements(const Bytes& bytes, const std::vector<LengthChange>& changes,
                                          const std::vector<uint32_t>& starts);

// What the features share (lsp_document.cpp).

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

json RangeOf(const LspDocument& doc, size_t begin, size_t end, PositionUnits units);
// Markdown keeps its line breaks; any other control byte, and what is not
// UTF-8, is shown escaped.
json Markdown(const std::string& text);
// The statement whose keyword or values stand on the offset's line.
const StatementLine* StatementOnLine(const LspDocument& doc, size_t offset);
// A `; qtrc: disable=` line: where its list of checks begins, or npos.
size_t DirectiveList(const std::string& text, size_t lineBegin, size_t lineEnd);
