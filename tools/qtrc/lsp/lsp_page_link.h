// A link from the hover on a statement to its place in qtrc dump
// --format html's page of the document, written into a folder of the
// system's temporary one.
#pragma once

#include <cstdint>
#include <string>

#include "lsp_document.h"

// "\n\n[Its bytes in the image](file:///…/qtrc-pages/NAME-HASH.html#line-N)"
// for the statement on `line` (from 1), the document's page written first
// (again only when its bytes changed); "" when the document gives no
// image or the page cannot be written.
std::string StatementPageLink(const LspDocument& doc, uint32_t line, Charset charset);
