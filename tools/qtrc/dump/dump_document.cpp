/*
 * Turns one compiled image into the text listing, the JSON document or the HTML page. The listing
 * and the document both walk kHeaderFields and ReadItems, take line numbers from the lines in
 * DumpOrigin and share HexRows, so both cut the bytes at the same places. DumpHtml makes the
 * document first and passes it on to DumpPage together with the image; DescriptionPage compiles
 * the text and then goes the same way. Nothing is kept between calls, and the image is only read.
 */
#include "dump_document.h"

#include <algorithm>

#include <fmt/format.h>

#include "dump_html.h"
#include "entry_fields.h"
#include "file_io.h"
#include "image_view.h"
#include "json_name.h"
#include "messages.h"
#include "text_out.h"

using nlohmann::ordered_json;

namespace {

// "  from line 12" after a value a statement set; nothing otherwise.
std::string FromLine(uint32_t line) { return line == 0 ? "" : Localized("  from line {}", line); }

// These words are values in the qtrc-dump/1 document, so they are not translated. The switch has
// no default, which lets a compiler warn when a FieldKind is added without its word.
const char* KindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Length: return "length";
    case FieldKind::Decimal: return "decimal";
    case FieldKind::Hexadecimal: return "hexadecimal";
    case FieldKind::Count: return "count";
    case FieldKind::Offset: return "offset";
    case FieldKind::Reserved: return "reserved";
    }
    return "";
}

// offset is the row's own first byte, not rounded down to 16, and length is 1 to 16. DumpText does
// the rounding when it sets the bytes in columns.
struct HexRow {
    uint32_t offset;
    uint32_t length;
    std::string region;
};

// Rows of at most 16 bytes that never cross from one region to the next,
// so each row names what it belongs to.
std::vector<HexRow> HexRows(const Bytes& image) {
    // The walk below only moves forward through the regions, so it needs them in order of begin.
    std::vector<ImageRegion> regions = ImageRegions(image);
    std::vector<HexRow> rows;
    uint32_t at = 0;
    size_t r = 0;
    const uint32_t size = static_cast<uint32_t>(image.size());
    while (at < size) {
        while (r < regions.size() && regions[r].end <= at) ++r;
        std::string name = _("(no item)");
        uint32_t stop = size;
        // regions[r] ends beyond at, so it either holds at or starts after it. In the second case
        // the row belongs to no item and stops where that region begins.
        if (r < regions.size() && regions[r].begin <= at) {
            name = regions[r].name;
            stop = std::min(stop, regions[r].end);
        } else if (r < regions.size()) {
            stop = std::min(stop, regions[r].begin);
        }
        // A row ends at the next multiple of 16 or at stop, whichever is nearer: from 20 in a
        // region that ends at 50 the lengths are 12, 16 and 2. Both limits lie beyond at, so
        // length is at least 1 and the loop moves on.
        uint32_t length = std::min<uint32_t>(16 - at % 16, stop - at);
        rows.push_back(HexRow{at, length, name});
        at += length;
    }
    return rows;
}

// v is the field's raw 32 bits. Only a decimal field is read as signed, so 0xFFFFFFFF shows as -1;
// an offset of 64 shows as 64 (0x0040). DumpHtml hands this function to the page, so header values
// read the same there.
std::string FieldText(const HeaderField& field, uint32_t v) {
    switch (field.kind) {
    case FieldKind::Decimal: return fmt::format("{}", static_cast<int32_t>(v));
    case FieldKind::Hexadecimal: return fmt::format("0x{:08X}", v);
    case FieldKind::Offset: return fmt::format("{} (0x{:04X})", v, v);
    default: return fmt::format("{}", v);
    }
}

}  // namespace


