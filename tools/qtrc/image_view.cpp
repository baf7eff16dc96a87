/*
 * Describes the image's header and items in two tables and decodes an image through them.
 * ReadItems copies the header, works out each item's size from the offset of the item after it,
 * and reads the entries with their texts; TextsOutside and ImageRegions are built on its result.
 * Reading is tolerant, so that a damaged image can still be shown: a number beyond the image reads
 * 0, a text there is empty, and a list ends at the first entry that does not fit.
 */
#include "image_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The offsets run from 0 to 164 in steps of 4 without a gap, so the 42 fields cover the 168 bytes
// of the header. They must agree with ImageHeader: FieldValue reads by these numbers, and a wrong
// one shows another field's value under this name.
const HeaderField kHeaderFields[42] = {
    {"ImageLength", 0, FieldKind::Length},
    {"Version", 4, FieldKind::Decimal},
    {"FriendlyNameOffset", 8, FieldKind::Offset},
    {"PrinterNameOffset", 12, FieldKind::Offset},
    {"PPM", 16, FieldKind::Decimal},
    {"PrivateID", 20, FieldKind::Hexadecimal},
    {"DefaultLocalTime", 24, FieldKind::Decimal},
    {"Flags", 28, FieldKind::Hexadecimal},
    {"PresetFlags", 32, FieldKind::Hexadecimal},
    {"Reserved", 36, FieldKind::Reserved},
    {"MemorySizeCount", 40, FieldKind::Count},
    {"MemorySizeOffset", 44, FieldKind::Offset},
    {"DefaultMemorySizeOffset", 48, FieldKind::Offset},
    {"SupportFeatureCount", 52, FieldKind::Count},
    {"SupportFeatureOffset", 56, FieldKind::Offset},
    {"ResolutionCount", 60, FieldKind::Count},
    {"ResolutionOffset", 64, FieldKind::Offset},
    {"DefaultResolution", 68, FieldKind::Decimal},
    {"InputSlotCount", 72, FieldKind::Count},
    {"InputSlotOffset", 76, FieldKind::Offset},
    {"DefaultInputSlotOffset", 80, FieldKind::Offset},
    {"InputDeviceCount", 84, FieldKind::Count},
    {"InputDeviceOffset", 88, FieldKind::Offset},
    {"OptionDeviceCount", 92, FieldKind::Count},
    {"OptionDeviceOffset", 96, FieldKind::Offset},
    {"FormDeviceCount", 100, FieldKind::Count},
    {"FormDeviceOffset", 104, FieldKind::Offset},
    {"MaxForm1", 108, FieldKind::Decimal},
    {"MaxForm2", 112, FieldKind::Decimal},
    {"MinForm1", 116, FieldKind::Decimal},
    {"MinForm2", 120, FieldKind::Decimal},
    {"FormPortCount", 124, FieldKind::Count},
    {"FormPortOffset", 128, FieldKind::Offset},
    {"FormLandCount", 132, FieldKind::Count},
    {"FormLandOffset", 136, FieldKind::Offset},
    {"FormPortCompatibleCount", 140, FieldKind::Count},
    {"FormPortCompatibleOffset", 144, FieldKind::Offset},
    {"FormLandCompatibleCount", 148, FieldKind::Count},
    {"FormLandCompatibleOffset", 152, FieldKind::Offset},
    {"DefaultFormOffset", 156, FieldKind::Offset},
    {"ApplicationCount", 160, FieldKind::Count},
    {"ApplicationOffset", 164, FieldKind::Offset},
};

using H = ImageHeader;

