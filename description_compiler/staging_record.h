// The staging record: what the keyword handlers collect while a
// description is read, before the image is measured and laid out. Fixed
// capacities throughout, so reading never allocates: each list and name
// as long as its row of the item table says. The list counts live in the
// image header, not here.
#pragma once

#include <cstdint>

#include "compiled_image.h"
#include "description_reader.h"
#include "format_table.h"

struct StagedText {
    int32_t TextLength;  // characters + 1
    char Text[kTextCapacity];
    uint32_t Value;  // decimal or hexadecimal, by keyword
};

struct StagedResolution {
    int32_t Value1;
    int32_t TextLength;
    char Text[kTextCapacity];
    int32_t Value2;
};

struct StagedForm {
    int32_t TextLength;
    char Text[kTextCapacity];
    int32_t Value[6];
};

struct StagedMemorySize {
    int32_t Value[7];
};

// Entry texts share StagedText's room: no row may give them another.
constexpr bool EntryTextsFitTheirRoom() {
    for (const ItemInfo& row : kItems) {
        if (row.shape != EntryShape::Text && row.textCapacity != 0 && row.textCapacity != kTextCapacity) return false;
    }
    return true;
}
static_assert(EntryTextsFitTheirRoom());

struct StagingRecord {
    int32_t FriendlyNameLength;  // 0 while no *FriendlyName was read
    char FriendlyName[TextCapacityOf(Item::FriendlyName)];
    int32_t PrinterNameLength;
    char PrinterName[TextCapacityOf(Item::PrinterName)];

    StagedResolution Resolution[LimitOf(Item::Resolution)];
    StagedMemorySize MemorySize[LimitOf(Item::MemorySize)];
    StagedMemorySize DefaultMemorySize;
    StagedText SupportFeature[LimitOf(Item::SupportFeature)];
    int32_t DefaultMemorySizePresent;
    StagedText InputSlot[LimitOf(Item::InputSlot)];
    StagedText DefaultInputSlot;
    int32_t DefaultInputSlotPresent;
    StagedText InputDevice[LimitOf(Item::InputDevice)];
    StagedText OptionDevice[LimitOf(Item::OptionDevice)];
    StagedText FormDevice[LimitOf(Item::FormDevice)];
    StagedForm DefaultForm;
    int32_t DefaultFormPresent;
    StagedForm FormPort[LimitOf(Item::FormPort)];
    StagedForm FormLand[LimitOf(Item::FormLand)];
    StagedForm FormPortCompatible[LimitOf(Item::FormPortCompatible)];
    StagedForm FormLandCompatible[LimitOf(Item::FormLandCompatible)];
    StagedText Application[LimitOf(Item::Application)];
};

// The description keywords; ids are part of the format, not table order.
extern const KeywordRow KeywordTable[];

// Reads every statement to the end of the text into header and staging.
void DispatchKeywords(ImageHeader* header, StagingRecord* staging, DescriptionReader* reader);
// The exact length of the image LayOutImage will build.
uint32_t ComputeImageSize(const ImageHeader* header, const StagingRecord* staging);
// Writes names, blocks, arrays and texts behind the header copy at the
// start of a zero-filled block of ComputeImageSize bytes.
void LayOutImage(unsigned char* image, const StagingRecord* staging);
