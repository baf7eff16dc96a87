// A description file's bytes as an editor shows them: lines and columns
// for byte offsets, and lines made printable for diagnostics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text_decode.h"

using Bytes = std::vector<unsigned char>;

class SourceText {
public:
    explicit SourceText(Bytes bytes);

    struct Position {
        uint32_t line;    // from 1
        uint32_t column;  // from 1, in bytes; a byte order mark is not counted
    };
    // CR LF, LF and a lone CR each end an editor line.
    Position PositionOf(uint32_t offset) const;
    // The bytes of an editor line, without its line end.
    std::string Line(uint32_t line) const;
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::vector<uint32_t> lineStarts_;
    uint32_t bomLength_ = 0;
};

// A line for the terminal: tabs as spaces, control bytes as \xNN, the
// rest decoded by `charset` (what does not decode as \xNN).
// *caretColumn (a byte index into raw) is moved to the matching byte
// index in the result.
std::string PrintableLine(const std::string& raw, size_t* caretColumn, Charset charset = Charset::Bytes);
