// The staging record: what the keyword handlers collect while a
// description is read, before the image is measured and laid out. Fixed
// capacities throughout, so reading never allocates. The list counts
// live in the image header, not here.
#pragma once

#include <cstdint>

#include "compiled_image.h"
#include "description_reader.h"
#include "format_table.h"

constexpr int32_t kNameCapacity = 128;  // 127 characters and a zero
constexpr int32_t kTextCapacity = 80;   // 79 characters and a zero

constexpr uint32_t kShortListLimit = 16;  // memory sizes, features, resolutions, input slots
constexpr uint32_t kLongListLimit = 32;   // devices and forms
constexpr uint32_t kApplicationLimit = 64;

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

struct StagingRecord {
    int32_t FriendlyNameLength;  // 0 while no *FriendlyName was read
    char FriendlyName[kNameCapacity];
    int32_t PrinterNameLength;
    char PrinterName[kNameCapacity];

    StagedResolution Resolution[kShortListLimit];
    StagedMemorySize MemorySize[kShortListLimit];
    StagedMemorySize DefaultMemorySize;
    StagedText SupportFeature[kShortListLimit];
    int32_t DefaultMemorySizePresent;
    StagedText InputSlot[kShortListLimit];
    StagedText DefaultInputSlot;
    int32_t DefaultInputSlotPresent;
    StagedText InputDevice[kLongListLimit];
    StagedText OptionDevice[kLongListLimit];
    StagedText FormDevice[kLongListLimit];
    StagedForm DefaultForm;
    int32_t DefaultFormPresent;
    StagedForm FormPort[kLongListLimit];
    StagedForm FormLand[kLongListLimit];
    StagedForm FormPortCompatible[kLongListLimit];
    StagedForm FormLandCompatible[kLongListLimit];
    StagedText Application[kApplicationLimit];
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
