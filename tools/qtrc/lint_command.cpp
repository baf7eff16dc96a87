// qtrc lint: the lint report of each file, as text for people or JSON.
#include "command_parts.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include <fmt/format.h>

#include "QTR32V1.h"
#include "text_out.h"
#include "win32.h"
#include "lint.h"

namespace {

const char* SeverityName(Severity s) {
    switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
    }
    // Reached only by a value that is none of the three named above; the switch has no default
    // case.
    return "";
}

// A long line is shown as a window around the caret.
constexpr size_t kShownLineWidth = 100;

// The caret goes in as a byte index into the raw line and comes back as an index into the returned
// string. A line that is 300 bytes long once printable, with the caret at 200, gives the window
// from 150 to 250; with dots on both sides the caret is then 200 - 150 + 3 = 53.
std::string ClippedLine(const std::string& raw, size_t* caret, Charset charset) {
    std::string line = PrintableLine(raw, caret, charset);
    if (line.size() <= kShownLineWidth) return line;
    // The comparison comes first because size_t has no negative values: a caret at 20 gives 0,
    // where 20 - 50 would wrap to a huge index.
    size_t begin = *caret > kShownLineWidth / 2 ? *caret - kShownLineWidth / 2 : 0;
    // Never begin inside an escape (\xNN).
    size_t back = line.rfind('\\', begin);
    // An escape is four bytes long, so a backslash less than four bytes back means the window
    // would start in it. With the escape at 148 and begin at 150 the distance is 2, and the window
    // starts at 148 instead.
    if (back != std::string::npos && begin - back < 4 && line.compare(back, 2, "\\x") == 0) begin = back;
    // Nor inside a decoded character.
    while (begin > 0 && (static_cast<unsigned char>(line[begin]) & 0xC0) == 0x80) --begin;
    // Counted from begin after it was moved back. The end then moves back too if it would split a
    // character, so the window can be a little shorter than the limit but not longer.
    size_t stop = std::min(line.size(), begin + kShownLineWidth);
    while (stop < line.size() && stop > begin && (static_cast<unsigned char>(line[stop]) & 0xC0) == 0x80) --stop;
    std::string shown = line.substr(begin, stop - begin);
    // Taken before the leading dots are added; afterwards the size of the shown text no longer
    // tells where the window ends in the line.
    size_t end = begin + shown.size();
    if (begin > 0) {
        shown = "..." + shown;
        *caret = *caret - begin + 3;
    }
    if (end < line.size()) shown += "...";
    return shown;
}

// The keys come out in the order they are set here, since ordered_json keeps insertion order. The
// messages pass through ShownName, as in the text form.
ordered_json LintJson(const std::string& name, const LintReport& report) {
    ordered_json j;
    j["schema"] = "qtrc-lint/1";
    PutName(j, "file", DisplayName(name));
    ordered_json list = ordered_json::array();
    for (const Diagnostic& d : report.diagnostics) {
        ordered_json item{{"line", d.line},       {"column", d.column}, {"offset", d.offset},
                          {"severity", SeverityName(d.severity)}, {"check", d.check}, {"message", ShownName(d.message)}};
        // A finding without related places has no such key at all, rather than an empty array.
        if (!d.related.empty()) {
            ordered_json related = ordered_json::array();
            for (const RelatedPlace& r : d.related) {
                related.push_back(ordered_json{
                    {"line", r.line}, {"column", r.column}, {"offset", r.offset}, {"message", ShownName(r.message)}});
            }
            item["related"] = related;
        }
        list.push_back(item);
    }
    j["diagnostics"] = list;
    j["errors"] = report.Errors();
    j["warnings"] = report.Warnings();
    j["notes"] = report.Notes();
    return j;
}

