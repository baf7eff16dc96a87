// Compiling a description held in memory through the library's own
// compile of a byte range: for standard input, for files qtrc opened
// itself (wide names on Windows), and wherever no cache file may be touched.
#pragma once

#include <cstddef>
#include <vector>

// The image, or an empty vector when the bytes give none (no bytes, more
// than the reader can count, or no memory).
std::vector<unsigned char> CompileBytes(const std::vector<unsigned char>& description);

// A GlobalAlloc image from the compiler, copied and released.
std::vector<unsigned char> TakeImage(unsigned char* image);
