#include "image_invariants.h"

#include <cstring>

#include "compiled_image.h"
#include "staging_record.h"

namespace {

struct Walk {
    const unsigned char* image;
    size_t length;
    uint32_t next;  // where the next item must begin
    const char* broken;

    void Fail(const char* what) {
        if (broken == nullptr) broken = what;
    }

    // An item of `bytes` at `offset`: it must begin where the one before
    // ended, 4-aligned, and end inside the image.
    bool Item(uint32_t offset, uint64_t bytes, const char* what) {
        if (offset != next || offset % 4 != 0 || offset + bytes > length) {
            Fail(what);
            return false;
        }
        next = static_cast<uint32_t>(offset + bytes);
        return true;
    }

    // A text at `offset`: zero-terminated inside its room (at most
    // `capacity` bytes with the zero), the room's tail zero.
    void Text(uint32_t offset, uint32_t capacity, const char* what) {
        if (offset != next || offset % 4 != 0 || offset >= length) return Fail(what);
        const void* end = memchr(image + offset, 0, length - offset);
        if (end == nullptr) return Fail(what);
        uint32_t stored = static_cast<uint32_t>(static_cast<const unsigned char*>(end) - (image + offset)) + 1;
        if (stored > capacity) return Fail(what);
        uint32_t room = Room(static_cast<int32_t>(stored));
        if (offset + room > length) return Fail(what);
        for (uint32_t i = stored; i < room; ++i) {
            if (image[offset + i] != 0) return Fail(what);
        }
        next = offset + room;
    }

    // A name: absent (no bytes) when its offset is where the next item begins
    // and no text starts there that belongs to it; present otherwise.
    void Name(uint32_t offset, bool present, const char* what) {
        if (present) Text(offset, kNameCapacity, what);
        else if (offset != next) Fail(what);
    }

    uint32_t Word(uint32_t offset) const {
        uint32_t value;
        memcpy(&value, image + offset, 4);
        return value;
    }

    // An array of `count` entries of `entrySize` bytes, each with a text
    // offset at `textField` (or none, for -1), the texts behind the array
    // in entry order.
    void Array(uint32_t offset, uint32_t count, uint32_t limit, uint32_t entrySize, int textField,
               const char* what) {
        if (count > limit) return Fail(what);
        if (!Item(offset, uint64_t{count} * entrySize, what)) return;
        if (textField < 0) return;
        for (uint32_t i = 0; i < count; ++i) {
            Text(Word(offset + i * entrySize + static_cast<uint32_t>(textField)), kTextCapacity, what);
        }
    }
};

}  // namespace

const char* ImageInvariantBroken(const unsigned char* image, size_t length) {
    if (length < kImageHeaderSize) return "shorter than the header";
    ImageHeader h;
    memcpy(&h, image, sizeof h);
    if (h.ImageLength != length) return "ImageLength is not the image's size";
    if (length % 4 != 0) return "length not a multiple of 4";
    if (h.Reserved != 0) return "reserved header field not zero";

    Walk w{image, length, kImageHeaderSize, nullptr};
    // A name is present when its offset holds a text before the next
    // item: the names are the only items that may be absent with the
    // next item at the same offset, so presence is known from the gap.
    bool friendly = h.PrinterNameOffset != h.FriendlyNameOffset;
    w.Name(h.FriendlyNameOffset, friendly, "friendly name");
    bool printer = h.PrinterNameOffset != h.DefaultMemorySizeOffset;
    w.Name(h.PrinterNameOffset, printer, "printer name");
    bool defaultMemory = h.DefaultMemorySizeOffset != h.MemorySizeOffset;
    if (defaultMemory) w.Item(h.DefaultMemorySizeOffset, sizeof(MemorySizeEntry), "DefaultMemorySize block");
    else if (h.DefaultMemorySizeOffset != w.next) w.Fail("DefaultMemorySize offset");
    w.Array(h.MemorySizeOffset, h.MemorySizeCount, LimitOf(Item::MemorySize), sizeof(MemorySizeEntry), -1, "MemorySize");
    w.Array(h.SupportFeatureOffset, h.SupportFeatureCount, LimitOf(Item::SupportFeature), sizeof(TextValueEntry), 0,
            "SupportFeature");
    w.Array(h.ResolutionOffset, h.ResolutionCount, LimitOf(Item::Resolution), sizeof(ResolutionEntry), 4, "Resolution");
    bool defaultSlot = h.DefaultInputSlotOffset != h.InputSlotOffset;
    if (defaultSlot) {
        if (w.Item(h.DefaultInputSlotOffset, sizeof(TextValueEntry), "DefaultInputSlot block")) {
            w.Text(w.Word(h.DefaultInputSlotOffset), kTextCapacity, "DefaultInputSlot text");
        }
    } else if (h.DefaultInputSlotOffset != w.next) {
        w.Fail("DefaultInputSlot offset");
    }
    w.Array(h.InputSlotOffset, h.InputSlotCount, LimitOf(Item::InputSlot), sizeof(TextValueEntry), 0, "InputSlot");
    w.Array(h.InputDeviceOffset, h.InputDeviceCount, LimitOf(Item::InputDevice), sizeof(TextValueEntry), 0, "InputDevice");
    w.Array(h.OptionDeviceOffset, h.OptionDeviceCount, LimitOf(Item::OptionDevice), sizeof(TextValueEntry), 0, "OptionDevice");
    w.Array(h.FormDeviceOffset, h.FormDeviceCount, LimitOf(Item::FormDevice), sizeof(TextValueEntry), 0, "FormDevice");
    bool defaultForm = h.DefaultFormOffset != h.FormPortOffset;
    if (defaultForm) {
        if (w.Item(h.DefaultFormOffset, sizeof(FormEntry), "DefaultForm block")) {
            w.Text(w.Word(h.DefaultFormOffset + 4), kTextCapacity, "DefaultForm text");
        }
    } else if (h.DefaultFormOffset != w.next) {
        w.Fail("DefaultForm offset");
    }
    w.Array(h.FormPortOffset, h.FormPortCount, LimitOf(Item::FormPort), sizeof(FormEntry), 4, "FormPort");
    w.Array(h.FormLandOffset, h.FormLandCount, LimitOf(Item::FormLand), sizeof(FormEntry), 4, "FormLand");
    w.Array(h.FormPortCompatibleOffset, h.FormPortCompatibleCount, LimitOf(Item::FormPortCompatible), sizeof(FormEntry), 4,
            "FormPortCompatible");
    w.Array(h.FormLandCompatibleOffset, h.FormLandCompatibleCount, LimitOf(Item::FormLandCompatible), sizeof(FormEntry), 4,
            "FormLandCompatible");
    w.Array(h.ApplicationOffset, h.ApplicationCount, LimitOf(Item::Application), sizeof(TextValueEntry), 0, "Application");
    if (w.broken == nullptr && w.next != length) w.Fail("bytes after the last item");
    return w.broken;
}
