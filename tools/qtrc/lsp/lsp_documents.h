// qtrc lsp's open documents: their texts as the client's changes make
// them, what the compiler and lint read in them, and the diagnostics
// pushed for them. Internal to qtrc lsp.
#pragma once

#include <string>

#include "lsp_document.h"
#include "lsp_settings.h"

struct LspServer;

// The document's bytes in the charset, their statements and their lint
// findings, unless they are fresh.
void AnalyseDocument(LspDocument& doc, const LspSettings& settings);

void DidOpen(LspServer& s, const json& params);
// Edits apply in order; a range outside the text is taken as reaching
// to the text's end, as the protocol asks of positions past a line.
void DidChange(LspServer& s, const json& params);
void DidClose(LspServer& s, const json& params);

// The document's diagnostics as a JSON array (text), from its analysis:
// made once per analysis, for the server's units.
const std::string& DiagnosticsOf(LspServer& s, LspDocument& doc);

// textDocument/publishDiagnostics for the document (an empty list for one
// no longer open).
void Publish(LspServer& s, const std::string& uri);

// The open document a request names, analysed; an error answered when
// there is none.
LspDocument* RequestedDocument(LspServer& s, const json& id, const json& params);
// The same with the offset of the request's position.
LspDocument* PositionTarget(LspServer& s, const json& id, const json& params, size_t* offset);
