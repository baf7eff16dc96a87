// qtrc lint's memory does not grow with the findings of a file, nor with
// the places of one finding: its text, JSON and SARIF output, run
// in-process on descriptions of two sizes, stay below one bound beside
// the file itself. The heap is counted by this program's own operator
// new, which asks malloc for each block, so it counts under the
// sanitizers too; valgrind puts its own operator new in its place, and
// there the tests that measure say so and skip.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lint.h"
#include "qtrc_test_support.h"
#include "counting_output.h"

namespace {

// Each block has a header: its size, and whether it was counted.
constexpr size_t kHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;
std::atomic<bool> counting{false};
std::atomic<int64_t> inUse{0};
std::atomic<int64_t> peak{0};
std::atomic<int64_t> limit{INT64_MAX};  // counted blocks past this are refused

void* Allocate(size_t bytes) {
    if (counting.load() && inUse.load() + static_cast<int64_t>(bytes) > limit.load()) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + kHeader));
    if (block == nullptr) return nullptr;
    const bool counted = counting.load();
    reinterpret_cast<size_t*>(block)[0] = bytes;
    reinterpret_cast<size_t*>(block)[1] = counted ? 1 : 0;
    if (counted) {
        const int64_t now = inUse += static_cast<int64_t>(bytes);
        int64_t high = peak.load();
        while (now > high && !peak.compare_exchange_weak(high, now)) {
        }
    }
    return block + kHeader;
}

void Release(void* p) {
    if (p == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    if (reinterpret_cast<size_t*>(block)[1] != 0) inUse -= static_cast<int64_t>(reinterpret_cast<size_t*>(block)[0]);
    std::free(block);
}

void* AllocateOrThrow(size_t bytes) {
    void* p = Allocate(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new[](size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

// One qtrc run: its code, its output's size, the highest heap use above
// what was in use before it.
struct Measured {
    int code;
    int64_t output;
    std::string err;
    int64_t peak;
};

Measured Metered(std::vector<std::string> args) {
    args.insert(args.begin(), "qtrc");
    CountingBuffer sink;
    std::ostream out(&sink);
    std::ostringstream err;
    inUse = 0;
    peak = 0;
    counting = true;
    const int code = RunQtrc(args, out, err, Terminal{});
    counting = false;
    return Measured{code, sink.bytes, err.str(), peak.load()};
}

bool CounterWorks() {
    inUse = 0;
    peak = 0;
    counting = true;
    auto* block = new std::vector<char>(1 << 20);
    counting = false;
    const bool works = peak.load() >= (1 << 20);
    delete block;
    return works;
}

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// What a run may hold: what grows with the file (its bytes read and in
// the line table, the line starts, the first pass's statements, a text
// that runs to the end; about 8 bytes for each of the file's) and a
// fixed amount, whatever the findings. Findings or places held cost
// about 500 bytes each at the peak: 70 to 110 times these files' bytes.
constexpr int64_t kBeside = 2 * 1000 * 1000;
constexpr int64_t kPerFileByte = 10;

struct Shape {
    const char* name;
    std::string head;      // once
    std::string repeated;  // times the size
    std::vector<std::string> options;
};

TEST(LintMemory, DoesNotGrowWithFindingsOrPlaces) {
    if (!CounterWorks()) GTEST_SKIP() << "another allocator takes the place of this program's operator new";
    TestFolder folder;
    const Shape shapes[] = {
        // Two findings a line, of two checks: all but three of each are
        // counted, not shown.
        {"many_findings_text", "", "*PPM 1.5\n", {}},
        {"many_findings_text_all", "", "*PPM 1.5\n", {"--max-findings", "0"}},
        {"many_findings_json", "", "*PPM 1.5\n", {"--format", "json"}},
        // One finding whose places are every statement after it.
        {"open_quote_text", "*FriendlyName \"open\n", "*PPM 3\n", {}},
        {"open_quote_json", "*FriendlyName \"open\n", "*PPM 3\n", {"--format", "json"}},
        {"open_quote_sarif", "*FriendlyName \"open\n", "*PPM 3\n", {"--format", "sarif"}},
    };
    for (const Shape& shape : shapes) {
        for (size_t lines : {size_t{10000}, size_t{80000}}) {
            const std::string text = shape.head + Repeat(shape.repeated, lines);
            std::vector<std::string> args = {"lint", folder.Write("d.txt", text)};
            args.insert(args.end(), shape.options.begin(), shape.options.end());
            const Measured m = Metered(args);
            EXPECT_EQ(m.code, 1) << shape.name << ": " << m.err;
            EXPECT_GT(m.output, 0) << shape.name;
            const int64_t bound = kBeside + kPerFileByte * static_cast<int64_t>(text.size());
            EXPECT_LT(m.peak, bound) << shape.name << " with " << lines << " lines: " << m.peak
                                     << " bytes at the peak";
        }
    }
}

// The text output keeps the findings it shows between its passes, or,
// when they are too many to keep (a large --max-findings), lints once
// more: either way it is the output with every finding shown, but for
// each check's findings past the first N, which are counted in one
// line after the N-th.
TEST(LintMemory, TextShowsTheFirstFindingsOfEachCheckKeptOrNot) {
    TestFolder folder;
    const std::string path = folder.Write("d.txt", Repeat("*PPM 1.5\n", 6000));
    const QtrcRun all = RunQtrc({"lint", path, "--max-findings", "0"});
    ASSERT_EQ(all.code, 1) << all.err;
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = all.out.find('\n', from)) != std::string::npos; from = end + 1) {
        lines.push_back(all.out.substr(from, end + 1 - from));
    }
    ASSERT_EQ(lines.size(), 3u * 11999 + 1);  // three lines a finding, then the count
    // 1 and 2 are kept; 5 500 of each of the two checks are too many.
    for (size_t most : {size_t{1}, size_t{2}, size_t{5500}}) {
        std::string expected;
        std::vector<std::pair<std::string, size_t>> shown;  // check, how many
        for (size_t i = 0; i + 1 < lines.size(); i += 3) {
            const std::string& head = lines[i];
            const std::string check = head.substr(head.rfind('[') + 1, head.size() - head.rfind('[') - 3);
            auto it = std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s.first == check; });
            if (it == shown.end()) it = shown.insert(shown.end(), {check, 0});
            if (it->second == most) continue;
            expected += head + lines[i + 1] + lines[i + 2];
            if (++it->second == most) {
                const size_t total = check == "fraction-dropped" ? 6000 : 5999;
                std::string rest = std::to_string(total - most);
                if (rest.size() > 3) rest.insert(rest.size() - 3, " ");
                expected += "  ... and " + rest + " more like this [" + check + "]\n";
            }
        }
        expected += lines.back();
        const QtrcRun run = RunQtrc({"lint", path, "--max-findings", std::to_string(most)});
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_EQ(run.out, expected) << "--max-findings " << most;
    }
}

