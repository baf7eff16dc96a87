// qtrc lint's output on big descriptions: the time and heap peak of one
// run as text, JSON and SARIF (docs/performance.md).
//   findings_5MB: about 5 MB of statements that each give findings
//     (fractions, numbers that run into letters, repeated statements,
//     dropped list entries), about 450 000 findings;
//   clean_5MB: a clean description padded with comment lines to 5 MB.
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

namespace {

// Output that is counted and dropped.
class CountingBuffer : public std::streambuf {
public:
    int64_t bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += n;
        return n;
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) ++bytes;
        return traits_type::not_eof(c);
    }
};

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

std::string Write(const std::string& name, const std::string& text) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

void LintRun(benchmark::State& state, std::string path, std::string format) {
    CountingBuffer sink;
    std::ostream out(&sink);
    std::ostringstream err;
    int64_t peak = 0;
    int64_t written = 0;
    for (auto _ : state) {
        sink.bytes = 0;
        StartHeapMeter();
        int code = RunQtrc({"qtrc", "lint", path, "--format", format, "--max-findings", "0"}, out, err, Terminal{});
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
    const std::string findings = Write("qtrc-lint-bench-findings.txt", WithFindings());
    const std::string clean = Write("qtrc-lint-bench-clean.txt", Clean());
    for (const char* format : {"text", "json", "sarif"}) {
        benchmark::RegisterBenchmark((std::string("findings_5MB/") + format).c_str(), LintRun, findings, format)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("clean_5MB/") + format).c_str(), LintRun, clean, format)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(findings);
    std::filesystem::remove(clean);
    return 0;
}
