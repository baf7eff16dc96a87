#include "compile_bytes.h"

#include <cstdint>

#include "image_cache.h"

std::vector<unsigned char> CompileBytes(const std::vector<unsigned char>& description) {
    std::vector<unsigned char> out;
    // LoadQTRInfo gives no image for an empty file: nothing to map.
    if (description.empty() || description.size() > static_cast<size_t>(INT32_MAX)) return out;
    unsigned char* image =
        CompileDescriptionBytes(description.data(), static_cast<uint32_t>(description.size()), nullptr);
    if (image == nullptr) return out;
    out.assign(image, image + ImageLengthOf(image));
    GlobalFree(image);
    return out;
}