// A finding with more places than lint holds goes out while its places
// are still being found: it and everything else come out as collected
// whole, in the same order, with every place. The texts put findings at
// the same places as such a finding and before it (a repeated statement,
// told only when the statement ends; a default's finding, which needs
// the whole file), and directives and settings that drop it.
TEST(LintMemory, PlacesHandedOverAsCollected) {
    const std::string many = Repeat("*PPM 3\n", 300);
    const std::string texts[] = {
        "*FriendlyName \"x\"\n*FriendlyName  junk \"abc\n" + many + "\"\n*PPM 1.5\n",
        "*Resolution 1 \"a\n" + Repeat("*PPM 2\n", 64) + "\" 600\n*Resolution 2 \"b\n" + Repeat("*PPM 2\n", 65) +
            "\" 600\n*DefaultResolution 9\n",
        "*InputSlot \"T\" 1\n*DefaultInputSlot \"Tary\n" + many + "\"\n*DefaultInputSlot \"U\n" + many,
        "*FriendlyName \"x\"\n; qtrc: disable=repeated-statement,unclosed-quote\n*FriendlyName \"a%\n" +
            Repeat("*PPM 3 %\n\x01\n", 100) + "\" 1.5\n*FriendlyName \"y\n" + many,
    };
    std::vector<LintSettings> settings(3);
    settings[1].warningsAsErrors = true;
    settings[2].disabled = {"repeated-statement", "unclosed-quote"};
    for (const std::string& text : texts) {
        const Bytes bytes(text.begin(), text.end());
        for (const LintSettings& chosen : settings) {
            const LintReport whole = LintBytes(bytes, Charset::Cp932, chosen);
            std::vector<Diagnostic> handed;
            LintBytesTo(bytes, Charset::Cp932, chosen, SourceText(bytes), [&](const Diagnostic& d) { handed.push_back(d); });
            ASSERT_EQ(handed.size(), whole.diagnostics.size()) << text.substr(0, 80);
            for (size_t i = 0; i < handed.size(); ++i) {
                const Diagnostic &a = handed[i], &b = whole.diagnostics[i];
                EXPECT_EQ(InfoOf(a.check).name, std::string(InfoOf(b.check).name)) << i;
                EXPECT_EQ(a.message, b.message) << i;
                EXPECT_EQ(a.severity, b.severity) << i;
                EXPECT_EQ(a.line, b.line) << i;
                EXPECT_EQ(a.column, b.column) << i;
                ASSERT_EQ(a.related.size(), b.related.size()) << i << ": " << a.message;
                for (size_t k = 0; k < a.related.size(); ++k) {
                    EXPECT_EQ(a.related[k].line, b.related[k].line) << i << "/" << k;
                    EXPECT_EQ(a.related[k].column, b.related[k].column) << i << "/" << k;
                    EXPECT_EQ(a.related[k].message, b.related[k].message) << i << "/" << k;
                }
            }
        }
    }
}

// Memory that runs out while lint runs (here inside the compile it
// observes, whose code is built without exceptions) ends the command
// with one line and exit code 2, in every format.
TEST(LintMemory, RunningOutIsOneLineAndCode2) {
    if (!CounterWorks()) GTEST_SKIP() << "another allocator takes the place of this program's operator new";
    TestFolder folder;
    const std::string path = folder.Write("d.txt", "*FriendlyName \"open\n" + Repeat("*PPM 1.5\n", 80000));
    for (const char* format : {"text", "json", "sarif"}) {
        limit = 3 * 1000 * 1000;
        const Measured m = Metered({"lint", path, "--format", format, "--max-findings", "0"});
        limit = INT64_MAX;
        EXPECT_EQ(m.code, 2) << format;
        EXPECT_EQ(m.err, "qtrc: out of memory\n") << format;
    }
}

}  // namespace
