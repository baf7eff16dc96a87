// qtrc: the tool for people who write description files.
//
//   qtrc dump DESCRIPTION   compile through LoadQTRInfo (cache and all)
//                           and print the image's header and items
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QTR32V1.h"
#include "image_view.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The two calls a printer driver makes: the length, then the image.
bool LoadImage(const char* path, Bytes* image) {
    // A null buffer of size 0 asks only for the length, and that call must return 0. The filling
    // call must return 1, so the two results are tested against different values.
    DWORD length = 0;
    if (LoadQTRInfo(path, nullptr, 0, &length) != 0 || length == 0) return false;
    image->assign(length, 0);
    // `length` goes in by value as the buffer's size and by address for the result, so the buffer
    // must already have the length the first call gave.
    return LoadQTRInfo(path, image->data(), length, &length) == 1;
}

// Each field comes back as an unsigned 32-bit value and its kind picks the format. Only Decimal is
// cast to signed: 0xFFFFFFFF prints as -1 there and as 4294967295 in the default case.
void PrintHeader(const Bytes& image) {
    printf("Header\n");
    for (const HeaderField& field : kHeaderFields) {
        uint32_t v = FieldValue(image, field);
        switch (field.kind) {
        case FieldKind::Decimal: printf("  %-26s %" PRId32 "\n", field.name, static_cast<int32_t>(v)); break;
        case FieldKind::Hexadecimal: printf("  %-26s 0x%08" PRIX32 "\n", field.name, v); break;
        case FieldKind::Offset: printf("  %-26s %" PRIu32 " (0x%04" PRIX32 ")\n", field.name, v, v); break;
        default: printf("  %-26s %" PRIu32 "\n", field.name, v); break;
        }
    }
}

void PrintItems(const Bytes& image) {
    printf("Items\n");
    for (const ImageItem& item : ReadItems(image)) {
        printf("  %-20s at %5" PRIu32 " (0x%04" PRIX32 "), %4" PRIu32 " bytes, %" PRIu32 " %s\n", item.info->name,
               item.offset, item.offset, item.size, item.count, item.count == 1 ? "entry" : "entries");
        // Bounded by the entries read, not by `item.count`, which is only printed.
        for (size_t i = 0; i < item.entries.size(); ++i) {
            const ImageEntry& e = item.entries[i];
            printf("    [%zu] at %" PRIu32 ":", i, e.offset);
            for (int64_t value : e.values) {
                if (item.info->hexValue) printf(" 0x%" PRIX64, value);
                else printf(" %" PRId64, value);
            }
            if (e.hasText) printf(" \"%s\" (text at %" PRIu32 ")", EscapeText(e.text).c_str(), e.textOffset);
            printf("\n");
        }
    }
}

int Usage() {
    fprintf(stderr, "usage: qtrc dump DESCRIPTION\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Three arguments are the program's name, `dump` and one path. Wrong usage and an image that
    // cannot be loaded both exit with 2.
    if (argc != 3 || strcmp(argv[1], "dump") != 0) return Usage();
    Bytes image;
    if (!LoadImage(argv[2], &image)) {
        fprintf(stderr, "qtrc: %s: no image: the file cannot be opened or read\n", argv[2]);
        return 2;
    }
    printf("%s: compiled image of %zu bytes\n\n", argv[2], image.size());
    PrintHeader(image);
    printf("\n");
    PrintItems(image);
    return 0;
}
