// qtrc dump --format html: the page's model and the page around it.
#include "dump_html.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "compiled_image.h"
#include "dump_page.h"  // kDumpPage: dump_page.html, embedded at build time
#include "entry_fields.h"
#include "image_view.h"
#include "source_text.h"
#include "verify.h"
#include "messages.h"

using nlohmann::ordered_json;

namespace {

// One stretch of the image as the page colours and names it.
struct Span {
    // Half open: end is the first byte after the span, so a header field at 8 runs from 8 to 12.
    // An empty text has begin equal to end.
    uint32_t begin, end;
    const char* kind;  // "header", "entry", "text", "padding", "gap"
    std::string name;  // "PPM", "Resolution[0].Value1", "Resolution[0].Name"
    std::string value;  // as dump shows it; "" for padding and gaps
    uint32_t line;      // 0: no line set it
    // Not owned: it points to a literal or a message, so a string built on the spot must not be
    // put here.
    const char* note;   // why there is no line, or what else to know; "" for nothing
    int group;          // neighbouring entries alternate by it; -1: none
};

ordered_json SpanJson(const Span& s) {
    ordered_json j;
    j["begin"] = s.begin;
    j["end"] = s.end;
    j["kind"] = s.kind;
    j["name"] = s.name;
    j["value"] = s.value;
    // 0 means no line only inside this code; the page gets null, as in the dump document.
    if (s.line == 0) j["line"] = nullptr;
    else j["line"] = s.line;
    j["note"] = s.note;
    j["group"] = s.group;
    return j;
}

// Why a value has no line: the compiler works out offsets, counts and the
// length; a field no statement set keeps zero.
const char* HeaderNote(const HeaderField& field, bool linesKnown) {
    // This test comes first because without known lines a field that a statement did set would
    // otherwise be called unset.
    if (!linesKnown) return _("lines are known only for a description compiled here");
    switch (field.kind) {
    case FieldKind::Offset: return _("an offset: the compiler places it, no line");
    case FieldKind::Length: return _("the image's length: the compiler counts it, no line");
    case FieldKind::Count: return _("a count: the compiler counts the list's entries");
    case FieldKind::Reserved: return _("reserved: always zero, no line");
    default: return _("unset: no statement set it, so it keeps zero");
    }
}

// The name of an entry's value with index valueIndex (in ImageEntry::values).
std::string ValueName(const ItemInfo& info, size_t valueIndex) {
    // The name is found by the field's valueIndex, not by its place in the table, since a field
    // need not be a number in values. A value that no field claims is numbered from 1: index 2
    // becomes Value3.
    EntryFields fields = FieldsOf(info.shape);
    for (int i = 0; i < fields.count; ++i) {
        if (fields.fields[i].valueIndex == static_cast<int>(valueIndex)) return fields.fields[i].name;
    }
    return fmt::format("Value{}", valueIndex + 1);
}

// Adds one span for the stored bytes of a text and one for the zeros behind them. Spans calls it
// both for entries that are themselves a text and for texts that an entry's offset word leads to.
void AddText(std::vector<Span>& spans, const ItemInfo& info, const ImageEntry& e, const std::string& name,
             uint32_t line, int group, const DumpPageInput& input) {
    // Without this, a text outside the image would give a span past its end. The entry's offset
    // word carries the note about it instead.
    if (!e.hasText || e.textOutside) return;
    const uint32_t size = static_cast<uint32_t>(input.image->size());
    const uint32_t stored = static_cast<uint32_t>(e.text.size());
    // The ending zero is counted in: 5 stored bytes ask Room for 6.
    const uint32_t room = Room(static_cast<int32_t>(stored + 1));
    const uint32_t capacity = TextCapacity(info);
    const char* note = input.lines->known ? "" : _("lines are known only for a description compiled here");
    // This takes the place of the note on unknown lines, as it holds with or without them. A
    // capacity of 0 switches it off.
    if (stored >= capacity && capacity > 0) note = _("fills its room: a longer text in the description is cut to it");
    spans.push_back(Span{e.textOffset, e.textOffset + stored, "text", name,
                         "\"" + ShownText(e.text, input.charset, true) + "\"", line, note, group});
    // The room is cut at the image's end, so a text that runs up to the last byte gets a shorter
    // padding span or none.
    const uint32_t end = std::min(size, e.textOffset + room);
    if (e.textOffset + stored < end) {
        spans.push_back(Span{e.textOffset + stored, end, "padding", name + " end", "", 0,
                             _("the text's zero and the zeros that fill its room to 4 bytes: no line"), group});
    }
}

// Collects header fields, then entries with their texts, sorts them by position and fills the
// holes with gaps. In an image long enough for a header, every byte ends up in at least one span.
std::vector<Span> Spans(const DumpPageInput& input) {
    const Bytes& image = *input.image;
    const ValueLines& lines = *input.lines;
    std::vector<Span> spans;
    // Too short for the header fields to be read: the list stays empty, without even a gap.
    if (image.size() < kImageHeaderSize) return spans;
    int group = 0;
    for (const HeaderField& field : kHeaderFields) {
        uint32_t line = lines.HeaderLine(field);
        spans.push_back(Span{field.offset, field.offset + 4, "header", field.name,
                             input.fieldText(field, FieldValue(image, field)), line,
                             line == 0 ? HeaderNote(field, lines.known) : "", group++});
    }
    // Counts on through all items instead of restarting at each, so the last entry of one item and
    // the first of the next get different groups too.
    group = 0;
    for (const ImageItem& item : ReadItems(image)) {
        const ItemInfo& info = *item.info;
        for (size_t i = 0; i < item.entries.size(); ++i, ++group) {
            const ImageEntry& e = item.entries[i];
            const std::string name = EntryName(info, i);
            const uint32_t line = lines.known ? lines.EntryLine(info, i) : 0;
            // In this shape the entry is the text itself, with no words to list before it.
            if (info.shape == EntryShape::Text) {
                AddText(spans, info, e, name, line, group, input);
                continue;
            }
            // Index into e.values, which falls behind the word number f: the text offset and the
            // reserved word have no value there. After a reserved word 0, a number in word 1 is
            // values[0].
            size_t valueIndex = 0;
            for (uint32_t f = 0; f < ShapeSize(info.shape) / 4; ++f) {
                const uint32_t at = e.offset + 4 * f;
                if (static_cast<int>(f) == TextWordOf(info.shape)) {
                    spans.push_back(Span{at, at + 4, "entry", name + ".TextOffset",
                                         fmt::format("{} (0x{:04X})", e.textOffset, e.textOffset), 0,
                                         e.textOutside ? _("an offset outside the image: there is no text")
                                                       : _("an offset: the compiler places the text, no line"),
                                         group});
                } else if (info.shape == EntryShape::Form && f == 0) {
                    // Read from the image itself, because ReadItems gives this word no place in
                    // e.values.
                    spans.push_back(Span{at, at + 4, "entry", name + ".Reserved",
                                         fmt::format("{}", ReadU32LE(image.data(), image.size(), at)), 0,
                                         _("reserved: always zero, no line"), group});
                } else {
                    // The bound leaves the value empty when the shape has more number words than
                    // values were read.
                    std::string value = valueIndex < e.values.size() ? NumberText(info, e.values[valueIndex]) : "";
                    spans.push_back(Span{at, at + 4, "entry", name + "." + ValueName(info, valueIndex), value, line,
                                         lines.known ? "" : _("lines are known only for a description compiled here"),
                                         group});
                    ++valueIndex;
                }
            }
            // The text lies elsewhere in the image than its entry but shares its line and group,
            // so the page can show that they belong together.
            AddText(spans, info, e, name + ".Name", line, group, input);
        }
    }
    // The gap search below needs ascending begins. Being stable, the sort keeps the order of
    // collection where begins are equal, so a header field stays ahead of an entry at the same
    // offset.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    // What nothing claims: bytes between items, or past what the header
    // describes. Spans may overlap in an unsound image; the page shows the
    // first one that holds a byte.
    std::vector<Span> all;
    // The end of what the spans so far have covered.
    uint32_t at = 0;
    for (const Span& s : spans) {
        if (s.begin > at) all.push_back(Span{at, s.begin, "gap", _("(no item)"), "", 0, _("bytes no item claims"), -1});
        all.push_back(s);
        // max, because a span may lie inside an earlier one: after 0 to 40 and then 8 to 12, at
        // must stay 40. Falling back to 12 would report a gap over bytes already claimed.
        at = std::max(at, s.end);
    }
    if (at < image.size()) {
        all.push_back(Span{at, static_cast<uint32_t>(image.size()), "gap", _("(no item)"), "", 0, _("bytes no item claims"),
                           -1});
    }
    return all;
}

}  // namespace