// The rows stand in the order of the items in the image, which is not that of the header's fields:
// DefaultMemorySize comes before MemorySize, and DefaultForm before FormPort. ReadItems ends an
// item where the next row's item begins, so a row out of place gives wrong sizes to its neighbours
// as well. A null count field marks a name or a single block. The last column makes ReadItems take
// a TextValue entry's number as unsigned.
const ItemInfo kItems[17] = {
    {"FriendlyName", &H::FriendlyNameOffset, nullptr, EntryShape::Text, false},
    {"PrinterName", &H::PrinterNameOffset, nullptr, EntryShape::Text, false},
    {"DefaultMemorySize", &H::DefaultMemorySizeOffset, nullptr, EntryShape::MemorySize, false},
    {"MemorySize", &H::MemorySizeOffset, &H::MemorySizeCount, EntryShape::MemorySize, false},
    {"SupportFeature", &H::SupportFeatureOffset, &H::SupportFeatureCount, EntryShape::TextValue, true},
    {"Resolution", &H::ResolutionOffset, &H::ResolutionCount, EntryShape::Resolution, false},
    {"DefaultInputSlot", &H::DefaultInputSlotOffset, nullptr, EntryShape::TextValue, false},
    {"InputSlot", &H::InputSlotOffset, &H::InputSlotCount, EntryShape::TextValue, false},
    {"InputDevice", &H::InputDeviceOffset, &H::InputDeviceCount, EntryShape::TextValue, true},
    {"OptionDevice", &H::OptionDeviceOffset, &H::OptionDeviceCount, EntryShape::TextValue, true},
    {"FormDevice", &H::FormDeviceOffset, &H::FormDeviceCount, EntryShape::TextValue, true},
    {"DefaultForm", &H::DefaultFormOffset, nullptr, EntryShape::Form, false},
    {"FormPort", &H::FormPortOffset, &H::FormPortCount, EntryShape::Form, false},
    {"FormLand", &H::FormLandOffset, &H::FormLandCount, EntryShape::Form, false},
    {"FormPortCompatible", &H::FormPortCompatibleOffset, &H::FormPortCompatibleCount, EntryShape::Form, false},
    {"FormLandCompatible", &H::FormLandCompatibleOffset, &H::FormLandCompatibleCount, EntryShape::Form, false},
    {"Application", &H::ApplicationOffset, &H::ApplicationCount, EntryShape::TextValue, true},
};

// The size of one entry without its text. A bare text has no fixed size and gives 0, so callers
// handle that shape before they multiply or divide by this.
uint32_t ShapeSize(EntryShape shape) {
    switch (shape) {
    case EntryShape::MemorySize: return sizeof(MemorySizeEntry);
    case EntryShape::TextValue: return sizeof(TextValueEntry);
    case EntryShape::Resolution: return sizeof(ResolutionEntry);
    case EntryShape::Form: return sizeof(FormEntry);
    case EntryShape::Text: return 0;
    }
    return 0;
}

namespace {

uint32_t U32(const std::vector<unsigned char>& image, uint32_t at) {
    uint32_t v = 0;
    // The position is compared with the size before the subtraction, so the difference cannot wrap
    // below zero. memcpy is used because an offset taken from a damaged image need not be a
    // multiple of 4.
    if (at <= image.size() && image.size() - at >= 4) memcpy(&v, image.data() + at, 4);
    return v;
}

std::string TextAt(const std::vector<unsigned char>& image, uint32_t at) {
    std::string text;
    // The image's end stops the loop as the zero byte does, so a text without a terminator comes
    // out as the bytes up to the end.
    for (uint32_t i = at; i < image.size() && image[i] != 0; ++i) text += static_cast<char>(image[i]);
    return text;
}

// Where the entries' field holding the text offset sits, by shape.
int TextField(EntryShape shape) {
    switch (shape) {
    case EntryShape::TextValue: return 0;
    case EntryShape::Resolution: return 1;
    case EntryShape::Form: return 1;
    default: return -1;
    }
}

}  // namespace

uint32_t FieldValue(const std::vector<unsigned char>& image, const HeaderField& field) {
    return U32(image, field.offset);
}

