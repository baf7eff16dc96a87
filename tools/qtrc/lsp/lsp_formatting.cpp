// Formatting: qtrc fmt's shape as edits of the editor's text. The
// formatter works on the description's bytes and proves its output with
// the guard over the whole document; what goes back to the editor is one
// edit per run of changed lines, its replacement decoded from those bytes,
// except that a character the charset has no code for (the bytes hold '?'
// for it) keeps the editor's own text. Before answering, the edits are
// applied to the editor's text and encoded again: the bytes must be the
// formatter's, or nothing is edited.
#include <algorithm>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "format.h"
#include "lsp_features.h"
#include "messages.h"

namespace {

bool IsUnencodableAt(const std::vector<Unencodable>& unencodable, size_t textOffset) {
    auto it = std::lower_bound(unencodable.begin(), unencodable.end(), textOffset,
                               [](const Unencodable& u, size_t t) { return u.textOffset < t; });
    return it != unencodable.end() && it->textOffset == textOffset;
}

// The editor's text for each '?' of bytes [begin, end): the character it
// stands for when the charset has no code for that one, '?' itself
// otherwise; *any is set when one stands for such a character.
std::vector<std::string> QuestionMarksOf(const std::string& text, const Bytes& bytes, size_t begin, size_t end,
                                         const std::vector<Unencodable>& unencodable,
                                         const std::vector<LengthChange>& changes, bool* any) {
    std::vector<std::string> marks;
    for (size_t b = begin; b < end; ++b) {
        if (bytes[b] != '?') continue;
        const size_t t = TextOffsetOf(changes, b);
        if (IsUnencodableAt(unencodable, t)) {
            marks.push_back(text.substr(t, CodePointAt(text, t).length));
            *any = true;
        } else {
            marks.push_back("?");
        }
    }
    return marks;
}

// The replacement bytes as the editor's text: decoded, each '?' given the
// text of the original's '?' in the same place in order (the formatter
// moves no character past another). Nothing when the bytes do not decode,
// or when a character without a code cannot be placed.
std::optional<std::string> EditorText(const Bytes& replacement, bool startsFile, const std::vector<std::string>& marks,
                                      bool anyUnencodable, Charset charset) {
    std::string out;
    size_t i = 0;
    if (startsFile && replacement.size() >= 3 && replacement[0] == 0xEF && replacement[1] == 0xBB && replacement[2] == 0xBF) {
        out += "\xEF\xBB\xBF";  // the byte order mark EncodeText keeps in either charset
        i = 3;
    }
    size_t mark = 0;
    while (i < replacement.size()) {
        const unsigned char c = replacement[i];
        if (c == '?') {
            if (mark < marks.size()) out += marks[mark];
            else if (anyUnencodable) return std::nullopt;
            else out += '?';
            ++mark;
            ++i;
        } else if (c < 0x80 || charset != Charset::Cp932) {
            out += static_cast<char>(c);
            ++i;
        } else if (c >= 0xA1 && c <= 0xDF) {
            AppendUtf8(out, 0xFF61 + (c - 0xA1u));  // half-width katakana
            ++i;
        } else {
            const uint16_t unit = i + 1 < replacement.size() ? Cp932Character(c, replacement[i + 1]) : 0;
            if (unit == 0) return std::nullopt;
            AppendUtf8(out, unit);
            i += 2;
        }
    }
    if (anyUnencodable && mark != marks.size()) return std::nullopt;
    return out;
}

// The line end a text ends with: "\r\n", "\n", "\r" or "".
std::string_view FinalLineEnd(std::string_view text) {
    if (text.ends_with("\r\n")) return text.substr(text.size() - 2);
    if (text.ends_with("\n") || text.ends_with("\r")) return text.substr(text.size() - 1);
    return {};
}

struct TextEdit {
    size_t begin, end;
    std::string text;
};

std::vector<uint32_t> UnencodablePoints(const std::vector<Unencodable>& unencodable) {
    std::vector<uint32_t> points;
    for (const Unencodable& u : unencodable) points.push_back(u.codePoint);
    return points;
}

// The editor's text with the edits made (in order, none overlapping)
// encodes to the formatter's bytes, and holds the same characters without
// a code, in the same order.
bool EditsGiveFormatted(const std::string& text, const std::vector<TextEdit>& edits, const Bytes& formatted,
                        const std::vector<Unencodable>& unencodable, Charset charset) {
    std::string edited;
    size_t at = 0;
    for (const TextEdit& e : edits) {
        edited.append(text, at, e.begin - at);
        edited += e.text;
        at = e.end;
    }
    edited.append(text, at, std::string::npos);
    std::vector<Unencodable> after;
    return EncodeText(edited, charset, &after) == formatted && UnencodablePoints(after) == UnencodablePoints(unencodable);
}

FormattingAnswer Refused(std::string why) { return FormattingAnswer{json::array(), std::move(why)}; }

}  // namespace

