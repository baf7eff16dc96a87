#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "QTR32V1.h"
#include "compile_bytes.h"
#include "decompile.h"
#include "file_io.h"
#include "image_cache.h"
#include "image_diff.h"
#include "image_view.h"
#include "input_kind.h"
#include "lint.h"
#include "text_out.h"
#include "verify.h"
#include "win32.h"

using nlohmann::ordered_json;

namespace {

uint32_t U32(const Bytes& bytes, size_t at) {
    uint32_t v = 0;
    if (bytes.size() >= at + 4) memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A GlobalAlloc image from the compiler, copied and released.
Bytes TakeImage(unsigned char* image) {
    Bytes bytes;
    if (image == nullptr) return bytes;
    bytes.assign(image, image + ImageLengthOf(image));
    GlobalFree(image);
    return bytes;
}

std::string DisplayName(const std::string& name) { return IsStandardInput(name) ? "<stdin>" : name; }

// A name in JSON: valid UTF-8 as it is; otherwise escaped, with its exact
// bytes alongside in NAMEBytes.
void PutName(ordered_json& j, const std::string& key, const std::string& name) {
    std::string shown = ShownName(name);
    j[key] = shown;
    if (shown != name) j[key + "Bytes"] = HexBytes(name);
}

// Every failure: one line, "qtrc: NAME: what happened: why".
int Fail(std::ostream& err, const std::string& name, const std::string& what, const std::string& reason) {
    err << "qtrc: " << ShownName(DisplayName(name)) << ": " << what << ": " << reason << '\n';
    return kExitFailed;
}

int Fail(std::ostream& err, const std::string& name, const IoFailure& failure) {
    return Fail(err, name, failure.what, failure.reason);
}

// Why a file of this kind is no description.
std::string NotADescription(const std::string& name, const Bytes& bytes, const InputFacts& facts) {
    switch (facts.kind) {
    case InputKind::Image:
        return HasCacheExtension(name)
                   ? "it is a cache file (a compiled image): use `qtrc dump` or `qtrc verify`"
                   : "it is a compiled image: use `qtrc dump` or `qtrc verify`";
    case InputKind::TruncatedImage:
        return fmt::format("it is a compiled image cut short (the header says {} bytes, the file has {}): use "
                           "`qtrc verify`",
                           facts.imageLength, bytes.size());
    case InputKind::Binary: return fmt::format("it holds {}", facts.what);
    default: return "";
    }
}

bool IsNoDescription(const InputFacts& facts) {
    return facts.kind == InputKind::Image || facts.kind == InputKind::TruncatedImage || facts.kind == InputKind::Binary;
}

constexpr const char* kEmptyReason = "the file is empty, and LoadQTRInfo gives no image for an empty file";

// The name LoadQTRInfo is called with; on Windows, the name in the ANSI
// code page, where a name without an exact form there is refused.
bool NameForLibrary(const std::string& name, std::string* ansi, std::ostream& err) {
    if (LibraryName(name, ansi)) return true;
    Fail(err, name, "cannot be passed to LoadQTRInfo",
         "the name has no exact form in the ANSI code page, and a near spelling could name another file; rename "
         "it or use a name of ANSI characters");
    return false;
}

struct DumpOrigin {
    const char* input = "description";  // "description" or "image"
    const char* origin = "compiled";     // "compiled", "cache file" or "image file"
    std::string cacheFile;               // the cache file consulted or written; empty: none
    bool cacheWritten = false;
    std::string line;                    // the text output's first line
};

// ---- dump ----------------------------------------------------------------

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

std::string ValueText(const ItemInfo& info, int64_t value) {
    if (info.hexValue) return fmt::format("0x{:X}", static_cast<uint32_t>(value));
    return fmt::format("{}", value);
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
        std::string name = "(no item)";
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

void DumpText(const std::string& path, const std::string& origin, const Bytes& image, bool hex, std::ostream& out) {
    out << fmt::format("{}: {}\n\nHeader\n", ShownName(DisplayName(path)), origin);
    for (const HeaderField& field : kHeaderFields) {
        out << fmt::format("  {:<26} {}\n", field.name, FieldText(field, FieldValue(image, field)));
    }
    out << "\nItems\n";
    for (const ImageItem& item : ReadItems(image)) {
        out << fmt::format("  {:<20} at {:5} (0x{:04X}), {:4} bytes, {} {}\n", item.info->name, item.offset,
                           item.offset, item.size, item.count, item.count == 1 ? "entry" : "entries");
        for (size_t i = 0; i < item.entries.size(); ++i) {
            const ImageEntry& e = item.entries[i];
            out << fmt::format("    [{}] at {}:", i, e.offset);
            for (int64_t value : e.values) out << ' ' << ValueText(*item.info, value);
            if (e.hasText) out << fmt::format(" \"{}\" (text at {})", EscapeText(e.text), e.textOffset);
            out << '\n';
        }
    }
    if (!hex) return;
    out << "\nBytes\n";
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

ordered_json DumpJson(const std::string& path, const DumpOrigin& origin, const Bytes& image, bool hex) {
    ordered_json j;
    j["schema"] = "qtrc-dump/1";
    PutName(j, "file", DisplayName(path));
    j["input"] = origin.input;
    j["origin"] = origin.origin;
    if (origin.cacheFile.empty()) j["cacheFile"] = nullptr;
    else PutName(j, "cacheFile", origin.cacheFile);
    j["cacheWritten"] = origin.cacheWritten;
    j["length"] = image.size();
    ordered_json header = ordered_json::array();
    for (const HeaderField& field : kHeaderFields) {
        uint32_t v = FieldValue(image, field);
        ordered_json f;
        f["name"] = field.name;
        f["offset"] = field.offset;
        f["kind"] = KindName(field.kind);
        if (field.kind == FieldKind::Decimal) f["value"] = static_cast<int32_t>(v);
        else f["value"] = v;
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
        for (const ImageEntry& e : item.entries) {
            ordered_json en;
            en["offset"] = e.offset;
            en["values"] = e.values;
            if (e.hasText) {
                en["textOffset"] = e.textOffset;
                en["text"] = EscapeText(e.text);
                std::string bytes;
                for (unsigned char c : e.text) bytes += fmt::format("{:02x}", c);
                en["textBytes"] = bytes;
            }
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
        *image = CompileBytes(text);
        origin->line = fmt::format("description compiled to an image of {} bytes; no cache file ({})", image->size(),
                                   IsStandardInput(name) ? "standard input has no folder"
                                   : noCache             ? "not a file in a folder of files"
                                                         : "this path has none");
        return kExitFine;
    }
    origin->cacheFile = NameFromLibrary(cache);
    int32_t valid = 0;
    Bytes cached = TakeImage(LoadCachedImage(ansi.c_str(), &valid));
    if (!cached.empty() && valid == 1) {
        *image = cached;
        origin->origin = "cache file";
        origin->line = fmt::format("image of {} bytes taken from the fresh cache file {}, not compiled "
                                   "(`qtrc cache --verify` compares it with a fresh compile)",
                                   image->size(), ShownName(origin->cacheFile));
        return kExitFine;
    }
    *image = TakeImage(LoadOrCompileImage(ansi.c_str()));
    if (image->empty()) return Fail(err, name, "no image", "LoadQTRInfo could not compile it now");
    Bytes written;
    origin->cacheWritten = !ReadInput(origin->cacheFile, &written).failed && written == *image;
    origin->line = fmt::format("description compiled to an image of {} bytes; cache file {} {}", image->size(),
                               ShownName(origin->cacheFile), origin->cacheWritten ? "written" : "could not be written");
    return kExitFine;
}

int Dump(const std::string& name, const std::string& format, bool hex, std::ostream& out, std::ostream& err) {
    Bytes bytes;
    if (IoFailure failure = ReadInput(name, &bytes); failure.failed) return Fail(err, name, failure);
    InputFacts facts = ClassifyInput(bytes);
    DumpOrigin origin;
    Bytes image;
    switch (facts.kind) {
    case InputKind::Empty: return Fail(err, name, "no image", kEmptyReason);
    case InputKind::Binary: return Fail(err, name, "neither a description nor an image", NotADescription(name, bytes, facts));
    case InputKind::TruncatedImage:
        return Fail(err, name, "a compiled image cut short",
                    fmt::format("the header says {} bytes, the file has {}: `qtrc verify` tells more",
                                facts.imageLength, bytes.size()));
    case InputKind::Image:
        image = bytes;
        origin.input = "image";
        origin.origin = "image file";
        origin.line = fmt::format("{} of {} bytes", HasCacheExtension(name) ? "cache file (a compiled image)"
                                                                            : "compiled image",
                                  image.size());
        break;
    default:
        if (int code = DescriptionImage(name, bytes, &image, &origin, err); code != kExitFine) return code;
        break;
    }
    if (format == "json") out << DumpJson(name, origin, image, hex).dump(2, ' ', false, ordered_json::error_handler_t::replace) << '\n';
    else DumpText(name, origin.line, image, hex, out);
    return kExitFine;
}

// ---- compile -------------------------------------------------------------

int Compile(const std::string& name, const std::string& output, const Terminal& terminal, std::ostream& out,
            std::ostream& err) {
    if (output == "-" && terminal.outIsTerminal) {
        return Fail(err, "-o -", "not written",
                    "standard output is a terminal, and an image is binary: redirect it or use -o FILE");
    }
    Bytes text;
    if (IoFailure failure = ReadInput(name, &text); failure.failed) return Fail(err, name, failure);
    InputFacts facts = ClassifyInput(text);
    if (facts.kind == InputKind::Empty) return Fail(err, name, "no image", kEmptyReason);
    if (IsNoDescription(facts)) return Fail(err, name, "not a description", NotADescription(name, text, facts));
    if (!output.empty() && output != "-" && !IsStandardInput(name) && SameFile(name, output)) {
        return Fail(err, output, "not written",
                    fmt::format("it is the description {} itself (the same file): choose another output",
                                ShownName(name)));
    }
    Bytes image = CompileBytes(text);
    if (image.empty()) return Fail(err, name, "no image", "the compiler gave none");
    if (output == "-") {
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return kExitFine;
    }
    if (!output.empty()) {
        if (IoFailure failure = WriteOutputFile(output, image); failure.failed) return Fail(err, output, failure);
        out << fmt::format("{}: image of {} bytes written to {}\n", ShownName(DisplayName(name)), image.size(),
                           ShownName(output));
        return kExitFine;
    }
    // The cache file, written by the library's own code, as a call of
    // LoadQTRInfo writes it when it finds no usable one.
    char cacheAnsi[kPathCapacity];
    std::string ansi;
    if (HasNoCacheFolder(name)) {
        return Fail(err, name, "has no cache file", "it is not a file in a folder of files: use -o");
    }
    if (!NameForLibrary(name, &ansi, err)) return kExitFailed;
    if (!MakeCacheFileName(cacheAnsi, ansi.c_str())) {
        return Fail(err, name, "has no cache file",
                    "its extension is QTC, or the cache file's name would not fit 259 characters: use -o");
    }
    const std::string cache = NameFromLibrary(cacheAnsi);
    if (Exists(cache)) {
        if (IoFailure failure = RemoveFile(cache); failure.failed) return Fail(err, cache, failure);
    }
    Bytes loaded = TakeImage(LoadOrCompileImage(ansi.c_str()));
    Bytes written;
    if (ReadInput(cache, &written).failed || written != image) {
        return Fail(err, cache, "cannot be written", WhyNotWritable(cache));
    }
    out << fmt::format("{}: image of {} bytes written to {}\n", ShownName(name), image.size(), ShownName(cache));
    return kExitFine;
}

// ---- lint ----------------------------------------------------------------

const char* SeverityName(Severity s) {
    switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
    }
    return "";
}

struct LintOptions {
    std::string format = "text";
    bool color = false;
};

// A long line is shown as a window around the caret.
constexpr size_t kShownLineWidth = 100;

std::string ClippedLine(const std::string& raw, size_t* caret) {
    std::string line = PrintableLine(raw, caret);
    if (line.size() <= kShownLineWidth) return line;
    size_t begin = *caret > kShownLineWidth / 2 ? *caret - kShownLineWidth / 2 : 0;
    // Never begin inside an escape (\xNN).
    size_t back = line.rfind('\\', begin);
    if (back != std::string::npos && begin - back < 4 && line.compare(back, 2, "\\x") == 0) begin = back;
    std::string shown = line.substr(begin, kShownLineWidth);
    size_t end = begin + shown.size();
    if (begin > 0) {
        shown = "..." + shown;
        *caret = *caret - begin + 3;
    }
    if (end < line.size()) shown += "...";
    return shown;
}

ordered_json LintJson(const std::string& name, const LintReport& report) {
    ordered_json j;
    j["schema"] = "qtrc-lint/1";
    PutName(j, "file", DisplayName(name));
    ordered_json list = ordered_json::array();
    for (const Diagnostic& d : report.diagnostics) {
        ordered_json item{{"line", d.line},       {"column", d.column}, {"offset", d.offset},
                          {"severity", SeverityName(d.severity)}, {"check", d.check}, {"message", ShownName(d.message)}};
        if (!d.related.empty()) {
            ordered_json related = ordered_json::array();
            for (const RelatedPlace& r : d.related) {
                related.push_back(ordered_json{
                    {"line", r.line}, {"column", r.column}, {"offset", r.offset}, {"message", ShownName(r.message)}});
            }
            item["related"] = related;
        }
        list.push_back(item);
    }
    j["diagnostics"] = list;
    j["errors"] = report.Errors();
    j["warnings"] = report.Warnings();
    j["notes"] = report.Notes();
    return j;
}

void LintText(const std::string& name, const LintReport& report, bool color, std::ostream& out) {
    auto paint = [color](const char* code, const std::string& text) {
        return color ? fmt::format("\x1b[{}m{}\x1b[0m", code, text) : text;
    };
    auto place = [&](uint32_t line, uint32_t column, Severity severity, const std::string& message,
                     const std::string& check) {
        const char* colour = severity == Severity::Error ? "1;31" : severity == Severity::Warning ? "1;35" : "1;36";
        out << paint("1", fmt::format("{}:{}:{}:", ShownName(DisplayName(name)), line, column)) << ' '
            << paint(colour, std::string(SeverityName(severity)) + ":") << ' ' << paint("1", ShownName(message));
        if (!check.empty()) out << " [" << check << "]";
        out << '\n';
        size_t caret = column - 1;
        std::string shown = ClippedLine(report.source.Line(line), &caret);
        out << "  " << shown << "\n  " << std::string(caret, ' ') << paint("1;32", "^") << '\n';
    };
    for (const Diagnostic& d : report.diagnostics) {
        place(d.line, d.column, d.severity, d.message, d.check);
        for (const RelatedPlace& r : d.related) place(r.line, r.column, Severity::Note, r.message, "");
    }
    if (report.diagnostics.empty()) return;
    std::string counts;
    auto count = [&](int n, const char* what) {
        if (n == 0 && std::string(what) == "error") return;
        counts += fmt::format("{}{} {}{}", counts.empty() ? "" : ", ", n, what, n == 1 ? "" : "s");
    };
    count(report.Errors(), "error");
    count(report.Warnings(), "warning");
    count(report.Notes(), "note");
    out << counts << '\n';
}

// One file: its report, or a failure. The exit code of the file alone.
int LintOne(const std::string& name, const LintOptions& options, ordered_json* json, std::ostream& out,
            std::ostream& err) {
    Bytes bytes;
    if (IoFailure failure = ReadInput(name, &bytes); failure.failed) {
        if (json) *json = ordered_json{{"schema", "qtrc-lint/1"}, {"file", ShownName(DisplayName(name))},
                                       {"error", ShownName(failure.what + ": " + failure.reason)}};
        return Fail(err, name, failure);
    }
    InputFacts facts = ClassifyInput(bytes);
    if (IsNoDescription(facts)) {
        std::string reason = NotADescription(name, bytes, facts);
        if (json) *json = ordered_json{{"schema", "qtrc-lint/1"}, {"file", ShownName(DisplayName(name))},
                                       {"error", "not a description: " + reason}};
        return Fail(err, name, "not a description", reason);
    }
    LintReport report = LintBytes(bytes);
    if (json) *json = LintJson(name, report);
    else LintText(name, report, options.color, out);
    if (facts.kind == InputKind::Empty) return Fail(err, name, "no image", kEmptyReason);
    return report.Errors() + report.Warnings() > 0 ? kExitProblems : kExitFine;
}

int Lint(const std::vector<std::string>& names, const LintOptions& options, std::ostream& out, std::ostream& err) {
    int worst = kExitFine;
    bool json = options.format == "json";
    ordered_json documents = ordered_json::array();
    for (const std::string& name : names) {
        ordered_json document;
        worst = std::max(worst, LintOne(name, options, json ? &document : nullptr, out, err));
        if (json) documents.push_back(document);
    }
    if (json) {
        const ordered_json& shown = names.size() == 1 ? documents[0] : documents;
        out << shown.dump(2, ' ', false, ordered_json::error_handler_t::replace) << '\n';
    }
    return worst;
}

// ---- verify --------------------------------------------------------------

int Verify(const std::string& name, const std::string& format, std::ostream& out, std::ostream& err) {
    Bytes image;
    if (IoFailure failure = ReadInput(name, &image); failure.failed) return Fail(err, name, failure);
    InputFacts facts = ClassifyInput(image);
    if (facts.kind == InputKind::Empty) return Fail(err, name, "not a compiled image", "the file is empty");
    if (facts.kind == InputKind::Description || facts.kind == InputKind::Utf16Text) {
        return Fail(err, name, "not a compiled image",
                    "it is text, a description: use `qtrc lint` or `qtrc dump`");
    }
    std::vector<ImageProblem> problems = VerifyImage(image);
    if (format == "json") {
        ordered_json list = ordered_json::array();
        for (const ImageProblem& p : problems) {
            list.push_back(ordered_json{{"offset", p.offset}, {"where", p.where}, {"message", p.message}});
        }
        ordered_json j;
        j["schema"] = "qtrc-verify/1";
        PutName(j, "file", DisplayName(name));
        j["length"] = image.size();
        j["sound"] = problems.empty();
        j["problems"] = list;
        out << j.dump(2, ' ', false, ordered_json::error_handler_t::replace) << '\n';
    } else if (problems.empty()) {
        out << fmt::format("{}: a sound image of {} bytes\n", ShownName(DisplayName(name)), image.size());
    } else {
        for (const ImageProblem& p : problems) {
            out << fmt::format("{}: at 0x{:04x}: {}: {}\n", ShownName(DisplayName(name)), p.offset, p.where, p.message);
        }
        out << fmt::format("{} problem{}\n", problems.size(), problems.size() == 1 ? "" : "s");
    }
    return problems.empty() ? kExitFine : kExitProblems;
}

// ---- cache ---------------------------------------------------------------

struct FileFacts {
    bool exists = false;
    uint64_t size = 0;
    FILETIME time{};
};

FileFacts FactsOf(const std::string& path) {
    FileFacts facts;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return facts;
    facts.exists = true;
    facts.size = GetFileSize(file, nullptr);
    GetFileTime(file, nullptr, nullptr, &facts.time);
    CloseHandle(file);
    return facts;
}

std::string TimeText(const FILETIME& t) {
    uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr uint64_t kUnixEpoch = 11644473600ull;  // seconds from 1601 to 1970
    time_t seconds = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpoch);
    std::tm* tm = std::gmtime(&seconds);
    if (tm == nullptr) return "?";
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", tm);
    return fmt::format("{}.{:07} UTC", text, ticks % kTicksPerSecond);
}


struct CacheState {
    const char* name;    // "fresh", "missing", ...
    std::string detail;  // why, for the user
    int code;            // its exit code
};

CacheState StateOf(const std::string& description, const std::string& cache, const FileFacts& descriptionFacts,
                    const FileFacts& cacheFacts) {
    if (!Exists(cache)) return {"missing", "no cache file yet: the next LoadQTRInfo call writes it", kExitFine};
    Bytes bytes;
    if (IoFailure failure = ReadInput(cache, &bytes); failure.failed) {
        return {"unusable", failure.reason + ": LoadQTRInfo cannot read it and compiles the description every time",
                kExitProblems};
    }
    if (CompareFileTime(&cacheFacts.time, &descriptionFacts.time) < 0) {
        return {"stale", "older than the description, so it is compiled again", kExitProblems};
    }
    if (bytes.size() == kImageHeaderSize && U32(bytes, 0) == kImageHeaderSize) {
        return {"header only",
                "168 bytes, the header alone (a description with no statement): such a file is never used, so "
                "the description is compiled every time",
                kExitProblems};
    }
    if (bytes.size() <= kImageHeaderSize || U32(bytes, 0) != bytes.size()) {
        return {"invalid",
                fmt::format("its length field says {} bytes, the file has {}: it is compiled again", U32(bytes, 0),
                            bytes.size()),
                kExitProblems};
    }
    int32_t valid = 0;
    Bytes usable = TakeImage(LoadCachedImage(description.c_str(), &valid));
    if (!usable.empty() && valid == 1) return {"fresh", "LoadQTRInfo takes it", kExitFine};
    return {"unusable", "LoadQTRInfo cannot open it for reading now", kExitProblems};
}

int Cache(const std::string& name, bool verify, bool clean, std::ostream& out, std::ostream& err) {
    Bytes text;
    if (IoFailure failure = ReadInput(name, &text); failure.failed) return Fail(err, name, failure);
    InputFacts facts = ClassifyInput(text);
    if (IsNoDescription(facts)) return Fail(err, name, "not a description", NotADescription(name, text, facts));
    std::string path;
    if (HasNoCacheFolder(name)) {
        out << fmt::format("description {}: {} bytes\ncache: never used for this path: it is not a file in a "
                           "folder of files\n",
                           ShownName(DisplayName(name)), text.size());
        return kExitFine;
    }
    if (!NameForLibrary(name, &path, err)) return kExitFailed;
    FileFacts description = FactsOf(path);
    out << fmt::format("description {}: {} bytes, written {}\n", ShownName(name), text.size(),
                       TimeText(description.time));
    char cacheName[kPathCapacity];
    if (!MakeCacheFileName(cacheName, path.c_str())) {
        out << "cache: never used for this path: its extension is QTC, or the cache file's name would not fit\n";
        return kExitFine;
    }
    const std::string cache = NameFromLibrary(cacheName);
    FileFacts cacheFacts = FactsOf(cacheName);
    CacheState state = StateOf(path, cache, description, cacheFacts);
    if (cacheFacts.exists) {
        out << fmt::format("cache {}: {} bytes, written {}\n", ShownName(cache), cacheFacts.size,
                           TimeText(cacheFacts.time));
    } else {
        out << fmt::format("cache {}:\n", ShownName(cache));
    }
    out << fmt::format("  {}: {}\n", state.name, state.detail);
    int verifyCode = kExitFine;
    if (verify) {
        if (std::string(state.name) != "fresh") {
            out << "  verify: nothing to compare: the cache file is not used\n";
            verifyCode = kExitProblems;
        } else {
            int32_t valid = 0;
            Bytes usable = TakeImage(LoadCachedImage(path.c_str(), &valid));
            Bytes compiled = CompileBytes(text);
            if (compiled == usable) {
                out << "  verify: identical to a fresh compile\n";
            } else {
                const ImageDifference first = DiffImages(compiled, usable).front();
                out << fmt::format("  verify: differs from a fresh compile (fresh compile -> cache file), "
                                   "first {}: {}\n",
                                   first.where, first.change);
                verifyCode = kExitProblems;
            }
        }
    }
    if (!clean) return std::max(state.code, verifyCode);
    if (Exists(cache)) {
        if (IoFailure failure = RemoveFile(cache); failure.failed) return Fail(err, cache, failure);
        out << fmt::format("cache {}: removed\n", ShownName(cache));
    }
    // Cleaned: whatever was wrong with the cache file is gone with it.
    return verifyCode;
}

// ---- decompile and diff ---------------------------------------------------

// The image of any input: an image or cache file as it is, a description
// compiled afresh (its cache file neither read nor written). `origin`
// says which, for people.
bool ImageOfAnyInput(const std::string& path, Bytes* image, std::string* origin, std::ostream& err) {
    if (IoFailure failure = ReadInput(path, image); failure.failed) {
        Fail(err, path, failure);
        return false;
    }
    InputFacts facts = ClassifyInput(*image);
    switch (facts.kind) {
    case InputKind::Image:
        *origin = fmt::format("{} {} ({} bytes)", HasCacheExtension(path) ? "the cache file" : "the compiled image",
                              ShownName(DisplayName(path)), image->size());
        return true;
    case InputKind::Empty: Fail(err, path, "no image", kEmptyReason); return false;
    case InputKind::TruncatedImage:
        Fail(err, path, "a compiled image cut short",
             fmt::format("the header says {} bytes, the file has {}", facts.imageLength, image->size()));
        return false;
    case InputKind::Binary:
        Fail(err, path, "neither a description nor an image", NotADescription(path, *image, facts));
        return false;
    default: break;
    }
    *image = CompileBytes(*image);
    if (image->empty()) {
        Fail(err, path, "no image", "the compiler gave none");
        return false;
    }
    *origin = fmt::format("the description {} (compiled to {} bytes)", ShownName(DisplayName(path)), image->size());
    return true;
}

int Decompile(const std::string& path, std::ostream& out, std::ostream& err) {
    Bytes image;
    std::string origin;
    if (!ImageOfAnyInput(path, &image, &origin, err)) return kExitFailed;
    Decompiled result = DecompileImage(image, "from " + origin);
    out << result.text;
    for (const DecompileProblem& p : result.problems) {
        err << fmt::format("qtrc: {}: no description gives this image: {}: {}\n", ShownName(DisplayName(path)),
                           p.where, p.message);
    }
    return result.problems.empty() ? kExitFine : kExitProblems;
}

int Diff(const std::string& pathA, const std::string& pathB, std::ostream& out, std::ostream& err) {
    Bytes a, b;
    std::string originA, originB;
    if (!ImageOfAnyInput(pathA, &a, &originA, err) || !ImageOfAnyInput(pathB, &b, &originB, err)) return kExitFailed;
    std::vector<ImageDifference> differences = DiffImages(a, b);
    const std::string nameA = ShownName(DisplayName(pathA)), nameB = ShownName(DisplayName(pathB));
    if (differences.empty()) {
        out << fmt::format("{} and {}: the same image of {} bytes\n", nameA, nameB, a.size());
        return kExitFine;
    }
    for (const ImageDifference& d : differences) out << fmt::format("{}: {}\n", d.where, d.change);
    out << fmt::format("{} difference{} from {} to {}\n", differences.size(), differences.size() == 1 ? "" : "s",
                       nameA, nameB);
    return kExitProblems;
}

}  // namespace

bool UseColor(const std::string& mode, const Terminal& terminal) {
    if (mode == "always") return true;
    if (mode == "never") return false;
    return terminal.outIsTerminal && !terminal.noColorSet && !terminal.dumbTerminal;
}

namespace {

const char* const kCommandNames[] = {"compile", "dump", "lint", "cache", "verify", "decompile", "diff"};

int RunCommands(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    CLI::App app{"qtrc: compile, inspect and check printer description files", "qtrc"};
    app.set_version_flag("--version", std::string("qtrc ") + QTRC_VERSION);
    app.require_subcommand(1, 1);
    // On Windows too, a name that begins with a slash is a file, not a
    // /option (the subcommands take this over from here).
    app.allow_windows_style_options(false);
    const std::vector<std::string> formats{"text", "json"};

    std::string input, output, format = "text", color = "auto";
    std::vector<std::string> inputs;
    bool hex = false, verify = false, clean = false;

    CLI::App* compile = app.add_subcommand("compile", "compile a description into its image");
    compile->add_option("DESC", input, "description file (- for standard input)")->required();
    compile->add_option("-o,--output", output, "image file to write, - for standard output (never a terminal); "
                                                "without it, the cache file beside DESC");
    CLI::App* dump = app.add_subcommand("dump", "show an image's header and items (a description is compiled first)");
    dump->add_option("FILE", input, "description, compiled image or cache file (- for standard input)")->required();
    dump->add_option("--format", format, "text or json")->check(CLI::IsMember(formats));
    dump->add_flag("--hex", hex, "add an annotated hexdump");
    CLI::App* lint = app.add_subcommand("lint", "report what the compiler does silently to a description");
    lint->add_option("DESC", inputs, "description files (- for standard input)")->required();
    lint->add_option("--format", format, "text or json")->check(CLI::IsMember(formats));
    lint->add_option("--color", color, "auto (on a terminal, unless NO_COLOR is set or TERM is dumb), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    CLI::App* cache = app.add_subcommand("cache", "show the state of the cache file beside a description");
    cache->add_option("DESC", input, "description file")->required();
    cache->add_flag("--verify", verify, "compare the cache file with a fresh compile");
    cache->add_flag("--clean", clean, "remove the cache file");
    CLI::App* check = app.add_subcommand("verify", "check an image or cache file for structural soundness");
    check->add_option("IMAGE", input, "compiled image or cache file (- for standard input)")->required();
    check->add_option("--format", format, "text or json")->check(CLI::IsMember(formats));
    CLI::App* decompile = app.add_subcommand(
        "decompile", "print a description that compiles to the same image, byte for byte (exit 1 when none can)");
    decompile->add_option("FILE", input, "compiled image, cache file or description")->required();
    std::string other;
    CLI::App* diff = app.add_subcommand("diff", "name what differs between two images (exit 1 when they differ)");
    diff->add_option("A", input, "compiled image, cache file or description")->required();
    diff->add_option("B", other, "compiled image, cache file or description")->required();

    std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (rest.empty()) {
        err << app.help() << '\n'
            << "qtrc: a command is needed: one of compile, dump, lint, cache, verify, decompile, diff\n";
        return kExitUsage;
    }
    if (!rest[0].empty() && rest[0][0] != '-' &&
        std::none_of(std::begin(kCommandNames), std::end(kCommandNames), [&](const char* c) { return rest[0] == c; })) {
        err << "qtrc: " << ShownName(rest[0]) << ": no such command: the commands are compile, dump, lint, cache, "
            << "verify, decompile and diff (qtrc --help)\n";
        return kExitUsage;
    }
    std::vector<std::string> reversed(rest.rbegin(), rest.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e, out, err);
        return code == 0 ? kExitFine : kExitUsage;
    }
    if (compile->parsed()) return Compile(input, output, terminal, out, err);
    if (dump->parsed()) return Dump(input, format, hex, out, err);
    if (lint->parsed()) return Lint(inputs, LintOptions{format, UseColor(color, terminal)}, out, err);
    if (cache->parsed()) return Cache(input, verify, clean, out, err);
    if (decompile->parsed()) return Decompile(input, out, err);
    if (diff->parsed()) return Diff(input, other, out, err);
    return Verify(input, format, out, err);
}

}  // namespace

int RunQtrc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    int code;
    try {
        code = RunCommands(args, out, err, terminal);
    } catch (const std::exception& e) {
        // A library's exception that no check caught: still one line and a code.
        err << "qtrc: internal error: " << ShownName(e.what()) << '\n';
        return kExitFailed;
    } catch (...) {
        err << "qtrc: internal error\n";
        return kExitFailed;
    }
    out.flush();
    if (!out) {
        // The stream's buffer tells the reason through errno when asked again.
        errno = 0;
        if (out.rdbuf() != nullptr) out.rdbuf()->pubsync();
        err << "qtrc: standard output: cannot be written: " << (errno != 0 ? strerror(errno) : "write error") << '\n';
        return kExitFailed;
    }
    return code;
}
