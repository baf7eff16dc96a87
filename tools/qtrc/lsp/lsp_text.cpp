/*
 * Converts between offsets in the editor's UTF-8 text, a client's line and column, and byte
 * offsets in the encoded description. LineStarts makes the line table that the position functions
 * take, so text and table must belong together; they then step through a line with CodePointAt and
 * UnitsOf. EncodeText writes the description's bytes and notes where lengths differ, and
 * TextOffsetOf and ByteOffsetOf search those notes. The one shared state is the table of code page
 * 932 codes, filled at first use and only read afterwards.
 */
#include "lsp_text.h"

#include <algorithm>
#include <array>
#include <memory>

#include "text_out.h"

const char* PositionUnitsName(PositionUnits units) {
    switch (units) {
    case PositionUnits::Utf8: return "utf-8";
    case PositionUnits::Utf16: return "utf-16";
    case PositionUnits::Utf32: return "utf-32";
    }
    // Reached only by a value outside the enum; UTF-16 is the protocol's default.
    return "utf-16";
}

CodePoint CodePointAt(std::string_view text, size_t i) {
    const size_t length = Utf8SequenceAt(text, i);
    // The length is 1, not 0, so that loops which advance by it always move on.
    if (length == 0) return {0xFFFD, 1};
    const auto c = static_cast<unsigned char>(text[i]);
    // The shift leaves just the lead byte's value bits. For E3 81 82 the length is 3, the mask
    // 0x0F and the start value 3; the two following bytes add six bits each, giving 0xC1 and then
    // 0x3042.
    uint32_t value = length == 1 ? c : c & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) value = value << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    return {value, static_cast<uint32_t>(length)};
}

// The caller must pass a line below starts.size(), as starts[line] is read unchecked. The loop
// stops at the line's start, so an empty line gives an empty range.
size_t LineEndOf(std::string_view text, const std::vector<uint32_t>& starts, size_t line) {
    size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
    while (end > starts[line] && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    return end;
}

uint32_t UnitsOf(uint32_t codePoint, PositionUnits units) {
    switch (units) {
    case PositionUnits::Utf8: return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    // A code point from U+10000 up takes a surrogate pair in UTF-16.
    case PositionUnits::Utf16: return codePoint >= 0x10000 ? 2 : 1;
    case PositionUnits::Utf32: return 1;
    }
    return 1;
}

std::vector<uint32_t> LineStarts(std::string_view text) {
    // The first 0 gives even an empty text one line. A text that ends in a line end gets a last,
    // empty line starting at text.size().
    std::vector<uint32_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        // Stepping on to the LF makes CR LF end one line, not two: "a\r\nb" gives 0 and 3.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\r' || text[i] == '\n') starts.push_back(static_cast<uint32_t>(i + 1));
    }
    return starts;
}

namespace {

// The end of a line's text, before its line end.
size_t LineEnd(std::string_view text, const std::vector<uint32_t>& starts, size_t line) {
    size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
    // The last line has no line end to take off. For the others LF is removed before CR, the
    // reverse of how they are written.
    if (line + 1 < starts.size()) {
        if (end > starts[line] && text[end - 1] == '\n') --end;
        if (end > starts[line] && text[end - 1] == '\r') --end;
    }
    return end;
}

}  // namespace

size_t OffsetOf(std::string_view text, const std::vector<uint32_t>& starts, TextPosition position,
                PositionUnits units) {
    if (position.line >= starts.size()) return text.size();
    const size_t end = LineEnd(text, starts, position.line);
    size_t at = starts[position.line];
    uint32_t counted = 0;
    while (at < end && counted < position.character) {
        CodePoint c = CodePointAt(text, at);
        counted += UnitsOf(c.value, units);
        // A position inside a character (half a surrogate pair) is after it.
        at += c.length;
    }
    return at;
}

