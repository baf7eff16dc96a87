// Bytes of unknown encoding (file names, texts of a description) made
// safe to print and to put into JSON, which must be valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence at s[i], 0 when there is none.
size_t Utf8SequenceAt(std::string_view s, size_t i);
bool IsValidUtf8(const std::string& bytes);

// Valid UTF-8 kept as it is; every other byte, and every control byte,
// as \xNN. The result is valid UTF-8.
std::string ShownName(const std::string& bytes);

// Every control byte (below 0x20, and 0x7F) but those in `keep` as \xNN;
// every other byte as it is.
std::string ControlBytesEscaped(std::string_view bytes, std::string_view keep = {});

// The bytes in lower-case hexadecimal, two digits each.
std::string HexBytes(const std::string& bytes);
