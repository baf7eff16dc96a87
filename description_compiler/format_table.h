// The description format and the image format, described once: the
// keywords of a description and their ids, the items of the image (where
// the header keeps them, their entries, limits and text rooms) and the
// little-endian reader of its words. The compiler's dispatch, staging
// record and layout, lint and every qtrc reader of images read them from
// here. Header-only and constexpr: the DLL may include it.
//
// Adding a keyword: a line in QTR_KEYWORDS (its next free id), a handler
// in keyword_dispatch.cpp's switch, and a row of qtrc lsp's keyword docs;
// one that fills an item also a row in QTR_ITEMS, its staging field and
// its step in image_layout.cpp's walk.
// Changing a list's limit or a name's room: its row in QTR_ITEMS; the
// staging record, the dispatch and the tools all follow it. Entry texts
// share one staged shape: their room is kTextCapacity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiled_image.h"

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

// The most bytes a text takes in the staging record, its zero included.
constexpr int32_t kNameCapacity = 128;  // 127 characters and a zero
constexpr int32_t kTextCapacity = 80;   // 79 characters and a zero

// The shape of an item's entries in the image.
enum class EntryShape { Text, MemorySize, TextValue, Resolution, Form };

// Bytes of one entry of the shape (0 for a bare text).
constexpr uint32_t ShapeSize(EntryShape shape) {
    switch (shape) {
    case EntryShape::MemorySize: return sizeof(MemorySizeEntry);
    case EntryShape::TextValue: return sizeof(TextValueEntry);
    case EntryShape::Resolution: return sizeof(ResolutionEntry);
    case EntryShape::Form: return sizeof(FormEntry);
    case EntryShape::Text: return 0;
    }
    return 0;
}

// Which 4-byte word of an entry holds its text's offset; -1: no text.
constexpr int TextWordOf(EntryShape shape) {
    switch (shape) {
    case EntryShape::TextValue: return static_cast<int>(offsetof(TextValueEntry, TextOffset) / 4);
    case EntryShape::Resolution: return static_cast<int>(offsetof(ResolutionEntry, TextOffset) / 4);
    case EntryShape::Form: return static_cast<int>(offsetof(FormEntry, TextOffset) / 4);
    case EntryShape::Text:
    case EntryShape::MemorySize: return -1;
    }
    return -1;
}

// The items of the image, in image order, one row each:
//   name      also the keyword that fills it; its header fields are <name>Offset
//             and, for a list, <name>Count
//   kind      One (a name or a block) or List
//   shape     its entries' EntryShape
//   limit     most entries (1 for One)
//   room      bytes of each text in the staging record, zero included; 0: none
//   value     Decimal or Hexadecimal, as a description writes its values
#define QTR_ITEMS(X)                                                        \
    X(FriendlyName, One, Text, 1, kNameCapacity, Decimal)                   \
    X(PrinterName, One, Text, 1, kNameCapacity, Decimal)                    \
    X(DefaultMemorySize, One, MemorySize, 1, 0, Decimal)                    \
    X(MemorySize, List, MemorySize, 16, 0, Decimal)                         \
    X(SupportFeature, List, TextValue, 16, kTextCapacity, Hexadecimal)      \
    X(Resolution, List, Resolution, 16, kTextCapacity, Decimal)             \
    X(DefaultInputSlot, One, TextValue, 1, kTextCapacity, Decimal)          \
    X(InputSlot, List, TextValue, 16, kTextCapacity, Decimal)               \
    X(InputDevice, List, TextValue, 32, kTextCapacity, Hexadecimal)         \
    X(OptionDevice, List, TextValue, 32, kTextCapacity, Hexadecimal)        \
    X(FormDevice, List, TextValue, 32, kTextCapacity, Hexadecimal)          \
    X(DefaultForm, One, Form, 1, kTextCapacity, Decimal)                    \
    X(FormPort, List, Form, 32, kTextCapacity, Decimal)                     \
    X(FormLand, List, Form, 32, kTextCapacity, Decimal)                     \
    X(FormPortCompatible, List, Form, 32, kTextCapacity, Decimal)           \
    X(FormLandCompatible, List, Form, 32, kTextCapacity, Decimal)           \
    X(Application, List, TextValue, 64, kTextCapacity, Hexadecimal)

