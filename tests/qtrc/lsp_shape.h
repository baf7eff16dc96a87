// What every answer of the editor features must keep, whatever the text:
// semantic tokens in order and apart, an outline whose lists hold their
// entries. Shared by the feature tests and the lint fixtures' test.
#pragma once

#include <string>
#include <tuple>

#include <fmt/format.h>

#include "lsp_features.h"

// Where the answers break their shape, one line each; empty when none.
inline std::string LspShapeFaults(const LspDocument& doc, const LspContext& context) {
    std::string faults;
    // Semantic tokens: each after the one before, on one line, none empty
    // and none reaching into the next.
    const json data = SemanticTokens(doc, context)["data"];
    uint32_t line = 0, start = 0, end = 0;
    for (size_t i = 0; i + 5 <= data.size(); i += 5) {
        const uint32_t deltaLine = data[i], deltaStart = data[i + 1], length = data[i + 2];
        const uint32_t tokenStart = deltaLine == 0 ? start + deltaStart : deltaStart;
        if (i > 0 && deltaLine == 0 && tokenStart < end) {
            faults += fmt::format("token {} at {}:{} overlaps the one before (to {})\n", i / 5, line + deltaLine, tokenStart, end);
        }
        if (length == 0) faults += fmt::format("token {} at {}:{} is empty\n", i / 5, line + deltaLine, tokenStart);
        line += deltaLine;
        start = tokenStart;
        end = tokenStart + length;
        if (line >= doc.starts.size() ||
            end > PositionOfOffset(doc.text, doc.starts, LineEndOf(doc.text, doc.starts, line), context.units).character) {
            faults += fmt::format("token {} at {}:{} runs past its line's end\n", i / 5, line, tokenStart);
        }
    }
    // The outline: a symbol's selection range inside its range, a list's
    // range around all its entries'.
    auto at = [](const json& p) { return std::make_tuple(p["line"].get<int>(), p["character"].get<int>()); };
    auto inside = [&](const json& inner, const json& outer) {
        return at(outer["start"]) <= at(inner["start"]) && at(inner["end"]) <= at(outer["end"]);
    };
    for (const json& symbol : DocumentSymbols(doc, context)) {
        if (!inside(symbol["selectionRange"], symbol["range"])) faults += fmt::format("{}: selection outside its range\n", symbol["name"].dump());
        for (const json& entry : symbol.value("children", json::array())) {
            if (!inside(entry["range"], symbol["range"])) {
                faults += fmt::format("{}: entry {} outside the list's range\n", symbol["name"].dump(), entry["range"].dump());
            }
            if (!inside(entry["selectionRange"], entry["range"])) faults += fmt::format("{}: selection outside its range\n", entry["name"].dump());
        }
    }
    return faults;
}
