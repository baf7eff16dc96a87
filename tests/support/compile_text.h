// Compiles description text held in memory through the library's own
// compile (CompileDescriptionBytes): the image LoadQTRInfo would give for
// a file holding these bytes. Empty only when memory ran out.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiled_image.h"

using Bytes = std::vector<unsigned char>;

Bytes CompileText(const std::string& text);

inline const ImageHeader& HeaderOf(const Bytes& image) {
    return *reinterpret_cast<const ImageHeader*>(image.data());
}

template <typename Entry>
Entry EntryAt(const Bytes& image, uint32_t offset) {
    Entry entry{};
    memcpy(&entry, image.data() + offset, sizeof entry);
    return entry;
}

inline std::string TextAt(const Bytes& image, uint32_t offset) {
    return reinterpret_cast<const char*>(image.data() + offset);
}
