// qtrc compile: a description's image, to a file, to standard output or
// to the cache file beside the description.
#include "command_parts.h"

#include <chrono>
#include <memory>
#include <thread>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_table.h"
#include "compile_bytes.h"
#include "image_cache.h"
#include "text_out.h"
#include "messages.h"

namespace {

// Why the cache file the library wrote is not this text's image that
// LoadQTRInfo takes: it compiled another version of the description, or
// the description changed after it began, so the file is older than it.
std::string ChangedReason(const std::string& cache, const Bytes& image, const Bytes& loaded) {
    if (loaded != image) {
        return Localized("its cache file {} was written from another version of it than the one read here: "
                           "compile it again",
                           ShownName(cache));
    }
    return Localized("its cache file {} was written, but it is older than the description now, so LoadQTRInfo "
                       "compiles the description again: compile it again",
                       ShownName(cache));
}

// LoadQTRInfo takes the cache file now, and it holds IMAGE. Read as the
// library reads it: one that a run is writing is not taken half written.
// The header alone is never taken; its file is read as it is.
bool CacheHolds(const std::string& ansi, const std::string& cache, const Bytes& image) {
    if (image.size() <= kImageHeaderSize) {
        Bytes written;
        return !ReadInput(cache, &written).failed && written == image;
    }
    int32_t valid = 0;
    return TakeImage(LoadCachedImage(ansi.c_str(), &valid)) == image && valid == 1;
}

// What the library's write left, when no reason of the system's is known.
std::string WhatTheWriteLeft(const std::string& cache, const Bytes& image) {
    Bytes written;
    if (ReadInput(cache, &written).failed) return _("LoadQTRInfo's write left no cache file");
    if (written.size() < image.size()) {
        return Localized("LoadQTRInfo's write left {} of its {} bytes", written.size(), image.size());
    }
    return Localized("LoadQTRInfo's write left {} bytes that are not its image", written.size());
}

// After the library's write left no cache file that holds IMAGE:
// whether one comes; if not, why (on err). The library tells no reason:
// writing the image beside the file finds the system's (a full disk
// says so). When the disk takes it, another run may be writing or
// replacing the same cache file (it removes the old one first, as this
// run did), so its write is waited for a while: a write of an image takes
// milliseconds, and 310 ms in all leave room for a busy machine.
bool CacheWritten(const std::string& cache, const std::string& ansi, const Bytes& image, std::ostream& err) {
    if (std::string reason = WhyNotWritable(cache, image); !reason.empty()) {
        Fail(err, cache, _("cannot be written"), reason);
        return false;
    }
    for (int wait = 10; wait <= 160; wait *= 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        if (CacheHolds(ansi, cache, image)) return true;
    }
    Fail(err, cache, _("cannot be written"), WhatTheWriteLeft(cache, image));
    return false;
}

int Compile(const std::string& name, const std::string& output, const Terminal& terminal, std::ostream& out,
            std::ostream& err) {
    // Standard output under another name is written as "-" is: no
    // status line after the image, and never to a terminal.
    if (!output.empty() && output != "-" && IsStandardOutput(output)) {
        return Compile(name, "-", terminal, out, err);
    }
    if (output == "-" && terminal.outIsTerminal) {
        return Fail(err, "-o -", _("not written"),
                    _("standard output is a terminal, and an image is binary: redirect it or use -o FILE"));
    }
    // Taken before the text is read: a change after it is told.
    const std::string stamp = ChangeStamp(name);
    Bytes text;
    InputFacts facts;
    if (IoFailure failure = ReadClassifiedInput(name, &text, &facts); failure.failed) return Fail(err, name, failure);
    if (facts.kind == InputKind::Empty) return Fail(err, name, _("no image"), _(kEmptyReason));
    if (IsNoDescription(facts)) return Fail(err, name, _("not a description"), NotADescription(name, text, facts));
    if (!output.empty() && output != "-" && SameFile(name, output)) {
        return Fail(err, output, _("not written"),
                    Localized("it is the description {} itself (the same file): choose another output",
                                ShownName(DisplayName(name))));
    }
    Bytes image = CompileBytes(text);
    if (image.empty()) return Fail(err, name, _("no image"), _("the compiler gave none"));
    if (output == "-") {
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return kExitFine;
    }
    if (!output.empty()) {
        if (IoFailure failure = WriteOutputFile(output, image); failure.failed) return Fail(err, output, failure);
        out << Localized("{}: image of {} bytes written to {}\n", ShownName(DisplayName(name)), image.size(),
                           ShownName(output));
        return kExitFine;
    }
    // The cache file, written by the library's own code, as a call of
    // LoadQTRInfo writes it when it finds no usable one.
    char cacheAnsi[kPathCapacity];
    std::string ansi;
    if (HasNoCacheFolder(name)) {
        return Fail(err, name, _("has no cache file"), _("it is not a file in a folder of files: use -o"));
    }
    if (!NameForLibrary(name, &ansi, err)) return kExitFailed;
    if (!MakeCacheFileName(cacheAnsi, ansi.c_str())) {
        return Fail(err, name, _("has no cache file"), NoCacheFileReason(name) + ": use -o");
    }
    const std::string cache = NameFromLibrary(cacheAnsi);
    if (std::string refusal = NotACacheFile(cache, name); !refusal.empty()) {
        return Fail(err, cache, IsFolder(cache) ? _("cannot be written") : _("not written"), refusal);
    }
    if (Exists(cache)) {
        if (IoFailure failure = RemoveFile(cache); failure.failed) return Fail(err, cache, failure);
    }
    Bytes loaded = TakeImage(LoadOrCompileImage(ansi.c_str()));
    if (loaded.empty()) return Fail(err, name, _("no image"), _("LoadQTRInfo could not compile it now"));
    if (!CacheHolds(ansi, cache, image)) {
        // Written, but from another version, or older than the description now.
        Bytes written;
        if ((loaded != image || ChangeStamp(name) != stamp) && !ReadInput(cache, &written).failed &&
            written == loaded) {
            return Fail(err, name, _("changed during the compile"), ChangedReason(cache, image, loaded));
        }
        if (!CacheWritten(cache, ansi, image, err)) return kExitFailed;
    }
    out << Localized("{}: image of {} bytes written to {}\n", ShownName(name), image.size(), ShownName(cache));
    return kExitFine;
}

// ---- its options and its run ------------------------------------------------

struct CompileGiven {
    std::string input, output;
    const CLI::Option* outputOption = nullptr;  // -o, to tell an empty name from none
};

int RunCompile(const CompileGiven& given, const Terminal& terminal, std::ostream& out, std::ostream& err) {
    if (given.outputOption->count() > 0 && given.output.empty()) {
        return Fail(err, "-o", _("usage"), _("the output name is empty: name a file, or - for standard output"));
    }
    return Compile(given.input, given.output, terminal, out, err);
}

}  // namespace

CommandRun SetUpCompile(CLI::App* command) {
    auto given = std::make_shared<CompileGiven>();
    command->add_option("DESC", given->input, _("description file (- for standard input)"))->required();
    given->outputOption =
        command->add_option("-o,--output", given->output,
                            _("image file to write, - for standard output (never a terminal); without it, the cache "
                            "file beside DESC"));
    return [given](const Terminal& terminal, std::ostream& out, std::ostream& err) {
        return RunCompile(*given, terminal, out, err);
    };
}
