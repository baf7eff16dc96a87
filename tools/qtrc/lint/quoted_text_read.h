// A quoted value followed through the observer's events as the reader
// copies it: each part up to where it stopped, a line feed after every
// part but the first that does not close it. The language server and the
// formatter place texts by it; `lineStart` is the offset in the text of
// the reader's current line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "description_reader.h"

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
