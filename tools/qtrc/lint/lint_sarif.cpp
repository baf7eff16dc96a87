#include "lint_sarif.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "file_io.h"
#include "text_decode.h"
#include "text_out.h"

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
    bool drive = windows && name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    // An absolute name is a file: URI (a bare path is relative by SARIF's
    // rules); a relative one stays relative, to the folder qtrc ran in.
    auto slash = [&](size_t i) { return name[i] == '/' || (windows && name[i] == '\\'); };
    const bool unc = windows && name.size() >= 2 && slash(0) && slash(1);
    if (drive) uri = "file:///";
    else if (unc) uri = "file:";
    else if (!windows && !name.empty() && name[0] == '/') uri = "file://";
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (windows && c == '\\') c = '/';
        bool keep = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' ||
                    (drive && i == 1 && c == ':');
        uri += keep ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
    }
    return uri;
}

namespace {

const char* Level(Severity s) { return SeverityName(s); }  // SARIF's levels have the same names

void Artifact(JsonStream& j, const std::string& name) {
    JsonKey(j, "artifactLocation");
    JsonBeginObject(j);
    if (IsStandardInput(name)) {
        JsonKey(j, "description");
        JsonBeginObject(j);
        JsonField(j, "text", "standard input");
        JsonEndObject(j);
    } else {
        JsonField(j, "uri", NameAsUri(name));
    }
    JsonEndObject(j);
}

void Message(JsonStream& j, const std::string& text) {
    JsonKey(j, "message");
    JsonBeginObject(j);
    JsonField(j, "text", ShownName(text));
    JsonEndObject(j);
}

// SARIF counts columns in characters (the run says code points); lint
// counts bytes, and a code page 932 character takes two. The column of
// the character that holds the byte.
uint32_t CharacterColumn(const std::string& line, uint32_t byteColumn, Charset charset) {
    uint32_t column = 1;
    size_t at = 0;
    while (at + 1 < byteColumn) {
        size_t step = at < line.size() ? std::max<size_t>(1, CharacterBytes(line, at, charset)) : 1;
        if (at + step + 1 > byteColumn) break;  // the byte is inside this character
        at += step;
        ++column;
    }
    return column;
}

// The members of a location object: where, and the range when there is one.
void PhysicalLocation(JsonStream& j, const std::string& name, const std::string& text, uint32_t line,
                      uint32_t column, uint32_t length, Charset charset) {
    JsonKey(j, "physicalLocation");
    JsonBeginObject(j);
    Artifact(j, name);
    JsonKey(j, "region");
    JsonBeginObject(j);
    JsonField(j, "startLine", line);
    const uint32_t start = CharacterColumn(text, column, charset);
    JsonField(j, "startColumn", start);
    // Just past the character that holds the range's last byte: a range
    // covers at least its character.
    if (length > 0) JsonField(j, "endColumn", CharacterColumn(text, column + length - 1, charset) + 1);
    JsonEndObject(j);
    JsonEndObject(j);
}

void Rules(JsonStream& j) {
    JsonKey(j, "rules");
    JsonBeginArray(j);
    for (const CheckInfo& check : kLintChecks) {
        JsonBeginObject(j);
        JsonField(j, "id", check.name);
        auto text = [&](const char* key, const std::string& value) {
            JsonKey(j, key);
            JsonBeginObject(j);
            JsonField(j, "text", value);
            JsonEndObject(j);
        };
        text("shortDescription", check.summary);
        text("fullDescription", check.explanation);
        text("help", fmt::format("{} Fix: {}", check.explanation, check.fix));
        // helpUri must be an absolute address, and the docs have none:
        // the page and its anchor go in the rule's properties.
        JsonKey(j, "properties");
        JsonBeginObject(j);
        JsonField(j, "docs", CheckDocsLink(check.name));
        JsonEndObject(j);
        JsonKey(j, "defaultConfiguration");
        JsonBeginObject(j);
        JsonField(j, "level", Level(check.severity));
        JsonEndObject(j);
        JsonEndObject(j);
    }
    JsonEndArray(j);
}

// The rules are listed in the order of kLintChecks, which is Check's.
size_t RuleIndex(Check check) { return static_cast<size_t>(check); }

}  // namespace

