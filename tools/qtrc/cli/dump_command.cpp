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
#include "dump_document.h"
#include "entry_fields.h"
#include "image_cache.h"
#include "image_view.h"
#include "value_lines.h"
#include "messages.h"

namespace {

// Lists an image's header and items as text, JSON or HTML. RunDump turns the parsed options into a
// DumpOptions, and Dump walks the files and puts a heading before each text listing when there are
// several. DumpOne reads and classifies one file and gets its image, straight from its bytes or,
// for a description, through DescriptionImage or a plain compile. A DumpOrigin travels along and
// gathers where the image came from and, when it was compiled here, its lines. An image that can
// be listed but has texts outside it gives exit code 1.
struct DumpOptions {
    std::string format = "text";
    bool hex = false;
    bool noCache = false;  // compile a description without reading or writing its cache file
    Charset charset = Charset::Cp932;
};

// A description's image as the printer driver gets it: a fresh cache
// file if there is one, else a compile that writes the cache file.
// Standard input and devices are compiled from their bytes, with no cache file.
int DescriptionImage(const std::string& name, const Bytes& text, Bytes* image, DumpOrigin* origin,
                     std::ostream& err) {
    char cache[kPathCapacity];
    std::string ansi;
    bool noCache = HasNoCacheFolder(name);
    // Skipped for a name with no cache folder, so ansi stays empty then; the next test looks at
    // noCache first and builds no cache name from it.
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
    // Both are needed: bytes alone do not mean that the cache file is fresh. The text is not
    // compiled on this path, so origin->lines is not filled.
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
        // The listing is the command's work, so a cache file left unwritten is told in
        // origin->line and does not change the exit code.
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
    // Three things must hold: the file can be read, it holds this image, and its stamp moved. An
    // equal image left from before passes the first two and fails the third, so it is told as
    // "could not be written".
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
    // The kinds that cannot be listed return from here with exit code 2, before an image is
    // chosen.
    switch (facts.kind) {
    case InputKind::Empty: return Fail(err, name, _("no image"), _(kEmptyReason));
    case InputKind::Binary: return Fail(err, name, _("neither a description nor an image"), NotADescription(name, bytes, facts));
    case InputKind::TruncatedImage:
        // A header that says 400 bytes over a file of 300 ends here: nothing is listed, and the
        // message gives both numbers.
        return Fail(err, name, _("a compiled image cut short"),
                    Localized("the header says {} bytes, the file has {}: `qtrc verify` tells more",
                                facts.imageLength, bytes.size()));
    case InputKind::Image:
        image = bytes;
        // The HTML branch below tests this to know whether `bytes` is a description's text.
        origin.input = "image";
        origin.origin = "image file";
        origin.line = Localized("{} of {} bytes; no lines: they are shown for a description compiled here",
                                  HasCacheExtension(name) ? _("cache file (a compiled image)") : _("compiled image"),
                                  image.size());
        break;
    default:
        // --no-cache goes past DescriptionImage altogether, so the value lines are collected even
        // when a fresh cache file exists.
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
        // For an image, `bytes` is the image itself and no source text, so the page gets nullptr.
        // The std::string makes == compare characters, not pointers.
        out << DumpHtml(name, origin, image, origin.input == std::string("description") ? &bytes : nullptr,
                        options.charset);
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
                               // Written before DumpOne runs, so a file that fails has its heading
                               // too. The first heading has no blank line before it; later ones
                               // begin with one. JSON gets none, as it would break the document.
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
    // The values go in by position, in the order DumpOptions declares its fields. hex and noCache
    // are both bool, so swapping them would still compile and exchange the two flags.
    return Dump(given.inputs, DumpOptions{given.format, given.hex, given.noCache, ChosenCharset(given.charsetName)},
                out, err);
}

}  // namespace

// `given` is shared because the parser fills it later, through the references bound here, and the
// run reads it after that; a plain local record would be gone by then.
CommandRun SetUpDump(CLI::App* command) {
    auto given = std::make_shared<DumpGiven>();
    command->add_option("FILE", given->inputs, _("descriptions, compiled images or cache files (- for standard input)"))
        ->required();
    // transform stores the spelling of the list, so "HTML" arrives as "html" and the plain ==
    // tests on the format are enough.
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
