// qtrc dump: an image's header and items, from an image or a description.
#include "command_parts.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "QTR32V1.h"
#include "command_table.h"
#include "text_out.h"
#include "win32.h"
#include "compile_bytes.h"
#include "dump_html.h"
#include "lsp_page_link.h"
#include "entry_fields.h"
#include "image_cache.h"
#include "image_view.h"
#include "value_lines.h"
#include "messages.h"

namespace {

struct DumpOptions {
    std::string format = "text";
    bool hex = false;
    bool noCache = false;  // compile a description without reading or writing its cache file
    Charset charset = Charset::Cp932;
};

struct DumpOrigin {
    const char* input = "description";  // "description" or "image"
    const char* origin = "compiled";     // "compiled", "cache file" or "image file"
    std::string cacheFile;               // the cache file consulted or written; empty: none
    bool cacheWritten = false;
    std::string line;                    // the text output's first line
    ValueLines lines;                    // known when compiled here
};

// "  from line 12" after a value a statement set; nothing otherwise.
std::string FromLine(uint32_t line) { return line == 0 ? "" : Localized("  from line {}", line); }

std::string FieldText(const HeaderField& field, uint32_t v) {
    switch (field.kind) {
    case FieldKind::Decimal: return fmt::format("{}", static_cast<int32_t>(v));
    case FieldKind::Hexadecimal: return fmt::format("0x{:08X}", v);
    case FieldKind::Offset: return fmt::format("{} (0x{:04X})", v, v);
    default: return fmt::format("{}", v);
    }
}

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

struct HexRow {
    uint32_t offset;
    uint32_t length;
    std::string region;
};

// Rows of at most 16 bytes that never cross from one region to the next,
// so each row names what it belongs to.
std::vector<HexRow> HexRows(const Bytes& image) {
    std::vector<ImageRegion> regions = ImageRegions(image);
    std::vector<HexRow> rows;
    uint32_t at = 0;
    size_t r = 0;
    const uint32_t size = static_cast<uint32_t>(image.size());
    while (at < size) {
        while (r < regions.size() && regions[r].end <= at) ++r;
        std::string name = _("(no item)");
        uint32_t stop = size;
        if (r < regions.size() && regions[r].begin <= at) {
            name = regions[r].name;
            stop = std::min(stop, regions[r].end);
        } else if (r < regions.size()) {
            stop = std::min(stop, regions[r].begin);
        }
        uint32_t length = std::min<uint32_t>(16 - at % 16, stop - at);
        rows.push_back(HexRow{at, length, name});
        at += length;
    }
    return rows;
}

void DumpText(const std::string& path, const DumpOrigin& origin, const Bytes& image, bool hex, Charset charset,
              std::ostream& out) {
    out << fmt::format("{}: {}\n\n{}\n", ShownName(DisplayName(path)), origin.line, _("Header"));
    for (const HeaderField& field : kHeaderFields) {
        out << fmt::format("  {:<26} {}{}\n", field.name, FieldText(field, FieldValue(image, field)),
                           FromLine(origin.lines.HeaderLine(field)));
    }
    out << '\n' << _("Items") << '\n';
    for (const ImageItem& item : ReadItems(image)) {
        out << LocalizedPlural("  {:<20} at {:5} (0x{:04X}), {:4} bytes, {} entry\n",
                               "  {:<20} at {:5} (0x{:04X}), {:4} bytes, {} entries\n", item.count, item.info->name,
                               item.offset, item.offset, item.size, item.count);
        for (size_t i = 0; i < item.entries.size(); ++i) {
            const ImageEntry& e = item.entries[i];
            out << Localized("    [{}] at {}:", i, e.offset);
            for (int64_t value : e.values) out << ' ' << NumberText(*item.info, value);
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
            if (i < row.offset % 16 || i >= row.offset % 16 + row.length) {
                bytes += "   ";
                chars += ' ';
                continue;
            }
            unsigned char c = image[row.offset - row.offset % 16 + i];
            bytes += fmt::format("{:02x} ", c);
            chars += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
        out << fmt::format("  {:04x}  {} {}  {}\n", row.offset - row.offset % 16, bytes, chars, row.region);
    }
}

ordered_json DumpJson(const std::string& path, const DumpOrigin& origin, const Bytes& image, bool hex,
                      Charset charset) {
    ordered_json j;
    j["schema"] = "qtrc-dump/1";
    PutName(j, "file", DisplayName(path));
    j["input"] = origin.input;
    j["origin"] = origin.origin;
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
            en["values"] = e.values;
            if (e.hasText && e.textOutside) {
                // No text is there to show, not an empty one.
                en["textOffset"] = e.textOffset;
                en["text"] = nullptr;
                en["textBytes"] = nullptr;
            } else if (e.hasText) {
                en["textOffset"] = e.textOffset;
                en["text"] = ShownText(e.text, charset, true);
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
            for (uint32_t i = 0; i < row.length; ++i) bytes += fmt::format("{:02x}", image[row.offset + i]);
            rows.push_back(ordered_json{{"offset", row.offset}, {"bytes", bytes}, {"region", row.region}});
        }
        j["bytes"] = rows;
    }
    return j;
}


// The page of a description's bytes as the language server holds them,
// for its hover's link: compiled here with its lines, no cache file.
std::string EditorPage(const std::string& name, const Bytes& text, Charset charset) {
    DumpOrigin origin;
    Bytes image = CompileWithLines(text, &origin.lines);
    if (image.empty()) return "";
    const ordered_json document = DumpJson(name, origin, image, true, charset);
    return DumpPage(DumpPageInput{ShownName(name), &document, &image, &text, &origin.lines, charset, FieldText});
}
[[maybe_unused]] const bool kEditorPageWriterSet = (SetEditorPageWriter(&EditorPage), true);

// A description's image as the printer driver gets it: a fresh cache
// file if there is one, else a compile that writes the cache file.
// Standard input and devices are compiled from their bytes, with no cache file.
int DescriptionImage(const std::string& name, const Bytes& text, Bytes* image, DumpOrigin* origin,
                     std::ostream& err) {
    char cache[kPathCapacity];
    std::string ansi;
    bool noCache = HasNoCacheFolder(name);
    if (!noCache && !NameForLibrary(name, &ansi, err)) return kExitFailed;
    if (noCache || !MakeCacheFileName(cache, ansi.c_str())) {
        *image = CompileWithLines(text, &origin->lines);
        origin->line = Localized("description compiled to an image of {} bytes; no cache file ({})", image->size(),
                                   IsStandardInput(name) ? _("standard input has no folder")
                                   : noCache             ? _("not a file in a folder of files")
                                                         : _("this path has none"));
        return kExitFine;
    }
    origin->cacheFile = NameFromLibrary(cache);
    int32_t valid = 0;
    Bytes cached = TakeImage(LoadCachedImage(ansi.c_str(), &valid));
    if (!cached.empty() && valid == 1) {
        *image = cached;
        origin->origin = "cache file";
        origin->line = Localized("image of {} bytes taken from the fresh cache file {}, not compiled, so no "
                                   "lines are shown (`--no-cache` compiles it; `qtrc cache --verify` compares it "
                                   "with a fresh compile)",
                                   image->size(), ShownName(origin->cacheFile));
        return kExitFine;
    }
    // The library would write through whatever has the cache file's name.
    if (std::string refusal = NotACacheFile(origin->cacheFile, name); !refusal.empty()) {
        *image = CompileWithLines(text, &origin->lines);
        if (image->empty()) return Fail(err, name, _("no image"), _("the compiler gave none"));
        origin->line = Localized("description compiled to an image of {} bytes; cache file {} not written: {}",
                                   image->size(), ShownName(origin->cacheFile), refusal);
        return kExitFine;
    }
    // Written only if the file changed: a refused write leaves an equal
    // older image in place.
    const std::string before = ChangeStamp(origin->cacheFile);
    *image = LoadOrCompileWithLines(ansi.c_str(), text, &origin->lines);
    if (image->empty()) return Fail(err, name, _("no image"), _("LoadQTRInfo could not compile it now"));
    Bytes written;
    origin->cacheWritten = !ReadInput(origin->cacheFile, &written).failed && written == *image &&
                           ChangeStamp(origin->cacheFile) != before;
    origin->line = Localized("description compiled to an image of {} bytes; cache file {} {}", image->size(),
                               ShownName(origin->cacheFile), origin->cacheWritten ? _("written") : _("could not be written"));
    return kExitFine;
}

}  // namespace

