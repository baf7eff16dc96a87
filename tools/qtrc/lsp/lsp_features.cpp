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

// Expanded from the keyword list itself, so an index into this array is the keyword number that
// StatementLine carries.
constexpr Keyword kKeywordIds[] = {
#define QTR_KEYWORD_LISTED(name, id) Keyword::name,
    QTR_KEYWORDS(QTR_KEYWORD_LISTED)
#undef QTR_KEYWORD_LISTED
};

// Usable at compile time, which the C library's strcmp is not guaranteed to be. The loop stops at
// the first difference or at the end of a, so the final comparison is true only if both texts end
// there.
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
// A statement's keyword number indexes both tables. A row added or moved in one of them alone
// would describe one keyword with another's values, so the build stops instead.
static_assert(DocsInKeywordOrder(), "one doc for each keyword, in the keyword list's order");

// The item the keyword's statements fill; null for a header field's.
const ItemInfo* ItemOf(int keyword) { return ItemFilledBy(kKeywordIds[keyword]); }

// Bytes a text value of the keyword's statement keeps.
uint32_t TextRoomOf(int keyword) {
    const ItemInfo* item = ItemOf(keyword);
    // 0 for keywords that fill a header field, as they have no item and keep no text.
    return item != nullptr ? TextCapacity(*item) : 0;
}

