// The editor features of qtrc lsp: hover, completion, definition,
// references and the outline, over the statement lines of the text and
// the image the compiler makes of its bytes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

#include <fmt/format.h>

#include "description_reader.h"
#include "entry_fields.h"
#include "image_view.h"
#include "lsp_document.h"
#include "staging_record.h"
#include "text_out.h"

// In the order of the keyword list; a list's limit and a name's room come
// from the item table (WhatItSets).
constexpr KeywordDoc kKeywordDocs[kKeywordCount] = {
    {"*Version", "d", "the header's `Version` (decimal)", KeywordDoc::Scalar, ""},
    {"*PrivateID", "h", "the header's `PrivateID` (hexadecimal)", KeywordDoc::Scalar, ""},
    {"*FriendlyName", "n", "the friendly name", KeywordDoc::Name, ""},
    {"*PrinterName", "n", "the printer name", KeywordDoc::Name, ""},
    {"*PPM", "d", "the header's `PPM`, pages per minute (decimal)", KeywordDoc::Scalar, ""},
    {"*Flags", "h", "the header's `Flags` (hexadecimal)", KeywordDoc::Scalar, ""},
    {"*DefaultLocalTime", "d", "the header's `DefaultLocalTime` (decimal)", KeywordDoc::Scalar, ""},
    {"*PresetFlags", "h", "the header's `PresetFlags` (hexadecimal)", KeywordDoc::Scalar, ""},
    {"*DefaultMemorySize", "ddddddd", "the DefaultMemorySize block: `Value1` to `Value7`", KeywordDoc::Block, "*MemorySize"},
    {"*MemorySize", "ddddddd", "a MemorySize entry: `Value1` to `Value7`", KeywordDoc::List, "*MemorySize"},
    {"*SupportFeature", "th", "a SupportFeature entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*SupportFeature"},
    {"*DefaultResolution", "d", "the header's `DefaultResolution` (decimal): the `*Resolution` whose first number it is",
     KeywordDoc::Scalar, "*Resolution"},
    {"*Resolution", "dtd", "a Resolution entry: `Value1`, a text, `Value2`", KeywordDoc::List, "*Resolution"},
    {"*DefaultInputSlot", "td", "the DefaultInputSlot block: a text and `Value`: the `*InputSlot` of that name",
     KeywordDoc::Block, "*InputSlot"},
    {"*InputSlot", "td", "an InputSlot entry: a text and `Value`", KeywordDoc::List, "*InputSlot"},
    {"*InputDevice", "th", "an InputDevice entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*InputDevice"},
    {"*OptionDevice", "th", "an OptionDevice entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*OptionDevice"},
    {"*FormDevice", "th", "a FormDevice entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*FormDevice"},
    {"*MaxForm", "dd", "the header's `MaxForm1` and `MaxForm2` (decimal)", KeywordDoc::Scalar, ""},
    {"*MinForm", "dd", "the header's `MinForm1` and `MinForm2` (decimal)", KeywordDoc::Scalar, ""},
    {"*DefaultForm", "tdddddd", "the DefaultForm block: a text and `Value1` to `Value6`: the form of that name",
     KeywordDoc::Block, "*FormPort"},
    {"*FormPort", "tdddddd", "a FormPort entry: a text and `Value1` to `Value6`", KeywordDoc::List, "*FormPort"},
    {"*FormLand", "tdddddd", "a FormLand entry: a text and `Value1` to `Value6`", KeywordDoc::List, "*FormLand"},
    {"*FormPortCompatible", "tdddddd", "a FormPortCompatible entry: a text and `Value1` to `Value6`",
     KeywordDoc::List, "*FormPortCompatible"},
    {"*FormLandCompatible", "tdddddd", "a FormLandCompatible entry: a text and `Value1` to `Value6`",
     KeywordDoc::List, "*FormLandCompatible"},
    {"*Application", "th", "an Application entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*Application"},
};

