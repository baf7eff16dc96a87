// An editor's text and the description's bytes. The editor holds decoded
// text (UTF-8 here, as the protocol carries it) and counts columns in its
// own units; the driver reads bytes in the description's code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_decode.h"

using Bytes = std::vector<unsigned char>;

// How a client counts the characters of a line.
enum class PositionUnits { Utf8, Utf16, Utf32 };

const char* PositionUnitsName(PositionUnits units);

// The code point of the UTF-8 sequence at text[i] and its length; a
// broken sequence reads as one byte, U+FFFD.
struct CodePoint {
    uint32_t value;
    uint32_t length;
};
CodePoint CodePointAt(std::string_view text, size_t i);

// Units of one code point in the client's count.
uint32_t UnitsOf(uint32_t codePoint, PositionUnits units);

// Where each line of a text begins. CR LF, LF and a lone CR end a line,
// as both the protocol and the description reader have it.
std::vector<uint32_t> LineStarts(std::string_view text);
// Where a line's text ends, before its line end.
size_t LineEndOf(std::string_view text, const std::vector<uint32_t>& starts, size_t line);

struct TextPosition {
    uint32_t line;       // from 0
    uint32_t character;  // from 0, in the client's units
};

// The offset in text of a client's position; a line or column past the
// end is taken as the end of the text or of the line.
size_t OffsetOf(std::string_view text, const std::vector<uint32_t>& starts, TextPosition position,
                PositionUnits units);
// The client's position of an offset in text (an offset inside a
// character counts as that character's start).
TextPosition PositionOfOffset(std::string_view text, const std::vector<uint32_t>& starts, size_t offset,
                              PositionUnits units);

// A character the description's code page has no code for.
struct Unencodable {
    uint32_t textOffset;
    uint32_t codePoint;
};

// A character whose bytes in the description are fewer or more than in
// the editor's text (code page 932: one or two bytes for two to four).
// Everything between two of them has the same bytes in both, line ends
// included, so the two have the same lines.
struct LengthChange {
    uint32_t byteOffset;
    uint32_t textOffset;
    uint8_t bytes;
    uint8_t textBytes;
};

// The description's bytes for an editor's text. A character code page
// 932 cannot hold becomes '?', as the system's conversion makes it. A
// leading U+FEFF becomes the UTF-8 byte order mark in either charset: it
// is what such a file begins with. *changes, when given, gets the
// characters whose length differs, in order.
Bytes EncodeText(std::string_view text, Charset charset, std::vector<Unencodable>* unencodable,
                 std::vector<LengthChange>* changes = nullptr);

// The offset in the editor's text of a byte of the description EncodeText
// made of it; a byte inside a character is that character's start.
size_t TextOffsetOf(const std::vector<LengthChange>& changes, size_t byteOffset);
// The other way: the byte EncodeText made of an offset in the editor's
// text (a character boundary; one inside a character gives its first byte).
size_t ByteOffsetOf(const std::vector<LengthChange>& changes, size_t textOffset);

// Bytes of one character of the editor's text in the description.
uint32_t EncodedLength(uint32_t codePoint, Charset charset);

// Code page 932's code for a character, the one EncodeText writes: one or
// two bytes (the second 0 for one), or {0,0} for none.
struct Cp932Code {
    unsigned char lead;
    unsigned char trail;
};
Cp932Code Cp932CodeOf(uint32_t codePoint);

// The most codes code page 932 has for one character (U+2235 and U+FFE2
// have three: a JIS code, an NEC one and an IBM one).
constexpr int kMaxCp932Codes = 3;

// Every code code page 932 has for a character, as lead << 8 | trail (a
// single byte as itself): the one EncodeText writes first, the others in
// ascending order. A file may hold any of them; an editor decodes them
// all to the same character. count is 0 for a character with none.
struct Cp932Codes {
    uint16_t code[kMaxCp932Codes];
    int count;
};
Cp932Codes Cp932CodesOf(uint32_t codePoint);

// The column in the client's units of a byte column (from 1, the
// description reader's count, a byte order mark not counted) in one line.
uint32_t UnitsOfByteColumn(std::string_view line, uint32_t byteColumn, Charset charset, PositionUnits units,
                           bool firstLine);