namespace {

// One file: its listing, or its document. The exit code of the file alone.
int DumpOne(const std::string& name, const DumpOptions& options, const FileTurn& turn, std::ostream& out,
            std::ostream& err) {
    Bytes bytes;
    InputFacts facts;
    if (IoFailure failure = ReadClassifiedInput(name, &bytes, &facts); failure.failed) return Fail(err, name, failure);
    DumpOrigin origin;
    Bytes image;
    switch (facts.kind) {
    case InputKind::Empty: return Fail(err, name, _("no image"), kEmptyReason);
    case InputKind::Binary: return Fail(err, name, _("neither a description nor an image"), NotADescription(name, bytes, facts));
    case InputKind::TruncatedImage:
        return Fail(err, name, _("a compiled image cut short"),
                    Localized("the header says {} bytes, the file has {}: `qtrc verify` tells more",
                                facts.imageLength, bytes.size()));
    case InputKind::Image:
        image = bytes;
        origin.input = "image";
        origin.origin = "image file";
        origin.line = Localized("{} of {} bytes; no lines: they are shown for a description compiled here",
                                  HasCacheExtension(name) ? _("cache file (a compiled image)") : _("compiled image"),
                                  image.size());
        break;
    default:
        if (options.noCache) {
            image = CompileWithLines(bytes, &origin.lines);
            if (image.empty()) return Fail(err, name, _("no image"), _("the compiler gave none"));
            origin.line = Localized("description compiled to an image of {} bytes; its cache file neither read "
                                      "nor written (--no-cache)",
                                      image.size());
        } else if (int code = DescriptionImage(name, bytes, &image, &origin, err); code != kExitFine) {
            return code;
        }
        break;
    }
    if (turn.json != nullptr) {
        JsonDocument(*turn.json, DumpJson(name, origin, image, options.hex, options.charset));
    } else if (options.format == "html") {
        // The page carries the document --format json --hex writes.
        const ordered_json document = DumpJson(name, origin, image, true, options.charset);
        out << DumpPage(DumpPageInput{ShownName(DisplayName(name)), &document, &image,
                                      origin.input == std::string("description") ? &bytes : nullptr, &origin.lines,
                                      options.charset, FieldText});
    } else DumpText(name, origin, image, options.hex, options.charset, out);
    // Shown as far as it can be, but the image is unsound.
    return TextsOutside(image).empty() ? kExitFine : kExitProblems;
}

int Dump(const std::vector<std::string>& names, const DumpOptions& options, std::ostream& out, std::ostream& err) {
    // A page is one file's: several pages in one stream would be no page.
    if (options.format == "html" && names.size() > 1) {
        err << _("qtrc: dump: usage: --format html takes one file and writes its page to standard output "
               "(run it once for each file)\n");
        return kExitUsage;
    }
    return ForEachFile(names, "qtrc-dump/1", options.format == "json", out, err,
                       [&](const std::string& name, const FileTurn& turn, std::ostream& failure) {
                           // With several files each listing has a heading of its own.
                           if (turn.json == nullptr && turn.several) {
                               out << fmt::format("{}==> {} <==\n", turn.index == 0 ? "" : "\n",
                                                  ShownName(DisplayName(name)));
                           }
                           return OutcomeOf(DumpOne(name, options, turn, out, failure));
                       });
}

// ---- its options and its run ------------------------------------------------

struct DumpGiven {
    std::vector<std::string> inputs;
    std::string format = "text", charsetName = "cp932";
    bool hex = false, noCache = false;
};

int RunDump(const DumpGiven& given, const Terminal&, std::ostream& out, std::ostream& err) {
    return Dump(given.inputs, DumpOptions{given.format, given.hex, given.noCache, ChosenCharset(given.charsetName)},
                out, err);
}

}  // namespace

CommandRun SetUpDump(CLI::App* command) {
    auto given = std::make_shared<DumpGiven>();
    command->add_option("FILE", given->inputs, _("descriptions, compiled images or cache files (- for standard input)"))
        ->required();
    command->add_option("--format", given->format, _("text, json or html (one file's page, self-contained)"))
        ->transform(CLI::IsMember({"text", "json", "html"}, CLI::ignore_case));
    command->add_flag("--hex", given->hex, _("add an annotated hexdump"));
    AddCharset(command, &given->charsetName);
    command->add_flag("--no-cache", given->noCache,
                      _("compile a description without reading or writing its cache file, so each value shows its line"));
    return [given](const Terminal& terminal, std::ostream& out, std::ostream& err) {
        return RunDump(*given, terminal, out, err);
    };
}
