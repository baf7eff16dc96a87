// qtrc lint's output on big descriptions: the time and heap peak of one
// run as text, JSON and SARIF (docs/performance.md).
//   findings_5MB: about 5 MB of statements that each give findings
//     (fractions, numbers that run into letters, repeated statements,
//     dropped list entries), about 450 000 findings;
//   clean_5MB: a clean description padded with comment lines to 5 MB;
//   one_check_5MB: a list entry over and over, all but the first 16
//     dropped: about 294 000 findings of one check, as text shows them
//     (the first 3, the count of the rest);
//   open_quote_5MB: a text whose quote never closes, then about 625 000
//     statements it takes with it: one finding with as many places.
// qtrc runs in-process, as `qtrc lint FILE --format F` does, writing to a
// stream that counts the bytes and keeps none: the disk is not timed.
// Each run's heap peak (the file read in included) is a counter, as is
// the output's size.
//
// Usage: qtrc_lint_bench [benchmark flags]; scripts/bench.sh --lint
// builds and runs it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "commands.h"
#include "heap_meter.h"
#include "counting_output.h"

namespace {

constexpr size_t kSize = 5 * 1000 * 1000;

// Statements that lint reports, one block after the other. *PPM and
// *InputSlot repeat, so each block's statements beyond the first give
// findings of their own as well.
std::string WithFindings() {
    const std::string block =
        "*PPM 1.5\n"
        "*PPM 12ab\n"
        "*InputSlot \"T\" 1\n"
        "*PrivateID +7\n";
    std::string text = "*Version 1\n";
    while (text.size() + block.size() <= kSize) text += block;
    return text;
}

std::string Clean() {
    std::string text =
        "*Version 2\n*FriendlyName \"Office Printer\"\n*PrinterName \"OP-1\"\n*PPM 16\n*PrivateID 0x5A\n"
        "*Resolution 1 \"600 dpi\" 600\n*Resolution 2 \"300 dpi\" 300\n*DefaultResolution 1\n"
        "*DefaultInputSlot \"Tray 1\" 1\n*InputSlot \"Tray 1\" 1\n*InputSlot \"Manual\" 4\n";
    const std::string comment = "; a comment line of the kind long descriptions have, padded to sixty-four.\n";
    while (text.size() + comment.size() <= kSize) text += comment;
    return text;
}

std::string OneCheck() {
    std::string text = "*Version 1\n";
    const std::string entry = "*InputSlot \"T\" 1\n";
    while (text.size() + entry.size() <= kSize) text += entry;
    return text;
}

std::string OpenQuote() {
    std::string text = "*Version 1\n*FriendlyName \"Office Printer\n";
    const std::string statement = "*PPM 16\n";
    while (text.size() + statement.size() <= kSize) text += statement;
    return text;
}

std::string Write(const std::string& name, const std::string& text) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// maxFindings: text shows that many findings of each check ("0": all).
void LintRun(benchmark::State& state, std::string path, std::string format, std::string maxFindings) {
    CountingBuffer sink;
    std::ostream out(&sink);
    std::ostringstream err;
    int64_t peak = 0;
    int64_t written = 0;
    for (auto _ : state) {
        sink.bytes = 0;
        StartHeapMeter();
        int code = RunQtrc({"qtrc", "lint", path, "--format", format, "--max-findings", maxFindings}, out, err, Terminal{});
        HeapFigures heap = StopHeapMeter();
        if (code == 2) state.SkipWithError("qtrc lint failed");
        peak = std::max(peak, heap.PeakBytes);
        written = sink.bytes;
    }
    state.counters["heap_peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["output_MB"] = static_cast<double>(written) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    struct Case {
        const char* name;
        std::string path;
        std::vector<const char*> formats;
        const char* maxFindings;
    };
    const std::vector<Case> cases = {
        {"findings_5MB", Write("qtrc-lint-bench-findings.txt", WithFindings()), {"text", "json", "sarif"}, "0"},
        {"clean_5MB", Write("qtrc-lint-bench-clean.txt", Clean()), {"text", "json", "sarif"}, "0"},
        {"one_check_5MB", Write("qtrc-lint-bench-one-check.txt", OneCheck()), {"text"}, "3"},
        {"open_quote_5MB", Write("qtrc-lint-bench-open-quote.txt", OpenQuote()), {"text", "json", "sarif"}, "3"},
    };
    for (const Case& c : cases) {
        for (const char* format : c.formats) {
            benchmark::RegisterBenchmark((std::string(c.name) + "/" + format).c_str(), LintRun, c.path, format,
                                         c.maxFindings)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Case& c : cases) std::filesystem::remove(c.path);
    return 0;
}
