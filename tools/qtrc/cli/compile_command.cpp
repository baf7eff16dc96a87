// qtrc compile: a description's image, to a file, to standard output or
// to the cache file beside the description.
#include "command_parts.h"

#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_table.h"
#include "compile_bytes.h"
#include "image_cache.h"
#include "text_out.h"

namespace {

int Compile(const std::string& name, const std::string& output, const Terminal& terminal, std::ostream& out,
            std::ostream& err) {
    // Standard output under another name is written as "-" is: no
    // status line after the image, and never to a terminal.
    if (!output.empty() && output != "-" && IsStandardOutput(output)) {
        return Compile(name, "-", terminal, out, err);
    }
    if (output == "-" && terminal.outIsTerminal) {
        return Fail(err, "-o -", "not written",
                    "standard output is a terminal, and an image is binary: redirect it or use -o FILE");
    }
    Bytes text;
    if (IoFailure failure = ReadInput(name, &text); failure.failed) return Fail(err, name, failure);
    InputFacts facts = ClassifyInput(text);
    if (facts.kind == InputKind::Empty) return Fail(err, name, "no image", kEmptyReason);
    if (IsNoDescription(facts)) return Fail(err, name, "not a description", NotADescription(name, text, facts));
    if (!output.empty() && output != "-" && SameFile(name, output)) {
        return Fail(err, output, "not written",
                    fmt::format("it is the description {} itself (the same file): choose another output",
                                ShownName(DisplayName(name))));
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
        return Fail(err, name, "has no cache file", NoCacheFileReason(name) + ": use -o");
    }
    const std::string cache = NameFromLibrary(cacheAnsi);
    if (std::string refusal = NotACacheFile(cache, name); !refusal.empty()) {
        return Fail(err, cache, IsFolder(cache) ? "cannot be written" : "not written", refusal);
    }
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

// ---- its options and its run ------------------------------------------------

struct CompileGiven {
    std::string input, output;
    const CLI::Option* outputOption = nullptr;  // -o, to tell an empty name from none
};

int RunCompile(const CompileGiven& given, const Terminal& terminal, std::ostream& out, std::ostream& err) {
    if (given.outputOption->count() > 0 && given.output.empty()) {
        return Fail(err, "-o", "usage", "the output name is empty: name a file, or - for standard output");
    }
    return Compile(given.input, given.output, terminal, out, err);
}

}  // namespace

CommandRun SetUpCompile(CLI::App* command) {
    auto given = std::make_shared<CompileGiven>();
    command->add_option("DESC", given->input, "description file (- for standard input)")->required();
    given->outputOption =
        command->add_option("-o,--output", given->output,
                            "image file to write, - for standard output (never a terminal); without it, the cache "
                            "file beside DESC");
    return [given](const Terminal& terminal, std::ostream& out, std::ostream& err) {
        return RunCompile(*given, terminal, out, err);
    };
}