TextPosition PositionOfOffset(std::string_view text, const std::vector<uint32_t>& starts, size_t offset,
                              PositionUnits units) {
    if (offset > text.size()) offset = text.size();
    // The search keeps starts[low] <= offset, true at first because starts[0] is 0, and every
    // start from high on is past offset. With starts 0, 3, 7 and offset 5, low goes to 1, high to
    // 2, and the line is 1.
    size_t line = 0, low = 0, high = starts.size();
    while (high - low > 1) {
        size_t middle = (low + high) / 2;
        if (starts[middle] <= offset) low = middle;
        else high = middle;
    }
    line = low;
    uint32_t units_ = 0;
    for (size_t at = starts[line]; at < offset;) {
        CodePoint c = CodePointAt(text, at);
        // Stops before a character that reaches past offset, so its units are not counted.
        if (at + c.length > offset) break;
        units_ += UnitsOf(c.value, units);
        at += c.length;
    }
    return {static_cast<uint32_t>(line), units_};
}

namespace {

// Code page 932 backwards: every code of each character, the one written
// first. Built once, at first use, from the same table the tool decodes
// with, so the count of codes is the decoder's.
using Cp932Table = std::array<Cp932Codes, 0x10000>;

// Which of two codes of one character EncodeText writes: the lower one,
// but an IBM extension code (FAxx-FCxx) over the NEC-selected copy of it
// (EDxx, EExx), as the system's conversion picks them.
bool WrittenBefore(uint16_t a, uint16_t b) {
    const bool necSelectedA = (a >> 8) == 0xED || (a >> 8) == 0xEE;
    const bool necSelectedB = (b >> 8) == 0xED || (b >> 8) == 0xEE;
    // When just one of the two is an NEC-selected copy, the other goes first whatever its value:
    // 0xFA5C comes before 0xED40.
    if (necSelectedA != necSelectedB) return necSelectedB;
    return a < b;
}

const Cp932Table& TableOf932() {
    static const std::unique_ptr<Cp932Table> table = [] {
        // make_unique zeroes the array, so each count starts at 0.
        auto t = std::make_unique<Cp932Table>();
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const uint16_t unit = Cp932Character(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                // 0 means that the pair of bytes has no character, so it adds no code.
                if (unit == 0) continue;
                Cp932Codes& codes = (*t)[unit];
                if (codes.count == kMaxCp932Codes) continue;  // no table has more; kept safe
                // Lead bytes run in the outer loop and trail bytes in the inner one, which puts
                // each character's codes in ascending order.
                codes.code[codes.count++] = static_cast<uint16_t>(lead << 8 | trail);
            }
        }
        for (Cp932Codes& codes : *t) {
            // Codes come in ascending order: the written one goes first, the
            // others keep their order.
            uint16_t* written = std::min_element(codes.code, codes.code + codes.count, WrittenBefore);
            // Moves the written code to the front and shifts those before it up by one: A, B, C
            // with B written becomes B, A, C. With a count of 0 the range is empty and nothing
            // moves.
            std::rotate(codes.code, written, written + (codes.count > 0 ? 1 : 0));
        }
        return t;
    }();
    return *table;
}

}  // namespace

Cp932Codes Cp932CodesOf(uint32_t codePoint) {
    if (codePoint < 0x80) return {{static_cast<uint16_t>(codePoint)}, 1};
    // Half-width katakana are single bytes, U+FF61 to U+FF9F giving 0xA1 to 0xDF. The table is
    // filled from two-byte codes only, so they must be answered here.
    if (codePoint >= 0xFF61 && codePoint <= 0xFF9F) return {{static_cast<uint16_t>(0xA1 + (codePoint - 0xFF61))}, 1};
    // The table has 0x10000 entries; this keeps the index below inside it.
    if (codePoint >= 0x10000) return {{}, 0};
    return TableOf932()[codePoint];
}

Cp932Code Cp932CodeOf(uint32_t codePoint) {
    const Cp932Codes codes = Cp932CodesOf(codePoint);
    // U+0000 also comes out as {0, 0}, through its own code 0, so a caller must tell it from a
    // character with no code by the code point.
    if (codes.count == 0) return {0, 0};
    const uint16_t code = codes.code[0];
    if (code < 0x100) return {static_cast<unsigned char>(code), 0};
    return {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF)};
}

uint32_t EncodedLength(uint32_t codePoint, Charset charset) {
    if (charset != Charset::Cp932) return UnitsOf(codePoint, PositionUnits::Utf8);
    Cp932Code code = Cp932CodeOf(codePoint);
    if (code.lead == 0 && codePoint != 0) return 1;  // '?'
    return code.trail != 0 ? 2 : 1;
}

