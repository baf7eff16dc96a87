// A value followed through the observer's events, as the reader takes it:
// where a quoted text and a number stand on the reader's line and what
// the text reads. The language server and the formatter place values by
// it; `lineStart` is the offset in the text of the reader's current line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "description_reader.h"

// A quoted text as the reader copies it: each part up to where it
// stopped, a line feed after every part but the first that does not
// close it.
struct QuotedTextRead {
    bool opened = false;  // by a '"' (a value without one opens nothing)
    uint32_t at = 0;      // the opening quote, in the text
    size_t start = 0;     // in LineBuffer: behind the opening quote
    int parts = 0;
    char stop = 0;        // what ended the last part: '"', '%' or the line's end
    uint32_t stopAt = 0;  // where that was, in the text
    std::string text = {};

    static QuotedTextRead Open(const DescriptionReader* r, const char* open, uint32_t lineStart) {
        return QuotedTextRead{*open == '"', lineStart + static_cast<uint32_t>(open - r->LineBuffer),
                              static_cast<size_t>(open - r->LineBuffer) + 1};
    }

    void PartEnd(const DescriptionReader* r, uint32_t lineStart) {
        if (!opened) return;
        const char* from = parts == 0 ? r->LineBuffer + start : r->LineBuffer;
        text.append(from, static_cast<const char*>(r->LinePos));
        stop = *r->LinePos;
        if (parts > 0 && stop != '"') text += '\n';
        ++parts;
        stopAt = lineStart + static_cast<uint32_t>(r->LinePos - r->LineBuffer);
    }
};

// A number, from NumberBegin and NumberFraction to NumberEnd.
struct NumberRead {
    bool hex = false;
    const char* fraction = nullptr;  // its full stop, in LineBuffer

    // Where a number the reader found stands on its line. LinePos is
    // behind what the reader took; the number began with the digits
    // before it (or before its fraction), then its 0x or minus sign, and
    // what runs on from the digits, up to a blank or a quote, is written
    // with it.
    void FoundSpan(const DescriptionReader* r, const char** from, const char** end) const {
        const char* line = r->LineBuffer;
        const char* b = fraction != nullptr ? fraction : r->LinePos;
        while (b > line && (hex ? IsHexDigitByte(b[-1]) : IsDigitByte(b[-1]))) --b;
        if (hex && b - line >= 2 && b[-2] == '0' && (b[-1] == 'x' || b[-1] == 'X')) b -= 2;
        if (!hex && b > line && b[-1] == '-') --b;
        const char* e = r->LinePos;
        while (*e != 0 && *e != ' ' && *e != '\t' && *e != '"') ++e;
        *from = b;
        *end = e;
    }

    static bool IsDigitByte(char c) { return c >= '0' && c <= '9'; }
    static bool IsHexDigitByte(char c) { return IsDigitByte(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
};
