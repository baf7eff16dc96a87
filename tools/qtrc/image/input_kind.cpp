#include "input_kind.h"

#include <cstddef>
#include <cstring>

#include "format_table.h"
#include "image_view.h"
#include "text_decode.h"
#include "messages.h"
#include "text_out.h"

namespace {

bool StartsWith(const Bytes& bytes, const char* magic, size_t length) {
    return bytes.size() >= length && memcmp(bytes.data(), magic, length) == 0;
}

struct Signature {
    const char* magic;
    size_t length;
    const char* what;
    bool printable;  // the magic is plain text: the bytes after it must be binary too
};

const Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 8, N_("a PNG picture"), false},
    {"\xFF\xD8\xFF", 3, N_("a JPEG picture"), false},
    {"GIF8", 4, N_("a GIF picture"), true},
    {"BM", 2, nullptr, true},  // too short to tell alone
    {"%PDF-", 5, N_("a PDF document"), true},
    {"PK\x03\x04", 4, N_("a ZIP archive"), false},
    {"\x1F\x8B", 2, N_("gzip-compressed data"), false},
    {"\x78\x9C", 2, N_("zlib-compressed data"), true},
    {"\x78\xDA", 2, N_("zlib-compressed data"), true},
    {"\x78\x01", 2, N_("zlib-compressed data"), true},
    {"BZh", 3, N_("bzip2-compressed data"), true},
    {"\xFD" "7zXZ", 5, N_("xz-compressed data"), false},
    {"\x7F" "ELF", 4, N_("a program (ELF)"), false},
    {"MZ", 2, nullptr, true},
};

// A byte no description holds on purpose: a zero byte or a control byte
// other than the line ends, tab, form feed, escape and end-of-file. (The
// few a description may hold by mistake are lint's to report.)
bool IsBinaryByte(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0x0B && c != 0x0C && c != 0x1A && c != 0x1B;
}

// A picture or document whose magic is text (GIF8, %PDF-) is told from a
// description that happens to begin so by what follows: a GIF's screen
// size and colours, a PDF's compressed streams or its marker line of bytes
// above 127 right after the first line.
bool BinaryAfterTextMagic(const Bytes& bytes, size_t magicLength) {
    size_t n = bytes.size() < kClassifiedHead ? bytes.size() : kClassifiedHead;
    for (size_t i = magicLength; i < n; ++i) {
        if (IsBinaryByte(bytes[i])) return true;
    }
    size_t line = magicLength;
    while (line < n && bytes[line] != '\n' && bytes[line] != '\r') ++line;
    while (line < n && (bytes[line] == '\n' || bytes[line] == '\r')) ++line;
    if (line >= n || bytes[line] != '%') return false;
    size_t high = 0;
    for (size_t i = line + 1; i < n && i < line + 9 && bytes[i] >= 0x80; ++i) ++high;
    return high >= 4;
}

// UTF-16 text: zero bytes on one side of the pairs, hardly any on the other.
const char* Utf16Order(const Bytes& bytes) {
    if (StartsWith(bytes, "\xFF\xFE", 2)) return N_("little-endian");
    if (StartsWith(bytes, "\xFE\xFF", 2)) return N_("big-endian");
    size_t n = bytes.size() < kClassifiedHead ? bytes.size() & ~size_t{1} : kClassifiedHead;
    if (n < 4) return nullptr;
    size_t zeroEven = 0, zeroOdd = 0;
    for (size_t i = 0; i < n; i += 2) {
        zeroEven += bytes[i] == 0;
        zeroOdd += bytes[i + 1] == 0;
    }
    size_t pairs = n / 2;
    if (zeroOdd * 10 >= pairs * 4 && zeroEven * 20 <= pairs) return N_("little-endian");
    if (zeroEven * 10 >= pairs * 4 && zeroOdd * 20 <= pairs) return N_("big-endian");
    return nullptr;
}

// Bytes of the first N that are no part of a character of code page 932:
// the single bytes without one, and lead bytes without a trail byte.
size_t NotCp932(const Bytes& bytes, size_t n) {
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
        if (IsCp932LeadByte(c) && i + 1 < n && IsCp932TrailByte(bytes[i + 1])) {
            ++i;
            continue;
        }
        bad += i + 1 < n || !IsCp932LeadByte(c);  // a pair cut at the end is no fault
    }
    return bad;
}

// Bytes of the first N that are no part of a UTF-8 sequence.
size_t NotUtf8(const Bytes& bytes, size_t n) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), n);
    size_t bad = 0;
    for (size_t i = 0; i < n;) {
        const size_t length = bytes[i] < 0x80 ? 1 : Utf8SequenceAt(text, i);
        bad += length == 0;
        i += length == 0 ? 1 : length;
    }
    return bad;
}

}  // namespace

bool HasImageHeader(const Bytes& bytes) {
    const uint32_t length = ReadU32LE(bytes.data(), bytes.size(), offsetof(ImageHeader, ImageLength));
    const uint32_t firstItem = ReadU32LE(bytes.data(), bytes.size(), offsetof(ImageHeader, FriendlyNameOffset));
    return firstItem == kImageHeaderSize && length >= kImageHeaderSize && length % 4 == 0;
}

bool HasCacheExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_of("/\\", dot) != std::string::npos) return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return extension == "QTC";
}

InputFacts ClassifyInput(const Bytes& bytes) {
    InputFacts facts;
    if (bytes.empty()) {
        facts.kind = InputKind::Empty;
        return facts;
    }
    if (HasImageHeader(bytes)) {
        facts.imageLength = ReadU32LE(bytes.data(), bytes.size(), offsetof(ImageHeader, ImageLength));
        facts.kind = facts.imageLength > bytes.size() ? InputKind::TruncatedImage : InputKind::Image;
        return facts;
    }
    if (const char* order = Utf16Order(bytes)) {
        facts.kind = InputKind::Utf16Text;
        facts.what = order;
        return facts;
    }
    for (const Signature& s : kSignatures) {
        if (s.what != nullptr && StartsWith(bytes, s.magic, s.length) &&
            (!s.printable || BinaryAfterTextMagic(bytes, s.length))) {
            facts.kind = InputKind::Binary;
            facts.what = s.what;
            return facts;
        }
    }
    // Text has few control bytes and few bytes that are no character of
    // the code page it is written in (932 or UTF-8, whichever fits it
    // better); a description may hold a stray one or two, which lint
    // reports. Random or compressed data has about one in five.
    size_t n = bytes.size() < kClassifiedHead ? bytes.size() : kClassifiedHead;
    size_t control = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = bytes[i];
        control += c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0x1A && c != 0x0C;
    }
    const size_t notCp932 = NotCp932(bytes, n), notUtf8 = NotUtf8(bytes, n);
    if ((control + (notCp932 < notUtf8 ? notCp932 : notUtf8)) * 8 > n) {
        facts.kind = InputKind::Binary;
        facts.what = N_("binary data");
    }
    return facts;
}

IoFailure ReadClassifiedInput(const std::string& name, Bytes* bytes, InputFacts* facts) {
    bool binary = false;
    IoFailure failure = ReadInputHeadFirst(name, kClassifiedHead, [&](const Bytes& head) {
        *facts = ClassifyInput(head);
        binary = facts->kind == InputKind::Binary;
        return !binary;
    }, bytes);
    if (!failure.failed && !binary) *facts = ClassifyInput(*bytes);
    return failure;
}