// Markdown: what the keyword sets, with the limit of a list and the room
// of a name as the item table gives them.
std::string WhatItSets(int keyword) {
    // Only lists and names get a figure added; scalars and blocks return their plain description.
    // The figures come from the item table, so the documentation follows a change made there.
    const KeywordDoc& d = kKeywordDocs[keyword];
    const ItemInfo* item = ItemOf(keyword);
    if (item != nullptr && d.kind == KeywordDoc::List) return fmt::format("{}; at most {}", d.what, item->limit);
    if (item != nullptr && d.kind == KeywordDoc::Name) {
        return fmt::format("{}, a text of up to {} characters", d.what, TextCapacity(*item));
    }
    return d.what;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Both offsets are bytes in the document's UTF-8 text; the characters in the result are counted in
// the given units, which must be those agreed with the client.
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
    // Split at line breaks because ShownName would escape them too. For "a\nb" the pieces are "a"
    // and "b" with the break put back between them; on the last piece end is npos and substr takes
    // the rest.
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

// The statement whose keyword or values stand on the offset's line.
const StatementLine* StatementOnLine(const LspDocument& doc, size_t offset) {
    // Only the line number is used, so the choice of units does not affect the result.
    const uint32_t line = PositionOfOffset(doc.text, doc.starts, offset, PositionUnits::Utf32).line;
    for (const StatementLine& s : doc.statements) {
        // A statement whose values run over several lines covers all of them, so an offset on a
        // continuation line finds it too. Where two statements share a line, the earlier in the
        // list is returned.
        if (s.line <= line && line <= s.lastLine) return &s;
    }
    return nullptr;
}

std::string LittleEndianBytes(const Bytes& image, uint32_t offset, uint32_t size) {
    std::string out;
    // Bytes are printed in the order they are stored. The second condition ends the output at the
    // image's end, so a short image yields fewer bytes than asked for.
    for (uint32_t i = 0; i < size && offset + i < image.size(); ++i) out += fmt::format("{}{:02X}", i ? " " : "", image[offset + i]);
    return out;
}

// Where the statement's values land in the image, from the compile.
std::string ImagePlaces(LspDocument& doc, const StatementLine& statement, const LspContext& context) {
    if (doc.tooLarge || doc.bytes.empty()) return "";
    // The compile is put off until a hover first needs it and then kept. AnalyseDocument clears
    // imageFresh with each new analysis, which is what keeps the image and valueLines in step with
    // the bytes.
    if (!doc.imageFresh) {
        doc.image = CompileWithLines(doc.bytes, &doc.valueLines);
        doc.imageFresh = true;
    }
    // Without known lines no value can be traced to a statement. Returning nothing avoids the
    // message at the end, which would claim that the statement sets nothing.
    if (!doc.valueLines.known) return "";
    const uint32_t line = statement.line + 1;
    std::string out;
    for (const HeaderField& field : kHeaderFields) {
        // A field belongs to the statement whose line the compile recorded for it, so a statement
        // that was overwritten later matches nothing. Count fields are passed over.
        if (doc.valueLines.HeaderLine(field) != line || field.kind == FieldKind::Count) continue;
        const uint32_t value = FieldValue(doc.image, field);
        // The four stored bytes are shown beside the value. Fields that are not hexadecimal are
        // shown signed, so FFFFFFFF appears as -1.
        out += fmt::format("- `0x{:04X}` {}: `{}` = {}\n", field.offset, field.name, LittleEndianBytes(doc.image, field.offset, 4),
                           field.kind == FieldKind::Hexadecimal ? fmt::format("0x{:X}", value)
                                                                : fmt::format("{}", static_cast<int32_t>(value)));
    }
    const ItemInfo* item = ItemOf(statement.keyword);
    if (item != nullptr) {
        for (const ImageItem& it : ReadItems(doc.image)) {
            if (it.info != item) continue;
            for (size_t k = 0; k < it.entries.size(); ++k) {
                // The entry's index in the image is what ties it to a source line; k is also the
                // number that EntryName shows.
                if (doc.valueLines.EntryLine(*item, k) != line) continue;
                const ImageEntry& e = it.entries[k];
                std::string values;
                EntryFields fields = FieldsOf(item->shape);
                for (int f = 0; f < fields.count; ++f) {
                    const EntryField& field = fields.fields[f];
                    // A negative valueIndex marks the entry's text; the others index the entry's
                    // numbers, and an index beyond those it has is left out.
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
    // Reached with known lines but no field or entry recorded for this one.
    if (out.empty()) return "\n\nThis statement sets nothing in the image: a later one overwrites it, or it is not read.";
    return "\n\nIn the image:\n" + out;
}

// A text as the reader took it: its bytes, the room they have, where it
// ends, and its characters that code page 932 has twice.
std::string TextHover(const LspDocument& doc, const StatementLine& statement, const ValueToken& v, const LspContext& context) {
    const std::string& bytes = v.text;
    const uint32_t room = TextRoomOf(statement.keyword);
    std::string hex;
    for (size_t i = 0; i < bytes.size(); ++i) hex += fmt::format("{}{:02X}", i ? " " : "", static_cast<unsigned char>(bytes[i]));
    std::string out = fmt::format("**text** of `{}`: {} byte{} in {}, room for {}", kKeywordDocs[statement.keyword].keyword,
                                  bytes.size(), bytes.size() == 1 ? "" : "s", CharsetName(context.charset), room);
    // Each byte takes two digits and a blank, so 300 characters are 100 bytes. A text of 100 bytes
    // gives 299 characters and is shown whole; with 101 it is 302 and gets cut.
    if (!hex.empty()) out += fmt::format("\n\nStored: `{}`", hex.size() > 300 ? hex.substr(0, 300) + " ..." : hex);
    // The token holds the text before the cut, which is why its size can exceed the room.
    if (bytes.size() > room) out += fmt::format("\n\nCut after {} bytes: the rest is dropped.", room);
    const uint32_t openLine = PositionOfOffset(doc.text, doc.starts, v.begin, PositionUnits::Utf32).line;
    // The end is exclusive, so one less is the last character of the token, the closing quote when
    // there is one.
    const uint32_t closeLine = PositionOfOffset(doc.text, doc.starts, v.end - 1, PositionUnits::Utf32).line;
    if (!v.found) {
        out += "\n\nNo closing quote: the text runs on to the end of the file.";
    } else if (closeLine != openLine) {
        out += fmt::format("\n\nNo closing quote on this line: the text runs on to line {}.", closeLine + 1);
    }
    if (context.charset == Charset::Cp932) {
        // Leaves out the opening quote, and the closing one if it was found. A token from 10 to 15
        // that closes has 3 bytes of text, from 11 to 13; one that does not close has 4.
        const std::string_view text(doc.text.data() + v.begin + 1, v.end - v.begin - (v.found ? 2 : 1));
        for (size_t i = 0; i < text.size();) {
            CodePoint c = CodePointAt(text, i);
            uint16_t other = 0;
            // Sets other to the character's second code if it has one. Zero means there is nothing
            // to report. Its high byte is the lead and its low byte the trail, so 0x81CA would
            // print as `81 CA`.
            Cp932Code code = Cp932CodeOf(c.value, &other);
            if (other != 0) {
                std::string shown;
                AppendUtf8(shown, c.value);
                out += fmt::format("\n\n'{}' has two codes in code page 932: it is stored as `{:02X} {:02X}`, not `{:02X} {:02X}`.",
                                   shown, code.lead, code.trail, other >> 8, other & 0xFF);
            }
            // Steps over the whole character, so the next round does not start inside a multibyte
            // sequence.
            i += c.length;
        }
    }
    return out;
}

// A text as the image keeps it: cut to its room.
std::string_view StoredText(const ValueToken& v, int keyword) {
    // A shorter text is returned whole. The view points into the token's own string and is valid
    // only as long as the token is.
    return std::string_view(v.text).substr(0, TextRoomOf(keyword));
}

// The entry statements a default names, by the value the compiler reads:
// the first number for *DefaultResolution, the text for the others.
std::vector<const StatementLine*> EntriesNamed(const LspDocument& doc, const StatementLine& def) {
    // The pointers lead into doc.statements, so they hold until the document is analysed again.
    // Matches are in document order, and callers that want a single entry take the first.
    std::vector<const StatementLine*> found;
    const KeywordDoc& d = kKeywordDocs[def.keyword];
    // List statements are entries themselves and name no other; an empty list name marks keywords
    // that refer to no list.
    if (d.kind == KeywordDoc::List || d.list[0] == 0 || def.values.empty()) return found;
    const ValueToken& key = def.values[0];
    const bool form = std::strcmp(d.keyword, "*DefaultForm") == 0;
    for (const StatementLine& s : doc.statements) {
        const char* keyword = kKeywordDocs[s.keyword].keyword;
        // *DefaultForm may name an entry of *FormPort, *FormLand or either Compatible list, which
        // share the prefix. *FormDevice shares it too but is not a list of forms, so it is
        // excluded.
        const bool inList = form ? std::strncmp(keyword, "*Form", 5) == 0 && std::strcmp(keyword, "*FormDevice") != 0
                                 : std::strcmp(keyword, d.list) == 0;
        // Entries past their list's limit have read set to false and cannot be selected, so they
        // are skipped.
        if (!inList || !s.read || s.values.empty() || &s == &def) continue;
        const ValueToken& v = s.values[0];
        // The key's kind decides: numbers are compared as read, texts as stored. Each text is cut
        // to its own keyword's room first, so two texts that differ only beyond the cut still
        // match.
        const bool same = key.kind == 'd' ? v.kind == 'd' && v.value == key.value
                                          : v.kind == 't' && StoredText(v, s.keyword) == StoredText(key, def.keyword);
        if (same) found.push_back(&s);
    }
    return found;
}

// The range goes from the keyword to the end of the line of the last value, so it takes in values
// on later lines and a remark after them.
json LocationOf(const LspDocument& doc, const StatementLine& s, PositionUnits units) {
    return json{{"uri", doc.uri}, {"range", RangeOf(doc, s.begin, LineEndOf(doc.text, doc.starts, s.lastLine), units)}};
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
    // For a line "; qtrc: disable=x" starting at offset 0, the '=' is at 15 and the result is 16.
    // An '=' beyond the line's end belongs to other text and is not accepted.
    return equals == std::string::npos || equals >= lineEnd ? std::string::npos : equals + 1;
}

}  // namespace

// Tries the directive first, then the keyword, then the values, and answers with the first that
// covers the offset; JSON null means no hover. The document must be analysed beforehand, and is
// not const because ImagePlaces may store a compiled image in it.
json HoverAt(LspDocument& doc, size_t offset, const LspContext& context) {
    TextPosition p = PositionOfOffset(doc.text, doc.starts, offset, PositionUnits::Utf32);
    if (p.line >= doc.starts.size()) return nullptr;
    const size_t lineBegin = doc.starts[p.line], lineEnd = LineEndOf(doc.text, doc.starts, p.line);
    // A check named in a directive: its explanation.
    if (size_t list = DirectiveList(doc.text, lineBegin, lineEnd); list != std::string::npos && offset >= list) {
        // Grows in both directions from the offset, so pointing at the first letter, the middle or
        // just behind the name finds the same word. It does not go back past the start of the
        // list.
        size_t b = offset, e = offset;
        auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
        while (b > list && inName(doc.text[b - 1])) --b;
        while (e < lineEnd && inName(doc.text[e])) ++e;
        const CheckInfo* check = FindCheck(doc.text.substr(b, e - b));
        // A word that names no check gets no hover, and the search does not go on to statements.
        if (check == nullptr) return nullptr;
        return HoverResult(doc, b, e, fmt::format("**{}** ({}): {}\n\n{}\n\nFix: {}", check->name, SeverityName(check->severity),
                                                  check->summary, check->explanation, check->fix), context.units);
    }
    const StatementLine* statement = StatementOnLine(doc, offset);
    if (statement == nullptr) return nullptr;
    const KeywordDoc& keyword = kKeywordDocs[statement->keyword];
    // The end counts as inside, so the cursor just behind the keyword still shows its hover.
    if (offset >= statement->begin && offset <= statement->end) {
        std::string text = fmt::format("**`{}`**: sets {}.", keyword.keyword, WhatItSets(statement->keyword));
        text += ImagePlaces(doc, *statement, context);
        return HoverResult(doc, statement->begin, statement->end, text, context.units);
    }
    for (const ValueToken& v : statement->values) {
        // A value that is not written has no place to point at. The end is inclusive here as well,
        // so where two values touch, the first one answers.
        if (!v.written || offset < v.begin || offset > v.end) continue;
        if (v.quoted) {
            std::string text = TextHover(doc, *statement, v, context);
            // Blocks that begin with a text select an entry by it; a name's text has kind 'n' and
            // selects nothing.
            if (v.kind == 't' && keyword.kind == KeywordDoc::Block) {
                std::vector<const StatementLine*> entries = EntriesNamed(doc, *statement);
                text += entries.empty() ? fmt::format("\n\nSelects no `{}` entry: none has this text.", keyword.list)
                                        : fmt::format("\n\nSelects the `{}` entry on line {}.",
                                                      kKeywordDocs[entries[0]->keyword].keyword, entries[0]->line + 1);
            }
            return HoverResult(doc, v.begin, v.end, text, context.units);
        }
        if (v.kind == 'd' || v.kind == 'h') {
            const uint32_t value = v.value;
            // Decimal numbers are shown signed and hexadecimal ones unsigned, with the raw bits
            // behind: FFFFFFFF read from a decimal value shows as -1 (0xFFFFFFFF).
            std::string text = fmt::format("**{}** number: reads {} (0x{:X})", v.kind == 'h' ? "hexadecimal" : "decimal",
                                           v.kind == 'h' ? fmt::format("{}", value) : fmt::format("{}", static_cast<int32_t>(value)),
                                           value);
            // Of the numeric values, only this keyword's is explained as a selection here.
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

// Any offset on the statement's lines will do, not just one on the value. A statement that names
// no entry gives null rather than an empty list.
json DefinitionAt(const LspDocument& doc, size_t offset, const LspContext& context) {
    const StatementLine* statement = StatementOnLine(doc, offset);
    if (statement == nullptr) return nullptr;
    json locations = json::array();
    for (const StatementLine* s : EntriesNamed(doc, *statement)) locations.push_back(LocationOf(doc, *s, context.units));
    return locations.empty() ? json(nullptr) : locations;
}

// For a list entry, finds the defaults that select it by running EntriesNamed for each of them.
// For other statements it gives the last one with the same keyword, which is the one that takes
// effect. The statement itself is added first when the client asks for the declaration.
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
            // Compares addresses, which works because both sides point into doc.statements.
            // Entries with equal first values are all in the list, so a default is reported for
            // each such entry.
            if (std::find(named.begin(), named.end(), statement) != named.end()) {
                locations.push_back(LocationOf(doc, s, context.units));
            }
        }
        return locations;
    }
    // A repeated statement: the one that wins is the last.
    const StatementLine* last = nullptr;
    // Runs to the end without a break so that the last repetition is kept.
    for (const StatementLine& s : doc.statements) {
        if (s.keyword == statement->keyword) last = &s;
    }
    // Nothing is added when the statement asked about is the last one itself.
    if (last != nullptr && last != statement) locations.push_back(LocationOf(doc, *last, context.units));
    return locations;
}

// Offers check names in a directive, keywords after a '*' that begins the line, or existing
// entries after a default's keyword, and an empty list elsewhere. Each item carries an edit that
// replaces the word being typed up to the cursor; choosing by what has been typed is left to the
// client.
json CompletionAt(const LspDocument& doc, size_t offset, const LspContext& context) {
    TextPosition p = PositionOfOffset(doc.text, doc.starts, offset, PositionUnits::Utf32);
    json items = json::array();
    if (p.line >= doc.starts.size()) return items;
    const size_t lineBegin = doc.starts[p.line], lineEnd = LineEndOf(doc.text, doc.starts, p.line);
    // Check names in a directive.
    if (size_t list = DirectiveList(doc.text, lineBegin, lineEnd); list != std::string::npos && offset >= list) {
        // Goes back to the separator before the cursor. In "disable=one,tw" with the cursor at the
        // end, the edit replaces "tw" and leaves "one" alone.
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
        // Reached only without a blank between the '*' and the cursor. The edit begins at the '*'
        // itself, since the label brings its own and it would otherwise stand twice.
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
    // At the end of the keyword the cursor still belongs to it, so values are offered only further
    // on.
    if (statement == nullptr || offset <= statement->end) return items;
    const KeywordDoc& keyword = kKeywordDocs[statement->keyword];
    // Entries of a list and keywords without a list have nothing to choose from.
    if (keyword.kind == KeywordDoc::List || keyword.list[0] == 0) return items;
    const bool form = std::strcmp(keyword.keyword, "*DefaultForm") == 0;
    // Goes back to a blank or line break but not into the keyword. The edit then covers the piece
    // of the value typed so far.
    size_t b = offset;
    while (b > statement->end && !IsBlank(doc.text[b - 1]) && doc.text[b - 1] != '\n' && doc.text[b - 1] != '\r') --b;
    std::set<std::string> seen;
    for (const StatementLine& s : doc.statements) {
        const char* name = kKeywordDocs[s.keyword].keyword;
        const bool inList = form ? std::strncmp(name, "*Form", 5) == 0 && std::strcmp(name, "*FormDevice") != 0
                                 : std::strcmp(name, keyword.list) == 0;
        if (!inList || s.values.empty() || !s.values[0].written) continue;
        // Copied from the editor's text rather than the value as read, so a quoted text keeps its
        // quotes and can be inserted as it stands.
        const std::string value = doc.text.substr(s.values[0].begin, s.values[0].end - s.values[0].begin);
        // Entries written alike are offered once, with the line of the first.
        if (!seen.insert(value).second) continue;
        items.push_back(json{{"label", value},
                             {"kind", 20},
                             {"detail", fmt::format("{} on line {}", name, s.line + 1)},
                             {"textEdit", {{"range", RangeOf(doc, b, offset, context.units)}, {"newText", value}}}});
    }
    return items;
}

namespace {

// What a statement's lines hold after its keyword, each line's leading
// blanks left out and its lines joined by a blank.
std::string WrittenAfterKeyword(const LspDocument& doc, const StatementLine& s) {
    std::string written;
    for (uint32_t line = s.line; line <= s.lastLine; ++line) {
        // The first line begins behind the keyword, the following ones at their own start.
        const size_t begin = line == s.line ? s.end : doc.starts[line];
        std::string part = doc.text.substr(begin, LineEndOf(doc.text, doc.starts, line) - begin);
        // On a line of blanks the search gives npos, and erase then removes the whole part, so
        // such lines add nothing.
        part.erase(0, part.find_first_not_of(" \t"));
        if (part.empty()) continue;
        written += (written.empty() ? "" : " ") + part;
    }
    return written;
}

}  // namespace

// Scalars, names and blocks become a symbol for each statement. Entries of a list are gathered
// under one parent, which stands where the list's first statement does, even if others come
// between its entries.
json DocumentSymbols(const LspDocument& doc, const LspContext& context) {
    json symbols = json::array();
    std::map<int, size_t> lists;  // keyword → its symbol
    for (const StatementLine& s : doc.statements) {
        const KeywordDoc& k = kKeywordDocs[s.keyword];
        const size_t end = LineEndOf(doc.text, doc.starts, s.lastLine);
        const std::string detail = WrittenAfterKeyword(doc, s);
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
            // Keeps the index and not a reference, because later additions to symbols may move its
            // elements.
            it = lists.emplace(s.keyword, symbols.size() - 1).first;
        }
        json& list = symbols[it->second];
        // An entry is labelled by its values, which tell it from its siblings; without any it
        // falls back to the keyword.
        symbol["name"] = detail.empty() ? std::string(k.keyword + 1) : detail;
        symbol["kind"] = 22;
        list["children"].push_back(std::move(symbol));
        // The parent's range is stretched to each new entry, so that it encloses its children as
        // the protocol's outline expects.
        list["range"]["end"] = RangeOf(doc, s.begin, end, context.units)["end"];
    }
    for (json& s : symbols) {
        // Done last because the number of children is known only after all statements have been
        // read.
        if (s.contains("children")) s["detail"] = fmt::format("{} entries", s["children"].size());
    }
    return symbols;
}

// A token's type is sent as an index into this array, so its order must stay that of the enum in
// SemanticTokens.
json SemanticTokenTypes() { return json::array({"keyword", "number", "string", "comment", "macro"}); }

json SemanticTokens(const LspDocument& doc, const LspContext& context) {
    enum { Keyword, Number, Text, Comment, Directive };
    json data = json::array();
    TextPosition previous{0, 0};
    auto add = [&](size_t begin, size_t end, int type) {
        if (end <= begin) return;
        TextPosition a = PositionOfOffset(doc.text, doc.starts, begin, context.units);
        TextPosition b = PositionOfOffset(doc.text, doc.starts, end, context.units);
        // A token must lie on one line and have a width; anything else is dropped without changing
        // previous.
        if (b.line != a.line || b.character <= a.character) return;
        data.push_back(a.line - previous.line);
        data.push_back(a.line == previous.line ? a.character - previous.character : a.character);
        data.push_back(b.character - a.character);
        data.push_back(type);
        data.push_back(0);
        previous = a;
    };
    // A text that runs on over lines is a token on each of them.
    auto addLines = [&](size_t begin, size_t end, int type) {
        // Each piece stops at its line's end, leaving out the line break, and the next begins at
        // the following line's start. The last piece ends where the value does.
        for (uint32_t line = PositionOfOffset(doc.text, doc.starts, begin, PositionUnits::Utf32).line; begin < end;) {
            add(begin, std::min(end, LineEndOf(doc.text, doc.starts, line)), type);
            if (++line >= doc.starts.size()) break;
            begin = doc.starts[line];
        }
    };
    // Statements come in line order, so one index moving forward along with the lines is enough.
    size_t next = 0;
    for (size_t line = 0; line < doc.starts.size(); ++line) {
        const size_t begin = doc.starts[line], end = LineEndOf(doc.text, doc.starts, line);
        while (next < doc.statements.size() && doc.statements[next].line < line) ++next;
        if (next < doc.statements.size() && doc.statements[next].line == line) {
            const StatementLine& s = doc.statements[next];
            add(s.begin, s.end, Keyword);
            size_t after = s.end;
            for (const ValueToken& v : s.values) {
                if (!v.written) continue;
                addLines(v.begin, v.end, v.quoted ? Text : Number);
                after = v.end;
            }
            const size_t lastEnd = LineEndOf(doc.text, doc.starts, s.lastLine);
            // The search starts behind the last written value, so a ';' inside a quoted text is
            // not taken for a remark. It must also lie before the end of the statement's last
            // line.
            const size_t remark = doc.text.find(';', after);
            if (remark != std::string::npos && remark < lastEnd) add(remark, lastEnd, Comment);
            // Skips the lines the values ran on over; they have their tokens already and are not
            // to be read as comment lines.
            line = s.lastLine;
            continue;
        }
        size_t first = begin;
        while (first < end && IsBlank(doc.text[first])) ++first;
        // Lines that are neither a statement nor begin with ';' or '#' get no token.
        if (first >= end || (doc.text[first] != ';' && doc.text[first] != '#')) continue;
        add(first, end, DirectiveList(doc.text, begin, end) != std::string::npos ? Directive : Comment);
    }
    return json{{"data", data}};
}

namespace {

// A number written as it is read: in its plainest spelling but for leading
// zeros; a hexadecimal one with its 0x, or with digits that read the same
// in decimal.
bool NumberReadAsWritten(std::string word, bool hex, uint32_t value) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Without 0x the digits are still read as hexadecimal, so "10" means 16 and needs a hint,
    // while "5" is the same either way. Ten decimal digits at most keep the conversion within
    // range.
    if (hex && word.compare(0, 2, "0x") != 0) {
        if (word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) return false;
        return std::stoull(word) == value;
    }
    const std::string prefix = hex ? "0x" : word[0] == '-' ? "-" : "";
    // Zeros after the prefix are skipped but one digit is kept. "0x001F" is compared as "0x1f" and
    // "000" as "0"; a decimal too large for a signed number differs from its reading and returns
    // false.
    size_t digits = prefix.size();
    while (digits + 1 < word.size() && word[digits] == '0') ++digits;  // leading zeros read alike
    return prefix + word.substr(digits) == (hex ? fmt::format("0x{:x}", value) : fmt::format("{}", static_cast<int32_t>(value)));
}

}  // namespace

// Adds a note behind a value where the compiler's reading differs from what the text suggests: a
// text longer than its room, or a number that reads as something else. Values that read as written
// get none, and neither do those with nothing in the text to stand behind.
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
            if (!v.written) continue;
            if (v.quoted) {
                // Compared in the description's bytes, not in characters, so a text of double-byte
                // characters reaches the limit with half as many.
                const size_t room = TextRoomOf(s.keyword);
                if (v.text.size() > room) hint(v.end, fmt::format("cut after {} bytes", room));
                continue;
            }
            const bool hex = v.kind == 'h';
            if (!NumberReadAsWritten(doc.text.substr(v.begin, v.end - v.begin), hex, v.value)) {
                hint(v.end, hex ? fmt::format("= 0x{:X}", v.value) : fmt::format("= {}", static_cast<int32_t>(v.value)));
            }
        }
    }
    return hints;
}
