#include "compile_text.h"

#include "image_cache.h"

Bytes CompileText(const std::string& text) {
    unsigned char* image = CompileDescriptionBytes(reinterpret_cast<const unsigned char*>(text.data()),
                                                   static_cast<uint32_t>(text.size()), nullptr);
    if (image == nullptr) return {};
    Bytes copy(image, image + ImageLengthOf(image));
    GlobalFree(image);
    return copy;
}
