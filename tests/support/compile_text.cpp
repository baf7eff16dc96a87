#include "compile_text.h"

#include <memory>

#include "image_cache.h"
#include "staging_record.h"

Bytes CompileText(const std::string& text) {
    auto reader = std::make_unique<DescriptionReader>();
    auto staging = std::make_unique<StagingRecord>();
    ImageHeader header{};
    reader->FilePos = reinterpret_cast<const unsigned char*>(text.data());
    reader->ViewBase = text.data();
    reader->BytesLeft = static_cast<int32_t>(text.size());
    SkipByteOrderMark(reader.get());
    InitImageHeader(&header, staging.get());
    DispatchKeywords(&header, staging.get(), reader.get());
    Bytes image(ComputeImageSize(&header, staging.get()), 0);
    memcpy(image.data(), &header, sizeof header);
    LayOutImage(image.data(), staging.get());
    return image;
}
