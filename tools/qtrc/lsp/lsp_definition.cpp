// Definition and references: from a default to the entries it names by
// the value the compiler reads, from an entry to the defaults naming it,
// from a repeated statement to the one that wins.
#include <algorithm>
#include <string_view>

#include "lsp_features.h"

namespace {

// A text as the image keeps it: cut to its room.
std::string_view StoredText(const ValueToken& v, int keyword) {
    return std::string_view(v.text).substr(0, TextRoomOf(keyword));
}

json LocationOf(const LspDocument& doc, const StatementLine& s, PositionUnits units) {
    return json{{"uri", doc.uri}, {"range", RangeOf(doc, s.begin, LineEndOf(doc.text, doc.starts, s.lastLine), units)}};
}

}  // namespace

std::vector<const StatementLine*> EntriesNamed(const LspDocument& doc, const StatementLine& def) {
    std::vector<const StatementLine*> found;
    if (!IsDefault(def.keyword) || def.values.empty()) return found;
    const ValueToken& key = def.values[0];
    for (const StatementLine& s : doc.statements) {
        if (!DefaultNamesEntriesOf(def.keyword, s.keyword) || !s.read || s.values.empty()) continue;
        const ValueToken& v = s.values[0];
        const bool same = key.kind == 'd' ? v.kind == 'd' && v.value == key.value
                                          : v.kind == 't' && StoredText(v, s.keyword) == StoredText(key, def.keyword);
        if (same) found.push_back(&s);
    }
    return found;
}

json DefinitionAt(const LspDocument& doc, size_t offset, const LspContext& context) {
    const StatementLine* statement = StatementOnLine(doc, offset);
    if (statement == nullptr) return nullptr;
    json locations = json::array();
    for (const StatementLine* s : EntriesNamed(doc, *statement)) locations.push_back(LocationOf(doc, *s, context.units));
    return locations.empty() ? json(nullptr) : locations;
}

json ReferencesAt(const LspDocument& doc, size_t offset, bool includeDeclaration, const LspContext& context) {
    const StatementLine* statement = StatementOnLine(doc, offset);
    json locations = json::array();
    if (statement == nullptr) return locations;
    if (includeDeclaration) locations.push_back(LocationOf(doc, *statement, context.units));
    if (StatementAt(statement->keyword).kind == StatementKind::List) {
        // The defaults that name this entry.
        for (const StatementLine& s : doc.statements) {
            if (!IsDefault(s.keyword)) continue;
            std::vector<const StatementLine*> named = EntriesNamed(doc, s);
            if (std::find(named.begin(), named.end(), statement) != named.end()) {
                locations.push_back(LocationOf(doc, s, context.units));
            }
        }
        return locations;
    }
    // A repeated statement: the one that wins is the last.
    const StatementLine* last = nullptr;
    for (const StatementLine& s : doc.statements) {
        if (s.keyword == statement->keyword) last = &s;
    }
    if (last != nullptr && last != statement) locations.push_back(LocationOf(doc, *last, context.units));
    return locations;
}
