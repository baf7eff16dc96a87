// LoadQTRInfo and the compile driver behind it.
//
// Every block of a call is a GlobalAlloc block made and released within
// the call; the caller's buffer is only written, and only on success.
#include <cstring>

#include "QTR32V1.h"
#include "compile_observer.h"
#include "image_cache.h"

namespace {

void* AllocZeroed(size_t bytes) { return GlobalAlloc(GMEM_ZEROINIT, bytes); }

}  // namespace

void InitImageHeader(ImageHeader* header, StagingRecord* staging) {
    memset(header, 0, sizeof *header);
    header->ImageLength = kImageHeaderSize;
    staging->FriendlyNameLength = 0;
}

namespace {

DescriptionReader* NewReader() { return static_cast<DescriptionReader*>(AllocZeroed(sizeof(DescriptionReader))); }

// The compile proper, over a reader set on the description's bytes: a byte
// order mark stepped over, every statement read, the view (when the reader
// has one) released, the image sized, allocated and laid out. The reader
// is released here too.
unsigned char* CompileReader(DescriptionReader* reader) {
    SkipByteOrderMark(reader);

    auto* header = static_cast<ImageHeader*>(AllocZeroed(sizeof(ImageHeader)));
    if (header == nullptr) {
        if (reader->ViewBase != nullptr) UnmapViewOfFile(reader->ViewBase);
        GlobalFree(reader);
        return nullptr;
    }
    auto* staging = static_cast<StagingRecord*>(AllocZeroed(sizeof(StagingRecord)));
    if (staging == nullptr) {
        if (reader->ViewBase != nullptr) UnmapViewOfFile(reader->ViewBase);
        GlobalFree(reader);
        GlobalFree(header);
        return nullptr;
    }

    InitImageHeader(header, staging);
    DispatchKeywords(header, staging, reader);
    QTR_OBSERVE(Dispatched(header, staging));
    // Everything was copied out of the text: the view can go.
    if (reader->ViewBase != nullptr) UnmapViewOfFile(reader->ViewBase);

    auto* image = static_cast<unsigned char*>(AllocZeroed(ComputeImageSize(header, staging)));
    if (image != nullptr) {
        memcpy(image, header, sizeof *header);
        LayOutImage(image, staging);
    }
    GlobalFree(reader);
    GlobalFree(header);
    GlobalFree(staging);
    return image;
}

}  // namespace

unsigned char* CompileDescriptionBytes(const unsigned char* bytes, uint32_t size, const void* view) {
    DescriptionReader* reader = NewReader();
    if (reader == nullptr) {
        if (view != nullptr) UnmapViewOfFile(view);
        return nullptr;
    }
    reader->ViewBase = view;
    reader->FilePos = bytes;
    reader->BytesLeft = static_cast<int32_t>(size);
    return CompileReader(reader);
}

unsigned char* CompileDescription(const char* path, FILETIME* lastWriteOut) {
    // The reader before the mapping: a call without memory opens no file.
    DescriptionReader* reader = NewReader();
    if (reader == nullptr) return nullptr;
    uint32_t size = 0;
    if (!MapFileReadOnly(path, &reader->ViewBase, &reader->FilePos, &size, lastWriteOut)) {
        GlobalFree(reader);
        return nullptr;
    }
    reader->BytesLeft = static_cast<int32_t>(size);
    return CompileReader(reader);
}

unsigned char* LoadOrCompileImage(const char* path) {
    int32_t valid = 0;
    unsigned char* image = LoadCachedImage(path, &valid);
    if (image != nullptr && valid == 1) return image;
    if (image != nullptr) GlobalFree(image);

    // Read before the text is: a version that arrives later is newer than
    // the cache file. Without this time no cache file is written.
    FILETIME descriptionTime{};
    image = CompileDescription(path, &descriptionTime);
    if (image == nullptr) return nullptr;
    // Its outcome changes nothing for the caller.
    if (descriptionTime.dwLowDateTime != 0 || descriptionTime.dwHighDateTime != 0) {
        WriteCacheFile(path, image, &descriptionTime);
    }
    return image;
}

extern "C" BOOL WINAPI LoadQTRInfo(LPCSTR path, LPVOID buffer, DWORD bufferLength, LPDWORD requiredLength) {
    unsigned char* image = LoadOrCompileImage(path);
    if (image == nullptr) return 0;
    uint32_t length = ImageLengthOf(image);
    BOOL result = 0;
    // Exact length only: a larger buffer is not used either.
    if (buffer != nullptr && bufferLength == length) {
        memcpy(buffer, image, length);
        result = 1;
    } else if (requiredLength != nullptr) {
        *requiredLength = length;
    }
    GlobalFree(image);
    return result;
}
