/*
 * Turns bytes of a chosen charset into UTF-8 for a terminal, and measures such text. ShownText
 * walks the bytes from the front, decodes one character at a time and escapes whatever does not
 * decode. CharacterBytes must step by the same lengths as ShownText, because PrintableLine cuts a
 * line with the one and shows the pieces with the other. Double-byte characters go through
 * Cp932Character, which checks the byte ranges before it asks the system's table.
 */
#include "text_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "text_out.h"

#ifdef _WIN32
#include "win32.h"
#else
#include <iconv.h>
#endif

namespace {

// The system's code page 932 table, asked for one double-byte character.
uint16_t SystemCp932(unsigned char lead, unsigned char trail) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
#ifdef _WIN32
    wchar_t unit[2] = {0, 0};
    int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, unit, 2);
    // A pair must give exactly one UTF-16 unit; a failed conversion returns 0 and ends here too.
    if (n != 1) return 0;
    // An unassigned pair may come back as the code page's default
    // character instead of failing.
    if (unit[0] == 0x30FB && !(lead == 0x81 && trail == 0x45)) return 0;
    // The full-width question mark is U+FF1F, so a plain '?' can only mean that the pair has no
    // character.
    return unit[0] == '?' ? 0 : static_cast<uint16_t>(unit[0]);
#else
    // Opened at the first call and kept for the life of the program, so that not every character
    // pays for an iconv_open.
    static iconv_t converter = iconv_open("UTF-16LE", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
    // Null buffers put the converter back into its initial state, so a conversion that failed
    // earlier cannot affect this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(pair);
    size_t inLeft = 2;
    unsigned char unit[4] = {};
    char* out = reinterpret_cast<char*>(unit);
    size_t outLeft = sizeof unit;
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return 0;
    // Both input bytes must be used up and exactly one unit written, which leaves 2 of the 4
    // output bytes.
    if (inLeft != 0 || outLeft != sizeof unit - 2) return 0;
    // The output is little-endian: the bytes 0x42 0x30 make 0x3042.
    return static_cast<uint16_t>(unit[0] | unit[1] << 8);
#endif
}

void AppendEscaped(std::string& out, unsigned char c) {
    char buffer[8];
    snprintf(buffer, sizeof buffer, "\\x%02X", c);
    out += buffer;
}

// ASCII: printable as it is, the rest escaped; in quotes also " and \.
void AppendAscii(std::string& out, unsigned char c, bool quoted) {
    // Tested before the control bytes, which include the line end: outside quotes it becomes \x0A
    // instead.
    if (quoted && c == '\n') out += "\\n";
    else if (quoted && (c == '"' || c == '\\')) {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
        AppendEscaped(out, c);
    } else {
        out += static_cast<char>(c);
    }
}

// The length of the valid UTF-8 sequence at s[i] of a character that is
// no control, 0 when there is none.
size_t Utf8CharacterAt(const std::string& s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // Callers deal with ASCII themselves, so 0 here only says that no multi-byte character starts
    // at i.
    if (byte(i) < 0x80) return 0;
    // U+0080 to U+009F are valid UTF-8, but a terminal may act on them. With 0 returned, ShownText
    // escapes both bytes: C2 85 becomes \xC2\x85.
    if (byte(i) == 0xC2 && i + 1 < s.size() && byte(i + 1) < 0xA0) return 0;  // C1 control characters
    return Utf8SequenceAt(s, i);
}

}  // namespace

// Names match exactly, in lower case; *charset is left as it was when the result is false.
bool ParseCharset(const std::string& name, Charset* charset) {
    if (name == "cp932") *charset = Charset::Cp932;
    else if (name == "utf-8") *charset = Charset::Utf8;
    else if (name == "bytes") *charset = Charset::Bytes;
    else return false;
    return true;
}

const char* CharsetName(Charset charset) {
    switch (charset) {
    case Charset::Cp932: return "cp932";
    case Charset::Utf8: return "utf-8";
    case Charset::Bytes: return "bytes";
    }
    return "";
}