std::vector<ImageItem> ReadItems(const std::vector<unsigned char>& image) {
    std::vector<ImageItem> items;
    if (image.size() < sizeof(ImageHeader)) return items;
    ImageHeader h;
    memcpy(&h, image.data(), sizeof h);
    for (const ItemInfo& info : kItems) items.push_back(ImageItem{&info, h.*info.offsetField, 0, 0, {}});
    for (size_t i = 0; i < items.size(); ++i) {
        uint32_t end = i + 1 < items.size() ? items[i + 1].offset : h.ImageLength;
        // Items at 168 and 188 give the first a size of 20. If the next offset lies before this
        // one, the size is 0 instead of a difference wrapped to a huge number.
        items[i].size = end >= items[i].offset ? end - items[i].offset : 0;
    }
    for (ImageItem& item : items) {
        const ItemInfo& info = *item.info;
        if (info.shape == EntryShape::Text) {
            item.count = item.size > 0 ? 1 : 0;
            if (item.count) {
                item.entries.push_back(ImageEntry{item.offset, {}, true, item.offset, TextAt(image, item.offset),
                                                  item.offset >= image.size()});
            }
            continue;
        }
        uint32_t size = ShapeSize(info.shape);
        // A block without a count field is there when the gap up to the next item holds at least
        // one entry. The gap may be larger than that, because the entry's text lies in it too.
        item.count = info.countField ? h.*info.countField : (item.size >= size ? 1 : 0);
        for (uint32_t e = 0; e < item.count; ++e) {
            uint32_t at = item.offset + e * size;
            // The count comes from the image and may promise more entries than there are bytes.
            // The list ends at the first one that does not fit, so count can be greater than the
            // number of entries; walk the entries by their own size.
            if (at > image.size() || image.size() - at < size) break;
            ImageEntry entry{at, {}, false, 0, {}};
            for (uint32_t f = 0; f < size / 4; ++f) {
                uint32_t raw = U32(image, at + 4 * f);
                if (static_cast<int>(f) == TextField(info.shape)) {
                    entry.hasText = true;
                    entry.textOffset = raw;
                    entry.text = TextAt(image, raw);
                    entry.textOutside = raw >= image.size();
                } else if (!(info.shape == EntryShape::Form && f == 0)) {  // Reserved
                    // The same four bytes 0xFFFFFFFF come out as 4294967295 for an item marked
                    // hexadecimal and as -1 for the others.
                    bool hex = info.shape == EntryShape::TextValue && info.hexValue;
                    entry.values.push_back(hex ? static_cast<int64_t>(raw) : static_cast<int64_t>(static_cast<int32_t>(raw)));
                }
            }
            item.entries.push_back(std::move(entry));
        }
    }
    return items;
}

std::vector<std::string> TextsOutside(const std::vector<unsigned char>& image) {
    std::vector<std::string> names;
    for (const ImageItem& item : ReadItems(image)) {
        for (size_t i = 0; i < item.entries.size(); ++i) {
            // An offset equal to the image's size counts as outside as well, since no byte is left
            // to read there.
            if (!item.entries[i].textOutside) continue;
            names.push_back(item.info->countField ? std::string(item.info->name) + "[" + std::to_string(i) + "]"
                                                  : std::string(item.info->name));
        }
    }
    return names;
}

std::string EscapeText(const std::string& text) {
    std::string out;
    // The result is plain ASCII on one line. A backslash is doubled so that it cannot be taken for
    // the start of an escape, and the bytes of a double-byte character are written one by one,
    // 0x83 as \x83.
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::vector<ImageRegion> ImageRegions(const std::vector<unsigned char>& image) {
    std::vector<ImageRegion> regions;
    if (image.size() < sizeof(ImageHeader)) return regions;
    regions.push_back(ImageRegion{0, kImageHeaderSize, "header"});
    for (const ImageItem& item : ReadItems(image)) {
        const ItemInfo& info = *item.info;
        if (info.shape == EntryShape::Text) {
            if (item.size > 0) regions.push_back(ImageRegion{item.offset, item.offset + item.size, info.name});
            continue;
        }
        for (size_t i = 0; i < item.entries.size(); ++i) {
            const ImageEntry& e = item.entries[i];
            std::string name = info.countField ? std::string(info.name) + "[" + std::to_string(i) + "]" : info.name;
            regions.push_back(ImageRegion{e.offset, e.offset + ShapeSize(info.shape), name});
            if (e.hasText && !e.textOutside) {
                // The text's size plus one for its terminator is what Room gets, so the region
                // covers the padding too. Texts outside the image have no region.
                uint32_t room = Room(static_cast<int32_t>(e.text.size() + 1));
                regions.push_back(ImageRegion{e.textOffset, e.textOffset + room, name + " text"});
            }
        }
    }
    // Each entry was followed by its own text above, while the image holds an item's entries
    // before their texts. Sorting restores the image's order, and regions that begin at the same
    // offset keep the order of the items.
    std::stable_sort(regions.begin(), regions.end(),
                     [](const ImageRegion& a, const ImageRegion& b) { return a.begin < b.begin; });
    return regions;
}
