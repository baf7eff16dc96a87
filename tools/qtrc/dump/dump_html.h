// qtrc dump --format html: one self-contained page of an image, its bytes
// beside the description's lines. The page carries dump's own JSON
// document as data (member "dump", exactly what `dump --format json --hex`
// writes) and what only the page needs (member "page": the description's
// lines, a span for every stretch of bytes, verify's problems); its
// inline script (dump_page.html) draws from that and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "format_table.h"
#include "text_decode.h"
#include "value_lines.h"

struct DumpPageInput {
    std::string title;            // the file's name as dump shows it
    const nlohmann::ordered_json* dump;  // the document of `dump --format json --hex`
    const Bytes* image;
    const Bytes* description;     // null for an image given as an image
    const ValueLines* lines;
    Charset charset;
    // A header field's value as dump's listing shows it.
    std::string (*fieldText)(const HeaderField& field, uint32_t value);
};

// The page's data: {"dump": ..., "page": {...}}.
nlohmann::ordered_json DumpPageModel(const DumpPageInput& input);

// JSON that can stand inside <script type="application/json">: every <, >
// and & and the line separators U+2028 and U+2029 written as \uXXXX, so no
// text can end the element or open another.
std::string ScriptSafeJson(const nlohmann::ordered_json& j);

// Text for HTML content or a quoted attribute: & < > " ' as references.
std::string HtmlEscaped(const std::string& text);

// The whole page.
std::string DumpPage(const DumpPageInput& input);
