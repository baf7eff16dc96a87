// A link from the hover on a statement to its place in qtrc dump
// --format html's page of the document, written into a folder of the
// system's temporary one. The page writer belongs to the command line
// (cli, above this room), which sets it here.
#pragma once

#include <cstdint>
#include <string>

#include "lsp_document.h"

// The page of a description's bytes, or "" when there is none.
using EditorPageWriter = std::string (*)(const std::string& name, const Bytes& text, Charset charset);
void SetEditorPageWriter(EditorPageWriter writer);

// "\n\n[Its bytes in the image](file:///…/qtrc-pages/NAME-HASH.html#line-N)"
// for the statement on `line` (from 1), the document's page written first
// (again only when its bytes changed); "" when no writer is set or when
// the page cannot be written.
std::string StatementPageLink(const LspDocument& doc, uint32_t line, Charset charset);
