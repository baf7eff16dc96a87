// qtrc verify: is a compiled image (or cache file) sound as a structure?
// It checks what every image the compiler lays out has: its length, each
// item at its place in item order, 4-byte alignment, counts within their
// limits, texts terminated and padded with zeros.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct ImageProblem {
    uint32_t offset;    // where in the image
    std::string where;  // the header field or item concerned
    std::string message;
};

// IMAGE is looked at where its header and entries lead, not byte by byte:
// a huge file mapped into memory costs the pages those touch.
std::vector<ImageProblem> VerifyImage(std::span<const unsigned char> image);