void DumpText(const std::string& path, const DumpOrigin& origin, const Bytes& image, bool hex, Charset charset,
              std::ostream& out) {
    out << fmt::format("{}: {}\n\n{}\n", ShownName(DisplayName(path)), origin.line, _("Header"));
    for (const HeaderField& field : kHeaderFields) {
        out << fmt::format("  {:<26} {}{}\n", field.name, FieldText(field, FieldValue(image, field)),
                           FromLine(origin.lines.HeaderLine(field)));
    }
    out << '\n' << _("Items") << '\n';
    for (const ImageItem& item : ReadItems(image)) {
        // The count goes in twice: first to choose the singular or plural form, then as the last
        // value printed.
        out << LocalizedPlural("  {:<20} at {:5} (0x{:04X}), {:4} bytes, {} entry\n",
                               "  {:<20} at {:5} (0x{:04X}), {:4} bytes, {} entries\n", item.count, item.info->name,
                               item.offset, item.offset, item.size, item.count);
        for (size_t i = 0; i < item.entries.size(); ++i) {
            const ImageEntry& e = item.entries[i];
            out << Localized("    [{}] at {}:", i, e.offset);
            for (int64_t value : e.values) out << ' ' << NumberText(*item.info, value);
            // A text outside the image has no bytes to quote, so its offset and the image's size
            // are told instead.
            if (e.hasText && e.textOutside) {
                out << Localized(" (text at {}: outside the image of {} bytes)", e.textOffset, image.size());
            } else if (e.hasText) {
                out << Localized(" \"{}\" (text at {})", ShownText(e.text, charset, true), e.textOffset);
            }
            out << FromLine(origin.lines.EntryLine(*item.info, i)) << '\n';
        }
    }
    if (size_t outside = TextsOutside(image).size(); outside != 0) {
        out << LocalizedPlural("\n{} text lies outside the image: it is unsound (`qtrc verify` tells more)\n",
                               "\n{} texts lie outside the image: it is unsound (`qtrc verify` tells more)\n", outside,
                               outside);
    }
    if (!hex) return;
    out << '\n' << _("Bytes") << '\n';
    for (const HexRow& row : HexRows(image)) {
        std::string bytes, chars;
        for (uint32_t i = 0; i < 16; ++i) {
            // Columns outside the row stay blank, so a byte keeps its place among the 16. A row at
            // 20 with 12 bytes is labelled 0010 and has its first 4 columns empty; a row that
            // starts at 50 repeats the label 0030 of the row that ended there.
            if (i < row.offset % 16 || i >= row.offset % 16 + row.length) {
                bytes += "   ";
                chars += ' ';
                continue;
            }
            unsigned char c = image[row.offset - row.offset % 16 + i];
            bytes += fmt::format("{:02x} ", c);
            // Only printable ASCII shows as itself, so a byte takes one column whatever the
            // charset.
            chars += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
        out << fmt::format("  {:04x}  {} {}  {}\n", row.offset - row.offset % 16, bytes, chars, row.region);
    }
}

ordered_json DumpJson(const std::string& path, const DumpOrigin& origin, const Bytes& image, bool hex,
                      Charset charset) {
    // ordered_json writes keys in the order they were first set, so moving these statements
    // reorders the document.
    ordered_json j;
    j["schema"] = "qtrc-dump/1";
    PutName(j, "file", DisplayName(path));
    j["input"] = origin.input;
    j["origin"] = origin.origin;
    // The key is present either way; null says there is no cache file to name.
    if (origin.cacheFile.empty()) j["cacheFile"] = nullptr;
    else PutName(j, "cacheFile", origin.cacheFile);
    j["cacheWritten"] = origin.cacheWritten;
    j["length"] = image.size();
    // With lines known, every field and entry has "line": a number, or
    // null where no statement set it.
    j["lines"] = origin.lines.known;
    auto putLine = [&origin](ordered_json& at, uint32_t line) {
        if (!origin.lines.known) return;
        if (line == 0) at["line"] = nullptr;
        else at["line"] = line;
    };
    ordered_json header = ordered_json::array();
    for (const HeaderField& field : kHeaderFields) {
        uint32_t v = FieldValue(image, field);
        ordered_json f;
        f["name"] = field.name;
        f["offset"] = field.offset;
        f["kind"] = KindName(field.kind);
        // Signed as in FieldText, so the document and the listing give the same number.
        if (field.kind == FieldKind::Decimal) f["value"] = static_cast<int32_t>(v);
        else f["value"] = v;
        putLine(f, origin.lines.HeaderLine(field));
        header.push_back(f);
    }
    j["header"] = header;
    ordered_json items = ordered_json::array();
    for (const ImageItem& item : ReadItems(image)) {
        ordered_json it;
        it["name"] = item.info->name;
        it["offset"] = item.offset;
        it["size"] = item.size;
        it["count"] = item.count;
        ordered_json entries = ordered_json::array();
        for (size_t i = 0; i < item.entries.size(); ++i) {
            const ImageEntry& e = item.entries[i];
            ordered_json en;
            en["offset"] = e.offset;
            // Plain numbers, where the listing passes each one through NumberText.
            en["values"] = e.values;
            // An entry without a text gets none of the three text keys, so null is left to mean a
            // text whose offset leads outside the image.
            if (e.hasText && e.textOutside) {
                // No text is there to show, not an empty one.
                en["textOffset"] = e.textOffset;
                en["text"] = nullptr;
                en["textBytes"] = nullptr;
            } else if (e.hasText) {
                en["textOffset"] = e.textOffset;
                en["text"] = ShownText(e.text, charset, true);
                // The shown text depends on the charset, so the stored bytes go beside it, two hex
                // digits each: 0x41 0x42 gives 4142.
                std::string bytes;
                for (unsigned char c : e.text) bytes += fmt::format("{:02x}", c);
                en["textBytes"] = bytes;
            }
            putLine(en, origin.lines.EntryLine(*item.info, i));
            entries.push_back(en);
        }
        it["entries"] = entries;
        items.push_back(it);
    }
    j["items"] = items;
    if (hex) {
        ordered_json rows = ordered_json::array();
        for (const HexRow& row : HexRows(image)) {
            std::string bytes;
            // Only the row's own bytes, starting at its true offset; the listing's rounding and
            // blanks are left out.
            for (uint32_t i = 0; i < row.length; ++i) bytes += fmt::format("{:02x}", image[row.offset + i]);
            rows.push_back(ordered_json{{"offset", row.offset}, {"bytes", bytes}, {"region", row.region}});
        }
        j["bytes"] = rows;
    }
    return j;
}


std::string DumpHtml(const std::string& path, const DumpOrigin& origin, const Bytes& image, const Bytes* description,
                     Charset charset) {
    // The page carries the document --format json --hex writes.
    const ordered_json document = DumpJson(path, origin, image, true, charset);
    // The input holds pointers to the local document and to the caller's image and lines. They
    // need to last only for this call, as DumpPage returns a finished string.
    return DumpPage(DumpPageInput{ShownName(DisplayName(path)), &document, &image, description, &origin.lines, charset,
                                  FieldText});
}

std::string DescriptionPage(const std::string& name, const Bytes& text, Charset charset) {
    DumpOrigin origin;
    // The rest of origin keeps its defaults, which tell of a compiled description without a cache
    // file. origin.line stays empty, as only DumpText prints it.
    Bytes image = CompileWithLines(text, &origin.lines);
    if (image.empty()) return "";
    return DumpHtml(name, origin, image, &text, charset);
}
