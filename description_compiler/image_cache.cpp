// The cache file: the compiled image, byte for byte, beside its
// description file with the extension "QTC". It is used while it is not
// older than the description and its length field equals its size.
//
// Two calls meet only here: a cache file is written with no sharing and
// read with shared reading, so nobody reads one that is being written,
// and a file left short by a failed write fails the length check.
//
// A cache file carries the last-write time that its description had
// when the compile began, not the time of its own writing. A call that
// compiled a version and writes the cache file after a newer version
// arrived thus leaves a file older than the description: stale, as it
// should be, where the time of writing would make it look fresh.
#include <cstring>

#include "../platform/win32.h"
#include "image_cache.h"

namespace {

const char kCacheExtension[] = "QTC";

HANDLE OpenForReading(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// File names compare without regard to case, and Windows drops trailing
// blanks and dots from a name: "x.qtc " names the file "x.QTC".
bool IsCacheExtension(const char* extension) {
    for (int i = 0; i < 3; ++i) {
        if (UpperAscii(extension[i]) != kCacheExtension[i]) return false;
    }
    for (const char* rest = extension + 3; *rest != 0; ++rest) {
        if (*rest != ' ' && *rest != '.') return false;
    }
    return true;
}

}  // namespace

int32_t MapFileReadOnly(const char* path, const void** viewOut, const unsigned char** positionOut,
                        uint32_t* sizeOut, FILETIME* lastWriteOut) {
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // Read through the handle that maps the text: no second open, and the
    // time is the one of the bytes about to be read or older.
    if (lastWriteOut != nullptr && !GetFileTime(file, nullptr, nullptr, lastWriteOut)) *lastWriteOut = FILETIME{};
    if (sizeOut != nullptr) {
        // The reader counts bytes in 32 bits with a sign: a file of 2 GiB
        // or more is refused, not read as a shorter or an empty one.
        DWORD sizeHigh = 0;
        DWORD size = GetFileSize(file, &sizeHigh);
        if (size == INVALID_FILE_SIZE || sizeHigh != 0 || size > kLargestFileSize) {
            CloseHandle(file);
            return 0;
        }
        *sizeOut = size;
    }
    // Fails for an empty file, which has nothing to map.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    int32_t result = 0;
    if (view != nullptr) {
        *viewOut = view;
        *positionOut = static_cast<const unsigned char*>(view);
        result = 1;
    }
    if (mapping != nullptr) CloseHandle(mapping);
    CloseHandle(file);
    return result;
}

int32_t MakeCacheFileName(char* name, const char* path) {
    // Only a '.' in the file name itself starts an extension: a dot in a
    // folder name must not move the cache file out of the folder.
    size_t length = 0;
    size_t extension = 0;  // just behind the file name's last '.'; 0: none
    for (; path[length] != 0; ++length) {
        char c = path[length];
        if (c == '.') extension = length + 1;
        else if (c == '\\' || c == '/') extension = 0;
    }
    size_t stem = extension != 0 ? extension : length + 1;
    if (stem + sizeof kCacheExtension > static_cast<size_t>(kPathCapacity)) return 0;
    // The description would be its own cache file and be overwritten.
    if (extension != 0 && IsCacheExtension(path + extension)) return 0;
    memcpy(name, path, stem - 1);
    name[stem - 1] = '.';
    memcpy(name + stem, kCacheExtension, sizeof kCacheExtension);
    return 1;
}

unsigned char* LoadCachedImage(const char* path, int32_t* validOut) {
    char name[kPathCapacity];
    if (!MakeCacheFileName(name, path)) return nullptr;

    // A cache file is never used without its description file.
    HANDLE description = OpenForReading(path);
    if (description == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE cache = OpenForReading(name);
    if (cache == INVALID_HANDLE_VALUE) {
        CloseHandle(description);
        return nullptr;
    }
    bool fresh = false;
    FILETIME descriptionTime, cacheTime;
    if (GetFileTime(description, nullptr, nullptr, &descriptionTime) &&
        GetFileTime(cache, nullptr, nullptr, &cacheTime)) {
        fresh = CompareFileTime(&cacheTime, &descriptionTime) >= 0;
    }
    CloseHandle(description);
    CloseHandle(cache);
    if (!fresh) return nullptr;

    const void* view = nullptr;
    const unsigned char* contents = nullptr;
    uint32_t size = 0;
    if (!MapFileReadOnly(name, &view, &contents, &size)) return nullptr;
    auto* block = static_cast<unsigned char*>(GlobalAlloc(GMEM_ZEROINIT, size));
    if (block == nullptr) {
        UnmapViewOfFile(view);
        return nullptr;
    }
    // No signature: a file longer than a bare header whose length field
    // equals its size is taken as an image.
    if (size > kImageHeaderSize && ImageLengthOf(contents) == size) {
        memcpy(block, contents, size);
        *validOut = 1;
        UnmapViewOfFile(view);
        return block;
    }
    GlobalFree(block);
    UnmapViewOfFile(view);
    return nullptr;
}

void WriteCacheFile(const char* path, const unsigned char* image, const FILETIME* descriptionTime) {
    char name[kPathCapacity];
    if (!MakeCacheFileName(name, path)) return;
    HANDLE cache = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (cache == INVALID_HANDLE_VALUE) return;
    // A short write leaves a file that fails the length check.
    DWORD written = 0;
    WriteFile(cache, image, ImageLengthOf(image), &written, nullptr);
    // Set while no one else can open the file, so no reader ever sees it
    // with the time of its writing. Should this fail, the file is emptied:
    // with that time it could look fresh for a later version.
    if (!SetFileTime(cache, nullptr, nullptr, descriptionTime)) {
        CloseHandle(cache);
        cache = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (cache == INVALID_HANDLE_VALUE) return;
    }
    CloseHandle(cache);
}
