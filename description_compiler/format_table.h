// The description format and the image format, described once: the
// keywords of a description and their ids, the items of the image (where
// the header keeps them, their entries, limits and text rooms) and the
// little-endian reader of its words. The compiler's dispatch, staging
// record and layout, lint and every qtrc reader of images read them from
// here. Header-only and constexpr: the DLL may include it.
//
// Adding a keyword: a line in QTR_KEYWORDS (its next free id), its `case`
// in keyword_dispatch.cpp's switch, and a row of qtrc lsp's keyword docs.
// One that sets header fields: a row in QTR_HEADER_FIELDS for each (and
// the field in ImageHeader); its case calls the one scalar handler. One
// that fills an item: a row in QTR_ITEMS, its staging field, its handler
// and its step in image_layout.cpp's walk. A default: its rows in
// QTR_DEFAULT_LISTS.
// Changing a list's limit or a name's room, or whether a value is
// hexadecimal: its row in QTR_ITEMS or QTR_HEADER_FIELDS; the staging
// record, the dispatch and the tools all follow it. Entry texts share one
// staged shape: their room is kTextCapacity.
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
        if (row.hexValue && row.shape != EntryShape::TextValue) return false;
    }
    return true;
}
static_assert(RowsAgree(), "rows in Item order; one entry for a name or block; a room for each text, none elsewhere; "
                           "only a text's value may be hexadecimal");

// The header, field by field, in header order:
//   field     its member of ImageHeader
//   at        its byte offset, as the image format gives it
//   kind      Length, Decimal or Hexadecimal (a statement's value, as a
//             description writes it), Count, Offset or Reserved
//   keyword   the statement that sets a Decimal or Hexadecimal field (in
//             row order, when it sets several); the item of a Count or
//             Offset; None for ImageLength and Reserved
// A scalar statement is one whose keyword has Decimal or Hexadecimal rows;
// keyword_dispatch.cpp's scalar handler sets them from these rows.
#define QTR_HEADER_FIELDS(X)                                             \
    X(ImageLength, 0, Length, None)                                      \
    X(Version, 4, Decimal, Version)                                      \
    X(FriendlyNameOffset, 8, Offset, FriendlyName)                       \
    X(PrinterNameOffset, 12, Offset, PrinterName)                        \
    X(PPM, 16, Decimal, PPM)                                             \
    X(PrivateID, 20, Hexadecimal, PrivateID)                             \
    X(DefaultLocalTime, 24, Decimal, DefaultLocalTime)                   \
    X(Flags, 28, Hexadecimal, Flags)                                     \
    X(PresetFlags, 32, Hexadecimal, PresetFlags)                         \
    X(Reserved, 36, Reserved, None)                                      \
    X(MemorySizeCount, 40, Count, MemorySize)                            \
    X(MemorySizeOffset, 44, Offset, MemorySize)                          \
    X(DefaultMemorySizeOffset, 48, Offset, DefaultMemorySize)            \
    X(SupportFeatureCount, 52, Count, SupportFeature)                    \
    X(SupportFeatureOffset, 56, Offset, SupportFeature)                  \
    X(ResolutionCount, 60, Count, Resolution)                            \
    X(ResolutionOffset, 64, Offset, Resolution)                          \
    X(DefaultResolution, 68, Decimal, DefaultResolution)                 \
    X(InputSlotCount, 72, Count, InputSlot)                              \
    X(InputSlotOffset, 76, Offset, InputSlot)                            \
    X(DefaultInputSlotOffset, 80, Offset, DefaultInputSlot)              \
    X(InputDeviceCount, 84, Count, InputDevice)                          \
    X(InputDeviceOffset, 88, Offset, InputDevice)                        \
    X(OptionDeviceCount, 92, Count, OptionDevice)                        \
    X(OptionDeviceOffset, 96, Offset, OptionDevice)                      \
    X(FormDeviceCount, 100, Count, FormDevice)                           \
    X(FormDeviceOffset, 104, Offset, FormDevice)                         \
    X(MaxForm1, 108, Decimal, MaxForm)                                   \
    X(MaxForm2, 112, Decimal, MaxForm)                                   \
    X(MinForm1, 116, Decimal, MinForm)                                   \
    X(MinForm2, 120, Decimal, MinForm)                                   \
    X(FormPortCount, 124, Count, FormPort)                               \
    X(FormPortOffset, 128, Offset, FormPort)                             \
    X(FormLandCount, 132, Count, FormLand)                               \
    X(FormLandOffset, 136, Offset, FormLand)                             \
    X(FormPortCompatibleCount, 140, Count, FormPortCompatible)           \
    X(FormPortCompatibleOffset, 144, Offset, FormPortCompatible)         \
    X(FormLandCompatibleCount, 148, Count, FormLandCompatible)           \
    X(FormLandCompatibleOffset, 152, Offset, FormLandCompatible)         \
    X(DefaultFormOffset, 156, Offset, DefaultForm)                       \
    X(ApplicationCount, 160, Count, Application)                         \
    X(ApplicationOffset, 164, Offset, Application)