namespace {

constexpr Keyword kKeywordIds[] = {
#define QTR_KEYWORD_LISTED(name, id) Keyword::name,
    QTR_KEYWORDS(QTR_KEYWORD_LISTED)
#undef QTR_KEYWORD_LISTED
};

constexpr bool SameText(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr bool DocsInKeywordOrder() {
    for (size_t i = 0; i < std::size(kKeywordDocs); ++i) {
        if (!SameText(kKeywordDocs[i].keyword, KeywordText(kKeywordIds[i]))) return false;
    }
    return true;
}
static_assert(DocsInKeywordOrder(), "one doc for each keyword, in the keyword list's order");

// The item the keyword's statements fill; null for a header field's.
const ItemInfo* ItemOf(int keyword) { return ItemFilledBy(kKeywordIds[keyword]); }

// Bytes a text value of the keyword's statement keeps.
uint32_t TextRoomOf(int keyword) {
    const ItemInfo* item = ItemOf(keyword);
    return item != nullptr ? TextCapacity(*item) : 0;
}

// Markdown: what the keyword sets, with the limit of a list and the room
// of a name as the item table gives them.
std::string WhatItSets(int keyword) {
    const KeywordDoc& d = kKeywordDocs[keyword];
    const ItemInfo* item = ItemOf(keyword);
    if (item != nullptr && d.kind == KeywordDoc::List) return fmt::format("{}; at most {}", d.what, item->limit);
    if (item != nullptr && d.kind == KeywordDoc::Name) {
        return fmt::format("{}, a text of up to {} characters", d.what, TextCapacity(*item));
    }
    return d.what;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int KeywordIndex(const std::string& token) {
    for (size_t i = 0; i < std::size(kKeywordDocs); ++i) {
        if (token == kKeywordDocs[i].keyword) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

std::vector<StatementLine> ScanStatements(const std::string& text, const std::vector<uint32_t>& starts) {
    std::vector<StatementLine> statements;
    for (size_t line = 0; line < starts.size(); ++line) {
        size_t at = starts[line];
        const size_t end = LineEndOf(text, starts, line);
        while (at < end && IsBlank(text[at])) ++at;
        if (at >= end || text[at] != '*') continue;
        size_t tokenEnd = at;
        while (tokenEnd < end && !IsBlank(text[tokenEnd])) ++tokenEnd;
        std::string token;
        for (size_t i = at; i < tokenEnd; ++i) {
            if (text[i] != ':') token += text[i];  // the reader drops colons
        }
        const int keyword = KeywordIndex(token);
        if (keyword < 0) continue;
        StatementLine statement{static_cast<uint32_t>(line), static_cast<uint32_t>(at), static_cast<uint32_t>(tokenEnd),
                                keyword, {}};
        const char* kinds = kKeywordDocs[keyword].values;
        size_t k = 0;
        for (size_t p = tokenEnd; p < end;) {
            while (p < end && IsBlank(text[p])) ++p;
            if (p >= end || text[p] == ';') break;
            const char kind = kinds[k] != 0 ? kinds[k] : 0;
            const bool wantsText = kind == 't' || kind == 'n';
            if (wantsText && text[p] != '"') {
                ++k;  // no opening quote: the text is empty, the number is read here
                continue;
            }
            size_t q = p;
            if (text[p] == '"') {
                q = text.find('"', p + 1);
                q = q == std::string::npos || q > end ? end : q + 1;
            } else {
                while (q < end && !IsBlank(text[q])) ++q;
            }
            statement.values.push_back(ValueToken{static_cast<uint32_t>(p), static_cast<uint32_t>(q), text[p] == '"', kind});
            if (kinds[k] != 0) ++k;
            p = q;
        }
        statements.push_back(std::move(statement));
    }
    return statements;
}

json RangeOf(const LspDocument& doc, size_t begin, size_t end, PositionUnits units) {
    TextPosition a = PositionOfOffset(doc.text, doc.starts, begin, units);
    TextPosition b = PositionOfOffset(doc.text, doc.starts, end, units);
    return json{{"start", {{"line", a.line}, {"character", a.character}}},
                {"end", {{"line", b.line}, {"character", b.character}}}};
}

namespace {

// Markdown keeps its line breaks; any other control byte, and what is not
// UTF-8, is shown escaped.
json Markdown(const std::string& text) {
    std::string value;
    for (size_t begin = 0;;) {
        const size_t end = text.find('\n', begin);
        value += ShownName(text.substr(begin, end - begin));
        if (end == std::string::npos) break;
        value += '\n';
        begin = end + 1;
    }
    return json{{"kind", "markdown"}, {"value", value}};
}

json HoverResult(const LspDocument& doc, size_t begin, size_t end, const std::string& text, PositionUnits units) {
    return json{{"contents", Markdown(text)}, {"range", RangeOf(doc, begin, end, units)}};
}

const StatementLine* StatementOnLine(const LspDocument& doc, size_t offset) {
    TextPosition p = PositionOfOffset(doc.text, doc.starts, offset, PositionUnits::Utf32);
    for (const StatementLine& s : doc.statements) {
        if (s.line == p.line) return &s;
    }
    return nullptr;
}

std::string LittleEndianBytes(const Bytes& image, uint32_t offset, uint32_t size) {
    std::string out;
    for (uint32_t i = 0; i < size && offset + i < image.size(); ++i) out += fmt::format("{}{:02X}", i ? " " : "", image[offset + i]);
    return out;
}

// Where the statement's values land in the image, from the compile.
std::string ImagePlaces(LspDocument& doc, const StatementLine& statement, const LspContext& context) {
    if (doc.tooLarge || doc.bytes.empty()) return "";
    if (!doc.imageFresh) {
        doc.image = CompileWithLines(doc.bytes, &doc.valueLines);
        doc.imageFresh = true;
    }
    if (!doc.valueLines.known) return "";
    const uint32_t line = statement.line + 1;
    std::string out;
    for (const HeaderField& field : kHeaderFields) {
        if (doc.valueLines.HeaderLine(field) != line || field.kind == FieldKind::Count) continue;
        const uint32_t value = FieldValue(doc.image, field);
        out += fmt::format("- `0x{:04X}` {}: `{}` = {}\n", field.offset, field.name, LittleEndianBytes(doc.image, field.offset, 4),
                           field.kind == FieldKind::Hexadecimal ? fmt::format("0x{:X}", value)
                                                                : fmt::format("{}", static_cast<int32_t>(value)));
    }
    const ItemInfo* item = ItemOf(statement.keyword);
    if (item != nullptr) {
        for (const ImageItem& it : ReadItems(doc.image)) {
            if (it.info != item) continue;
            for (size_t k = 0; k < it.entries.size(); ++k) {
                if (doc.valueLines.EntryLine(*item, k) != line) continue;
                const ImageEntry& e = it.entries[k];
                std::string values;
                EntryFields fields = FieldsOf(item->shape);
                for (int f = 0; f < fields.count; ++f) {
                    const EntryField& field = fields.fields[f];
                    if (field.valueIndex < 0) {
                        values += fmt::format("{}\"{}\"", values.empty() ? "" : ", ", ShownText(e.text, context.charset));
                    } else if (static_cast<size_t>(field.valueIndex) < e.values.size()) {
                        values += fmt::format("{}{} {}", values.empty() ? "" : ", ", field.name,
                                              NumberText(*item, e.values[static_cast<size_t>(field.valueIndex)]));
                    }
                }
                out += fmt::format("- `0x{:04X}` {}: {}\n", e.offset, EntryName(*item, k), values);
            }
        }
    }
    if (out.empty()) return "\n\nThis statement sets nothing in the image: a later one overwrites it, or it is not read.";
    return "\n\nIn the image:\n" + out;
}

// A number as the reader reads it: decimal with a minus sign right before
// its digits, or hexadecimal after 0x; it stops at the first other character.
uint32_t NumberAsRead(const std::string& word, bool hex) {
    uint32_t value = 0;
    size_t i = 0;
    if (hex) {
        if (word.size() < 2 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return 0;
        for (i = 2; i < word.size() && std::isxdigit(static_cast<unsigned char>(word[i])); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
            value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return value;
    }
    const bool negative = !word.empty() && word[0] == '-';
    for (i = negative ? 1 : 0; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i) {
        value = value * 10 + static_cast<uint32_t>(word[i] - '0');
    }
    return negative ? 0u - value : value;
}

std::string TextHover(const LspDocument& doc, const StatementLine& statement, const ValueToken& v, const LspContext& context) {
    const size_t inner = v.begin + 1;
    size_t close = v.end;
    if (close > inner && doc.text[close - 1] == '"') --close;
    const std::string text = doc.text.substr(inner, close - inner);
    Bytes bytes = EncodeText(text, context.charset, nullptr);
    const uint32_t room = TextRoomOf(statement.keyword);
    std::string hex;
    for (size_t i = 0; i < bytes.size(); ++i) hex += fmt::format("{}{:02X}", i ? " " : "", bytes[i]);
    std::string out = fmt::format("**text** of `{}`: {} byte{} in {}, room for {}", kKeywordDocs[statement.keyword].keyword,
                                  bytes.size(), bytes.size() == 1 ? "" : "s", CharsetName(context.charset), room);
    if (!hex.empty()) out += fmt::format("\n\nStored: `{}`", hex.size() > 300 ? hex.substr(0, 300) + " ..." : hex);
    if (bytes.size() > room) out += fmt::format("\n\nCut after {} bytes: the rest is dropped.", room);
    if (doc.text[v.end - 1] != '"' || v.end - v.begin < 2) out += "\n\nNo closing quote on this line: the text runs on.";
    if (context.charset == Charset::Cp932) {
        for (size_t i = 0; i < text.size();) {
            CodePoint c = CodePointAt(text, i);
            uint16_t other = 0;
            Cp932Code code = Cp932CodeOf(c.value, &other);
            if (other != 0) {
                std::string shown;
                AppendUtf8(shown, c.value);
                out += fmt::format("\n\n'{}' has two codes in code page 932: it is stored as `{:02X} {:02X}`, not `{:02X} {:02X}`.",
                                   shown, code.lead, code.trail, other >> 8, other & 0xFF);
            }
            i += c.length;
        }
    }
    return out;
}

// The entry statements a default names: by first number for
// *DefaultResolution, by text for the others.
std::vector<const StatementLine*> EntriesNamed(const LspDocument& doc, const StatementLine& def) {
    std::vector<const StatementLine*> found;
    const KeywordDoc& d = kKeywordDocs[def.keyword];
    if (d.kind == KeywordDoc::List || d.list[0] == 0 || def.values.empty()) return found;
    const ValueToken& key = def.values[0];
    const std::string wanted = doc.text.substr(key.begin, key.end - key.begin);
    const bool form = std::strcmp(d.keyword, "*DefaultForm") == 0;
    for (const StatementLine& s : doc.statements) {
        const char* keyword = kKeywordDocs[s.keyword].keyword;
        const bool inList = form ? std::strncmp(keyword, "*Form", 5) == 0 && std::strcmp(keyword, "*FormDevice") != 0
                                 : std::strcmp(keyword, d.list) == 0;
        if (!inList || s.values.empty() || &s == &def) continue;
        const ValueToken& v = s.values[0];
        if (doc.text.compare(v.begin, v.end - v.begin, wanted) == 0) found.push_back(&s);
    }
    return found;
}

json LocationOf(const LspDocument& doc, const StatementLine& s, PositionUnits units) {
    return json{{"uri", doc.uri}, {"range", RangeOf(doc, s.begin, LineEndOf(doc.text, doc.starts, s.line), units)}};
}

// A `; qtrc: disable=` line: where its list of checks begins, or npos.
size_t DirectiveList(const std::string& text, size_t lineBegin, size_t lineEnd) {
    size_t p = lineBegin;
    while (p < lineEnd && IsBlank(text[p])) ++p;
    if (p >= lineEnd || text[p] != ';') return std::string::npos;
    ++p;
    while (p < lineEnd && IsBlank(text[p])) ++p;
    if (text.compare(p, 5, "qtrc:") != 0) return std::string::npos;
    const size_t equals = text.find('=', p);
    return equals == std::string::npos || equals >= lineEnd ? std::string::npos : equals + 1;
}

}  // namespace

json HoverAt(LspDocument& doc, size_t offset, const LspContext& context) {
    TextPosition p = PositionOfOffset(doc.text, doc.starts, offset, PositionUnits::Utf32);
    if (p.line >= doc.starts.size()) return nullptr;
    const size_t lineBegin = doc.starts[p.line], lineEnd = LineEndOf(doc.text, doc.starts, p.line);
    // A check named in a directive: its explanation.
    if (size_t list = DirectiveList(doc.text, lineBegin, lineEnd); list != std::string::npos && offset >= list) {
        size_t b = offset, e = offset;
        auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
        while (b > list && inName(doc.text[b - 1])) --b;
        while (e < lineEnd && inName(doc.text[e])) ++e;
        const CheckInfo* check = FindCheck(doc.text.substr(b, e - b));
        if (check == nullptr) return nullptr;
        return HoverResult(doc, b, e, fmt::format("**{}** ({}): {}\n\n{}\n\nFix: {}", check->name, SeverityName(check->severity),
                                                  check->summary, check->explanation, check->fix), context.units);
    }
    const StatementLine* statement = StatementOnLine(doc, offset);
    if (statement == nullptr) return nullptr;
    const KeywordDoc& keyword = kKeywordDocs[statement->keyword];
    if (offset >= statement->begin && offset <= statement->end) {
        std::string text = fmt::format("**`{}`**: sets {}.", keyword.keyword, WhatItSets(statement->keyword));
        text += ImagePlaces(doc, *statement, context);
        return HoverResult(doc, statement->begin, statement->end, text, context.units);
    }
    for (const ValueToken& v : statement->values) {
        if (offset < v.begin || offset > v.end) continue;
        if (v.quoted) {
            std::string text = TextHover(doc, *statement, v, context);
            if (v.kind == 't' && keyword.kind == KeywordDoc::Block) {
                std::vector<const StatementLine*> entries = EntriesNamed(doc, *statement);
                text += entries.empty() ? fmt::format("\n\nSelects no `{}` entry: none has this text.", keyword.list)
                                        : fmt::format("\n\nSelects the `{}` entry on line {}.",
                                                      kKeywordDocs[entries[0]->keyword].keyword, entries[0]->line + 1);
            }
            return HoverResult(doc, v.begin, v.end, text, context.units);
        }
        if (v.kind == 'd' || v.kind == 'h') {
            const std::string word = doc.text.substr(v.begin, v.end - v.begin);
            const uint32_t value = NumberAsRead(word, v.kind == 'h');
            std::string text = fmt::format("**{}** number: reads {} (0x{:X})", v.kind == 'h' ? "hexadecimal" : "decimal",
                                           v.kind == 'h' ? fmt::format("{}", value) : fmt::format("{}", static_cast<int32_t>(value)),
                                           value);
            if (std::strcmp(keyword.keyword, "*DefaultResolution") == 0) {
                std::vector<const StatementLine*> entries = EntriesNamed(doc, *statement);
                text += entries.empty() ? "\n\nNo `*Resolution` begins with this number."
                                        : fmt::format("\n\nSelects the `*Resolution` on line {}.", entries[0]->line + 1);
            }
            return HoverResult(doc, v.begin, v.end, text, context.units);
        }
        return nullptr;
    }
    return nullptr;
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
    const KeywordDoc& keyword = kKeywordDocs[statement->keyword];
    if (includeDeclaration) locations.push_back(LocationOf(doc, *statement, context.units));
    if (keyword.kind == KeywordDoc::List) {
        // The defaults that name this entry.
        for (const StatementLine& s : doc.statements) {
            if (kKeywordDocs[s.keyword].kind == KeywordDoc::List) continue;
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

json CompletionAt(const LspDocument& doc, size_t offset, const LspContext& context) {
    TextPosition p = PositionOfOffset(doc.text, doc.starts, offset, PositionUnits::Utf32);
    json items = json::array();
    if (p.line >= doc.starts.size()) return items;
    const size_t lineBegin = doc.starts[p.line], lineEnd = LineEndOf(doc.text, doc.starts, p.line);
    // Check names in a directive.
    if (size_t list = DirectiveList(doc.text, lineBegin, lineEnd); list != std::string::npos && offset >= list) {
        size_t b = offset;
        while (b > list && doc.text[b - 1] != ',' && doc.text[b - 1] != '=' && !IsBlank(doc.text[b - 1])) --b;
        for (const CheckInfo& c : kLintChecks) {
            items.push_back(json{{"label", c.name},
                                 {"kind", 12},
                                 {"detail", c.summary},
                                 {"documentation", Markdown(c.explanation)},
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
            items.push_back(json{{"label", k.keyword},
                                 {"kind", 14},
                                 {"detail", fmt::format("values: {}", k.values)},
                                 {"documentation", Markdown(fmt::format("Sets {}.", WhatItSets(static_cast<int>(i))))},
                                 {"textEdit", {{"range", RangeOf(doc, first, offset, context.units)}, {"newText", k.keyword}}}});
        }
        return items;
    }
    // Entries after a default's keyword.
    const StatementLine* statement = StatementOnLine(doc, offset);
    if (statement == nullptr || offset <= statement->end) return items;
    const KeywordDoc& keyword = kKeywordDocs[statement->keyword];
    if (keyword.kind == KeywordDoc::List || keyword.list[0] == 0) return items;
    const bool form = std::strcmp(keyword.keyword, "*DefaultForm") == 0;
    size_t b = offset;
    while (b > statement->end && !IsBlank(doc.text[b - 1])) --b;
    std::set<std::string> seen;
    for (const StatementLine& s : doc.statements) {
        const char* name = kKeywordDocs[s.keyword].keyword;
        const bool inList = form ? std::strncmp(name, "*Form", 5) == 0 && std::strcmp(name, "*FormDevice") != 0
                                 : std::strcmp(name, keyword.list) == 0;
        if (!inList || s.values.empty()) continue;
        const std::string value = doc.text.substr(s.values[0].begin, s.values[0].end - s.values[0].begin);
        if (!seen.insert(value).second) continue;
        items.push_back(json{{"label", value},
                             {"kind", 20},
                             {"detail", fmt::format("{} on line {}", name, s.line + 1)},
                             {"textEdit", {{"range", RangeOf(doc, b, offset, context.units)}, {"newText", value}}}});
    }
    return items;
}

json DocumentSymbols(const LspDocument& doc, const LspContext& context) {
    json symbols = json::array();
    std::map<int, size_t> lists;  // keyword → its symbol
    for (const StatementLine& s : doc.statements) {
        const KeywordDoc& k = kKeywordDocs[s.keyword];
        const size_t end = LineEndOf(doc.text, doc.starts, s.line);
        std::string detail = doc.text.substr(s.end, end - s.end);
        detail.erase(0, detail.find_first_not_of(" \t"));
        json symbol{{"name", std::string(k.keyword + 1)},
                    {"detail", detail},
                    {"kind", k.kind == KeywordDoc::List ? 10 : k.kind == KeywordDoc::Block ? 23 : 7},
                    {"range", RangeOf(doc, s.begin, end, context.units)},
                    {"selectionRange", RangeOf(doc, s.begin, s.end, context.units)}};
        if (k.kind != KeywordDoc::List) {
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
        list["range"]["end"] = RangeOf(doc, s.begin, end, context.units)["end"];
    }
    for (json& s : symbols) {
        if (s.contains("children")) s["detail"] = fmt::format("{} entries", s["children"].size());
    }
    return symbols;
}

json SemanticTokenTypes() { return json::array({"keyword", "number", "string", "comment", "macro"}); }

json SemanticTokens(const LspDocument& doc, const LspContext& context) {
    enum { Keyword, Number, Text, Comment, Directive };
    json data = json::array();
    TextPosition previous{0, 0};
    auto add = [&](size_t begin, size_t end, int type) {
        if (end <= begin) return;
        TextPosition a = PositionOfOffset(doc.text, doc.starts, begin, context.units);
        TextPosition b = PositionOfOffset(doc.text, doc.starts, end, context.units);
        if (b.line != a.line || b.character <= a.character) return;
        data.push_back(a.line - previous.line);
        data.push_back(a.line == previous.line ? a.character - previous.character : a.character);
        data.push_back(b.character - a.character);
        data.push_back(type);
        data.push_back(0);
        previous = a;
    };
    size_t next = 0;
    for (size_t line = 0; line < doc.starts.size(); ++line) {
        const size_t begin = doc.starts[line], end = LineEndOf(doc.text, doc.starts, line);
        while (next < doc.statements.size() && doc.statements[next].line < line) ++next;
        if (next < doc.statements.size() && doc.statements[next].line == line) {
            const StatementLine& s = doc.statements[next];
            add(s.begin, s.end, Keyword);
            size_t after = s.end;
            for (const ValueToken& v : s.values) {
                add(v.begin, v.end, v.quoted ? Text : Number);
                after = v.end;
            }
            const size_t remark = doc.text.find(';', after);
            if (remark != std::string::npos && remark < end) add(remark, end, Comment);
            continue;
        }
        size_t first = begin;
        while (first < end && IsBlank(doc.text[first])) ++first;
        if (first >= end || (doc.text[first] != ';' && doc.text[first] != '#')) continue;
        add(first, end, DirectiveList(doc.text, begin, end) != std::string::npos ? Directive : Comment);
    }
    return json{{"data", data}};
}

json InlayHints(const LspDocument& doc, const LspContext& context) {
    json hints = json::array();
    auto hint = [&](size_t at, const std::string& label) {
        TextPosition p = PositionOfOffset(doc.text, doc.starts, at, context.units);
        hints.push_back(json{{"position", {{"line", p.line}, {"character", p.character}}},
                             {"label", ShownName(label)},
                             {"paddingLeft", true}});
    };
    for (const StatementLine& s : doc.statements) {
        for (const ValueToken& v : s.values) {
            const std::string word = doc.text.substr(v.begin, v.end - v.begin);
            if (v.quoted && (v.kind == 't' || v.kind == 'n')) {
                size_t close = v.end;
                if (close > v.begin + 1 && doc.text[close - 1] == '"') --close;
                const size_t bytes = EncodeText(doc.text.substr(v.begin + 1, close - v.begin - 1), context.charset, nullptr).size();
                const size_t room = TextRoomOf(s.keyword);
                if (bytes > room) hint(v.end, fmt::format("cut after {} bytes", room));
                continue;
            }
            if (v.quoted || (v.kind != 'd' && v.kind != 'h')) continue;
            const bool hex = v.kind == 'h';
            const uint32_t value = NumberAsRead(word, hex);
            // Written as it is read: no hint.
            const std::string plain = hex ? fmt::format("0x{:x}", value) : fmt::format("{}", static_cast<int32_t>(value));
            std::string lower = word;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            size_t digits = hex ? 2 : (lower[0] == '-' ? 1 : 0);
            while (digits < lower.size() - 1 && lower[digits] == '0') ++digits;  // leading zeros read alike
            const std::string written = (hex ? std::string("0x") : lower[0] == '-' ? std::string("-") : std::string()) + lower.substr(digits);
            if (written == plain) continue;
            hint(v.end, hex ? fmt::format("= 0x{:X}", value) : fmt::format("= {}", static_cast<int32_t>(value)));
        }
    }
    return hints;
}
