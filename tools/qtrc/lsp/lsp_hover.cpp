// Hover: what a keyword sets and where its statement's values land in the
// image, a number or a text as the reader took it, a check a directive
// names.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "entry_fields.h"
#include "image_view.h"
#include "lsp_features.h"
#include "lsp_page_link.h"
#include "text_out.h"
#include "messages.h"

namespace {

// begin and end are byte offsets in doc.text; RangeOf turns them into protocol positions in the
// units passed in, so callers stay in offsets throughout.
json HoverResult(const LspDocument& doc, size_t begin, size_t end, const std::string& text, PositionUnits units) {
    return json{{"contents", Markdown(text)}, {"range", RangeOf(doc, begin, end, units)}};
}

// Lists the bytes in the order the image holds them, without decoding: a stored 640 (0x280) reads
// "80 02 00 00". Bytes past the end of the image are left out, so the list can be shorter than
// size.
std::string LittleEndianBytes(const Bytes& image, uint32_t offset, uint32_t size) {
    std::string out;
    for (uint32_t i = 0; i < size && offset + i < image.size(); ++i) out += fmt::format("{}{:02X}", i ? " " : "", image[offset + i]);
    return out;
}

// Where the statement's values land in the image, from the compile.
std::string ImagePlaces(LspDocument& doc, const StatementLine& statement, const LspContext& context) {
    // An empty answer here leaves the keyword's hover with just its first sentence, which differs
    // from the "sets nothing" message at the end.
    if (doc.tooLarge || doc.bytes.empty()) return "";
    // The compile is kept in doc, which is why doc is not const: later hovers reuse the image
    // while imageFresh holds. Code that changes the description's bytes has to clear the flag, or
    // hovers would show places and values of the earlier text.
    if (!doc.imageFresh) {
        // The image and valueLines come from the same compile and must be replaced together, since
        // the lookups below use one to find places in the other.
        doc.image = CompileWithLines(doc.bytes, &doc.valueLines);
        doc.imageFresh = true;
    }
    if (!doc.valueLines.known) return "";
    // StatementLine counts lines from 0, valueLines from 1.
    const uint32_t line = statement.line + 1;
    std::string out;
    for (const HeaderField& field : kHeaderFields) {
        // The match is on the line whose value the field ended up with. When two statements set
        // the same field, the overwritten one finds no match here.
        if (doc.valueLines.HeaderLine(field) != line || field.kind == FieldKind::Count) continue;
        const uint32_t value = FieldValue(doc.image, field);
        // Fields that are not hexadecimal are shown signed, so stored bytes FF FF FF FF read as
        // -1.
        out += fmt::format("- `0x{:04X}` {}: `{}` = {}\n", field.offset, field.name, LittleEndianBytes(doc.image, field.offset, 4),
                           field.kind == FieldKind::Hexadecimal ? fmt::format("0x{:X}", value)
                                                                : fmt::format("{}", static_cast<int32_t>(value)));
    }
    const ItemInfo* item = ItemOf(statement.keyword);
    if (item != nullptr) {
        for (const ImageItem& it : ReadItems(doc.image)) {
            // Items are matched by address, so this relies on ItemOf and ReadItems pointing at the
            // same ItemInfo objects.
            if (it.info != item) continue;
            for (size_t k = 0; k < it.entries.size(); ++k) {
                // k is the entry's index within its item; the same index finds its source line
                // here and its name below.
                if (doc.valueLines.EntryLine(*item, k) != line) continue;
                const ImageEntry& e = it.entries[k];
                std::string values;
                EntryFields fields = FieldsOf(item->shape);
                for (int f = 0; f < fields.count; ++f) {
                    const EntryField& field = fields.fields[f];
                    // A negative valueIndex marks the entry's text; any other is an index into
                    // e.values. An index beyond the values read is skipped, so the line lists
                    // fewer fields.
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
    if (out.empty()) return _("\n\nThis statement sets nothing in the image: a later one overwrites it, or it is not read.");
    return _("\n\nIn the image:\n") + out;
}

// Codes below 0x100 are single bytes; larger ones print the lead byte first, so 0x8140 gives "81
// 40".
std::string CodeText(uint16_t code) {
    return code < 0x100 ? fmt::format("{:02X}", code) : fmt::format("{:02X} {:02X}", code >> 8, code & 0xFF);
}

// The characters of a text that code page 932 has more than one code for,
// each once: every code, and the one the editor's text compiles to. The
// server holds only the editor's text, never the file's bytes: a file
// holding another of the codes shows the same character, and the editor
// writes its own pick of them when it saves.
std::string SeveralCodes(std::string_view text) {
    // Indexed by the number of codes. Entry 0 is a filler, and the words are just marked for
    // translation here, then looked up when the message is built. The assertion makes a larger
    // kMaxCp932Codes fail to build until a word is added.
    static const char* const kCountWords[] = {"", N_("one"), N_("two"), N_("three")};
    static_assert(kMaxCp932Codes < static_cast<int>(std::size(kCountWords)));
    std::string out;
    std::vector<uint32_t> told;
    for (size_t i = 0; i < text.size();) {
        const CodePoint c = CodePointAt(text, i);
        // Advancing before the checks matters: the continue below would otherwise stay on the same
        // character for good.
        i += c.length;
        const Cp932Codes codes = Cp932CodesOf(c.value);
        if (codes.count < 2 || std::find(told.begin(), told.end(), c.value) != told.end()) continue;
        told.push_back(c.value);
        // A sorted copy serves the list, because codes.code[0] must remain the code the compile
        // picks; sorting in place would make the message name the lowest code instead.
        std::vector<uint16_t> sorted(codes.code, codes.code + codes.count);
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> each;
        for (uint16_t code : sorted) each.push_back(fmt::format("`{}`", CodeText(code)));
        const std::string all = ListedWithAnd(each);
        std::string shown;
        AppendUtf8(shown, c.value);
        out += Localized("\n- '{}' (U+{:04X}) has {} codes, {}: compiled as `{}`", shown, c.value, _(kCountWords[codes.count]),
                           all, CodeText(codes.code[0]));
    }
    if (out.empty()) return "";
    return _("\n\nCharacters code page 932 has several codes for:") + out +
           _("\n\nThe file on disk may hold another of their codes: the editor shows them all as the same character, "
           "and saving writes each with the one code the editor picks, edited or not (qtrc's editor guide: \"Saving "
           "can change bytes nobody edited\"; `qtrc diff` shows what a save changed).");
}

// A text as the reader took it: its bytes as the editor's text compiles,
// the room they have, where it ends, and its characters that code page
// 932 has several codes for.
std::string TextHover(const LspDocument& doc, const StatementLine& statement, const ValueToken& v, const LspContext& context) {
    // v.text holds the bytes in the description's charset, not the editor's UTF-8, so its size can
    // be compared with the room directly.
    const std::string& bytes = v.text;
    const uint32_t room = TextRoomOf(statement.keyword);
    std::string hex;
    for (size_t i = 0; i < bytes.size(); ++i) hex += fmt::format("{}{:02X}", i ? " " : "", static_cast<unsigned char>(bytes[i]));
    std::string out = LocalizedPlural("**text** of `{}`: {} byte in {}, room for {}",
                                      "**text** of `{}`: {} bytes in {}, room for {}", bytes.size(),
                                      kKeywordDocs[statement.keyword].keyword, bytes.size(),
                                      CharsetName(context.charset), room);
    // The server holds the editor's text, never the file's bytes: these
    // are the bytes that text compiles to.
    if (!hex.empty()) {
        // Each byte takes three characters with its space, so a long listing stops after 100 whole
        // bytes.
        out += Localized("\n\nStored as the editor's text compiles: `{}`", hex.size() > 300 ? hex.substr(0, 300) + " ..." : hex);
    }
    // A text of exactly room bytes is not cut.
    if (bytes.size() > room) {
        out += Localized("\n\nCut after {} bytes: the rest is dropped.", room);
        // A cut inside a character leaves the first part of its bytes in the
        // image, which the driver shows as no character.
        size_t begin = 0, at = 0;
        // Steps by whole characters until the room is reached or passed; begin is then the start
        // of the last one. With room 5 and two-byte characters, at goes 2, 4, 6 and begin is 4, so
        // the image keeps 1 of that character's 2 bytes. Since the text is longer than room, each
        // step starts inside it.
        while (at < room) {
            begin = at;
            at += CharacterBytes(bytes, at, context.charset);
        }
        // Equality means the cut falls between two characters, and nothing is split.
        if (at > room) {
            out += Localized(" The cut falls inside '{}': the image keeps {} of its {} bytes, which show as no character.",
                               ShownText(bytes.substr(begin, at - begin), context.charset), room - begin, at - begin);
        }
    }
    const uint32_t openLine = PositionOfOffset(doc.text, doc.starts, v.begin, PositionUnits::Utf32).line;
    // v.end is one past the token, so the line is taken from its last character.
    const uint32_t closeLine = PositionOfOffset(doc.text, doc.starts, v.end - 1, PositionUnits::Utf32).line;
    if (!v.found) {
        out += _("\n\nNo closing quote: the text runs on to the end of the file.");
    } else if (closeLine != openLine) {
        out += Localized("\n\nNo closing quote on this line: the text runs on to line {}.", closeLine + 1);
    }
    if (context.charset == Charset::Cp932) {
        // Takes the span from doc.text because SeveralCodes reads UTF-8 code points. The quotes
        // are left out: two when the closing one was found, otherwise just the opening one. For
        // "abc" at 10 to 15 the length is 15 - 10 - 2 = 3.
        out += SeveralCodes(std::string_view(doc.text.data() + v.begin + 1, v.end - v.begin - (v.found ? 2 : 1)));
    }
    return out;
}

}  // namespace

// Tries the directive's check names first, then the statement's keyword, then its values; the
// first that covers the offset decides. A JSON null means there is nothing to show.
json HoverAt(LspDocument& doc, size_t offset, const LspContext& context) {
    TextPosition p = PositionOfOffset(doc.text, doc.starts, offset, PositionUnits::Utf32);
    if (p.line >= doc.starts.size()) return nullptr;
    const size_t lineBegin = doc.starts[p.line], lineEnd = LineEndOf(doc.text, doc.starts, p.line);
    // A check named in a directive: its explanation.
    if (size_t list = DirectiveList(doc.text, lineBegin, lineEnd); list != std::string::npos && offset >= list) {
        // The name is widened from the cursor both ways, so a cursor just behind its last letter
        // still finds it. It stops at the list's start and the line's end.
        size_t b = offset, e = offset;
        // The cast is needed because isalnum is undefined for negative values, which bytes of
        // UTF-8 text can be where char is signed.
        auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
        while (b > list && inName(doc.text[b - 1])) --b;
        while (e < lineEnd && inName(doc.text[e])) ++e;
        const CheckInfo* check = FindCheck(doc.text.substr(b, e - b));
        if (check == nullptr) return nullptr;
        return HoverResult(doc, b, e, fmt::format("**{}** ({}): {}\n\n{}\n\nFix: {}", check->name, SeverityName(check->severity),
                                                  _(check->summary), _(check->explanation), _(check->fix)), context.units);
    }
    const StatementLine* statement = StatementOnLine(doc, offset);
    if (statement == nullptr) return nullptr;
    const KeywordDoc& keyword = kKeywordDocs[statement->keyword];
    // The list a default names first, for what it finds none in.
    const char* list = IsDefault(statement->keyword) ? KeywordText(StatementAt(statement->keyword).lists[0]) : "";
    // The end is inclusive, so a cursor right behind the keyword still counts as on it, and the
    // keyword wins over a value starting there.
    if (offset >= statement->begin && offset <= statement->end) {
        std::string text = Localized("**`{}`**: sets {}.", keyword.keyword, WhatItSets(statement->keyword));
        text += ImagePlaces(doc, *statement, context);
        if (context.pageLinks) text += StatementPageLink(doc, statement->line + 1, context.charset);
        return HoverResult(doc, statement->begin, statement->end, text, context.units);
    }
    // Iterates by reference: the check for a default's first number compares the address of v with
    // the vector's front, which a copy would never match.
    for (const ValueToken& v : statement->values) {
        if (!v.written || offset < v.begin || offset > v.end) continue;
        if (v.quoted) {
            std::string text = TextHover(doc, *statement, v, context);
            if (v.kind == 't' && IsDefault(statement->keyword)) {
                std::vector<const StatementLine*> entries = EntriesNamed(doc, *statement);
                // When several entries match, the first one EntriesNamed returns is the one
                // reported.
                text += entries.empty() ? Localized("\n\nSelects no `{}` entry: none has this text.", list)
                                        : Localized("\n\nSelects the `{}` entry on line {}.",
                                                      kKeywordDocs[entries[0]->keyword].keyword, entries[0]->line + 1);
            }
            return HoverResult(doc, v.begin, v.end, text, context.units);
        }
        if (v.kind == 'd' || v.kind == 'h') {
            const uint32_t value = v.value;
            // The same 32 bits read differently by kind: 0xFFFFFFFF shows as -1 for a decimal
            // number and as 4294967295 for a hexadecimal one.
            std::string text = Localized("**{}** number: reads {} (0x{:X})", v.kind == 'h' ? _("hexadecimal") : _("decimal"),
                                           v.kind == 'h' ? fmt::format("{}", value) : fmt::format("{}", static_cast<int32_t>(value)),
                                           value);
            // A default's first number names its entry.
            if (IsDefault(statement->keyword) && &v == &statement->values.front()) {
                std::vector<const StatementLine*> entries = EntriesNamed(doc, *statement);
                text += entries.empty() ? Localized("\n\nNo `{}` begins with this number.", list)
                                        : Localized("\n\nSelects the `{}` on line {}.",
                                                      kKeywordDocs[entries[0]->keyword].keyword, entries[0]->line + 1);
            }
            return HoverResult(doc, v.begin, v.end, text, context.units);
        }
        // The cursor is on a value of another kind, so the later values need no look.
        return nullptr;
    }
    // The cursor is on the statement's line but touches neither its keyword nor a written value.
    return nullptr;
}
