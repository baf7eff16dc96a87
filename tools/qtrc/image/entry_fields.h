// The fields of an image entry as a statement writes them and as people
// name them: `InputSlot[1].Name`, `Resolution[0].Value2`. Decompile writes
// them in this order; diff names them this way.
#pragma once

#include <cstdint>
#include <string>

#include "image_view.h"

struct EntryField {
    const char* name;  // "Name" for the text
    int valueIndex;    // into ImageEntry::values; -1 for the text
};

struct EntryFields {
    const EntryField* fields;
    int count;
};

// In the order the keyword's statement reads them.
EntryFields FieldsOf(EntryShape shape);

// Most characters a description stores in the item's texts (its row's
// room less the zero); 0 for an item without texts.
uint32_t TextCapacity(const ItemInfo& item);

// A value as a description writes it: decimal, or 0x and hexadecimal for
// the flag fields.
std::string NumberText(const ItemInfo& item, int64_t value);

// "FriendlyName", "DefaultForm", "InputSlot[2]".
std::string EntryName(const ItemInfo& item, size_t index);