// Joins two parts: dump, the document as DumpJson made it, and page, what only the page needs,
// such as source lines, spans and problems.
ordered_json DumpPageModel(const DumpPageInput& input) {
    ordered_json page;
    page["title"] = input.title;
    ordered_json lines = ordered_json::array();
    // The test for empty also guards size() - 1 below, which would wrap around.
    if (input.description != nullptr && !input.description->empty()) {
        SourceText source(*input.description);
        // The line of the last byte is the last line to list; line numbers start at 1.
        const uint32_t last = source.PositionOf(static_cast<uint32_t>(input.description->size() - 1)).line;
        for (uint32_t n = 1; n <= last; ++n) {
            size_t column = 0;
            lines.push_back(PrintableLine(source.Line(n), &column, input.charset));
        }
    }
    // Tells an empty description from none at all, since lines is an empty array in both cases.
    page["description"] = input.description != nullptr;
    page["lines"] = lines;
    ordered_json spans = ordered_json::array();
    for (const Span& s : Spans(input)) spans.push_back(SpanJson(s));
    page["spans"] = spans;
    ordered_json problems = ordered_json::array();
    // The image is checked afresh here, so an unsound one still gets its page, with the problems
    // listed on it.
    for (const ImageProblem& p : VerifyImage(*input.image)) {
        problems.push_back(ordered_json{{"offset", p.offset}, {"where", p.where}, {"message", p.message}});
    }
    page["problems"] = problems;
    ordered_json model;
    model["dump"] = *input.dump;
    model["page"] = page;
    return model;
}

