// qtrc lint's passes over a file: the whole-file findings, the observed
// compile, the directives, and the findings as they go out (in a report,
// or handed over one by one). The checks are in lint_checks.cpp, the
// linter in lint_observer.cpp, the directives in lint_directives.cpp.
#include "lint.h"

#include <algorithm>
#include <exception>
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
#include "messages.h"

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
        findings->push_back(Finding(Check::EmptyFile, 0, _("the file is empty: LoadQTRInfo gives no image for it")));
        return true;
    }
    const InputFacts facts = ClassifyInput(bytes);
    if (facts.kind != InputKind::Utf16Text) return false;
    // One finding, not one for every zero byte the compiler meets.
    const bool mark = bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                            (bytes[0] == 0xFE && bytes[1] == 0xFF));
    const std::string order = _(facts.what);
    findings->push_back(Finding(
        Check::Utf16File, 0,
        mark ? Localized("the file is in UTF-16 ({}, with a byte order mark): the compiler reads it byte by byte, "
                         "meets a zero byte in every line and takes no statement from it; save it in code page 932 "
                         "(Shift-JIS)",
                         order)
             : Localized("the file is in UTF-16 ({}, without a byte order mark): the compiler reads it byte by byte, "
                         "meets a zero byte in every line and takes no statement from it; save it in code page 932 "
                         "(Shift-JIS)",
                         order)));
    return true;
}

// The compiler's code is built without exceptions (on Windows without
// unwind tables too), so an exception that leaves an observer's event,
// such as std::bad_alloc, cannot pass through it: the program would end.
// The guard stops it at the event, lets the compile run on unobserved,
// and throws it again once the compile has returned.
class GuardedObserver : public CompileObserver {
public:
    explicit GuardedObserver(CompileObserver* inner) : inner_(inner) {}
    void Rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

