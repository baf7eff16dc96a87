// The compiled image: the little-endian binary record that LoadQTRInfo
// hands out and the cache file holds, byte for byte.
//
// A fixed 168-byte header, then the items (names, blocks and arrays with
// their texts) in the order of QTR_ITEMS in format_table.h, each directly
// after the one before and each starting at a multiple of 4. An array's
// entries come first, then their texts in entry order; a block's text
// follows the block.
// Every position is a byte offset from the start of the image. A text is
// stored zero-terminated in a room of its stored length (characters + 1)
// raised to a multiple of 4, the room's tail zero. An absent name or
// block and an empty array take no bytes, but their offset field is
// still written: it then holds where the next item begins.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the image is stored in the machine's byte order, which must be little-endian");

struct ImageHeader {
    uint32_t ImageLength;  // total bytes; a multiple of 4, at least 168
    int32_t Version;
    uint32_t FriendlyNameOffset;
    uint32_t PrinterNameOffset;
    int32_t PPM;
    uint32_t PrivateID;
    int32_t DefaultLocalTime;
    uint32_t Flags;
    uint32_t PresetFlags;
    uint32_t Reserved;
    uint32_t MemorySizeCount;
    uint32_t MemorySizeOffset;
    uint32_t DefaultMemorySizeOffset;
    uint32_t SupportFeatureCount;
    uint32_t SupportFeatureOffset;
    uint32_t ResolutionCount;
    uint32_t ResolutionOffset;
    int32_t DefaultResolution;
    uint32_t InputSlotCount;
    uint32_t InputSlotOffset;
    uint32_t DefaultInputSlotOffset;
    uint32_t InputDeviceCount;
    uint32_t InputDeviceOffset;
    uint32_t OptionDeviceCount;
    uint32_t OptionDeviceOffset;
    uint32_t FormDeviceCount;
    uint32_t FormDeviceOffset;
    int32_t MaxForm1;
    int32_t MaxForm2;
    int32_t MinForm1;
    int32_t MinForm2;
    uint32_t FormPortCount;
    uint32_t FormPortOffset;
    uint32_t FormLandCount;
    uint32_t FormLandOffset;
    uint32_t FormPortCompatibleCount;
    uint32_t FormPortCompatibleOffset;
    uint32_t FormLandCompatibleCount;
    uint32_t FormLandCompatibleOffset;
    uint32_t DefaultFormOffset;
    uint32_t ApplicationCount;
    uint32_t ApplicationOffset;
};

constexpr uint32_t kImageHeaderSize = 168;

// Each field's offset is its row of QTR_HEADER_FIELDS (format_table.h),
// checked there against this struct.
static_assert(sizeof(ImageHeader) == kImageHeaderSize);

// DefaultMemorySize block and MemorySize array entries.
struct MemorySizeEntry {
    int32_t Value1, Value2, Value3, Value4, Value5, Value6, Value7;
};
static_assert(sizeof(MemorySizeEntry) == 28);
static_assert(offsetof(MemorySizeEntry, Value7) == 24);

// DefaultInputSlot block and the SupportFeature, InputSlot, InputDevice,
// OptionDevice, FormDevice and Application array entries.
struct TextValueEntry {
    uint32_t TextOffset;
    uint32_t Value;  // a decimal's bits or a hexadecimal pattern, by keyword
};
static_assert(sizeof(TextValueEntry) == 8);
static_assert(offsetof(TextValueEntry, Value) == 4);

struct ResolutionEntry {
    int32_t Value1;
    uint32_t TextOffset;
    int32_t Value2;
};
static_assert(sizeof(ResolutionEntry) == 12);
static_assert(offsetof(ResolutionEntry, TextOffset) == 4);
static_assert(offsetof(ResolutionEntry, Value2) == 8);

// DefaultForm block and the four form array entries.
struct FormEntry {
    uint32_t Reserved;  // always 0
    uint32_t TextOffset;
    int32_t Value1, Value2, Value3, Value4, Value5, Value6;
};
static_assert(sizeof(FormEntry) == 32);
static_assert(offsetof(FormEntry, TextOffset) == 4);
static_assert(offsetof(FormEntry, Value1) == 8);
static_assert(offsetof(FormEntry, Value6) == 28);

// The room a text of stored length n takes: n raised to a multiple of 4.
constexpr uint32_t Room(int32_t storedLength) {
    return (static_cast<uint32_t>(storedLength) + 3u) & ~3u;
}
static_assert(Room(0) == 0 && Room(1) == 4 && Room(4) == 4 && Room(5) == 8);
