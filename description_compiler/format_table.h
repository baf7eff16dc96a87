// The description format and the image format, described once: the
// keywords of a description and their ids. The compiler, lint and every
// tool that names a keyword read them from here. Header-only and
// constexpr: the DLL may include it.
#pragma once

#include <cstdint>

// Each keyword's name (its text after the '*') and id, in the order the
// compiler's keyword table lists them. The ids are part of the format,
// not the table's order.
#define QTR_KEYWORDS(X)       \
    X(Version, 1)             \
    X(PrivateID, 2)           \
    X(FriendlyName, 3)        \
    X(PrinterName, 4)         \
    X(PPM, 5)                 \
    X(Flags, 6)               \
    X(DefaultLocalTime, 25)   \
    X(PresetFlags, 7)         \
    X(DefaultMemorySize, 8)   \
    X(MemorySize, 9)          \
    X(SupportFeature, 26)     \
    X(DefaultResolution, 10)  \
    X(Resolution, 11)         \
    X(DefaultInputSlot, 12)   \
    X(InputSlot, 13)          \
    X(InputDevice, 14)        \
    X(OptionDevice, 15)       \
    X(FormDevice, 16)         \
    X(MaxForm, 17)            \
    X(MinForm, 18)            \
    X(DefaultForm, 19)        \
    X(FormPort, 20)           \
    X(FormLand, 21)           \
    X(FormPortCompatible, 22) \
    X(FormLandCompatible, 23) \
    X(Application, 24)

enum class Keyword : int32_t {
    None = 0,  // the line begins with no keyword
#define QTR_KEYWORD_ID(name, id) name = id,
    QTR_KEYWORDS(QTR_KEYWORD_ID)
#undef QTR_KEYWORD_ID
};

#define QTR_KEYWORD_COUNT(name, id) +1
constexpr int32_t kKeywordCount = 0 QTR_KEYWORDS(QTR_KEYWORD_COUNT);
#undef QTR_KEYWORD_COUNT

// Ids run from 1 to the count, so a table indexed by id has no holes.
#define QTR_KEYWORD_IN_RANGE(name, id) static_assert(id >= 1 && id <= kKeywordCount);
QTR_KEYWORDS(QTR_KEYWORD_IN_RANGE)
#undef QTR_KEYWORD_IN_RANGE

constexpr int32_t IdOf(Keyword keyword) { return static_cast<int32_t>(keyword); }
