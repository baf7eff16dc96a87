// The compile driver and the cache file beside each description file.
#pragma once

#include <cstdint>

#include "../platform/win32.h"
#include "staging_record.h"

constexpr int kPathCapacity = 260;  // name buffers, terminator included

// A compiled image (a GlobalAlloc block the caller frees), or null.
unsigned char* LoadOrCompileImage(const char* path);
// lastWriteOut, when given, receives the description's last-write time as
// it was before its text was read, or a zero time when it can't be read.
unsigned char* CompileDescription(const char* path, FILETIME* lastWriteOut = nullptr);
void InitImageHeader(ImageHeader* header, StagingRecord* staging);

// Maps the whole file read-only. On success stores the view's address
// through viewOut and positionOut and returns 1; the handles are closed
// and the view alone keeps the bytes. sizeOut may be null; so may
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
