// Texts of a description or image shown as people read them. The driver
// shows every text in the Japanese ANSI code page (932), so that is how
// texts are decoded by default; what does not decode stays as \xNN, so
// no byte is ever lost or guessed.
#pragma once

#include <cstdint>
#include <string>

enum class Charset {
    Cp932,  // code page 932, as the driver shows the texts
    Utf8,   // UTF-8, for descriptions written for other tools
    Bytes,  // every byte outside printable ASCII as \xNN
};

// "cp932", "utf-8", "bytes"; false for anything else.
bool ParseCharset(const std::string& name, Charset* charset);
const char* CharsetName(Charset charset);

// One character decoded from code page 932: its UTF-16 unit, or 0 when
// the bytes are no character. Half-width katakana are told by their
// byte; double-byte characters come from the system's code page 932
// table (the same table on every build: tested on both). The
// user-defined area (lead bytes 0xF0-0xF9) and the single bytes 0x80,
// 0xA0 and 0xFD-0xFF are no characters: the driver's fonts give them no
// shape, so they stay escaped.
uint16_t Cp932Character(unsigned char lead, unsigned char trail);
bool IsCp932LeadByte(unsigned char c);
bool IsCp932TrailByte(unsigned char c);

// The text for a terminal, in UTF-8: decoded by `charset`, control bytes
// and undecodable bytes as \xNN. Inside quotes (quoted = true) a double
// quote, a backslash and a line end are escaped too (\" \\ \n), so the
// text reads back unambiguously.
std::string ShownText(const std::string& bytes, Charset charset, bool quoted = false);

// The bytes of the character that begins at text[i], as `charset` reads
// it (a pair with no character counts as one, as ShownText keeps it).
size_t CharacterBytes(const std::string& text, size_t i, Charset charset);

// Columns a terminal gives the UTF-8 text: two for East Asian wide and
// full-width characters, one for the rest.
size_t DisplayWidth(const std::string& utf8);

// A code point as UTF-8.
void AppendUtf8(std::string& out, uint32_t codePoint);
