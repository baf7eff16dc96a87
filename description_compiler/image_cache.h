// The compile driver and the cache file beside each description file.
#pragma once

#include <cstdint>

#include "../platform/win32.h"
#include "staging_record.h"

constexpr int kPathCapacity = 260;  // name buffers, terminator included
constexpr uint32_t kLargestFileSize = 0x7FFFFFFF;  // what the reader's byte count holds

// A compiled image (a GlobalAlloc block the caller frees), or null.
unsigned char* LoadOrCompileImage(const char* path);
// lastWriteOut, when given, receives the description's last-write time as
// it was before its text was read, or a zero time when it can't be read.
unsigned char* CompileDescription(const char* path, FILETIME* lastWriteOut = nullptr);
// The compile over the size bytes of a description at bytes, by the very
// steps CompileDescription takes once the file is mapped: a byte order
// mark stepped over, every statement read, the image sized, allocated and
// laid out. The tool, the tests and the benchmarks compile through here,
// so every road to an image shares those steps. view, when not null, is the
// mapped view holding the bytes; it is released as soon as the text is
// read, or on failure. Returns the image (a GlobalAlloc block the caller
// frees), or null when a block can't be had. size is below 2 GiB.
unsigned char* CompileDescriptionBytes(const unsigned char* bytes, uint32_t size, const void* view);
void InitImageHeader(ImageHeader* header, StagingRecord* staging);

// Maps the whole file read-only. On success stores the view's address
// through viewOut and positionOut and returns 1; the handles are closed
// and the view alone keeps the bytes. With sizeOut, a file larger than
// kLargestFileSize is refused (0). sizeOut may be null; so may
// lastWriteOut, which is filled as CompileDescription's.
int32_t MapFileReadOnly(const char* path, const void** viewOut, const unsigned char** positionOut,
                        uint32_t* sizeOut, FILETIME* lastWriteOut = nullptr);

// Builds the cache file name: the path with its extension replaced by
// "QTC". Returns 0, with nothing usable in name, when the path has no
// cache file: the name would not fit, or the path names a cache file.
int32_t MakeCacheFileName(char* name, const char* path);
unsigned char* LoadCachedImage(const char* path, int32_t* validOut);
// Writes the image as the cache file of path and gives the file the
// description's last-write time as it was before the compile (not zero).
void WriteCacheFile(const char* path, const unsigned char* image, const FILETIME* descriptionTime);

inline uint32_t ImageLengthOf(const unsigned char* image) {
    return reinterpret_cast<const ImageHeader*>(image)->ImageLength;
}