    void ByteOrderMark(const DescriptionReader* r) override {
        Guard([&] { inner_->ByteOrderMark(r); });
    }
    void LineCollected(const DescriptionReader* r, const unsigned char* start, size_t length, bool atEnd) override {
        Guard([&] { inner_->LineCollected(r, start, length, atEnd); });
    }
    void KeywordRead(const DescriptionReader* r, const char* token, int32_t id) override {
        Guard([&] { inner_->KeywordRead(r, token, id); });
    }
    void ListStatement(uint32_t count, uint32_t limit) override {
        Guard([&] { inner_->ListStatement(count, limit); });
    }
    void StatementSets(const void* field, size_t size) override {
        Guard([&] { inner_->StatementSets(field, size); });
    }
    void StatementDone(const DescriptionReader* r, int32_t id) override {
        Guard([&] { inner_->StatementDone(r, id); });
    }
    void QuotedOpen(const DescriptionReader* r, const char* open) override {
        Guard([&] { inner_->QuotedOpen(r, open); });
    }
    void QuotedPartEnd(const DescriptionReader* r) override {
        Guard([&] { inner_->QuotedPartEnd(r); });
    }
    void QuotedEnd(const DescriptionReader* r, int32_t count, int32_t capacity) override {
        Guard([&] { inner_->QuotedEnd(r, count, capacity); });
    }
    void NumberBegin(const DescriptionReader* r, bool hex) override {
        Guard([&] { inner_->NumberBegin(r, hex); });
    }
    void NumberFraction(const DescriptionReader* r) override {
        Guard([&] { inner_->NumberFraction(r); });
    }
    void NumberEnd(const DescriptionReader* r, bool found, uint32_t value) override {
        Guard([&] { inner_->NumberEnd(r, found, value); });
    }
    void Dispatched(const ImageHeader* h, const StagingRecord* s) override {
        Guard([&] { inner_->Dispatched(h, s); });
    }

private:
    template <typename Event>
    void Guard(const Event& event) {
        if (failure_) return;
        try {
            event();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    CompileObserver* inner_;
    std::exception_ptr failure_;
};

// The linter observes one compile of the bytes.
void RunLinter(Linter& linter, const Bytes& bytes) {
    GuardedObserver guarded(&linter);
    {
        ScopedCompileObserver observing(&guarded);
        CompileBytes(bytes);
    }
    guarded.Rethrow();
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
                       const LintTaker& take) {
    LintCounts counts;
    // A finding with the places it holds.
    auto emit = [&](Diagnostic& d) {
        if (!Finalize(d, source, settings)) return;
        counts.Count(d.severity);
        const std::vector<RelatedPlace> places = std::move(d.related);
        d.related.clear();
        take.finding(d);
        for (const RelatedPlace& place : places) take.place(place);
        take.done();
    };
    std::vector<Diagnostic> whole;
    if (WholeFileFinding(bytes, &whole)) {
        for (Diagnostic& d : whole) emit(d);
        return counts;
    }
    // The first pass keeps what needs the whole file: the statements (for
    // the directives), the directives' own findings and the late ones,
    // and the findings whose places are too many to hold, without them.
    Linter first(source, bytes.data(), charset);
    first.KeepOnly(true, false);
    first.StreamPlaces({});
    RunLinter(first, bytes);
    std::vector<Diagnostic> late = std::move(first.diagnostics);
    const std::vector<Directive> directives = ReadDirectives(bytes, first.statements, &late);
    ByPlace(&late);
    size_t nextLate = 0;
    std::vector<Diagnostic> streamed = std::move(first.streamed);
    size_t nextStreamed = 0;

    // The second pass keeps the rest, and lets go of the findings that lie
    // before each line it reaches outside a statement, in file order: a
    // late finding at the same place goes after them, as in LintBytes.
    Linter second(source, bytes.data(), charset);
    second.KeepOnly(false, true);
    std::vector<Diagnostic> batch;
    // The held findings before heldBelow and the late ones before lateBelow.
    auto release = [&](uint32_t heldBelow, uint32_t lateBelow) {
        std::vector<Diagnostic>& held = second.diagnostics;
        auto split = std::stable_partition(held.begin(), held.end(),
                                           [&](const Diagnostic& d) { return d.offset < heldBelow; });
        std::vector<Diagnostic> before(std::make_move_iterator(held.begin()), std::make_move_iterator(split));
        held.erase(held.begin(), split);
        ByPlace(&before);
        batch.clear();
        size_t i = 0;
        auto lateNext = [&] {
            return nextLate < late.size() && late[nextLate].offset < lateBelow &&
                   (i == before.size() || late[nextLate].offset < before[i].offset);
        };
        while (i < before.size() || (nextLate < late.size() && late[nextLate].offset < lateBelow)) {
            batch.push_back(std::move(lateNext() ? late[nextLate++] : before[i++]));
        }
        ApplyDirectives(directives, first.statements, &batch);
        for (Diagnostic& d : batch) emit(d);
    };
    // A finding whose places stream goes out when they begin, after what
    // lies before it (and what was found at its place before it), the
    // first pass's finding at its place, its places as the compile finds
    // them.
    bool placesOut = false;
    second.StreamPlaces(Linter::PlaceStream{
        .begin =
            [&](uint32_t at) {
                release(at + 1, at);
                placesOut = false;
                if (nextStreamed == streamed.size() || streamed[nextStreamed].offset != at) return;
                batch.clear();
                batch.push_back(std::move(streamed[nextStreamed++]));
                ApplyDirectives(directives, first.statements, &batch);
                if (batch.empty() || !Finalize(batch[0], source, settings)) return;
                counts.Count(batch[0].severity);
                take.finding(batch[0]);
                placesOut = true;
            },
        .place =
            [&](const RelatedPlace& place) {
                if (!placesOut) return;
                RelatedPlace shown = place;
                const SourceText::Position p = source.PositionOf(place.offset);
                shown.line = p.line;
                shown.column = p.column;
                take.place(shown);
            },
        .end =
            [&] {
                if (placesOut) take.done();
                placesOut = false;
            },
    });
    second.OnLineOutsideStatements([&](uint32_t below) { release(below, below); });
    RunLinter(second, bytes);
    release(UINT32_MAX, UINT32_MAX);
    return counts;
}

LintCounts LintBytesTo(const Bytes& bytes, Charset charset, const LintSettings& settings, const SourceText& source,
                       const std::function<void(const Diagnostic&)>& take) {
    Diagnostic whole{};
    return LintBytesTo(bytes, charset, settings, source,
                       LintTaker{
                           .finding = [&](const Diagnostic& d) { whole = d; },
                           .place = [&](const RelatedPlace& place) { whole.related.push_back(place); },
                           .done = [&] { take(whole); },
                       });
}

LintReport LintDescription(const std::string& path, Charset charset, const LintSettings& settings) {
    Bytes bytes;
    if (ReadInput(path, &bytes).failed) return LintReport{};
    return LintBytes(bytes, charset, settings);
}
