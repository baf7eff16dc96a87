// What a file given to qtrc holds, told by its bytes: a description, a
// compiled image (or cache file, which is the same bytes), or something
// no command takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_io.h"

enum class InputKind {
    Description,     // text: what the compiler reads
    Empty,           // zero bytes: LoadQTRInfo gives no image
    Image,           // an image header whose length matches the file (or is shorter)
    TruncatedImage,  // an image header that promises more bytes than the file has
    Utf16Text,       // text in UTF-16, which the compiler reads as bytes
    Binary,          // anything else that is no text
};

struct InputFacts {
    InputKind kind = InputKind::Description;
    uint32_t imageLength = 0;  // Image, TruncatedImage: the header's length field
    std::string what;          // Binary: what it seems to be ("a PNG picture", marked for the catalog: shown through _()); Utf16Text: the byte order
};

InputFacts ClassifyInput(const Bytes& bytes);

// The bytes ClassifyInput looks at: the first this many of a file tell
// its kind as the whole file would, but for an image whether it is cut
// short, which takes the file's length.
inline constexpr size_t kClassifiedHead = 4096;

// Reads an input and classifies it, its first kClassifiedHead bytes
// before the rest: binary data is told from them, and then the rest is
// not read (*bytes holds the head alone). Everything else, images too, is
// read whole and classified as a whole.
IoFailure ReadClassifiedInput(const std::string& name, Bytes* bytes, InputFacts* facts);

// Every compiled image begins its first item right after the header: its
// first offset field holds 168. No text file has zero bytes there.
bool HasImageHeader(const Bytes& bytes);

// The name ends in the cache file's extension.
bool HasCacheExtension(const std::string& name);
