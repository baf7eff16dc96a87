// Diagnostics: lint's findings in the client's positions, what they leave
// unread faded, and the characters the description's code page cannot hold.
#include <algorithm>

#include <fmt/format.h>

#include "lsp_features.h"
#include "text_out.h"

// A place the lint report names (line and column in the description's
// bytes) in the client's units.
json PositionOfPlace(const LspDocument& doc, uint32_t line, uint32_t byteColumn, uint32_t offset, const LspContext& context) {
    const uint32_t index = line > 0 ? line - 1 : 0;
    // Lint's columns do not count a byte order mark; a finding about the
    // mark itself is at the editor's first character.
    if (offset < 3 && doc.text.compare(0, 3, "\xEF\xBB\xBF") == 0) return json{{"line", 0}, {"character", 0}};
    if (index >= doc.starts.size()) {
        TextPosition end = PositionOfOffset(doc.text, doc.starts, doc.text.size(), context.units);
        return json{{"line", end.line}, {"character", end.character}};
    }
    const size_t begin = doc.starts[index];
    const size_t end = LineEndOf(doc.text, doc.starts, index);
    std::string_view text(doc.text.data() + begin, end - begin);
    return json{{"line", index}, {"character", UnitsOfByteColumn(text, byteColumn, context.charset, context.units, index == 0)}};
}

// One of lint's findings as the protocol has it.
json LspDiagnostic(const LspDocument& doc, const Diagnostic& d, const LspContext& context) {
    json start = PositionOfPlace(doc, d.line, d.column, d.offset, context);
    json end = start;
    if (d.length > 0) {
        const SourceText::Position p = doc.report.source.PositionOf(d.offset + d.length);
        end = PositionOfPlace(doc, p.line, p.column, d.offset + d.length, context);
    }
    json item{{"severity", d.severity == Severity::Error ? 1 : d.severity == Severity::Warning ? 2 : 3},
              {"source", "qtrc"},
              {"code", InfoOf(d.check).name},
              {"message", ShownName(d.message)}};
    // Fades what the compiler never reads as statements, as lint marks it:
    // the rest of a skipped line, or everything an open quote takes with
    // it, up to the end of the line of its last related place.
    if (d.unread != Unread::Nothing) {
        uint32_t line = start["line"].get<uint32_t>();
        if (d.unread == Unread::ToLastRelatedLine && !d.related.empty()) {
            const RelatedPlace& last = *std::max_element(
                d.related.begin(), d.related.end(),
                [](const RelatedPlace& a, const RelatedPlace& b) { return a.offset < b.offset; });
            line = PositionOfPlace(doc, last.line, last.column, last.offset, context)["line"].get<uint32_t>();
        }
        if (line < doc.starts.size()) {
            TextPosition p = PositionOfOffset(doc.text, doc.starts, LineEndOf(doc.text, doc.starts, line), context.units);
            if (p.line > start["line"].get<uint32_t>() || p.character > start["character"].get<uint32_t>()) {
                end = json{{"line", p.line}, {"character", p.character}};
            }
        }
        item["tags"] = json::array({1});
    }
    item["range"]["start"] = std::move(start);
    item["range"]["end"] = std::move(end);
    if (!d.related.empty()) {
        json related = json::array();
        for (const RelatedPlace& r : d.related) {
            json at = PositionOfPlace(doc, r.line, r.column, r.offset, context);
            related.push_back(json{{"location", {{"uri", doc.uri}, {"range", {{"start", at}, {"end", at}}}}},
                                   {"message", ShownName(r.message)}});
        }
        item["relatedInformation"] = related;
    }
    return item;
}

json LspDiagnostics(const LspDocument& doc, const LspContext& context) {
    json list = json::array();
    if (doc.tooLarge) {
        list.push_back(json{{"range", RangeOf(doc, 0, 0, context.units)},
                            {"severity", 3},
                            {"source", "qtrc"},
                            {"code", "not-checked"},
                            {"message", fmt::format("the description is {} bytes, more than the {} the server checks: "
                                                    "run qtrc lint on it",
                                                    doc.bytes.size(), kMaxDocumentBytes)}});
        return list;
    }
    for (const Unencodable& u : doc.unencodable) {
        std::string character;
        AppendUtf8(character, u.codePoint);
        const size_t length = CodePointAt(doc.text, u.textOffset).length;
        list.push_back(json{
            {"range", RangeOf(doc, u.textOffset, u.textOffset + length, context.units)},
            {"severity", 1},
            {"source", "qtrc"},
            {"code", "not-in-code-page"},
            {"message",
             u.codePoint == 0xFFFD
                 // The editor's mark for bytes it could not read: the file
                 // is in another encoding than the editor took.
                 ? std::string("'\xEF\xBF\xBD' (U+FFFD) stands for bytes the editor could not read as text: reopen "
                               "the file in its encoding (code page 932: Shift-JIS); the driver would get '?' here")
                 : fmt::format("'{}' (U+{:04X}) has no code in code page 932: the driver gets '?' (byte 3F) in its "
                               "place; if the description is UTF-8, set qtrc.charset to utf-8",
                               character, u.codePoint)}});
    }
    for (const Diagnostic& d : doc.report.diagnostics) list.push_back(LspDiagnostic(doc, d, context));
    return list;
}
