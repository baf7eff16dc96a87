// Where each value of an image came from: a compile watched through the
// compiler's observer, which tells which header field, name, block or list
// entry each statement sets. The line of the statement that set a value
// last is the line shown for it; a value no statement set (an offset, the
// length, Reserved) has none.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "compiled_image.h"
#include "image_view.h"

using Bytes = std::vector<unsigned char>;

struct ValueLines {
    bool known = false;  // the image was compiled here, watched
    uint32_t header[kImageHeaderSize / 4] = {};  // by field offset / 4; 0: no statement set it
    std::vector<uint32_t> entries[std::size(kItems)];  // by item (kItems order), then entry; 0: none

    uint32_t HeaderLine(const HeaderField& field) const { return header[field.offset / 4]; }
    uint32_t EntryLine(const ItemInfo& item, size_t entry) const;
};

// The image of the description bytes, compiled in memory (no cache file),
// with the lines of its values.
Bytes CompileWithLines(const Bytes& text, ValueLines* lines);

// The image the library's LoadQTRInfo code gives for the file (a fresh
// cache file, or a compile that writes one), with the lines of its values
// when it compiled. text: the file's bytes, for counting lines.
Bytes LoadOrCompileWithLines(const char* ansiName, const Bytes& text, ValueLines* lines);
