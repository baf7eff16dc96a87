/*
 * Checks and escapes bytes whose encoding is not known. Utf8SequenceAt decides whether a
 * well-formed sequence starts at an index, and IsValidUtf8 and ShownName walk a string by the
 * lengths it returns. ControlBytesEscaped and HexBytes work byte by byte and do not look at the
 * encoding.
 */
#include "text_out.h"

#include <cstdio>

size_t Utf8SequenceAt(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    size_t length;
    // These bounds apply to the second byte only. They shut out overlong forms after E0 and F0,
    // and values above U+10FFFF after F4; C0 and C1 could only begin overlong forms and get 0
    // below.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not valid.
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        unsigned char d = byte(i + k);
        if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

namespace {


std::string Escaped(unsigned char c) {
    char buffer[8];
    snprintf(buffer, sizeof buffer, "\\x%02X", c);
    return buffer;
}

}  // namespace

bool IsValidUtf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t n = Utf8SequenceAt(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string ShownName(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t n = Utf8SequenceAt(bytes, i);
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // ASCII control bytes are valid UTF-8 of length 1, so they need a test of their own. After
        // a bad byte the walk goes on at the very next one, which may start a valid sequence.
        if (n == 0 || c < 0x20 || c == 0x7F) {
            out += Escaped(c);
            ++i;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

// Bytes from 0x80 up pass through unchecked, so the result is valid UTF-8 only if the input was.
std::string ControlBytesEscaped(std::string_view bytes, std::string_view keep) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool control = byte < 0x20 || byte == 0x7F;
        if (control && keep.find(c) == std::string_view::npos) out += Escaped(byte);
        else out += c;
    }
    return out;
}

std::string HexBytes(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}
