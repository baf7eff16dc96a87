// Reading a compiled image for people: the header's fields by name and
// the items with their entries, as the image format lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format_table.h"

// The header's fields by name: kHeaderFields (format_table.h).

struct ImageEntry {
    uint32_t offset;
    std::vector<int64_t> values;  // in field order
    bool hasText = false;
    uint32_t textOffset = 0;
    std::string text;
    bool textOutside = false;  // its text offset lies past the image's last byte: there is no text to show
};

// Texts whose offset lies outside the image, by entry name
// ("Resolution[0]"): each a fault of the image.
std::vector<std::string> TextsOutside(const std::vector<unsigned char>& image);

struct ImageItem {
    const ItemInfo* info;
    uint32_t offset;
    uint32_t size;   // bytes from its offset to the next item's
    uint32_t count;  // entries (0 or 1 for names and blocks)
    std::vector<ImageEntry> entries;
};

// The little-endian 32-bit word at `at` of size bytes; 0 when fewer than
// 4 bytes are left there.
uint32_t ReadU32LE(const unsigned char* data, size_t size, size_t at);
uint32_t FieldValue(const std::vector<unsigned char>& image, const HeaderField& field);
// The items in image order. Entries outside the image are left out.
std::vector<ImageItem> ReadItems(const std::vector<unsigned char>& image);
// Control bytes and bytes 128-255 escaped, so the text prints safely.
std::string EscapeText(const std::string& text);

// A stretch of the image with what it holds: "header", "PrinterName",
// "Resolution[1]", "Resolution[1] text". In offset order.
struct ImageRegion {
    uint32_t begin, end;
    std::string name;
};
std::vector<ImageRegion> ImageRegions(const std::vector<unsigned char>& image);