// Both lists are added to, not cleared, and are left alone when the charset is not code page 932.
Bytes EncodeText(std::string_view text, Charset charset, std::vector<Unencodable>* unencodable,
                 std::vector<LengthChange>* changes) {
    Bytes out;
    out.reserve(text.size());
    size_t i = 0;
    // The mark has the same three bytes on both sides, so it needs no entry in changes.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        out.insert(out.end(), {0xEF, 0xBB, 0xBF});
        i = 3;
    }
    if (charset != Charset::Cp932) {
        out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(i), text.end());
        return out;
    }
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // ASCII is the same in both encodings. Taking it here also keeps U+0000 from the lead == 0
        // test below, which would make it '?'.
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        CodePoint point = CodePointAt(text, i);
        Cp932Code code = Cp932CodeOf(point.value);
        const size_t at = out.size();
        if (code.lead == 0) {
            if (unencodable != nullptr) unencodable->push_back({static_cast<uint32_t>(i), point.value});
            out.push_back('?');
        } else {
            out.push_back(code.lead);
            if (code.trail != 0) out.push_back(code.trail);
        }
        // Only a difference in length is noted; a two-byte character written as two bytes shifts
        // nothing after it.
        if (changes != nullptr && out.size() - at != point.length) {
            changes->push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(i), static_cast<uint8_t>(out.size() - at),
                                static_cast<uint8_t>(point.length)});
        }
        i += point.length;
    }
    return out;
}

// Finds the last change at or before the offset; changes must be in ascending order, as EncodeText
// adds them. For one ASCII letter, then a character of three text bytes written as two, the change
// is at 1 in both: byte 2 gives 1, the character's start, and byte 3 gives 1 + 3 + 0 = 4.
size_t TextOffsetOf(const std::vector<LengthChange>& changes, size_t byteOffset) {
    auto after = std::upper_bound(changes.begin(), changes.end(), byteOffset,
                                  [](size_t b, const LengthChange& c) { return b < c.byteOffset; });
    // Before the first change, or with none, both offsets are equal.
    if (after == changes.begin()) return byteOffset;
    const LengthChange& c = *(after - 1);
    if (byteOffset < c.byteOffset + c.bytes) return c.textOffset;
    return c.textOffset + c.textBytes + (byteOffset - c.byteOffset - c.bytes);
}

// Mirrors TextOffsetOf with the two sides swapped: in the same example text offset 4 gives 1 + 2 +
// 0 = 3.
size_t ByteOffsetOf(const std::vector<LengthChange>& changes, size_t textOffset) {
    auto after = std::upper_bound(changes.begin(), changes.end(), textOffset,
                                  [](size_t t, const LengthChange& c) { return t < c.textOffset; });
    if (after == changes.begin()) return textOffset;
    const LengthChange& c = *(after - 1);
    if (textOffset < c.textOffset + c.textBytes) return c.byteOffset;
    return c.byteOffset + c.bytes + (textOffset - c.textOffset - c.textBytes);
}

uint32_t UnitsOfByteColumn(std::string_view line, uint32_t byteColumn, Charset charset, PositionUnits units,
                           bool firstLine) {
    size_t at = 0;
    uint32_t counted = 0;
    // The client's count includes the mark but byteColumn does not, so counted starts at its units
    // (3 in UTF-8, 1 in UTF-16) while bytes starts at 0.
    if (firstLine && line.substr(0, 3) == "\xEF\xBB\xBF") {
        at = 3;
        counted = UnitsOf(0xFEFF, units);
    }
    uint32_t bytes = 0;
    // Column 0 is taken as column 1, which avoids wrapping below zero.
    const uint32_t wanted = byteColumn > 0 ? byteColumn - 1 : 0;
    while (at < line.size() && bytes < wanted) {
        CodePoint c = CodePointAt(line, at);
        // Measures the character as the description holds it, while at moves by its UTF-8 length.
        // In code page 932, column 4 after one ASCII letter and one two-byte character wants 3
        // bytes and gives 2 units in UTF-16.
        const uint32_t length = EncodedLength(c.value, charset);
        if (bytes + length > wanted) break;  // inside the character: its start
        bytes += length;
        counted += UnitsOf(c.value, units);
        at += c.length;
    }
    return counted;
}