// The gap from 0xA0 to 0xDF holds the single-byte half-width katakana, so no byte is both a
// katakana and a lead byte.
bool IsCp932LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// Trail bytes overlap ASCII (0x5C, the backslash, is one), so a text can only be split correctly
// from the start of a character, not from any byte.
bool IsCp932TrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

uint16_t Cp932Character(unsigned char lead, unsigned char trail) {
    if (!IsCp932LeadByte(lead) || !IsCp932TrailByte(trail)) return 0;
    if (lead >= 0xF0 && lead <= 0xF9) return 0;  // user-defined area
    return SystemCp932(lead, trail);
}

// Each continuation byte carries six bits, the highest first: U+3042 becomes E3 81 82.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | codePoint >> 6);
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | codePoint >> 12);
        out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | codePoint >> 18);
        out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The byte at i must exist. The result is at least 1 even for a byte that does not decode, so
// loops that advance by it always end.
size_t CharacterBytes(const std::string& text, size_t i, Charset charset) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 || charset == Charset::Bytes) return 1;
    if (charset == Charset::Utf8) return std::max<size_t>(1, Utf8CharacterAt(text, i));
    const bool pair = IsCp932LeadByte(c) && i + 1 < text.size() && IsCp932TrailByte(static_cast<unsigned char>(text[i + 1]));
    return pair ? 2 : 1;
}

size_t DisplayWidth(const std::string& utf8) {
    size_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const size_t n = c < 0x80 ? 1 : std::max<size_t>(1, Utf8CharacterAt(utf8, i));
        uint32_t code = c;
        // The sequence was checked above, so the bytes after i exist; the masks also drop the sign
        // bits of a negative char.
        if (n == 2) code = (c & 0x1Fu) << 6 | (utf8[i + 1] & 0x3Fu);
        if (n == 3) code = (c & 0x0Fu) << 12 | (utf8[i + 1] & 0x3Fu) << 6 | (utf8[i + 2] & 0x3Fu);
        // Every code point from 0x10000 on counts as wide below, so the exact value is not worked
        // out.
        if (n == 4) code = 0x10000;
        // A byte that does not decode keeps its own value, below 0x1100, and takes one column. So
        // do half-width katakana, which begin at U+FF61, just past the full-width range.
        const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF && code != 0x303F) ||
                          (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                          (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                          (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x10000;
        width += wide ? 2 : 1;
        i += n;
    }
    return width;
}

std::string ShownText(const std::string& bytes, Charset charset, bool quoted) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            AppendAscii(out, c, quoted);
            ++i;
            continue;
        }
        if (charset == Charset::Utf8) {
            if (size_t n = Utf8CharacterAt(bytes, i)) {
                out.append(bytes, i, n);
                i += n;
                continue;
            }
        } else if (charset == Charset::Cp932) {
            if (c >= 0xA1 && c <= 0xDF) {  // half-width katakana
                // The 63 bytes map in order onto U+FF61 to U+FF9F: 0xB1 gives U+FF71.
                AppendUtf8(out, 0xFF61u + (c - 0xA1u));
                ++i;
                continue;
            }
            if (IsCp932LeadByte(c) && i + 1 < bytes.size()) {
                const unsigned char trail = static_cast<unsigned char>(bytes[i + 1]);
                if (uint16_t unit = Cp932Character(c, trail)) {
                    AppendUtf8(out, unit);
                    i += 2;
                    continue;
                }
                // When the second byte cannot be a trail byte, only the lead is escaped and the
                // second is read afresh: 0x81 followed by a quote still gets the quote escaped as
                // \" in quoted text.
                if (IsCp932TrailByte(trail)) {
                    // A pair with no character: kept together, so its
                    // second byte is not shown as a character of its own.
                    AppendEscaped(out, c);
                    AppendEscaped(out, trail);
                    i += 2;
                    continue;
                }
            }
        }
        // Reached by every byte from 0x80 up in Charset::Bytes, and by those the other charsets
        // could not decode, such as a lead byte at the very end.
        AppendEscaped(out, c);
        ++i;
    }
    return out;
}
