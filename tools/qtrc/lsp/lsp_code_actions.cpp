// Code actions: lint's sure fix of a finding, and the directives that
// switch its check off for the next statement or the file.
#include <fmt/format.h>

#include "lsp_features.h"
#include "lsp_messages.h"
#include "text_out.h"
#include "messages.h"

namespace {

size_t TextOffset(const LspDocument& doc, const json& position, const LspContext& context) {
    TextPosition p{position["line"].get<uint32_t>(), position["character"].get<uint32_t>()};
    return OffsetOf(doc.text, doc.starts, p, context.units);
}

json Edit(const LspDocument& doc, size_t begin, size_t end, const std::string& text, const LspContext& context) {
    return json{{"range", RangeOf(doc, begin, end, context.units)}, {"newText", text}};
}

// A place in the bytes lint read as an offset in the editor's text, by
// way of the line and column a finding's own place takes.
size_t TextOffsetOfByte(const LspDocument& doc, uint32_t offset, const LspContext& context) {
    const SourceText::Position p = doc.report.source.PositionOf(offset);
    return TextOffset(doc, PositionOfPlace(doc, p.line, p.column, offset, context), context);
}

// The edit lint made where its check fired, in the editor's text: its
// range in the client's units, its bytes decoded (lint makes a fix only of
// bytes that show as text).
json FixEdit(const LspDocument& doc, const LintFix& fix, const LspContext& context) {
    return Edit(doc, TextOffsetOfByte(doc, fix.begin, context), TextOffsetOfByte(doc, fix.end, context),
                ShownText(fix.replacement, context.charset), context);
}

json Action(const std::string& title, const json& diagnostic, const std::string& uri, json edit, bool preferred) {
    json action{{"title", title},
                {"kind", "quickfix"},
                {"diagnostics", json::array({diagnostic})},
                {"edit", {{"changes", {{uri, json::array({std::move(edit)})}}}}}};
    if (preferred) action["isPreferred"] = true;
    return action;
}

}  // namespace

json CodeActions(const LspDocument& doc, const json& params, const LspContext& context) {
    json actions = json::array();
    const json* range = Member(params, "range");
    uint32_t first = 0, last = UINT32_MAX;
    if (range != nullptr) {
        const json* start = Member(*range, "start");
        const json* end = Member(*range, "end");
        if (start) UnsignedMember(*start, "line", &first);
        if (end) UnsignedMember(*end, "line", &last);
    }
    // Only the findings on the lines asked about are written: a client asks
    // at every move of the cursor, in a document of thousands of findings.
    for (const Diagnostic& d : doc.report.diagnostics) {
        const uint32_t line = DiagnosticLine(doc, d, context);
        if (line < first || line > last) continue;
        json diagnostic = LspDiagnostic(doc, d, context);
        const std::string name = InfoOf(d.check).name;
        if (d.fix) actions.push_back(Action(d.fix->title, diagnostic, doc.uri, FixEdit(doc, *d.fix, context), true));
        // The directives: before the statement the finding is in, or for the file.
        uint32_t statementLine = line;
        for (const StatementLine& st : doc.statements) {
            if (st.line <= line) statementLine = st.line;
        }
        // A byte order mark stays the file's first bytes, and lint reads no
        // directive on the line it begins: a directive before the first
        // line's statement, or for the file, goes after the mark on a line
        // of its own.
        const bool mark = doc.text.compare(0, 3, "\xEF\xBB\xBF") == 0;
        const std::string afterMark = mark ? "\n" : "";
        if (statementLine < doc.starts.size()) {
            const size_t at = statementLine == 0 && mark ? 3 : doc.starts[statementLine];
            size_t indent = at;
            while (indent < doc.text.size() && (doc.text[indent] == ' ' || doc.text[indent] == '\t')) ++indent;
            const std::string before = statementLine == 0 ? afterMark : "";
            actions.push_back(Action(Localized("Disable {} for the next statement", name), diagnostic, doc.uri,
                                     Edit(doc, at, at, before + doc.text.substr(at, indent - at) + "; qtrc: disable=" + name + "\n", context),
                                     false));
        }
        const size_t top = mark ? 3 : 0;
        actions.push_back(Action(Localized("Disable {} for this file", name), diagnostic, doc.uri,
                                 Edit(doc, top, top, afterMark + "; qtrc: disable-file=" + name + "\n", context), false));
    }
    return actions;
}
