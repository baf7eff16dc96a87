// Measuring and laying out the compiled image.
//
// Both are one walk over the staging record in item order: measuring
// walks without an image, laying out walks with one. So the measured
// length and the laid-out length can never disagree, and the image is
// allocated once, at its exact length.
#include <cstring>

#include "staging_record.h"

namespace {

struct Layout {
    unsigned char* image;   // null while measuring
    ImageHeader* header;    // the image's header; null while measuring
    uint32_t at;            // running length: where the next item begins
};

using OffsetField = uint32_t ImageHeader::*;

// Every item's offset field is written at its turn, even for an empty
// list or an absent block: it then names where the next item begins.
void MarkItem(Layout* l, OffsetField field) {
    if (l->header != nullptr) l->header->*field = l->at;
}

uint32_t Reserve(Layout* l, uint32_t bytes) {
    uint32_t offset = l->at;
    l->at += bytes;
    return offset;
}

// A text with its terminator, in a room raised to a multiple of 4; the
// image is zero-filled, so the room's tail is zero.
uint32_t PlaceText(Layout* l, const char* text, int32_t storedLength) {
    uint32_t offset = Reserve(l, Room(storedLength));
    if (l->image != nullptr && storedLength > 0) memcpy(l->image + offset, text, static_cast<size_t>(storedLength));
    return offset;
}

template <typename Entry>
void PutEntry(Layout* l, uint32_t offset, const Entry& entry) {
    if (l->image != nullptr) memcpy(l->image + offset, &entry, sizeof entry);
}

void LayName(Layout* l, OffsetField field, const char* text, int32_t storedLength) {
    MarkItem(l, field);
    PlaceText(l, text, storedLength);
}

MemorySizeEntry MemorySizeFrom(const StagedMemorySize& s) {
    return MemorySizeEntry{s.Value[0], s.Value[1], s.Value[2], s.Value[3], s.Value[4], s.Value[5], s.Value[6]};
}

// A TextValueEntry is followed directly by its text.
void LayTextValueBlock(Layout* l, OffsetField field, int32_t present, const StagedText& s) {
    MarkItem(l, field);
    if (!present) return;
    uint32_t at = Reserve(l, sizeof(TextValueEntry));
    PutEntry(l, at, TextValueEntry{PlaceText(l, s.Text, s.TextLength), s.Value});
}

void LayFormBlock(Layout* l, OffsetField field, int32_t present, const StagedForm& s) {
    MarkItem(l, field);
    if (!present) return;
    uint32_t at = Reserve(l, sizeof(FormEntry));
    const int32_t* v = s.Value;
    PutEntry(l, at, FormEntry{0, PlaceText(l, s.Text, s.TextLength), v[0], v[1], v[2], v[3], v[4], v[5]});
}

void LayMemorySizeBlock(Layout* l, OffsetField field, int32_t present, const StagedMemorySize& s) {
    MarkItem(l, field);
    if (present) PutEntry(l, Reserve(l, sizeof(MemorySizeEntry)), MemorySizeFrom(s));
}

void LayMemorySizeArray(Layout* l, OffsetField field, uint32_t count, const StagedMemorySize* s) {
    MarkItem(l, field);
    uint32_t array = Reserve(l, count * sizeof(MemorySizeEntry));
    for (uint32_t i = 0; i < count; ++i) PutEntry(l, array + i * sizeof(MemorySizeEntry), MemorySizeFrom(s[i]));
}

// Arrays with texts: the entries first, then their texts in entry order.

void LayTextValueArray(Layout* l, OffsetField field, uint32_t count, const StagedText* s) {
    MarkItem(l, field);
    uint32_t array = Reserve(l, count * sizeof(TextValueEntry));
    for (uint32_t i = 0; i < count; ++i) {
        PutEntry(l, array + i * sizeof(TextValueEntry),
                 TextValueEntry{PlaceText(l, s[i].Text, s[i].TextLength), s[i].Value});
    }
}

void LayResolutionArray(Layout* l, OffsetField field, uint32_t count, const StagedResolution* s) {
    MarkItem(l, field);
    uint32_t array = Reserve(l, count * sizeof(ResolutionEntry));
    for (uint32_t i = 0; i < count; ++i) {
        PutEntry(l, array + i * sizeof(ResolutionEntry),
                 ResolutionEntry{s[i].Value1, PlaceText(l, s[i].Text, s[i].TextLength), s[i].Value2});
    }
}

void LayFormArray(Layout* l, OffsetField field, uint32_t count, const StagedForm* s) {
    MarkItem(l, field);
    uint32_t array = Reserve(l, count * sizeof(FormEntry));
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t* v = s[i].Value;
        PutEntry(l, array + i * sizeof(FormEntry),
                 FormEntry{0, PlaceText(l, s[i].Text, s[i].TextLength), v[0], v[1], v[2], v[3], v[4], v[5]});
    }
}