enum class Item : int32_t {
#define QTR_ITEM_ID(name, kind, shape, limit, room, value) name,
    QTR_ITEMS(QTR_ITEM_ID)
#undef QTR_ITEM_ID
};

struct ItemInfo {
    const char* name;
    Item item;
    Keyword keyword;  // the statement that fills it
    uint32_t ImageHeader::*offsetField;
    uint32_t ImageHeader::*countField;  // null for names and blocks
    uint32_t offsetAt;  // where the header keeps the offset field
    uint32_t countAt;   // and the count field; 0 for names and blocks
    EntryShape shape;
    uint32_t limit;        // most entries; 1 for a name or block
    int32_t textCapacity;  // bytes of a text, its zero included; 0: no text
    bool hexValue;         // values written in hexadecimal
};

#define QTR_ITEM_COUNT_One(name) nullptr
#define QTR_ITEM_COUNT_List(name) &ImageHeader::name##Count
#define QTR_ITEM_COUNT_AT_One(name) 0
#define QTR_ITEM_COUNT_AT_List(name) offsetof(ImageHeader, name##Count)
#define QTR_ITEM_HEX_Decimal false
#define QTR_ITEM_HEX_Hexadecimal true
#define QTR_ITEM_ROW(name, kind, shape, limit, room, value)                                         \
    {#name,                                                                                       \
     Item::name,                                                                                  \
     Keyword::name,                                                                               \
     &ImageHeader::name##Offset,                                                                  \
     QTR_ITEM_COUNT_##kind(name),                                                                 \
     offsetof(ImageHeader, name##Offset),                                                         \
     QTR_ITEM_COUNT_AT_##kind(name),                                                              \
     EntryShape::shape,                                                                           \
     limit,                                                                                       \
     room,                                                                                        \
     QTR_ITEM_HEX_##value},

inline constexpr ItemInfo kItems[] = {QTR_ITEMS(QTR_ITEM_ROW)};

#undef QTR_ITEM_ROW
#undef QTR_ITEM_COUNT_One
#undef QTR_ITEM_COUNT_List
#undef QTR_ITEM_COUNT_AT_One
#undef QTR_ITEM_COUNT_AT_List
#undef QTR_ITEM_HEX_Decimal
#undef QTR_ITEM_HEX_Hexadecimal

constexpr size_t kItemCount = sizeof kItems / sizeof kItems[0];

constexpr const ItemInfo& RowOf(Item item) { return kItems[static_cast<int32_t>(item)]; }
constexpr uint32_t LimitOf(Item item) { return RowOf(item).limit; }
constexpr int32_t TextCapacityOf(Item item) { return RowOf(item).textCapacity; }
constexpr uint32_t ImageHeader::*OffsetFieldOf(Item item) { return RowOf(item).offsetField; }

// A keyword as a description writes it: "*Version".
constexpr const char* KeywordText(Keyword keyword) {
    switch (keyword) {
#define QTR_KEYWORD_TEXT(name, id) \
    case Keyword::name: return "*" #name;
        QTR_KEYWORDS(QTR_KEYWORD_TEXT)
#undef QTR_KEYWORD_TEXT
    case Keyword::None: break;
    }
    return "";
}

// The row filled by a keyword's statements; null for a header field's.
constexpr const ItemInfo* ItemFilledBy(Keyword keyword) {
    for (const ItemInfo& row : kItems) {
        if (row.keyword == keyword) return &row;
    }
    return nullptr;
}

constexpr bool RowsAgree() {
    for (size_t i = 0; i < kItemCount; ++i) {
        const ItemInfo& row = kItems[i];
        if (static_cast<size_t>(row.item) != i) return false;
        if (row.countField == nullptr ? row.limit != 1 : row.limit == 0) return false;
        const bool hasText = row.shape == EntryShape::Text || TextWordOf(row.shape) >= 0;
        if (hasText != (row.textCapacity > 0)) return false;
    }
    return true;
}
static_assert(RowsAgree(), "rows in Item order; one entry for a name or block; a room for each text, none elsewhere");

