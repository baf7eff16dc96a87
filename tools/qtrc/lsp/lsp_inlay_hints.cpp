// Inlay hints: the value a number reads where it is written otherwise, the
// room a text is cut to.
#include <cctype>

#include <fmt/format.h>

#include "lsp_features.h"
#include "text_out.h"
#include "messages.h"

namespace {

// A number written as it is read: in its plainest spelling but for leading
// zeros; a hexadecimal one with its 0x, or with digits that read the same
// in decimal.
bool NumberReadAsWritten(std::string word, bool hex, uint32_t value) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (hex && word.compare(0, 2, "0x") != 0) {
        if (word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) return false;
        return std::stoull(word) == value;
    }
    const std::string prefix = hex ? "0x" : word[0] == '-' ? "-" : "";
    size_t digits = prefix.size();
    while (digits + 1 < word.size() && word[digits] == '0') ++digits;  // leading zeros read alike
    return prefix + word.substr(digits) == (hex ? fmt::format("0x{:x}", value) : fmt::format("{}", static_cast<int32_t>(value)));
}

}  // namespace

json InlayHints(const LspDocument& doc, const LspContext& context) {
    json hints = json::array();
    auto hint = [&](size_t at, const std::string& label) {
        TextPosition p = PositionOfOffset(doc.text, doc.starts, at, context.units);
        hints.push_back(json{{"position", {{"line", p.line}, {"character", p.character}}},
                             {"label", ShownName(label)},
                             {"paddingLeft", true}});
    };
    for (const StatementLine& s : doc.statements) {
        for (const ValueToken& v : s.values) {
            if (!v.written) continue;
            if (v.quoted) {
                const size_t room = TextRoomOf(s.keyword);
                if (v.text.size() > room) hint(v.end, Localized("cut after {} bytes", room));
                continue;
            }
            const bool hex = v.kind == 'h';
            if (!NumberReadAsWritten(doc.text.substr(v.begin, v.end - v.begin), hex, v.value)) {
                hint(v.end, hex ? fmt::format("= 0x{:X}", v.value) : fmt::format("= {}", static_cast<int32_t>(v.value)));
            }
        }
    }
    return hints;
}
