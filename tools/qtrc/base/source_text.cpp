/*
 * Keeps a file's bytes together with a table of line starts, and answers questions about lines and
 * columns from that table. The constructor fills the table in one pass; PositionOf and Line only
 * read it afterwards. PrintableLine needs no SourceText: it rewrites one raw line for display and
 * moves a caret along with it.
 */
#include "source_text.h"

#include <algorithm>
#include <cstdio>

SourceText::SourceText(Bytes bytes) : bytes_(std::move(bytes)) {
    if (bytes_.size() >= 3 && bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF) bomLength_ = 3;
    lineStarts_.push_back(0);
    for (uint32_t i = 0; i < bytes_.size(); ++i) {
        // Stepping onto the LF makes CR LF count once: "a\r\nb" gives the starts 0 and 3.
        if (bytes_[i] == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] == '\n') ++i;
        if (bytes_[i] == '\r' || bytes_[i] == '\n') lineStarts_.push_back(i + 1);
    }
}

SourceText::Position SourceText::PositionOf(uint32_t offset) const {
    auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    uint32_t line = static_cast<uint32_t>(next - lineStarts_.begin());
    uint32_t start = lineStarts_[line - 1];
    // An offset inside the byte order mark keeps start 0, as the unsigned subtraction below would
    // wrap otherwise.
    if (line == 1 && offset >= bomLength_) start = bomLength_;
    return Position{line, offset - start + 1};
}

std::string SourceText::Line(uint32_t line) const {
    if (line == 0 || line > lineStarts_.size()) return {};
    uint32_t start = lineStarts_[line - 1];
    if (line == 1) start = bomLength_;
    uint32_t end = start;
    while (end < bytes_.size() && bytes_[end] != '\r' && bytes_[end] != '\n') ++end;
    return std::string(bytes_.begin() + start, bytes_.begin() + end);
}

std::string PrintableLine(const std::string& raw, size_t* caretColumn, Charset charset) {
    std::string out;
    size_t caret = caretColumn != nullptr ? *caretColumn : 0;
    for (size_t i = 0; i < raw.size();) {
        const size_t n = CharacterBytes(raw, i, charset);
        // A caret inside a character points at the character.
        if (caretColumn != nullptr && caret >= i && caret < i + n) *caretColumn = out.size();
        if (raw[i] == '\t') out += ' ';
        else out += ShownText(raw.substr(i, n), charset);
        i += n;
    }
    // A caret at or past the end keeps its distance from the end.
    if (caretColumn != nullptr && caret >= raw.size()) *caretColumn = out.size() + (caret - raw.size());
    return out;
}
