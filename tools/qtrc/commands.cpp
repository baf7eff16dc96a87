#include "commands.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "QTR32V1.h"
#include "decompile.h"
#include "image_cache.h"
#include "image_diff.h"
#include "image_view.h"
#include "lint.h"
#include "verify.h"
#include "win32.h"

using nlohmann::ordered_json;

namespace {

bool ReadFile(const std::string& path, Bytes* bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

uint32_t U32(const Bytes& bytes, size_t at) {
    uint32_t v = 0;
    if (bytes.size() >= at + 4) memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A compiled image or cache file: its first field is its length. No text
// file starts with four bytes that spell its own length.
bool LooksLikeImage(const Bytes& bytes) {
    return bytes.size() >= kImageHeaderSize && U32(bytes, 0) == bytes.size();
}

// A GlobalAlloc image from the compiler, copied and released.
Bytes TakeImage(unsigned char* image) {
    Bytes bytes;
    if (image == nullptr) return bytes;
    bytes.assign(image, image + ImageLengthOf(image));
    GlobalFree(image);
    return bytes;
}

// The two calls a printer driver makes: the length, then the image.
bool LoadThroughLoadQTRInfo(const std::string& path, Bytes* image) {
    DWORD length = 0;
    if (LoadQTRInfo(path.c_str(), nullptr, 0, &length) != 0 || length == 0) return false;
    image->assign(length, 0);
    return LoadQTRInfo(path.c_str(), image->data(), length, &length) == 1;
}

std::string Unreadable(const std::string& path) {
    return fmt::format("qtrc: {}: cannot be read (missing, unreadable or empty)\n", path);
}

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

void DumpText(const std::string& path, const char* input, const Bytes& image, bool hex, std::ostream& out) {
    out << fmt::format("{}: {} of {} bytes\n\nHeader\n", path, input, image.size());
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

ordered_json DumpJson(const std::string& path, const char* input, const Bytes& image, bool hex) {
    ordered_json j;
    j["schema"] = "qtrc-dump/1";
    j["file"] = path;
    j["input"] = input;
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

int Dump(const std::string& path, const std::string& format, bool hex, std::ostream& out, std::ostream& err) {
    Bytes bytes;
    if (!ReadFile(path, &bytes)) {
        err << Unreadable(path);
        return kExitUsage;
    }
    const char* input = "compiled image";
    if (!LooksLikeImage(bytes)) {
        input = "description compiled to an image";
        if (!LoadThroughLoadQTRInfo(path, &bytes)) {
            err << Unreadable(path);
            return kExitUsage;
        }
    }
    if (format == "json") out << DumpJson(path, LooksLikeImage(bytes) && input[0] == 'c' ? "image" : "description", bytes, hex).dump(2) << '\n';
    else DumpText(path, input, bytes, hex, out);
    return kExitFine;
}

// ---- compile -------------------------------------------------------------

int Compile(const std::string& path, const std::string& output, std::ostream& out, std::ostream& err) {
    Bytes image = TakeImage(CompileDescription(path.c_str()));
    if (image.empty()) {
        err << Unreadable(path);
        return kExitUsage;
    }
    if (output == "-") {
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return kExitFine;
    }
    if (!output.empty()) {
        if (!WriteFile(output, image)) {
            err << fmt::format("qtrc: {}: cannot be written\n", output);
            return kExitUsage;
        }
        out << fmt::format("{}: image of {} bytes written to {}\n", path, image.size(), output);
        return kExitFine;
    }
    // The cache file, written by the library's own code, as a call of
    // LoadQTRInfo writes it when it finds no usable one.
    char cache[kPathCapacity];
    if (!MakeCacheFileName(cache, path.c_str())) {
        err << fmt::format("qtrc: {}: this path has no cache file (its extension is QTC, or the cache file's "
                           "name would not fit 259 characters); use -o\n",
                           path);
        return kExitProblems;
    }
    std::remove(cache);
    Bytes loaded = TakeImage(LoadOrCompileImage(path.c_str()));
    Bytes written;
    if (!ReadFile(cache, &written) || written != image) {
        err << fmt::format("qtrc: {}: the cache file could not be written\n", cache);
        return kExitProblems;
    }
    out << fmt::format("{}: image of {} bytes written to {}\n", path, image.size(), cache);
    return kExitFine;
}

// ---- lint ----------------------------------------------------------------

const char* SeverityName(Severity s) { return s == Severity::Warning ? "warning" : "note"; }

int Lint(const std::string& path, const std::string& format, bool color, std::ostream& out, std::ostream& err) {
    LintReport report = LintDescription(path);
    if (!report.readable) {
        err << Unreadable(path);
        return kExitUsage;
    }
    if (format == "json") {
        ordered_json j;
        j["schema"] = "qtrc-lint/1";
        j["file"] = path;
        ordered_json list = ordered_json::array();
        for (const Diagnostic& d : report.diagnostics) {
            list.push_back(ordered_json{{"line", d.line},
                                        {"column", d.column},
                                        {"offset", d.offset},
                                        {"severity", SeverityName(d.severity)},
                                        {"check", d.check},
                                        {"message", d.message}});
        }
        j["diagnostics"] = list;
        j["warnings"] = report.Warnings();
        j["notes"] = report.Notes();
        out << j.dump(2) << '\n';
    } else {
        auto paint = [color](const char* code, const std::string& text) {
            return color ? fmt::format("\x1b[{}m{}\x1b[0m", code, text) : text;
        };
        for (const Diagnostic& d : report.diagnostics) {
            bool warning = d.severity == Severity::Warning;
            out << paint("1", fmt::format("{}:{}:{}:", path, d.line, d.column)) << ' '
                << paint(warning ? "1;35" : "1;36", std::string(SeverityName(d.severity)) + ":") << ' '
                << paint("1", d.message) << " [" << d.check << "]\n";
            size_t caret = d.column - 1;
            std::string line = PrintableLine(report.source.Line(d.line), &caret);
            out << "  " << line << "\n  " << std::string(caret, ' ') << paint("1;32", "^") << '\n';
        }
        if (!report.diagnostics.empty()) {
            out << fmt::format("{} warning{}, {} note{}\n", report.Warnings(), report.Warnings() == 1 ? "" : "s",
                               report.Notes(), report.Notes() == 1 ? "" : "s");
        }
    }
    return report.Warnings() > 0 ? kExitProblems : kExitFine;
}

// ---- verify --------------------------------------------------------------

int Verify(const std::string& path, const std::string& format, std::ostream& out, std::ostream& err) {
    Bytes image;
    if (!ReadFile(path, &image)) {
        err << Unreadable(path);
        return kExitUsage;
    }
    std::vector<ImageProblem> problems = VerifyImage(image);
    if (format == "json") {
        ordered_json list = ordered_json::array();
        for (const ImageProblem& p : problems) {
            list.push_back(ordered_json{{"offset", p.offset}, {"where", p.where}, {"message", p.message}});
        }
        out << ordered_json{{"schema", "qtrc-verify/1"}, {"file", path}, {"length", image.size()},
                            {"sound", problems.empty()}, {"problems", list}}
                   .dump(2)
            << '\n';
    } else if (problems.empty()) {
        out << fmt::format("{}: a sound image of {} bytes\n", path, image.size());
    } else {
        for (const ImageProblem& p : problems) {
            out << fmt::format("{}: at 0x{:04x}: {}: {}\n", path, p.offset, p.where, p.message);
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

int Cache(const std::string& path, bool verify, bool clean, std::ostream& out, std::ostream& err) {
    FileFacts description = FactsOf(path);
    if (!description.exists) {
        err << Unreadable(path);
        return kExitUsage;
    }
    out << fmt::format("description {}: {} bytes, written {}\n", path, description.size, TimeText(description.time));
    char name[kPathCapacity];
    if (!MakeCacheFileName(name, path.c_str())) {
        out << "cache: never used for this path: its extension is QTC, or the cache file's name would not fit\n";
        return kExitFine;
    }
    FileFacts cache = FactsOf(name);
    int result = kExitFine;
    if (!cache.exists) {
        out << fmt::format("cache {}: missing\n", name);
        if (verify) result = kExitProblems;
    } else {
        Bytes bytes;
        ReadFile(name, &bytes);
        // The library's own test decides: what LoadQTRInfo would take.
        int32_t valid = 0;
        Bytes usable = TakeImage(LoadCachedImage(path.c_str(), &valid));
        const char* state;
        bool stale = CompareFileTime(&cache.time, &description.time) < 0;
        if (!usable.empty() && valid == 1) state = "fresh: LoadQTRInfo takes it";
        else if (stale) state = "stale: older than the description, so it is compiled again";
        else if (!LooksLikeImage(bytes) || bytes.size() == kImageHeaderSize) state = "invalid: its length field does not match its size, so it is compiled again";
        else state = "unusable: it cannot be opened for reading now";
        out << fmt::format("cache {}: {} bytes, written {}\n  {}\n", name, cache.size, TimeText(cache.time), state);
        bool fresh = !usable.empty() && valid == 1;
        if (!fresh) result = kExitProblems;
        if (verify) {
            if (!fresh) {
                out << "  verify: nothing to compare: the cache file is not used\n";
            } else {
                Bytes compiled = TakeImage(CompileDescription(path.c_str()));
                if (compiled == usable) {
                    out << "  verify: identical to a fresh compile\n";
                } else {
                    const ImageDifference first = DiffImages(compiled, usable).front();
                    out << fmt::format("  verify: differs from a fresh compile (fresh compile -> cache file), "
                                       "first {}: {}\n",
                                       first.where, first.change);
                    result = kExitProblems;
                }
            }
        }
    }
    if (clean && cache.exists) {
        if (std::remove(name) == 0) {
            out << fmt::format("cache {}: removed\n", name);
        } else {
            err << fmt::format("qtrc: {}: cannot be removed\n", name);
            return kExitProblems;
        }
    }
    return result;
}

// ---- decompile and diff ---------------------------------------------------

// The image of any input: an image or cache file as it is, a description
// compiled afresh (its cache file neither read nor written). `origin`
// says which, for people.
bool ImageOfAnyInput(const std::string& path, Bytes* image, std::string* origin, std::ostream& err) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        err << fmt::format("qtrc: {}: cannot be read: it is a folder\n", path);
        return false;
    }
    if (!ReadFile(path, image)) {
        err << Unreadable(path);
        return false;
    }
    if (image->empty()) {
        err << fmt::format("qtrc: {}: no image: the file is empty, and LoadQTRInfo gives no image for an empty file\n",
                           path);
        return false;
    }
    // Every image's first item begins right after the header: no text has
    // 168 in its third field. One that promises more bytes is cut short.
    if (image->size() >= 12 && U32(*image, 8) == kImageHeaderSize && U32(*image, 0) > image->size()) {
        err << fmt::format("qtrc: {}: a compiled image cut short: the header says {} bytes, the file has {}\n", path,
                           U32(*image, 0), image->size());
        return false;
    }
    if (LooksLikeImage(*image)) {
        std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
        for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        *origin = fmt::format("{} {} ({} bytes)", extension == ".QTC" ? "the cache file" : "the compiled image", path,
                              image->size());
        return true;
    }
    *image = TakeImage(CompileDescription(path.c_str()));
    if (image->empty()) {
        err << fmt::format("qtrc: {}: no image: the compiler gave none\n", path);
        return false;
    }
    *origin = fmt::format("the description {} (compiled to {} bytes)", path, image->size());
    return true;
}

int Decompile(const std::string& path, std::ostream& out, std::ostream& err) {
    Bytes image;
    std::string origin;
    if (!ImageOfAnyInput(path, &image, &origin, err)) return kExitUsage;
    Decompiled result = DecompileImage(image, "from " + origin);
    out << result.text;
    for (const DecompileProblem& p : result.problems) {
        err << fmt::format("qtrc: {}: no description gives this image: {}: {}\n", path, p.where, p.message);
    }
    return result.problems.empty() ? kExitFine : kExitProblems;
}

int Diff(const std::string& pathA, const std::string& pathB, std::ostream& out, std::ostream& err) {
    Bytes a, b;
    std::string originA, originB;
    if (!ImageOfAnyInput(pathA, &a, &originA, err) || !ImageOfAnyInput(pathB, &b, &originB, err)) return kExitUsage;
    std::vector<ImageDifference> differences = DiffImages(a, b);
    if (differences.empty()) {
        out << fmt::format("{} and {}: the same image of {} bytes\n", pathA, pathB, a.size());
        return kExitFine;
    }
    for (const ImageDifference& d : differences) out << fmt::format("{}: {}\n", d.where, d.change);
    out << fmt::format("{} difference{} from {} to {}\n", differences.size(), differences.size() == 1 ? "" : "s",
                       pathA, pathB);
    return kExitProblems;
}

}  // namespace

bool UseColor(const std::string& mode, const Terminal& terminal) {
    if (mode == "always") return true;
    if (mode == "never") return false;
    return terminal.outIsTerminal && !terminal.noColorSet;
}

int RunQtrc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    CLI::App app{"qtrc: compile, inspect and check printer description files", "qtrc"};
    app.set_version_flag("--version", std::string("qtrc ") + QTRC_VERSION);
    app.require_subcommand(1, 1);
    const std::vector<std::string> formats{"text", "json"};

    std::string input, output, format = "text", color = "auto";
    bool hex = false, verify = false, clean = false;

    CLI::App* compile = app.add_subcommand("compile", "compile a description into its image");
    compile->add_option("DESC", input, "description file")->required();
    compile->add_option("-o,--output", output, "image file to write, - for standard output; without it, the cache "
                                                "file beside DESC");
    CLI::App* dump = app.add_subcommand("dump", "show an image's header and items (a description is compiled first)");
    dump->add_option("FILE", input, "description, compiled image or cache file")->required();
    dump->add_option("--format", format, "text or json")->check(CLI::IsMember(formats));
    dump->add_flag("--hex", hex, "add an annotated hexdump");
    CLI::App* lint = app.add_subcommand("lint", "report what the compiler does silently to a description");
    lint->add_option("DESC", input, "description file")->required();
    lint->add_option("--format", format, "text or json")->check(CLI::IsMember(formats));
    lint->add_option("--color", color, "auto (on a terminal, unless NO_COLOR is set), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    CLI::App* cache = app.add_subcommand("cache", "show the state of the cache file beside a description");
    cache->add_option("DESC", input, "description file")->required();
    cache->add_flag("--verify", verify, "compare the cache file with a fresh compile");
    cache->add_flag("--clean", clean, "remove the cache file");
    CLI::App* check = app.add_subcommand("verify", "check an image or cache file for structural soundness");
    check->add_option("IMAGE", input, "compiled image or cache file")->required();
    check->add_option("--format", format, "text or json")->check(CLI::IsMember(formats));
    CLI::App* decompile = app.add_subcommand(
        "decompile", "print a description that compiles to the same image, byte for byte (exit 1 when none can)");
    decompile->add_option("FILE", input, "compiled image, cache file or description")->required();
    std::string other;
    CLI::App* diff = app.add_subcommand("diff", "name what differs between two images (exit 1 when they differ)");
    diff->add_option("A", input, "compiled image, cache file or description")->required();
    diff->add_option("B", other, "compiled image, cache file or description")->required();

    std::vector<std::string> reversed(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e, out, err);
        return code == 0 ? kExitFine : kExitUsage;
    }
    if (compile->parsed()) return Compile(input, output, out, err);
    if (dump->parsed()) return Dump(input, format, hex, out, err);
    if (lint->parsed()) return Lint(input, format, UseColor(color, terminal), out, err);
    if (cache->parsed()) return Cache(input, verify, clean, out, err);
    try {
        if (decompile->parsed()) return Decompile(input, out, err);
        if (diff->parsed()) return Diff(input, other, out, err);
    } catch (const std::exception& e) {
        err << fmt::format("qtrc: {}: stopped: {}\n", input, e.what());
        return kExitUsage;
    }
    return Verify(input, format, out, err);
}
