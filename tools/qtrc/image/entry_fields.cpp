/*
 * Holds one constant table per entry shape, pairing each field's name with its place in
 * ImageEntry::values, and the formatters that turn values and positions into description text.
 * Callers walk a table from first to last, taking the entry's text where the index is -1 and the
 * indexed value elsewhere.
 */
#include "entry_fields.h"

#include <fmt/format.h>

namespace {

constexpr EntryField kTextFields[] = {{"Name", -1}};
constexpr EntryField kMemorySizeFields[] = {{"Value1", 0}, {"Value2", 1}, {"Value3", 2}, {"Value4", 3},
                                            {"Value5", 4}, {"Value6", 5}, {"Value7", 6}};
constexpr EntryField kTextValueFields[] = {{"Name", -1}, {"Value", 0}};
constexpr EntryField kResolutionFields[] = {{"Value1", 0}, {"Name", -1}, {"Value2", 1}};
constexpr EntryField kFormFields[] = {{"Name", -1},  {"Value1", 0}, {"Value2", 1}, {"Value3", 2},
                                      {"Value4", 3}, {"Value5", 4}, {"Value6", 5}};

template <size_t N>
EntryFields Of(const EntryField (&fields)[N]) {
    return EntryFields{fields, static_cast<int>(N)};
}

}  // namespace

EntryFields FieldsOf(EntryShape shape) {
    switch (shape) {
    case EntryShape::Text: return Of(kTextFields);
    case EntryShape::MemorySize: return Of(kMemorySizeFields);
    case EntryShape::TextValue: return Of(kTextValueFields);
    case EntryShape::Resolution: return Of(kResolutionFields);
    case EntryShape::Form: return Of(kFormFields);
    }
    return EntryFields{nullptr, 0};
}

uint32_t TextCapacity(const ItemInfo& item) {
    // The row's room includes the closing zero, so 32 gives 31; the test keeps 0 from wrapping to
    // 4294967295.
    return item.textCapacity > 0 ? static_cast<uint32_t>(item.textCapacity - 1) : 0;
}

std::string NumberText(const ItemInfo& item, int64_t value) {
    // The word 0xFFFFFFFF prints as 0xFFFFFFFF for a flag and as -1 otherwise.
    if (item.hexValue) return fmt::format("0x{:X}", static_cast<uint32_t>(value));
    return fmt::format("{}", static_cast<int32_t>(value));
}

std::string EntryName(const ItemInfo& item, size_t index) {
    return item.countField != nullptr ? fmt::format("{}[{}]", item.name, index) : std::string(item.name);
}