// The items in image order, as the item table lists them; returns the
// total length.
uint32_t WalkImage(Layout* l, const ImageHeader* h, const StagingRecord* s) {
    l->at = kImageHeaderSize;
    LayName(l, OffsetFieldOf(Item::FriendlyName), s->FriendlyName, s->FriendlyNameLength);
    LayName(l, OffsetFieldOf(Item::PrinterName), s->PrinterName, s->PrinterNameLength);
    LayMemorySizeBlock(l, OffsetFieldOf(Item::DefaultMemorySize), s->DefaultMemorySizePresent, s->DefaultMemorySize);
    LayMemorySizeArray(l, OffsetFieldOf(Item::MemorySize), h->MemorySizeCount, s->MemorySize);
    LayTextValueArray(l, OffsetFieldOf(Item::SupportFeature), h->SupportFeatureCount, s->SupportFeature);
    LayResolutionArray(l, OffsetFieldOf(Item::Resolution), h->ResolutionCount, s->Resolution);
    LayTextValueBlock(l, OffsetFieldOf(Item::DefaultInputSlot), s->DefaultInputSlotPresent, s->DefaultInputSlot);
    LayTextValueArray(l, OffsetFieldOf(Item::InputSlot), h->InputSlotCount, s->InputSlot);
    LayTextValueArray(l, OffsetFieldOf(Item::InputDevice), h->InputDeviceCount, s->InputDevice);
    LayTextValueArray(l, OffsetFieldOf(Item::OptionDevice), h->OptionDeviceCount, s->OptionDevice);
    LayTextValueArray(l, OffsetFieldOf(Item::FormDevice), h->FormDeviceCount, s->FormDevice);
    LayFormBlock(l, OffsetFieldOf(Item::DefaultForm), s->DefaultFormPresent, s->DefaultForm);
    LayFormArray(l, OffsetFieldOf(Item::FormPort), h->FormPortCount, s->FormPort);
    LayFormArray(l, OffsetFieldOf(Item::FormLand), h->FormLandCount, s->FormLand);
    LayFormArray(l, OffsetFieldOf(Item::FormPortCompatible), h->FormPortCompatibleCount, s->FormPortCompatible);
    LayFormArray(l, OffsetFieldOf(Item::FormLandCompatible), h->FormLandCompatibleCount, s->FormLandCompatible);
    LayTextValueArray(l, OffsetFieldOf(Item::Application), h->ApplicationCount, s->Application);
    return l->at;
}

}  // namespace

uint32_t ComputeImageSize(const ImageHeader* header, const StagingRecord* staging) {
    Layout measure{nullptr, nullptr, 0};
    return WalkImage(&measure, header, staging);
}

void LayOutImage(unsigned char* image, const StagingRecord* staging) {
    auto* header = reinterpret_cast<ImageHeader*>(image);
    Layout layout{image, header, header->ImageLength};
    header->ImageLength = WalkImage(&layout, header, staging);
}