void SarifBegin(JsonStream& j, const std::vector<SarifNotification>& notifications) {
    JsonBeginObject(j);
    JsonField(j, "$schema", "https://json.schemastore.org/sarif-2.1.0.json");
    JsonField(j, "version", "2.1.0");
    JsonKey(j, "runs");
    JsonBeginArray(j);
    JsonBeginObject(j);
    JsonField(j, "columnKind", "unicodeCodePoints");
    JsonKey(j, "tool");
    JsonBeginObject(j);
    JsonKey(j, "driver");
    JsonBeginObject(j);
    JsonField(j, "name", "qtrc");
    JsonField(j, "version", QTRC_VERSION);
    Rules(j);
    JsonEndObject(j);
    JsonEndObject(j);
    JsonKey(j, "invocations");
    JsonBeginArray(j);
    JsonBeginObject(j);
    JsonFieldBool(j, "executionSuccessful", notifications.empty());
    JsonKey(j, "toolExecutionNotifications");
    JsonBeginArray(j);
    for (const SarifNotification& n : notifications) {
        JsonBeginObject(j);
        JsonField(j, "level", "error");
        Message(j, n.text);
        JsonKey(j, "locations");
        JsonBeginArray(j);
        JsonBeginObject(j);
        JsonKey(j, "physicalLocation");
        JsonBeginObject(j);
        Artifact(j, n.name);
        JsonEndObject(j);
        JsonEndObject(j);
        JsonEndArray(j);
        JsonEndObject(j);
    }
    JsonEndArray(j);
    JsonEndObject(j);
    JsonEndArray(j);
    JsonKey(j, "results");
    JsonBeginArray(j);
}

LintCounts SarifResults(JsonStream& j, const std::string& name, const Bytes& bytes, Charset charset,
                        const LintSettings& settings) {
    const SourceText source(bytes);
    // Findings come in line order: each line is fetched once.
    uint32_t textLine = 0;
    std::string text;
    auto lineText = [&](uint32_t line) -> const std::string& {
        if (line != textLine) {
            text = source.Line(line);
            textLine = line;
        }
        return text;
    };
    // A result goes out in parts: its members, its related places one
    // by one (their array begun with the first), its end.
    size_t places = 0;
    return LintBytesTo(bytes, charset, settings, source,
                       LintTaker{
                           .finding =
                               [&](const Diagnostic& d) {
                                   JsonBeginObject(j);
                                   JsonField(j, "ruleId", InfoOf(d.check).name);
                                   JsonField(j, "ruleIndex", static_cast<int64_t>(RuleIndex(d.check)));
                                   JsonField(j, "level", Level(d.severity));
                                   Message(j, d.message);
                                   JsonKey(j, "locations");
                                   JsonBeginArray(j);
                                   JsonBeginObject(j);
                                   PhysicalLocation(j, name, lineText(d.line), d.line, d.column, d.length, charset);
                                   JsonEndObject(j);
                                   JsonEndArray(j);
                                   places = 0;
                               },
                           .place =
                               [&](const RelatedPlace& r) {
                                   if (places == 0) {
                                       JsonKey(j, "relatedLocations");
                                       JsonBeginArray(j);
                                   }
                                   JsonBeginObject(j);
                                   PhysicalLocation(j, name, source.Line(r.line), r.line, r.column, 0, charset);
                                   JsonField(j, "id", static_cast<int64_t>(places));
                                   Message(j, r.message);
                                   JsonEndObject(j);
                                   ++places;
                               },
                           .done =
                               [&] {
                                   if (places > 0) JsonEndArray(j);
                                   JsonEndObject(j);
                               },
                       });
}

void SarifEnd(JsonStream& j) {
    JsonEndArray(j);   // results
    JsonEndObject(j);  // the run
    JsonEndArray(j);   // runs
    JsonEndObject(j);
    *j.out << '\n';
}