FormattingAnswer FormattingEdits(const LspDocument& doc, const FormatRange* range, const LspContext& context) {
    if (doc.tooLarge) return Refused(_("not formatted: the document is larger than 16 MB"));
    std::vector<Unencodable> unencodable;
    std::vector<LengthChange> changes;
    const Bytes bytes = EncodeText(doc.text, context.charset, &unencodable, &changes);
    const FormatOutcome outcome =
        range == nullptr ? FormatDescription(bytes)
                         : FormatDescriptionRange(bytes, static_cast<uint32_t>(ByteOffsetOf(changes, range->begin)),
                                                  static_cast<uint32_t>(ByteOffsetOf(changes, range->end)));
    if (outcome.refused) {
        const char* check = GuardCheckName(outcome.failed);
        return Refused(outcome.failureLine > 0 ? Localized("not formatted: the guard's {} check failed (line {}): {}", check,
                                                           outcome.failureLine, outcome.failure)
                                               : Localized("not formatted: the guard's {} check failed: {}", check,
                                                           outcome.failure));
    }
    if (!outcome.changed) return FormattingAnswer{json::array(), ""};

    std::vector<TextEdit> edits;
    for (const LineEdit& e : MinimalEdits(bytes, outcome.formatted)) {
        bool anyUnencodable = false;
        const std::vector<std::string> marks =
            QuestionMarksOf(doc.text, bytes, e.beginOffset, e.endOffset, unencodable, changes, &anyUnencodable);
        std::optional<std::string> text = EditorText(e.replacement, e.beginOffset == 0, marks, anyUnencodable, context.charset);
        if (!text) {
            return Refused(Localized("not formatted: line {} holds a character {} has no code for, and the "
                                     "formatter's line could not keep it",
                                     e.firstLine + 1, CharsetName(context.charset)));
        }
        TextEdit edit{TextOffsetOf(changes, e.beginOffset), TextOffsetOf(changes, e.endOffset), std::move(*text)};
        // The last line end, when it stays, is left out of the edit: a
        // client then sees the line after the edit untouched.
        const std::string_view end = FinalLineEnd(std::string_view(doc.text).substr(edit.begin, edit.end - edit.begin));
        if (!end.empty() && FinalLineEnd(edit.text) == end) {
            edit.end -= end.size();
            edit.text.resize(edit.text.size() - end.size());
        }
        edits.push_back(std::move(edit));
    }
    if (!EditsGiveFormatted(doc.text, edits, outcome.formatted, unencodable, context.charset)) {
        return Refused(_("not formatted: the edits would not give the editor the formatter's text"));
    }
    json answer = json::array();
    for (const TextEdit& e : edits) {
        answer.push_back({{"range", RangeOf(doc, e.begin, e.end, context.units)}, {"newText", e.text}});
    }
    return FormattingAnswer{std::move(answer), ""};
}
