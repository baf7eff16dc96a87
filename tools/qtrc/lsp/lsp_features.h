// The editor features of qtrc lsp, a file each: what each answers for a
// document. Internal to qtrc lsp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lsp_document.h"

// lsp_hover.cpp: a keyword (what it sets, and where in the image), a
// number or a text (as read), a check named in a directive.
json HoverAt(LspDocument& doc, size_t offset, const LspContext& context);

// lsp_completion.cpp: keywords, the entries a default may name, check names.
json CompletionAt(const LspDocument& doc, size_t offset, const LspContext& context);

// lsp_definition.cpp: from a default to the entries it names, and back.
json DefinitionAt(const LspDocument& doc, size_t offset, const LspContext& context);
json ReferencesAt(const LspDocument& doc, size_t offset, bool includeDeclaration, const LspContext& context);
// The entry statements a default names, by the value the compiler reads.
std::vector<const StatementLine*> EntriesNamed(const LspDocument& doc, const StatementLine& def);

// lsp_symbols.cpp: the outline.
json DocumentSymbols(const LspDocument& doc, const LspContext& context);

// lsp_semantic_tokens.cpp: keywords, numbers, texts, comments and
// directives ("macro"), in the order of SemanticTokenTypes.
json SemanticTokenTypes();
json SemanticTokens(const LspDocument& doc, const LspContext& context);

// lsp_inlay_hints.cpp: where what is stored differs from what is written:
// a number read otherwise than it looks, a text cut.
json InlayHints(const LspDocument& doc, const LspContext& context);

// lsp_diagnostics.cpp: lint's findings, and the characters the charset
// cannot hold, as the protocol has them.
json LspDiagnostic(const LspDocument& doc, const Diagnostic& d, const LspContext& context);
void AppendLspDiagnostic(std::string& out, const LspDocument& doc, const Diagnostic& d, const LspContext& context);
// The line of a finding's start, as LspDiagnostic places it.
uint32_t DiagnosticLine(const LspDocument& doc, const Diagnostic& d, const LspContext& context);
// A place the lint report names (its line and column in the description's
// bytes, and its offset), as the protocol's position.
TextPosition PlaceOf(const LspDocument& doc, uint32_t line, uint32_t byteColumn, uint32_t offset, const LspContext& context);
json PositionOfPlace(const LspDocument& doc, uint32_t line, uint32_t byteColumn, uint32_t offset, const LspContext& context);
// Every diagnostic of the document as a JSON array, written as text: a
// document of thousands of findings costs no tree of JSON values.
std::string LspDiagnosticsText(const LspDocument& doc, const LspContext& context);

// lsp_code_actions.cpp: lint's sure fixes and the directives that switch a
// check off, for the findings on the lines params.range covers.
json CodeActions(const LspDocument& doc, const json& params, const LspContext& context);

// lsp_formatting.cpp: qtrc fmt's shape as edits of the lines it changes,
// for the whole document or the statements touching a range (offsets in
// the editor's text); the guard always runs over the whole document. A
// refusal (the guard's, or a line whose character without a code could
// not be kept) gives no edits and says why.
struct FormatRange {
    size_t begin, end;
};
struct FormattingAnswer {
    json edits;          // TextEdit[]
    std::string refusal; // "": formatted (or nothing to change)
};
FormattingAnswer FormattingEdits(const LspDocument& doc, const FormatRange* range, const LspContext& context);
