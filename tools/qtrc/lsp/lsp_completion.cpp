// Completion: keywords after a '*' that begins a line, the entries a
// default may name, check names in a directive.
#include <algorithm>
#include <iterator>
#include <set>

#include <fmt/format.h>

#include "lsp_features.h"
#include "messages.h"

// Tries three places in turn: a directive's list of checks, a keyword being typed, a default's
// value. The first two return as soon as they match; anywhere else the list is empty.
json CompletionAt(const LspDocument& doc, size_t offset, const LspContext& context) {
    // Only the line of this position is used, so the choice of units has no effect here.
    TextPosition p = PositionOfOffset(doc.text, doc.starts, offset, PositionUnits::Utf32);
    json items = json::array();
    if (p.line >= doc.starts.size()) return items;
    const size_t lineBegin = doc.starts[p.line], lineEnd = LineEndOf(doc.text, doc.starts, p.line);
    // Check names in a directive.
    if (size_t list = DirectiveList(doc.text, lineBegin, lineEnd); list != std::string::npos && offset >= list) {
        // Goes back to the start of the name under the cursor, so that choosing an entry replaces
        // what was typed of it: with "a,bc" before the cursor only "bc" is replaced. The names are
        // not filtered by it.
        size_t b = offset;
        while (b > list && doc.text[b - 1] != ',' && doc.text[b - 1] != '=' && !IsBlank(doc.text[b - 1])) --b;
        for (const CheckInfo& c : kLintChecks) {
            items.push_back(json{{"label", c.name},
                                 {"kind", 12},
                                 {"detail", _(c.summary)},
                                 {"documentation", Markdown(_(c.explanation))},
                                 {"textEdit", {{"range", RangeOf(doc, b, offset, context.units)}, {"newText", c.name}}}});
        }
        return items;
    }
    size_t first = lineBegin;
    while (first < offset && IsBlank(doc.text[first])) ++first;
    // A keyword after '*' at the start of the line.
    if (first < offset && doc.text[first] == '*' &&
        std::none_of(doc.text.begin() + static_cast<std::ptrdiff_t>(first), doc.text.begin() + static_cast<std::ptrdiff_t>(offset), IsBlank)) {
        for (size_t i = 0; i < std::size(kKeywordDocs); ++i) {
            const KeywordDoc& k = kKeywordDocs[i];
            // The index serves all three lookups, so kKeywordDocs must keep the order of the
            // statements. The replaced range begins at the star, so the inserted keyword has to
            // bring its own.
            items.push_back(json{{"label", k.keyword},
                                 {"kind", 14},
                                 {"detail", Localized("values: {}", StatementAt(static_cast<int>(i)).values)},
                                 {"documentation", Markdown(Localized("Sets {}.", WhatItSets(static_cast<int>(i))))},
                                 {"textEdit", {{"range", RangeOf(doc, first, offset, context.units)}, {"newText", k.keyword}}}});
        }
        return items;
    }
    // Entries after a default's keyword.
    const StatementLine* statement = StatementOnLine(doc, offset);
    // Entries are offered only once the cursor is past statement->end.
    if (statement == nullptr || offset <= statement->end) return items;
    if (!IsDefault(statement->keyword)) return items;
    size_t b = offset;
    while (b > statement->end && !IsBlank(doc.text[b - 1]) && doc.text[b - 1] != '\n' && doc.text[b - 1] != '\r') --b;
    // Compares values as written in the document: a repeated one is offered once, with the line of
    // its first entry, while two spellings of the same number stay separate.
    std::set<std::string> seen;
    for (const StatementLine& s : doc.statements) {
        const char* name = kKeywordDocs[s.keyword].keyword;
        if (!DefaultNamesEntriesOf(statement->keyword, s.keyword) || s.values.empty() || !s.values[0].written) continue;
        const std::string value = doc.text.substr(s.values[0].begin, s.values[0].end - s.values[0].begin);
        if (!seen.insert(value).second) continue;
        // Lines are kept from 0 and shown from 1.
        items.push_back(json{{"label", value},
                             {"kind", 20},
                             {"detail", Localized("{} on line {}", name, s.line + 1)},
                             {"textEdit", {{"range", RangeOf(doc, b, offset, context.units)}, {"newText", value}}}});
    }
    return items;
}
