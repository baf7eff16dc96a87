// The compile of a byte range, copied out into a vector and its block
// released: for the tools, tests, benchmarks and fuzz targets that hold a
// description in memory. Header-only and never part of the DLL, which
// keeps no heap containers; the caller links whichever build of the
// compiler it uses (plain or observed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image_cache.h"

// The image LoadQTRInfo gives for a file of these bytes; empty when the
// compiler gives none (no memory, or more bytes than it can count).
inline std::vector<unsigned char> CompileInMemory(const void* bytes, size_t size) {
    std::vector<unsigned char> copy;
    if (size > static_cast<size_t>(INT32_MAX)) return copy;
    unsigned char* image =
        CompileDescriptionBytes(static_cast<const unsigned char*>(bytes), static_cast<uint32_t>(size), nullptr);
    if (image == nullptr) return copy;
    copy.assign(image, image + ImageLengthOf(image));
    GlobalFree(image);
    return copy;
}
