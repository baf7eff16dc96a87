// Diagnostics: lint's findings in the client's positions, what they leave
// unread faded, and the characters the description's code page cannot hold.
#include <algorithm>

#include <fmt/format.h>

#include "lsp_features.h"
#include "lsp_messages.h"
#include "text_out.h"
#include "messages.h"

namespace {

// Lint's columns do not count a byte order mark; a finding about the
// mark itself is at the editor's first character.
bool InByteOrderMark(const LspDocument& doc, uint32_t offset) {
    return offset < 3 && doc.text.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

// ShownName(text) as a JSON string. Lint's messages are mostly printable
// ASCII, which ShownName leaves as it is: those skip its copy.
void AppendShownString(std::string& out, const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return AppendJsonString(out, ShownName(text));
        }
    }
    AppendJsonString(out, text);
}

void AppendPosition(std::string& out, TextPosition p) {
    out += "{\"character\":";
    out += std::to_string(p.character);
    out += ",\"line\":";
    out += std::to_string(p.line);
    out += '}';
}

void AppendRange(std::string& out, TextPosition start, TextPosition end) {
    out += "{\"end\":";
    AppendPosition(out, end);
    out += ",\"start\":";
    AppendPosition(out, start);
    out += '}';
}

// The members of an item in the order the JSON library writes an object's
// members (by name), so the text is what dumping the object would give.
void AppendItem(std::string& out, const char* code, const std::string& message, TextPosition start, TextPosition end,
                int severity) {
    out += "{\"code\":";
    AppendJsonString(out, code);
    out += ",\"message\":";
    AppendJsonString(out, message);
    out += ",\"range\":";
    AppendRange(out, start, end);
    out += ",\"severity\":";
    out += std::to_string(severity);
    out += ",\"source\":\"qtrc\"}";
}

}  // namespace

TextPosition PlaceOf(const LspDocument& doc, uint32_t line, uint32_t byteColumn, uint32_t offset, const LspContext& context) {
    const uint32_t index = line > 0 ? line - 1 : 0;
    if (InByteOrderMark(doc, offset)) return TextPosition{0, 0};
    if (index >= doc.starts.size()) return PositionOfOffset(doc.text, doc.starts, doc.text.size(), context.units);
    const size_t begin = doc.starts[index];
    const size_t end = LineEndOf(doc.text, doc.starts, index);
    std::string_view text(doc.text.data() + begin, end - begin);
    return TextPosition{index, UnitsOfByteColumn(text, byteColumn, context.charset, context.units, index == 0)};
}

json PositionOfPlace(const LspDocument& doc, uint32_t line, uint32_t byteColumn, uint32_t offset, const LspContext& context) {
    const TextPosition p = PlaceOf(doc, line, byteColumn, offset, context);
    return json{{"line", p.line}, {"character", p.character}};
}

uint32_t DiagnosticLine(const LspDocument& doc, const Diagnostic& d, const LspContext& context) {
    if (InByteOrderMark(doc, d.offset)) return 0;
    const uint32_t index = d.line > 0 ? d.line - 1 : 0;
    if (index < doc.starts.size()) return index;
    return PositionOfOffset(doc.text, doc.starts, doc.text.size(), context.units).line;
}

void AppendLspDiagnostic(std::string& out, const LspDocument& doc, const Diagnostic& d, const LspContext& context) {
    const TextPosition start = PlaceOf(doc, d.line, d.column, d.offset, context);
    TextPosition end = start;
    if (d.length > 0) {
        const SourceText::Position p = doc.report.source.PositionOf(d.offset + d.length);
        end = PlaceOf(doc, p.line, p.column, d.offset + d.length, context);
    }
    // Fades what the compiler never reads as statements, as lint marks it:
    // the rest of a skipped line, or everything an open quote takes with
    // it, up to the end of the line of its last related place.
    if (d.unread != Unread::Nothing) {
        uint32_t line = start.line;
        if (d.unread == Unread::ToLastRelatedLine && !d.related.empty()) {
            const RelatedPlace& last = *std::max_element(
                d.related.begin(), d.related.end(),
                [](const RelatedPlace& a, const RelatedPlace& b) { return a.offset < b.offset; });
            line = PlaceOf(doc, last.line, last.column, last.offset, context).line;
        }
        if (line < doc.starts.size()) {
            TextPosition p = PositionOfOffset(doc.text, doc.starts, LineEndOf(doc.text, doc.starts, line), context.units);
            if (p.line > start.line || p.character > start.character) end = p;
        }
    }
    // Written as the JSON library writes the object: members by name.
    out += "{\"code\":";
    AppendJsonString(out, InfoOf(d.check).name);
    out += ",\"message\":";
    AppendShownString(out, d.message);
    out += ",\"range\":";
    AppendRange(out, start, end);
    if (!d.related.empty()) {
        out += ",\"relatedInformation\":[";
        bool first = true;
        for (const RelatedPlace& r : d.related) {
            if (!first) out += ',';
            first = false;
            const TextPosition at = PlaceOf(doc, r.line, r.column, r.offset, context);
            out += "{\"location\":{\"range\":";
            AppendRange(out, at, at);
            out += ",\"uri\":";
            AppendJsonString(out, doc.uri);
            out += "},\"message\":";
            AppendShownString(out, r.message);
            out += '}';
        }
        out += ']';
    }
    out += ",\"severity\":";
    out += d.severity == Severity::Error ? '1' : d.severity == Severity::Warning ? '2' : '3';
    out += ",\"source\":\"qtrc\"";
    if (d.unread != Unread::Nothing) out += ",\"tags\":[1]";
    out += '}';
}

json LspDiagnostic(const LspDocument& doc, const Diagnostic& d, const LspContext& context) {
    std::string text;
    AppendLspDiagnostic(text, doc, d, context);
    return json::parse(text);
}

std::string LspDiagnosticsText(const LspDocument& doc, const LspContext& context) {
    std::string out = "[";
    const auto next = [&out] {
        if (out.size() > 1) out += ',';
    };
    if (doc.tooLarge) {
        const TextPosition top = PositionOfOffset(doc.text, doc.starts, 0, context.units);
        AppendItem(out, "not-checked",
                   Localized("the description is {} bytes, more than the {} the server checks: run qtrc lint on it",
                               doc.bytes.size(), kMaxDocumentBytes),
                   top, top, 3);
        return out + ']';
    }
    for (const Unencodable& u : doc.unencodable) {
        std::string character;
        AppendUtf8(character, u.codePoint);
        const size_t length = CodePointAt(doc.text, u.textOffset).length;
        next();
        AppendItem(out, "not-in-code-page",
                   u.codePoint == 0xFFFD
                       // The editor's mark for bytes it could not read: the file
                       // is in another encoding than the editor took.
                       ? std::string(_("'\xEF\xBF\xBD' (U+FFFD) stands for bytes the editor could not read as text: "
                                     "reopen the file in its encoding (code page 932: Shift-JIS); the driver would "
                                     "get '?' here"))
                       : Localized("'{}' (U+{:04X}) has no code in code page 932: the driver gets '?' (byte 3F) in "
                                     "its place; if the description is UTF-8, set qtrc.charset to utf-8",
                                     character, u.codePoint),
                   PositionOfOffset(doc.text, doc.starts, u.textOffset, context.units),
                   PositionOfOffset(doc.text, doc.starts, u.textOffset + length, context.units), 1);
    }
    for (const Diagnostic& d : doc.report.diagnostics) {
        next();
        AppendLspDiagnostic(out, doc, d, context);
    }
    return out + ']';
}
