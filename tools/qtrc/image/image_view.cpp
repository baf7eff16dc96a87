/*
 * Parses an image into items and entries, and derives from them the names of texts that lie
 * outside and a sorted map of regions. ReadItems does the parsing; TextsOutside and ImageRegions
 * each call it afresh, so no state is kept between calls. Damaged images give partial results: a
 * word past the end reads as 0, a text stops at the last byte and an entry that does not fit ends
 * its list.
 */
#include "image_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "entry_fields.h"

namespace {

std::string TextAt(const std::vector<unsigned char>& image, uint32_t at) {
    std::string text;
    // An offset past the end gives an empty text, the same as a real empty one, so ReadItems
    // records textOutside separately.
    for (uint32_t i = at; i < image.size() && image[i] != 0; ++i) text += static_cast<char>(image[i]);
    return text;
}

}  // namespace

uint32_t ReadU32LE(const unsigned char* data, size_t size, size_t at) {
    // The first test keeps the unsigned size - at from wrapping. With size 10 and at 7, three
    // bytes are left and the result is 0.
    if (at > size || size - at < 4) return 0;
    return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
           static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

uint32_t FieldValue(const std::vector<unsigned char>& image, const HeaderField& field) {
    return ReadU32LE(image.data(), image.size(), field.offset);
}

std::vector<ImageItem> ReadItems(const std::vector<unsigned char>& image) {
    std::vector<ImageItem> items;
    if (image.size() < sizeof(ImageHeader)) return items;
    ImageHeader h;
    memcpy(&h, image.data(), sizeof h);
    // The rows of kItems must follow the order of the items in the image, since the next loop
    // takes each item's end from the row after it.
    for (const ItemInfo& info : kItems) items.push_back(ImageItem{&info, h.*info.offsetField, 0, 0, {}});
    for (size_t i = 0; i < items.size(); ++i) {
        uint32_t end = i + 1 < items.size() ? items[i + 1].offset : h.ImageLength;
        // Offsets 300 and 340 give 40 bytes; an end before the start gives 0 instead of a huge
        // wrapped size.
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
        // The header's count is kept as it stands, so in a damaged image it can exceed
        // entries.size(). A block without a count field is present when its bytes hold a whole
        // entry.
        item.count = info.countField ? h.*info.countField : (item.size >= size ? 1 : 0);
        for (uint32_t e = 0; e < item.count; ++e) {
            uint32_t at = item.offset + e * size;
            // Entries lie one behind another, so once one does not fit, no later one can.
            if (at > image.size() || image.size() - at < size) break;
            ImageEntry entry{at, {}, false, 0, {}};
            for (uint32_t f = 0; f < size / 4; ++f) {
                uint32_t raw = ReadU32LE(image.data(), image.size(), at + 4 * f);
                // The text's word adds nothing to values, so later values move up one place, as
                // the indexes in the field tables expect.
                if (static_cast<int>(f) == TextWordOf(info.shape)) {
                    entry.hasText = true;
                    entry.textOffset = raw;
                    entry.text = TextAt(image, raw);
                    entry.textOutside = raw >= image.size();
                } else if (!(info.shape == EntryShape::Form && f == 0)) {  // Reserved
                    // A flag word 0xFFFFFFFF stays 4294967295, while in other fields it becomes
                    // -1.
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
            if (!item.entries[i].textOutside) continue;
            names.push_back(EntryName(*item.info, i));
        }
    }
    return names;
}

std::string EscapeText(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Backslash and quote are escaped too, so a literal backslash cannot be mistaken for the
        // start of an escape.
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
            std::string name = EntryName(info, i);
            regions.push_back(ImageRegion{e.offset, e.offset + ShapeSize(info.shape), name});
            if (e.hasText && !e.textOutside) {
                // The added 1 counts the text's closing zero.
                uint32_t room = Room(static_cast<int32_t>(e.text.size() + 1));
                regions.push_back(ImageRegion{e.textOffset, e.textOffset + room, name + " text"});
            }
        }
    }
    // Regions are collected entry by entry, each with its text, which is not offset order. The
    // stable sort keeps regions with the same start in the order they were found.
    std::stable_sort(regions.begin(), regions.end(),
                     [](const ImageRegion& a, const ImageRegion& b) { return a.begin < b.begin; });
    return regions;
}
