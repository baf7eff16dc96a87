// What the editor features share in reading a document: ranges, Markdown,
// the statement on a line, directive lines.
#include "lsp_document.h"

#include "text_out.h"

// Turns byte offsets into the editor's positions, makes text fit for a Markdown answer, and finds
// the statement or directive on a line. The functions keep no state: they read the text, line
// starts and statements held in the document, so those have to belong to the same text.
json RangeOf(const LspDocument& doc, size_t begin, size_t end, PositionUnits units) {
    TextPosition a = PositionOfOffset(doc.text, doc.starts, begin, units);
    TextPosition b = PositionOfOffset(doc.text, doc.starts, end, units);
    return json{{"start", {{"line", a.line}, {"character", a.character}}},
                {"end", {{"line", b.line}, {"character", b.character}}}};
}

json Markdown(const std::string& text) {
    std::string value;
    for (size_t begin = 0;;) {
        const size_t end = text.find('\n', begin);
        // The last piece has no line break: end is npos, and the huge count makes substr take
        // whatever is left.
        value += ShownName(text.substr(begin, end - begin));
        if (end == std::string::npos) break;
        value += '\n';
        begin = end + 1;
    }
    return json{{"kind", "markdown"}, {"value", value}};
}

const StatementLine* StatementOnLine(const LspDocument& doc, size_t offset) {
    const uint32_t line = PositionOfOffset(doc.text, doc.starts, offset, PositionUnits::Utf32).line;
    for (const StatementLine& s : doc.statements) {
        if (s.line <= line && line <= s.lastLine) return &s;
    }
    return nullptr;
}

size_t DirectiveList(const std::string& text, size_t lineBegin, size_t lineEnd) {
    size_t p = lineBegin;
    while (p < lineEnd && IsBlank(text[p])) ++p;
    if (p >= lineEnd || text[p] != ';') return std::string::npos;
    ++p;
    while (p < lineEnd && IsBlank(text[p])) ++p;
    if (text.compare(p, 5, "qtrc:") != 0) return std::string::npos;
    const size_t equals = text.find('=', p);
    // An '=' found on a later line does not belong to this directive.
    return equals == std::string::npos || equals >= lineEnd ? std::string::npos : equals + 1;
}
