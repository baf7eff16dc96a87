// The keyword docs: a row for each keyword, in the keyword list's order,
// and what the item table adds to them.
#include "lsp_keyword_docs.h"

#include <iterator>

#include <fmt/format.h>

#include "entry_fields.h"

// In the order of the keyword list; a list's limit and a name's room come
// from the item table (WhatItSets).
constexpr KeywordDoc kKeywordDocs[kKeywordCount] = {
    {"*Version", "d", "the header's `Version` (decimal)", KeywordDoc::Scalar, ""},
    {"*PrivateID", "h", "the header's `PrivateID` (hexadecimal)", KeywordDoc::Scalar, ""},
    {"*FriendlyName", "n", "the friendly name", KeywordDoc::Name, ""},
    {"*PrinterName", "n", "the printer name", KeywordDoc::Name, ""},
    {"*PPM", "d", "the header's `PPM`, pages per minute (decimal)", KeywordDoc::Scalar, ""},
    {"*Flags", "h", "the header's `Flags` (hexadecimal)", KeywordDoc::Scalar, ""},
    {"*DefaultLocalTime", "d", "the header's `DefaultLocalTime` (decimal)", KeywordDoc::Scalar, ""},
    {"*PresetFlags", "h", "the header's `PresetFlags` (hexadecimal)", KeywordDoc::Scalar, ""},
    {"*DefaultMemorySize", "ddddddd", "the DefaultMemorySize block: `Value1` to `Value7`", KeywordDoc::Block, "*MemorySize"},
    {"*MemorySize", "ddddddd", "a MemorySize entry: `Value1` to `Value7`", KeywordDoc::List, "*MemorySize"},
    {"*SupportFeature", "th", "a SupportFeature entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*SupportFeature"},
    {"*DefaultResolution", "d", "the header's `DefaultResolution` (decimal): the `*Resolution` whose first number it is",
     KeywordDoc::Scalar, "*Resolution"},
    {"*Resolution", "dtd", "a Resolution entry: `Value1`, a text, `Value2`", KeywordDoc::List, "*Resolution"},
    {"*DefaultInputSlot", "td", "the DefaultInputSlot block: a text and `Value`: the `*InputSlot` of that name",
     KeywordDoc::Block, "*InputSlot"},
    {"*InputSlot", "td", "an InputSlot entry: a text and `Value`", KeywordDoc::List, "*InputSlot"},
    {"*InputDevice", "th", "an InputDevice entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*InputDevice"},
    {"*OptionDevice", "th", "an OptionDevice entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*OptionDevice"},
    {"*FormDevice", "th", "a FormDevice entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*FormDevice"},
    {"*MaxForm", "dd", "the header's `MaxForm1` and `MaxForm2` (decimal)", KeywordDoc::Scalar, ""},
    {"*MinForm", "dd", "the header's `MinForm1` and `MinForm2` (decimal)", KeywordDoc::Scalar, ""},
    {"*DefaultForm", "tdddddd", "the DefaultForm block: a text and `Value1` to `Value6`: the form of that name",
     KeywordDoc::Block, "*FormPort"},
    {"*FormPort", "tdddddd", "a FormPort entry: a text and `Value1` to `Value6`", KeywordDoc::List, "*FormPort"},
    {"*FormLand", "tdddddd", "a FormLand entry: a text and `Value1` to `Value6`", KeywordDoc::List, "*FormLand"},
    {"*FormPortCompatible", "tdddddd", "a FormPortCompatible entry: a text and `Value1` to `Value6`",
     KeywordDoc::List, "*FormPortCompatible"},
    {"*FormLandCompatible", "tdddddd", "a FormLandCompatible entry: a text and `Value1` to `Value6`",
     KeywordDoc::List, "*FormLandCompatible"},
    {"*Application", "th", "an Application entry: a text and a hexadecimal `Value`", KeywordDoc::List, "*Application"},
};

namespace {

constexpr Keyword kKeywordIds[] = {
#define QTR_KEYWORD_LISTED(name, id) Keyword::name,
    QTR_KEYWORDS(QTR_KEYWORD_LISTED)
#undef QTR_KEYWORD_LISTED
};

constexpr bool SameText(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr bool DocsInKeywordOrder() {
    for (size_t i = 0; i < std::size(kKeywordDocs); ++i) {
        if (!SameText(kKeywordDocs[i].keyword, KeywordText(kKeywordIds[i]))) return false;
    }
    return true;
}
static_assert(DocsInKeywordOrder(), "one doc for each keyword, in the keyword list's order");

}  // namespace

int KeywordIndexOf(int32_t id) {
    for (size_t i = 0; i < std::size(kKeywordIds); ++i) {
        if (IdOf(kKeywordIds[i]) == id) return static_cast<int>(i);
    }
    return -1;
}

const ItemInfo* ItemOf(int keyword) { return ItemFilledBy(kKeywordIds[keyword]); }

uint32_t TextRoomOf(int keyword) {
    const ItemInfo* item = ItemOf(keyword);
    return item != nullptr ? TextCapacity(*item) : 0;
}

std::string WhatItSets(int keyword) {
    const KeywordDoc& d = kKeywordDocs[keyword];
    const ItemInfo* item = ItemOf(keyword);
    if (item != nullptr && d.kind == KeywordDoc::List) return fmt::format("{}; at most {}", d.what, item->limit);
    if (item != nullptr && d.kind == KeywordDoc::Name) {
        return fmt::format("{}, a text of up to {} characters", d.what, TextCapacity(*item));
    }
    return d.what;
}
