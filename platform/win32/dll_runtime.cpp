// The little of the C runtime that the DLLs need, so they link without
// one: the compiler turns copies and clears of records into calls of
// memcpy, memmove, memset and memcmp, and the description reader finds
// line ends with memchr. Built without builtins, so the loops are never
// turned back into calls of themselves. A DLL linked with this has no
// start-up code and imports nothing but the Win32 functions it calls.
#include <cstddef>

extern "C" {

// Whole words where there are whole words left: the description reader
// copies every line. x86 reads and writes unaligned words.
using Word = size_t;
// The typedef form: clang takes a lowered alignment from a typedef only,
// and ignores it on an alias declaration.
typedef size_t UnalignedWord __attribute__((may_alias, aligned(1)));

void* memcpy(void* to, const void* from, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    for (; n >= sizeof(Word); n -= sizeof(Word), d += sizeof(Word), s += sizeof(Word)) {
        *reinterpret_cast<UnalignedWord*>(d) = *reinterpret_cast<const UnalignedWord*>(s);
    }
    while (n--) *d++ = *s++;
    return to;
}

void* memmove(void* to, const void* from, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        while (n--) d[n] = s[n];
    }
    return to;
}

void* memset(void* to, int value, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    while (n--) *d++ = static_cast<unsigned char>(value);
    return to;
}

// A word at a time: a word that holds the byte has a zero byte once
// the byte is xored away, which the borrow test below finds. It never
// reads beyond the n bytes.
void* memchr(const void* from, int value, size_t n) {
    const auto* s = static_cast<const unsigned char*>(from);
    const auto c = static_cast<unsigned char>(value);
    constexpr Word kLow = ~Word{0} / 255;  // 0x01 in every byte
    constexpr Word kHigh = kLow << 7;      // 0x80 in every byte
    const Word pattern = kLow * c;
    for (; n >= sizeof(Word); n -= sizeof(Word), s += sizeof(Word)) {
        Word x = *reinterpret_cast<const UnalignedWord*>(s) ^ pattern;
        if (((x - kLow) & ~x & kHigh) != 0) break;
    }
    for (; n--; ++s) {
        if (*s == c) return const_cast<unsigned char*>(s);
    }
    return nullptr;
}

int memcmp(const void* a, const void* b, size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; n--; ++x, ++y) {
        if (*x != *y) return *x < *y ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
