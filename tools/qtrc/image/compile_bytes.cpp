#include "compile_bytes.h"

#include "compile_in_memory.h"
#include "image_cache.h"
#include "win32.h"

std::vector<unsigned char> CompileBytes(const std::vector<unsigned char>& description) {
    // LoadQTRInfo gives no image for an empty file: nothing to map.
    if (description.empty()) return {};
    return CompileInMemory(description.data(), description.size());
}

std::vector<unsigned char> TakeImage(unsigned char* image) {
    std::vector<unsigned char> bytes;
    if (image == nullptr) return bytes;
    bytes.assign(image, image + ImageLengthOf(image));
    GlobalFree(image);
    return bytes;
}
