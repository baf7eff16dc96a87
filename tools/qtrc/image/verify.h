// qtrc verify: is a compiled image (or cache file) sound as a structure?
// It checks what every image the compiler lays out has: its length, each
// item at its place in item order, 4-byte alignment, counts within their
// limits, texts terminated and padded with zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct ImageProblem {
    uint32_t offset;    // where in the image
    std::string where;  // the header field or item concerned
    std::string message;
};

std::vector<ImageProblem> VerifyImage(const Bytes& image);
