/*
 * Turns the lint reports of a set of files into one JSON log with a single run. SarifLog goes
 * through the files once: one that could not be linted becomes a notification, and the findings of
 * the others become results. Each result refers to its check by name and by position in the list
 * that Rules writes, so that list and RuleIndex must both follow the order of kLintChecks. Places
 * pass through Location, which reads the line from the file's own report to turn byte columns into
 * character columns. No state is kept between calls, and the log is returned, not written.
 */
#include "lint_sarif.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "file_io.h"
#include "text_decode.h"
#include "text_out.h"

using nlohmann::ordered_json;

std::string NameAsUri(const std::string& name) {
    std::string uri;
#ifdef _WIN32
    // Names are UTF-8 here, so a backslash byte is always a folder's end.
    const bool windows = true;
#else
    // A backslash is a character of a name (and the second byte of some
    // code page 932 characters).
    const bool windows = false;
#endif
    // The cast matters: std::isalpha is undefined for the negative values a plain char can have.
    bool drive = windows && name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    if (drive) uri = "file:///";
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (windows && c == '\\') c = '/';
        // A colon stays only as the second character of a name with a drive letter; elsewhere it
        // becomes %3A. Backslashes were changed before this test, so on Windows they pass as
        // slashes.
        bool keep = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' ||
                    (drive && i == 1 && c == ':');
        uri += keep ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
    }
    return uri;
}

namespace {

const char* Level(Severity s) { return SeverityName(s); }  // SARIF's levels have the same names

// Standard input has no name that could be a URI, so it is described in words.
ordered_json Artifact(const std::string& name) {
    if (IsStandardInput(name)) return ordered_json{{"description", {{"text", "standard input"}}}};
    return ordered_json{{"uri", NameAsUri(name)}};
}

// SARIF counts columns in characters (the run says code points); lint
// counts bytes, and a code page 932 character takes two.
uint32_t CharacterColumn(const std::string& line, uint32_t byteColumn, Charset charset) {
    // Steps through whole characters until it reaches the byte column. With two double-byte
    // characters in front, byte column 5 is reached after steps to 2 and 4 and gives column 3. A
    // byte column inside a character gives the column of the next one.
    uint32_t column = 1;
    size_t at = 0;
    while (at + 1 < byteColumn) {
        // Behind the end of the line each byte counts as one character. The minimum of 1 keeps the
        // loop moving should CharacterBytes give 0.
        at += at < line.size() ? std::max<size_t>(1, CharacterBytes(line, at, charset)) : 1;
        ++column;
    }
    return column;
}

ordered_json Location(const LintedFile& file, uint32_t line, uint32_t column, uint32_t length, Charset charset) {
    const std::string text = file.report.source.Line(line);
    ordered_json region{{"startLine", line}, {"startColumn", CharacterColumn(text, column, charset)}};
    // The end column is the one behind the last character: byte column 5 with length 3 ends at 8
    // in plain ASCII. It is looked up in the starting line, and a length of 0 leaves it out.
    if (length > 0) region["endColumn"] = CharacterColumn(text, column + length, charset);
    return ordered_json{{"physicalLocation", {{"artifactLocation", Artifact(file.name)}, {"region", region}}}};
}

ordered_json Rules() {
    ordered_json rules = ordered_json::array();
    for (const CheckInfo& check : kLintChecks) {
        rules.push_back(ordered_json{
            {"id", check.name},
            {"shortDescription", {{"text", check.summary}}},
            {"fullDescription", {{"text", check.explanation}}},
            {"help", {{"text", fmt::format("{} Fix: {}", check.explanation, check.fix)}}},
            // helpUri must be an absolute address, and the docs have none:
            // the page and its anchor go in the rule's properties.
            {"properties", {{"docs", CheckDocsLink(check.name)}}},
            {"defaultConfiguration", {{"level", Level(check.severity)}}},
        });
    }
    return rules;
}

// The position in kLintChecks is also the position in the array from Rules, which is what
// ruleIndex refers to.
size_t RuleIndex(const std::string& check) {
    for (size_t i = 0; i < kLintChecks.size(); ++i) {
        if (check == kLintChecks[i].name) return i;
    }
    return 0;
}

}  // namespace

ordered_json SarifLog(const std::vector<LintedFile>& files, Charset charset) {
    ordered_json results = ordered_json::array();
    ordered_json notifications = ordered_json::array();
    for (const LintedFile& file : files) {
        // A failed file adds no results, and its report is not looked at. Its notification names
        // the file without a region, as there is no line to point to.
        if (!file.failure.empty()) {
            notifications.push_back(ordered_json{
                {"level", "error"},
                {"message", {{"text", ShownName(file.failure)}}},
                {"locations", ordered_json::array({ordered_json{
                                  {"physicalLocation", {{"artifactLocation", Artifact(file.name)}}}}})},
            });
            continue;
        }
        for (const Diagnostic& d : file.report.diagnostics) {
            ordered_json result{
                {"ruleId", d.check},
                {"ruleIndex", RuleIndex(d.check)},
                {"level", Level(d.severity)},
                {"message", {{"text", ShownName(d.message)}}},
                {"locations", ordered_json::array({Location(file, d.line, d.column, d.length, charset)})},
            };
            if (!d.related.empty()) {
                ordered_json related = ordered_json::array();
                // The ids start at 0 again for each result, so they tell places apart only within
                // it.
                for (size_t i = 0; i < d.related.size(); ++i) {
                    const RelatedPlace& r = d.related[i];
                    ordered_json place = Location(file, r.line, r.column, 0, charset);
                    place["id"] = i;
                    place["message"] = {{"text", ShownName(r.message)}};
                    related.push_back(place);
                }
                result["relatedLocations"] = related;
            }
            results.push_back(result);
        }
    }
    // The columnKind has to agree with what CharacterColumn counts. The run is successful when no
    // file failed to be linted; findings do not change that.
    ordered_json run{
        {"columnKind", "unicodeCodePoints"},
        {"tool", {{"driver", {{"name", "qtrc"}, {"version", QTRC_VERSION}, {"rules", Rules()}}}}},
        {"invocations", ordered_json::array({ordered_json{{"executionSuccessful", notifications.empty()},
                                                          {"toolExecutionNotifications", notifications}}})},
        {"results", results},
    };
    return ordered_json{{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                        {"version", "2.1.0"},
                        {"runs", ordered_json::array({run})}};
}
