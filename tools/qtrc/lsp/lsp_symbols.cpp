// The outline: header statements and blocks, and each list with its entries.
#include <map>

#include <fmt/format.h>

#include "lsp_features.h"
#include "messages.h"

namespace {

// What a statement's lines hold after its keyword, each line's leading
// blanks left out and its lines joined by a blank.
std::string WrittenAfterKeyword(const LspDocument& doc, const StatementLine& s) {
    std::string written;
    for (uint32_t line = s.line; line <= s.lastLine; ++line) {
        // The first line is read from the end of the keyword, each later line from its own start.
        // LineEndOf leaves the line end out of every part.
        const size_t begin = line == s.line ? s.end : doc.starts[line];
        std::string part = doc.text.substr(begin, LineEndOf(doc.text, doc.starts, line) - begin);
        // For a part of blanks alone find_first_not_of gives npos, so erase empties it and the
        // next line skips it. A blank line inside a statement thus adds no second blank to the
        // joined text.
        part.erase(0, part.find_first_not_of(" \t"));
        if (part.empty()) continue;
        written += (written.empty() ? "" : " ") + part;
    }
    return written;
}

}  // namespace

// Walks the statements once and builds a flat array, except that statements with the same list
// keyword are gathered as children under one symbol, placed where the first of them stood.
json DocumentSymbols(const LspDocument& doc, const LspContext& context) {
    json symbols = json::array();
    // Holds indexes into symbols, not pointers or references: a later push_back may move the
    // elements.
    std::map<int, size_t> lists;  // keyword → its symbol
    for (const StatementLine& s : doc.statements) {
        const KeywordDoc& k = kKeywordDocs[s.keyword];
        const StatementKind kind = StatementAt(s.keyword).kind;
        const size_t end = LineEndOf(doc.text, doc.starts, s.lastLine);
        const std::string detail = WrittenAfterKeyword(doc, s);
        json symbol{{"name", std::string(k.keyword + 1)},
                    {"detail", detail},
                    {"kind", kind == StatementKind::List ? 10 : kind == StatementKind::Block ? 23 : 7},
                    {"range", RangeOf(doc, s.begin, end, context.units)},
                    {"selectionRange", RangeOf(doc, s.begin, s.end, context.units)}};
        if (kind != StatementKind::List) {
            symbols.push_back(std::move(symbol));
            continue;
        }
        // A list: one symbol with an entry for each statement.
        auto it = lists.find(s.keyword);
        if (it == lists.end()) {
            json list{{"name", std::string(k.keyword + 1)},
                      {"kind", 18},
                      {"range", RangeOf(doc, s.begin, end, context.units)},
                      {"selectionRange", RangeOf(doc, s.begin, s.end, context.units)},
                      {"children", json::array()}};
            symbols.push_back(std::move(list));
            it = lists.emplace(s.keyword, symbols.size() - 1).first;
        }
        json& list = symbols[it->second];
        symbol["name"] = detail.empty() ? std::string(k.keyword + 1) : detail;
        symbol["kind"] = 22;
        list["children"].push_back(std::move(symbol));
        // Only the end moves; the start stays at the first entry. The list's range therefore also
        // takes in other statements written between its entries.
        list["range"]["end"] = RangeOf(doc, s.begin, end, context.units)["end"];
    }
    // The count goes in last, once every statement has had its chance to add an entry.
    for (json& s : symbols) {
        if (s.contains("children")) {
            const size_t entries = s["children"].size();
            s["detail"] = LocalizedPlural("{} entry", "{} entries", entries, entries);
        }
    }
    return symbols;
}