// Writes JSON that can stand inside a script element. Characters are replaced only by JSON
// escapes, so a parser reads back the same strings.
std::string ScriptSafeJson(const ordered_json& j) {
    // Compact, with other characters left as UTF-8. With replace, a byte that is not valid UTF-8
    // becomes U+FFFD; the default handler would throw.
    const std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // In JSON these three characters occur only inside strings, where an escape is allowed.
        // Left as it is, a text holding </script> would end the element early.
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // E2 80 A8 and E2 80 A9 are U+2028 and U+2029 in UTF-8, which older JavaScript takes
            // as line ends inside a string literal. The loop adds 1 to the 2 below, so all three
            // bytes are passed over.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// One pass over the input, so the & of an inserted entity is not escaped again. Bytes of longer
// UTF-8 characters match no case and pass through whole.
std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DumpPage(const DumpPageInput& input) {
    // The page's own words (dump_page.html) are English, so the notes and
    // problems it shows are English too: one language on the page.
    const EnglishMessages english;
    // The template holds each marker once: the title, then the model.
    const std::string_view page(reinterpret_cast<const char*>(kDumpPage), sizeof kDumpPage - 1);
    constexpr std::string_view kTitle = "@QTRC_TITLE@", kModel = "@QTRC_MODEL@";
    // Both markers are looked up in the template before anything is put in, so a title that
    // contains a marker's text does no harm to the split. Both must be there, the title's first:
    // the length of the middle part is counted from one to the other.
    const size_t title = page.find(kTitle), model = page.find(kModel);
    std::string out;
    out += page.substr(0, title);
    out += HtmlEscaped(input.title);
    out += page.substr(title + kTitle.size(), model - title - kTitle.size());
    // The model is built here, while english is in scope, so the notes and problems made on the
    // way follow it.
    out += ScriptSafeJson(DumpPageModel(input));
    out += page.substr(model + kModel.size());
    return out;
}
