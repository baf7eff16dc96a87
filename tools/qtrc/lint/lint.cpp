// qtrc lint's passes over a file: the whole-file findings, the observed
// compile, the directives, and the findings as they go out (in a report,
// or handed over one by one). The checks are in lint_checks.cpp, the
// linter in lint_observer.cpp, the directives in lint_directives.cpp.
#include "lint.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include <fmt/format.h>

#include "compile_bytes.h"
#include "compile_observer.h"
#include "file_io.h"
#include "input_kind.h"
#include "lint_checks.h"
#include "lint_directives.h"
#include "lint_observer.h"

namespace {

int CountOf(const std::vector<Diagnostic>& list, Severity severity) {
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [severity](const Diagnostic& d) { return d.severity == severity; }));
}

}  // namespace

int LintReport::Errors() const { return CountOf(diagnostics, Severity::Error); }
int LintReport::Warnings() const { return CountOf(diagnostics, Severity::Warning); }
int LintReport::Notes() const { return CountOf(diagnostics, Severity::Note); }

namespace {

// The one finding of a file that gives the compiler nothing to read (it
// is empty, or in UTF-16); false for a file the compiler reads.
bool WholeFileFinding(const Bytes& bytes, std::vector<Diagnostic>* findings) {
    if (bytes.empty()) {
        findings->push_back(Finding(Check::EmptyFile, 0, "the file is empty: LoadQTRInfo gives no image for it"));
        return true;
    }
    const InputFacts facts = ClassifyInput(bytes);
    if (facts.kind != InputKind::Utf16Text) return false;
    // One finding, not one for every zero byte the compiler meets.
    const bool mark = bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                            (bytes[0] == 0xFE && bytes[1] == 0xFF));
    findings->push_back(Finding(
        Check::Utf16File, 0,
        fmt::format("the file is in UTF-16 ({}, {} byte order mark): the compiler reads it byte by byte, "
                    "meets a zero byte in every line and takes no statement from it; save it in code page 932 "
                    "(Shift-JIS)",
                    facts.what, mark ? "with a" : "without a")));
    return true;
}

// The linter observes one compile of the bytes.
void RunLinter(Linter& linter, const Bytes& bytes) {
    ScopedCompileObserver observing(&linter);
    CompileBytes(bytes);
    linter.Finish();
}

// A finding as it goes out: dropped when the command line disabled its
// check, made an error by --werror, its places in lines and columns.
bool Finalize(Diagnostic& d, const SourceText& source, const LintSettings& settings) {
    if (settings.disabled.count(InfoOf(d.check).name) != 0) return false;
    if (settings.warningsAsErrors && d.severity == Severity::Warning) d.severity = Severity::Error;
    SourceText::Position p = source.PositionOf(d.offset);
    d.line = p.line;
    d.column = p.column;
    for (RelatedPlace& place : d.related) {
        SourceText::Position q = source.PositionOf(place.offset);
        place.line = q.line;
        place.column = q.column;
    }
    return true;
}

void ByPlace(std::vector<Diagnostic>* findings) {
    std::stable_sort(findings->begin(), findings->end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.offset < b.offset; });
}

}  // namespace

void LintCounts::Count(Severity severity) {
    ++(severity == Severity::Error ? errors : severity == Severity::Warning ? warnings : notes);
}

LintCounts LintReport::Counts() const { return LintCounts{Errors(), Warnings(), Notes()}; }

LintReport LintBytes(const Bytes& bytes, Charset charset, const LintSettings& settings) {
    LintReport report;
    report.readable = true;
    report.source = SourceText(bytes);
    std::vector<Diagnostic> found;
    if (!WholeFileFinding(bytes, &found)) {
        Linter linter(report.source, bytes.data(), charset);
        RunLinter(linter, bytes);
        found = std::move(linter.diagnostics);
        std::vector<Directive> directives = ReadDirectives(bytes, linter.statements, &found);
        ApplyDirectives(directives, linter.statements, &found);
    }
    ByPlace(&found);
    // In place: a file's findings are held once.
    size_t kept = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        if (!Finalize(found[i], report.source, settings)) continue;
        if (kept != i) found[kept] = std::move(found[i]);
        ++kept;
    }
    found.resize(kept);
    report.diagnostics = std::move(found);
    return report;
}

LintCounts LintBytesTo(const Bytes& bytes, Charset charset, const LintSettings& settings, const SourceText& source,
                       const std::function<void(const Diagnostic&)>& take) {
    LintCounts counts;
    auto emit = [&](Diagnostic& d) {
        if (!Finalize(d, source, settings)) return;
        counts.Count(d.severity);
        take(d);
    };
    std::vector<Diagnostic> whole;
    if (WholeFileFinding(bytes, &whole)) {
        for (Diagnostic& d : whole) emit(d);
        return counts;
    }
    // The first pass keeps what needs the whole file: the statements (for
    // the directives), the directives' own findings and the late ones.
    Linter first(source, bytes.data(), charset);
    first.KeepOnly(true, false);
    RunLinter(first, bytes);
    std::vector<Diagnostic> late = std::move(first.diagnostics);
    const std::vector<Directive> directives = ReadDirectives(bytes, first.statements, &late);
    ByPlace(&late);
    size_t nextLate = 0;

    // The second pass keeps the rest, and lets go of the findings that lie
    // before each line it reaches outside a statement, in file order: a
    // late finding at the same place goes after them, as in LintBytes.
    Linter second(source, bytes.data(), charset);
    second.KeepOnly(false, true);
    std::vector<Diagnostic> batch;
    auto release = [&](uint32_t below) {
        std::vector<Diagnostic>& held = second.diagnostics;
        auto split = std::stable_partition(held.begin(), held.end(),
                                           [&](const Diagnostic& d) { return d.offset < below; });
        std::vector<Diagnostic> before(std::make_move_iterator(held.begin()), std::make_move_iterator(split));
        held.erase(held.begin(), split);
        ByPlace(&before);
        batch.clear();
        size_t i = 0;
        auto lateNext = [&] {
            return nextLate < late.size() && late[nextLate].offset < below &&
                   (i == before.size() || late[nextLate].offset < before[i].offset);
        };
        while (i < before.size() || (nextLate < late.size() && late[nextLate].offset < below)) {
            batch.push_back(std::move(lateNext() ? late[nextLate++] : before[i++]));
        }
        ApplyDirectives(directives, first.statements, &batch);
        for (Diagnostic& d : batch) emit(d);
    };
    second.OnLineOutsideStatements(release);
    RunLinter(second, bytes);
    release(UINT32_MAX);
    return counts;
}

LintReport LintDescription(const std::string& path, Charset charset, const LintSettings& settings) {
    Bytes bytes;
    if (ReadInput(path, &bytes).failed) return LintReport{};
    return LintBytes(bytes, charset, settings);
}
