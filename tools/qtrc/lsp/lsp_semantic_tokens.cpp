// Semantic tokens: keywords, the values the compiler reads, comments and
// directives.
#include <algorithm>

#include "lsp_features.h"

// Turns the statements, comments and directives of a document into the protocol's flat array of
// semantic tokens, five integers to a token. A token names its type by its index in this list, so
// the order here must match the enum in SemanticTokens. Positions are relative to the token
// before, so tokens must be added in text order; the walk goes down lines and statements together
// to keep it.
json SemanticTokenTypes() { return json::array({"keyword", "number", "string", "comment", "macro"}); }

json SemanticTokens(const LspDocument& doc, const LspContext& context) {
    enum { Keyword, Number, Text, Comment, Directive };
    json data = json::array();
    TextPosition previous{0, 0};
    auto add = [&](size_t begin, size_t end, int type) {
        if (end <= begin) return;
        TextPosition a = PositionOfOffset(doc.text, doc.starts, begin, context.units);
        TextPosition b = PositionOfOffset(doc.text, doc.starts, end, context.units);
        // The protocol's tokens stay on one line unless the client allows more; addLines splits
        // longer texts beforehand.
        if (b.line != a.line || b.character <= a.character) return;
        data.push_back(a.line - previous.line);
        data.push_back(a.line == previous.line ? a.character - previous.character : a.character);
        data.push_back(b.character - a.character);
        data.push_back(type);
        data.push_back(0);
        previous = a;
    };
    // A text that runs on over lines is a token on each of them.
    auto addLines = [&](size_t begin, size_t end, int type) {
        for (uint32_t line = PositionOfOffset(doc.text, doc.starts, begin, PositionUnits::Utf32).line; begin < end;) {
            add(begin, std::min(end, LineEndOf(doc.text, doc.starts, line)), type);
            if (++line >= doc.starts.size()) break;
            begin = doc.starts[line];
        }
    };
    size_t next = 0;
    for (size_t line = 0; line < doc.starts.size(); ++line) {
        const size_t begin = doc.starts[line], end = LineEndOf(doc.text, doc.starts, line);
        while (next < doc.statements.size() && doc.statements[next].line < line) ++next;
        if (next < doc.statements.size() && doc.statements[next].line == line) {
            const StatementLine& s = doc.statements[next];
            add(s.begin, s.end, Keyword);
            size_t after = s.end;
            for (const ValueToken& v : s.values) {
                if (!v.written) continue;
                addLines(v.begin, v.end, v.quoted ? Text : Number);
                after = v.end;
            }
            const size_t lastEnd = LineEndOf(doc.text, doc.starts, s.lastLine);
            // The search starts after the last written value, so a semicolon inside a quoted text
            // starts no comment.
            const size_t remark = doc.text.find(';', after);
            if (remark != std::string::npos && remark < lastEnd) add(remark, lastEnd, Comment);
            // Lines the statement ran on into are skipped; the loop goes on after its last.
            line = s.lastLine;
            continue;
        }
        size_t first = begin;
        while (first < end && IsBlank(doc.text[first])) ++first;
        if (first >= end || (doc.text[first] != ';' && doc.text[first] != '#')) continue;
        add(first, end, DirectiveList(doc.text, begin, end) != std::string::npos ? Directive : Comment);
    }
    return json{{"data", data}};
}