enum class FieldKind { Length, Decimal, Hexadecimal, Count, Offset, Reserved };

struct HeaderField {
    const char* name;
    uint32_t offset;
    FieldKind kind;
    Keyword keyword;  // its statement or item; None for ImageLength and Reserved
};

// Each row is where the struct keeps it, and four bytes wide.
#define QTR_HEADER_FIELD_AT(field, at, kind, keyword) \
    static_assert(offsetof(ImageHeader, field) == (at) && sizeof(ImageHeader::field) == 4, #field);
QTR_HEADER_FIELDS(QTR_HEADER_FIELD_AT)
#undef QTR_HEADER_FIELD_AT

#define QTR_HEADER_FIELD_ROW(field, at, kind, keyword) {#field, at, FieldKind::kind, Keyword::keyword},
inline constexpr HeaderField kHeaderFields[] = {QTR_HEADER_FIELDS(QTR_HEADER_FIELD_ROW)};
#undef QTR_HEADER_FIELD_ROW

constexpr size_t kHeaderFieldCount = sizeof kHeaderFields / sizeof kHeaderFields[0];

// A field a statement's value sets.
constexpr bool IsScalarField(FieldKind kind) { return kind == FieldKind::Decimal || kind == FieldKind::Hexadecimal; }

// The header fields a scalar statement sets: `count` rows of kHeaderFields
// from `first`, in the order it reads its values. count 0: not a scalar
// statement.
struct ScalarFields {
    size_t first;
    int count;
};

constexpr ScalarFields ScalarFieldsOf(Keyword keyword) {
    ScalarFields fields{0, 0};
    for (size_t i = 0; i < kHeaderFieldCount; ++i) {
        if (kHeaderFields[i].keyword != keyword || !IsScalarField(kHeaderFields[i].kind)) continue;
        if (fields.count == 0) fields.first = i;
        ++fields.count;
    }
    return fields;
}

// The rows cover the header word by word; the Count and Offset rows are
// the ones the item table names; every keyword sets header fields or
// fills an item, never both, and a statement's fields are neighbours.
constexpr bool HeaderRowsAgree() {
    if (kHeaderFieldCount * 4 != kImageHeaderSize) return false;
    for (size_t i = 0; i < kHeaderFieldCount; ++i) {
        const HeaderField& field = kHeaderFields[i];
        if (field.offset != 4 * i) return false;
        const ItemInfo* item = ItemFilledBy(field.keyword);
        switch (field.kind) {
        case FieldKind::Length:
        case FieldKind::Reserved:
            if (field.keyword != Keyword::None) return false;
            break;
        case FieldKind::Decimal:
        case FieldKind::Hexadecimal:
            if (field.keyword == Keyword::None || item != nullptr) return false;
            break;
        case FieldKind::Count:
            if (item == nullptr || item->countField == nullptr || item->countAt != field.offset) return false;
            break;
        case FieldKind::Offset:
            if (item == nullptr || item->offsetAt != field.offset) return false;
            break;
        }
    }
    for (int32_t id = 1; id <= kKeywordCount; ++id) {
        const Keyword keyword = static_cast<Keyword>(id);
        const ScalarFields fields = ScalarFieldsOf(keyword);
        if ((fields.count > 0) == (ItemFilledBy(keyword) != nullptr)) return false;
        for (int f = 0; f < fields.count; ++f) {
            if (kHeaderFields[fields.first + static_cast<size_t>(f)].keyword != keyword) return false;
        }
    }
    return true;
}
static_assert(HeaderRowsAgree(), "one row per header word at its offset; Count and Offset rows as the items give them; "
                                 "each keyword a scalar statement (its fields next to each other) or an item's");

// Which lists a default names: the entries it is meant to pick from, by
// their first value (a number or a text, as each reads it). Rows of one
// default in image order.
#define QTR_DEFAULT_LISTS(X)            \
    X(DefaultMemorySize, MemorySize)    \
    X(DefaultResolution, Resolution)    \
    X(DefaultInputSlot, InputSlot)      \
    X(DefaultForm, FormPort)            \
    X(DefaultForm, FormLand)            \
    X(DefaultForm, FormPortCompatible)  \
    X(DefaultForm, FormLandCompatible)

struct DefaultList {
    Keyword keyword;  // the default
    Keyword list;
};

#define QTR_DEFAULT_LIST_ROW(keyword, list) {Keyword::keyword, Keyword::list},
inline constexpr DefaultList kDefaultLists[] = {QTR_DEFAULT_LISTS(QTR_DEFAULT_LIST_ROW)};
#undef QTR_DEFAULT_LIST_ROW

constexpr bool DefaultNames(Keyword keyword, Keyword list) {
    for (const DefaultList& row : kDefaultLists) {
        if (row.keyword == keyword && row.list == list) return true;
    }
    return false;
}

constexpr int kMostDefaultLists = 4;

// A default is a scalar or a block; what it names are lists, of the
// block's own shape, in image order.
constexpr bool DefaultRowsAgree() {
    for (const DefaultList& row : kDefaultLists) {
        const ItemInfo* list = ItemFilledBy(row.list);
        const ItemInfo* item = ItemFilledBy(row.keyword);
        if (list == nullptr || list->countField == nullptr) return false;
        if (item == nullptr ? ScalarFieldsOf(row.keyword).count == 0 : item->countField != nullptr || item->shape != list->shape) {
            return false;
        }
        int named = 0;
        for (const DefaultList& other : kDefaultLists) {
            if (other.keyword != row.keyword) continue;
            ++named;
            if (&other < &row && ItemFilledBy(other.list)->item >= list->item) return false;
        }
        if (named > kMostDefaultLists) return false;
    }
    return true;
}
static_assert(DefaultRowsAgree(), "a default, a scalar or block, names lists of its own shape, in image order");

// What a statement is and reads, for tools that show or check statements
// (its hovers, completions and lint) without compiling.
enum class StatementKind {
    Scalar,  // sets header fields
    Name,    // the friendly or the printer name
    Block,   // one record; a later statement overwrites
    List,    // one entry per statement, up to the list's limit
};

// The kinds of value a statement reads, as characters of
// StatementInfo::values.
enum class ValueKind : char {
    Decimal = 'd',
    Hexadecimal = 'h',
    Name = 'n',  // a quoted text in a name's room
    Text = 't',  // a quoted text in an entry's room
};

constexpr int kMostValues = 7;  // *MemorySize and *DefaultMemorySize

struct StatementInfo {
    const char* text;  // "*Version"
    Keyword keyword;
    StatementKind kind;
    char values[kMostValues + 1];  // its values' kinds in reading order, zero-ended: "dtd"
    int valueCount;
    Keyword lists[kMostDefaultLists];  // a default's lists, in image order
    int listCount;

    constexpr ValueKind Value(int i) const { return static_cast<ValueKind>(values[i]); }
};

constexpr StatementInfo StatementFor(Keyword keyword) {
    StatementInfo s{KeywordText(keyword), keyword, StatementKind::Scalar, {}, 0, {}, 0};
    auto read = [&s](ValueKind kind, int times) {
        for (int i = 0; i < times; ++i) s.values[s.valueCount++] = static_cast<char>(kind);
    };
    if (const ItemInfo* item = ItemFilledBy(keyword)) {
        s.kind = item->countField != nullptr ? StatementKind::List
                 : item->shape == EntryShape::Text ? StatementKind::Name
                                                   : StatementKind::Block;
        const ValueKind number = item->hexValue ? ValueKind::Hexadecimal : ValueKind::Decimal;
        switch (item->shape) {
        case EntryShape::Text: read(ValueKind::Name, 1); break;
        case EntryShape::MemorySize: read(number, static_cast<int>(sizeof(MemorySizeEntry) / 4)); break;
        case EntryShape::TextValue:
            read(ValueKind::Text, 1);
            read(number, 1);
            break;
        case EntryShape::Resolution:
            read(number, 1);
            read(ValueKind::Text, 1);
            read(number, 1);
            break;
        case EntryShape::Form:
            read(ValueKind::Text, 1);
            read(number, static_cast<int>((sizeof(FormEntry) - offsetof(FormEntry, Value1)) / 4));
            break;
        }
    } else {
        const ScalarFields fields = ScalarFieldsOf(keyword);
        for (int f = 0; f < fields.count; ++f) {
            const bool hex = kHeaderFields[fields.first + static_cast<size_t>(f)].kind == FieldKind::Hexadecimal;
            read(hex ? ValueKind::Hexadecimal : ValueKind::Decimal, 1);
        }
    }
    for (const DefaultList& row : kDefaultLists) {
        if (row.keyword == keyword) s.lists[s.listCount++] = row.list;
    }
    return s;
}

// Every statement, in the order of the keyword list.
inline constexpr StatementInfo kStatements[kKeywordCount] = {
#define QTR_STATEMENT_ROW(name, id) StatementFor(Keyword::name),
    QTR_KEYWORDS(QTR_STATEMENT_ROW)
#undef QTR_STATEMENT_ROW
};

constexpr const StatementInfo& StatementOf(Keyword keyword) {
    for (const StatementInfo& s : kStatements) {
        if (s.keyword == keyword) return s;
    }
    return kStatements[0];  // not reached: every keyword has its row
}

constexpr bool StatementsRead() {
    for (const StatementInfo& s : kStatements) {
        if (s.valueCount == 0 || s.valueCount > kMostValues) return false;
    }
    return true;
}
static_assert(StatementsRead(), "every statement reads values, at most kMostValues");

