// qtrc fmt on arbitrary bytes: the formatter either refuses, handing the
// original back, or gives a text that compiles to the same image, reads
// the same quoted texts, keeps every line outside statements and is its
// own format. The first byte, when there is one, also picks a range to
// format on its own, which must keep the same.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compile_bytes.h"
#include "format.h"
#include "format_reading.h"
#include "fuzz_files.h"

namespace {

// The lines outside statements, without their blanks at either end: what
// a formatter may re-space but never drop, move or change.
std::vector<std::string> CommentsOf(const Bytes& b, const Reading& reading) {
    std::vector<std::string> comments;
    for (const PhysicalLine& line : reading.lines) {
        if (line.statement >= 0) continue;
        uint32_t from = line.begin, to = line.contentEnd;
        while (from < to && IsBlankByte(b[from])) ++from;
        while (to > from && IsBlankByte(b[to - 1])) --to;
        if (from < to) comments.emplace_back(b.begin() + from, b.begin() + to);
    }
    return comments;
}

// How often the formatter refused, told when the run ends: a refusal
// keeps the data, but each is a text the shape could not be proven on.
struct Tally {
    unsigned long whole = 0, wholeRefused = 0, ranges = 0, rangesRefused = 0;
    ~Tally() {
        fprintf(stderr, "fmt_fuzzer: %lu inputs, %lu refused; %lu ranges, %lu refused\n", whole, wholeRefused, ranges,
                rangesRefused);
    }
};
Tally tally;

void CheckKept(const Bytes& original, const FormatOutcome& outcome, bool whole) {
    (whole ? tally.whole : tally.ranges) += 1;
    if (outcome.refused) {
        (whole ? tally.wholeRefused : tally.rangesRefused) += 1;
        if (outcome.formatted != original) Broken("a refusal that hands back other bytes");
        return;
    }
    if (outcome.changed != (outcome.formatted != original)) Broken("changed says otherwise");
    const Reading before = ReadThroughCompiler(original), after = ReadThroughCompiler(outcome.formatted);
    if (CompileBytes(outcome.formatted) != CompileBytes(original)) Broken("the image changed");
    if (before.texts != after.texts) Broken("a quoted text changed");
    if (CommentsOf(original, before) != CommentsOf(outcome.formatted, after)) Broken("a comment changed");
    if (whole) {
        const FormatOutcome again = FormatDescription(outcome.formatted);
        if (again.refused || again.changed) Broken("formatting the result again changes it");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes original(data, data + size);
    CheckKept(original, FormatDescription(original), true);
    if (size > 1) {
        const uint32_t begin = static_cast<uint32_t>(data[0] % size);
        const uint32_t end = begin + static_cast<uint32_t>(data[size - 1] % (size - begin + 1));
        CheckKept(original, FormatDescriptionRange(original, begin, end), false);
    }
    return 0;
}
