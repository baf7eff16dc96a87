// Characters as lint sees them (lint_characters.h).
#include "lint_characters.h"

#include <cctype>

#include "text_decode.h"
#include "messages.h"

// Recognises characters at a byte position in both code page 932 and UTF-8, and measures text in
// whole characters. The lookups take a bare pointer and answer with a length in bytes, where zero
// means no match. The length function asks the full-width lookup first, and the distance function
// compares the character lists built just above it.
std::string Lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative char, which bytes past ASCII can
    // be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Each && looks at the next byte only after the one before it matched, so in zero-terminated text
// a match attempt stops at the terminator.
FullWidthForm FullWidthAt(const char* p) {
    auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    if (b(0) == 0x81 && b(1) == 0x96) return {2, '*', 0xFF0A};
    if (b(0) == 0x81 && b(1) == 0x40) return {2, ' ', 0x3000};
    // For 82 52 the difference is 3, giving '3' and U+FF13.
    if (b(0) == 0x82 && b(1) >= 0x4F && b(1) <= 0x58) return {2, static_cast<char>('0' + b(1) - 0x4F), 0xFF10u + b(1) - 0x4F};
    if (b(0) == 0xFA && b(1) == 0x57) return {2, '"', 0xFF02};
    // Opening and closing quotes both map to the plain quote; only the code point keeps them
    // apart.
    if (b(0) == 0x81 && (b(1) == 0x67 || b(1) == 0x68)) return {2, '"', 0x201Cu + b(1) - 0x67};
    if (b(0) == 0xEF && b(1) == 0xBC) {
        if (b(2) == 0x8A) return {3, '*', 0xFF0A};
        if (b(2) == 0x82) return {3, '"', 0xFF02};
        if (b(2) >= 0x90 && b(2) <= 0x99) return {3, static_cast<char>('0' + b(2) - 0x90), 0xFF10u + b(2) - 0x90};
    }
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return {3, ' ', 0x3000};
    if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) == 0x9C || b(2) == 0x9D)) return {3, '"', 0x201Cu + b(2) - 0x9C};
    return {0, 0, 0};
}

HiddenCharacter HiddenAt(const char* p) {
    auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    if (b(0) == 0xC2 && b(1) == 0xA0) return {2, _("no-break space (U+00A0)")};
    if (b(0) == 0xE2 && b(1) == 0x80) {
        if (b(2) >= 0x80 && b(2) <= 0x8A) return {3, _("typographic space (U+2000-U+200A)")};
        if (b(2) == 0x8B) return {3, _("zero-width space (U+200B)")};
        if (b(2) == 0x8C || b(2) == 0x8D) return {3, _("zero-width joiner or non-joiner (U+200C, U+200D)")};
        if (b(2) == 0xAF) return {3, _("narrow no-break space (U+202F)")};
    }
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0xA0) return {3, _("word joiner (U+2060)")};
    switch (b(0)) {
    case 0x0B: return {1, _("vertical tab (0x0B)")};
    case 0x0C: return {1, _("form feed (0x0C)")};
    case 0x1B: return {1, _("escape (0x1B)")};
    case 0x7F: return {1, _("delete (0x7F)")};
    case 0xA0: return {1, _("byte 0xA0 (a no-break space in Latin-1)")};
    default: break;
    }
    // Other control bytes but the line ends, tab, zero and end-of-file.
    if (b(0) >= 0x01 && b(0) < 0x20 && b(0) != '\t' && b(0) != '\n' && b(0) != '\r' && b(0) != 0x1A) {
        return {1, _("control byte")};
    }
    return {0, nullptr};
}

size_t CharacterLength(const char* p) {
    // This must come first: E3 80 80 is three bytes in UTF-8, but its first byte is also a code
    // page 932 lead byte and would give 2.
    if (FullWidthForm f = FullWidthAt(p); f.length != 0) return f.length;
    return IsCp932LeadByte(static_cast<unsigned char>(*p)) && p[1] != 0 ? 2 : 1;
}

std::vector<uint32_t> Characters(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // A lead byte that ends the text has no partner and is taken as a single byte.
        if (IsCp932LeadByte(c) && i + 1 < text.size()) {
            // The second byte is not lowercased, since 83 41 and 83 61 are different characters.
            out.push_back(c << 8 | static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.push_back(static_cast<uint32_t>(std::tolower(c)));
            ++i;
        }
    }
    return out;
}

// A differing two-byte character is one differing unit, and ASCII case makes no difference.
size_t CharacterDistance(const std::string& a, const std::string& b) { return Distance(Characters(a), Characters(b)); }