// Writes each finding followed by its related places, then one line of counts. A report without
// findings writes nothing.
void LintText(const std::string& name, const LintReport& report, bool color, Charset charset, std::ostream& out) {
    auto paint = [color](const char* code, const std::string& text) {
        return color ? fmt::format("\x1b[{}m{}\x1b[0m", code, text) : text;
    };
    // Shared by findings and their related places; the latter come as notes with an empty check
    // name, which leaves out the bracketed part.
    auto place = [&](uint32_t line, uint32_t column, Severity severity, const std::string& message,
                     const std::string& check) {
        const char* colour = severity == Severity::Error ? "1;31" : severity == Severity::Warning ? "1;35" : "1;36";
        out << paint("1", fmt::format("{}:{}:{}:", ShownName(DisplayName(name)), line, column)) << ' '
            << paint(colour, std::string(SeverityName(severity)) + ":") << ' ' << paint("1", ShownName(message));
        if (!check.empty()) out << " [" << check << "]";
        out << '\n';
        // Columns count bytes from 1, the caret from 0; a column of 0 would wrap here.
        size_t caret = column - 1;
        // This call has to come before the columns are counted, since it moves the caret to fit
        // the shortened line. A caret behind the end of the text gets one column for each position
        // past it.
        std::string shown = ClippedLine(report.source.Line(line), &caret, charset);
        // The caret under its character: wide characters take two columns.
        const size_t columns = caret <= shown.size() ? DisplayWidth(shown.substr(0, caret))
                                                     : DisplayWidth(shown) + (caret - shown.size());
        // Both lines begin with the same two blanks, so the padding in front of the caret needs to
        // cover only the shown text.
        out << "  " << shown << "\n  " << std::string(columns, ' ') << paint("1;32", "^") << '\n';
    };
    for (const Diagnostic& d : report.diagnostics) {
        place(d.line, d.column, d.severity, d.message, d.check);
        for (const RelatedPlace& r : d.related) place(r.line, r.column, Severity::Note, r.message, "");
    }
    if (report.diagnostics.empty()) return;
    std::string counts;
    // Zero errors are left out, but zero warnings and notes are written: one warning alone reads
    // "1 warning, 0 notes". The comma depends on what was already written, so a skipped first part
    // leaves none behind.
    auto count = [&](int n, const char* what) {
        if (n == 0 && std::string(what) == "error") return;
        counts += fmt::format("{}{} {}{}", counts.empty() ? "" : ", ", n, what, n == 1 ? "" : "s");
    };
    count(report.Errors(), "error");
    count(report.Warnings(), "warning");
    count(report.Notes(), "note");
    out << counts << '\n';
}

// One file: its report, or a failure. The exit code of the file alone.
int LintOne(const std::string& name, const LintOptions& options, ordered_json* json, std::ostream& out,
            std::ostream& err) {
    Bytes bytes;
    // With json set, a failure fills the document with an error in place of the findings and is
    // still reported on err, so each file given has its document.
    if (IoFailure failure = ReadInput(name, &bytes); failure.failed) {
        if (json) *json = ordered_json{{"schema", "qtrc-lint/1"}, {"file", ShownName(DisplayName(name))},
                                       {"error", ShownName(failure.what + ": " + failure.reason)}};
        return Fail(err, name, failure);
    }
    InputFacts facts = ClassifyInput(bytes);
    if (IsNoDescription(facts)) {
        std::string reason = NotADescription(name, bytes, facts);
        if (json) *json = ordered_json{{"schema", "qtrc-lint/1"}, {"file", ShownName(DisplayName(name))},
                                       {"error", "not a description: " + reason}};
        return Fail(err, name, "not a description", reason);
    }
    LintReport report = LintBytes(bytes, options.charset);
    if (json) *json = LintJson(name, report);
    else LintText(name, report, options.color, options.charset, out);
    // An empty file passes the check above, so its report is written like any other; only the exit
    // code and the message on err then say that it gives no image.
    if (facts.kind == InputKind::Empty) return Fail(err, name, "no image", kEmptyReason);
    // Notes alone leave the exit code at kExitFine.
    return report.Errors() + report.Warnings() > 0 ? kExitProblems : kExitFine;
}

}  // namespace

int Lint(const std::vector<std::string>& names, const LintOptions& options, std::ostream& out, std::ostream& err) {
    int worst = kExitFine;
    bool json = options.format == "json";
    ordered_json documents = ordered_json::array();
    for (const std::string& name : names) {
        ordered_json document;
        // A file that fails does not stop the loop. The numerically largest code wins, so the
        // order of the names does not matter.
        worst = std::max(worst, LintOne(name, options, json ? &document : nullptr, out, err));
        if (json) documents.push_back(document);
    }
    if (json) {
        // One name gives its document bare; several, or none, give an array.
        const ordered_json& shown = names.size() == 1 ? documents[0] : documents;
        // With the replace handler, bytes that are not valid UTF-8 become replacement characters;
        // the default handler would throw and lose the whole output.
        out << shown.dump(2, ' ', false, ordered_json::error_handler_t::replace) << '\n';
    }
    return worst;
}
