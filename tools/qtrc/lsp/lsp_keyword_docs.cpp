// The keyword docs: a row for each keyword, in the keyword list's order,
// checked against the format table, and what the item table adds to them.
#include "lsp_keyword_docs.h"

#include <iterator>

#include <fmt/format.h>

#include "entry_fields.h"
#include "messages.h"

// In the order of the keyword list; a list's limit and a name's room come
// from the item table (WhatItSets), the kinds of the values from the
// statement table: {base} is a header field's "(decimal)" or
// "(hexadecimal)", {value} an entry's value with its kind.
constexpr KeywordDoc kKeywordDocs[kKeywordCount] = {
    {"*Version", N_("the header's `Version` {base}")},
    {"*PrivateID", N_("the header's `PrivateID` {base}")},
    {"*FriendlyName", N_("the friendly name")},
    {"*PrinterName", N_("the printer name")},
    {"*PPM", N_("the header's `PPM`, pages per minute {base}")},
    {"*Flags", N_("the header's `Flags` {base}")},
    {"*DefaultLocalTime", N_("the header's `DefaultLocalTime` {base}")},
    {"*PresetFlags", N_("the header's `PresetFlags` {base}")},
    {"*DefaultMemorySize", N_("the DefaultMemorySize block: `Value1` to `Value7`")},
    {"*MemorySize", N_("a MemorySize entry: `Value1` to `Value7`")},
    {"*SupportFeature", N_("a SupportFeature entry: a text and {value}")},
    {"*DefaultResolution", N_("the header's `DefaultResolution` {base}: the `*Resolution` whose first number it is")},
    {"*Resolution", N_("a Resolution entry: `Value1`, a text, `Value2`")},
    {"*DefaultInputSlot", N_("the DefaultInputSlot block: a text and {value}: the `*InputSlot` of that name")},
    {"*InputSlot", N_("an InputSlot entry: a text and {value}")},
    {"*InputDevice", N_("an InputDevice entry: a text and {value}")},
    {"*OptionDevice", N_("an OptionDevice entry: a text and {value}")},
    {"*FormDevice", N_("a FormDevice entry: a text and {value}")},
    {"*MaxForm", N_("the header's `MaxForm1` and `MaxForm2` {base}")},
    {"*MinForm", N_("the header's `MinForm1` and `MinForm2` {base}")},
    {"*DefaultForm", N_("the DefaultForm block: a text and `Value1` to `Value6`: the form of that name")},
    {"*FormPort", N_("a FormPort entry: a text and `Value1` to `Value6`")},
    {"*FormLand", N_("a FormLand entry: a text and `Value1` to `Value6`")},
    {"*FormPortCompatible", N_("a FormPortCompatible entry: a text and `Value1` to `Value6`")},
    {"*FormLandCompatible", N_("a FormLandCompatible entry: a text and `Value1` to `Value6`")},
    {"*Application", N_("an Application entry: a text and {value}")},
};

namespace {

constexpr bool SameText(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr bool Contains(const char* text, const char* part) {
    for (; *text != 0; ++text) {
        size_t i = 0;
        while (part[i] != 0 && text[i] == part[i]) ++i;
        if (part[i] == 0) return true;
    }
    return false;
}

constexpr bool Reads(const StatementInfo& s, ValueKind kind) {
    for (int i = 0; i < s.valueCount; ++i) {
        if (s.Value(i) == kind) return true;
    }
    return false;
}

// Each doc is its statement's and leaves the kinds of its values to the
// statement table: a scalar's doc has {base}, a text and value's {value},
// and none writes a kind itself, so a row of the table changes them all.
constexpr bool DocsAgreeWithStatements() {
    for (size_t i = 0; i < std::size(kKeywordDocs); ++i) {
        const KeywordDoc& d = kKeywordDocs[i];
        const StatementInfo& s = kStatements[i];
        if (!SameText(d.keyword, s.text)) return false;
        if (Contains(d.what, "decimal")) return false;  // "hexadecimal" too
        if (Contains(d.what, "{base}") != (s.kind == StatementKind::Scalar && s.valueCount > 0 && !Reads(s, ValueKind::Text))) {
            return false;
        }
        if (Contains(d.what, "{value}") != (s.kind != StatementKind::Scalar && s.valueCount == 2 && Reads(s, ValueKind::Text))) {
            return false;
        }
    }
    return true;
}
static_assert(DocsAgreeWithStatements(), "one doc for each keyword, in the keyword list's order, with its values' kinds");

}  // namespace

int KeywordIndexOf(int32_t id) {
    for (size_t i = 0; i < std::size(kStatements); ++i) {
        if (IdOf(kStatements[i].keyword) == id) return static_cast<int>(i);
    }
    return -1;
}

const ItemInfo* ItemOf(int keyword) { return ItemFilledBy(StatementAt(keyword).keyword); }

uint32_t TextRoomOf(int keyword) {
    const ItemInfo* item = ItemOf(keyword);
    return item != nullptr ? TextCapacity(*item) : 0;
}

std::string WhatItSets(int keyword) {
    const StatementInfo& s = StatementAt(keyword);
    const bool hex = Reads(s, ValueKind::Hexadecimal);
    const auto what_ = [&](const char* doc) {
        return fmt::format(fmt::runtime(doc), fmt::arg("base", hex ? _("(hexadecimal)") : _("(decimal)")),
                           fmt::arg("value", hex ? _("a hexadecimal `Value`") : "`Value`"));
    };
    std::string what;
    try {
        what = what_(_(kKeywordDocs[keyword].what));
    } catch (const fmt::format_error&) {
        what = what_(kKeywordDocs[keyword].what);  // a translation that lost a placeholder: the English
    }
    const StatementKind kind = s.kind;
    const ItemInfo* item = ItemOf(keyword);
    if (item != nullptr && kind == StatementKind::List) return Localized("{}; at most {}", what, item->limit);
    if (item != nullptr && kind == StatementKind::Name) {
        return Localized("{}, a text of up to {} characters", what, TextCapacity(*item));
    }
    return what;
}

bool IsDefault(int keyword) { return StatementAt(keyword).listCount > 0; }

bool DefaultNamesEntriesOf(int def, int entry) { return DefaultNames(StatementAt(def).keyword, StatementAt(entry).keyword); }
