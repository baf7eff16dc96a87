/*
 * Checks a compiled image against the layout in which items follow one another without gaps. Run
 * first settles whether the image is shorter than its header or was cut off, since one finding
 * then covers it; otherwise it compares the length and Reserved fields and lets WalkItems follow
 * kItems in order. WalkItems carries the offset at which the next item must begin from item to
 * item, and CheckText tells it how many bytes a text takes. The problems gather in one list, which
 * is sorted by offset at the end.
 */
#include "verify.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <fmt/format.h>

#include "entry_fields.h"
#include "image_view.h"
#include "messages.h"

namespace {

class Verifier {
public:
    explicit Verifier(std::span<const unsigned char> image) : image_(image) {}

    std::vector<ImageProblem> Run() {
        if (image_.size() < kImageHeaderSize) {
            // A header whose length field promises more was cut short, as
            // any longer image is.
            const uint32_t length = ReadU32LE(image_.data(), image_.size(), offsetof(ImageHeader, ImageLength));
            const uint32_t firstItem = ReadU32LE(image_.data(), image_.size(), offsetof(ImageHeader, FriendlyNameOffset));
            // Together these tests tell a cut image from some other short file. A 100-byte file
            // whose fields hold 168 as the first item's offset and 400 as the length is told as
            // truncated; with 402 as the length, which is no multiple of 4, it is told as shorter
            // than the header.
            if (firstItem == kImageHeaderSize && length > image_.size() && length >= kImageHeaderSize && length % 4 == 0) {
                Problem(0, "ImageLength",
                        Localized("truncated: the header says {} bytes, the file has {}", length, image_.size()));
            } else {
                Problem(0, "image",
                        Localized("{} bytes: shorter than the {}-byte header", image_.size(), kImageHeaderSize));
            }
            return problems_;
        }
        memcpy(&h_, image_.data(), sizeof h_);
        end_ = static_cast<uint32_t>(image_.size());
        // The length alone does not prove a cut, so an item must also begin past the end. A
        // 600-byte file whose header says 1000 but whose item offsets all lie at or below 600 goes
        // on to the walk and is told as a length mismatch.
        if (h_.ImageLength > image_.size() && h_.ImageLength % 4 == 0 && ItemsBeyondTheEnd()) {
            // Cut short: what lies beyond the end is missing, not wrong.
            Problem(0, "ImageLength", Localized("truncated: the header says {} bytes, the file has {}",
                                                   h_.ImageLength, image_.size()));
            return problems_;
        }
        if (h_.ImageLength != image_.size()) {
            Problem(0, "ImageLength", Localized("ImageLength {} differs from the file's {} bytes", h_.ImageLength,
                                                   image_.size()));
            // In a file longer than its image the walk stops at ImageLength, so that the bytes
            // behind it are not read as entries or texts. A length below the header's size is not
            // believed, and the file's size stays the limit.
            if (h_.ImageLength < end_ && h_.ImageLength >= kImageHeaderSize) end_ = h_.ImageLength;
        }
        if (h_.ImageLength % 4 != 0) {
            Problem(0, "ImageLength", Localized("ImageLength {} is not a multiple of 4", h_.ImageLength));
        }
        if (h_.Reserved != 0) {
            Problem(offsetof(ImageHeader, Reserved), "Reserved", Localized("Reserved is {:#x}, not 0", h_.Reserved));
        }
        WalkItems();
        // Stable, so that problems at the same offset keep the order in which they were found; the
        // findings about ImageLength share offset 0.
        std::stable_sort(problems_.begin(), problems_.end(),
                         [](const ImageProblem& x, const ImageProblem& y) { return x.offset < y.offset; });
        return problems_;
    }

private:
    // An item begins past the file's end: the file was cut short.
    bool ItemsBeyondTheEnd() const {
        // An offset equal to the size is no sign of a cut: an empty last item begins exactly at
        // the end.
        for (const ItemInfo& item : kItems) {
            if (h_.*item.offsetField > image_.size()) return true;
        }
        return false;
    }

    void Problem(uint32_t offset, std::string where, std::string message) {
        problems_.push_back(ImageProblem{offset, std::move(where), std::move(message)});
    }

    uint32_t NextItemOffset(size_t i) const {
        return i + 1 < std::size(kItems) ? h_.*kItems[i + 1].offsetField : h_.ImageLength;
    }

    // A text as the compiler stores it at `at`: returns its room, 0 when
    // it cannot be read at all.
    uint32_t CheckText(uint32_t at, const std::string& where) {
        if (at % 4 != 0) Problem(at, where, Localized("text at {:#06x} does not begin at a multiple of 4", at));
        if (at >= end_) {
            Problem(at, where, Localized("text at {:#06x} lies outside the image", at));
            return 0;
        }
        const void* zero = memchr(image_.data() + at, 0, end_ - at);
        if (zero == nullptr) {
            Problem(at, where, _("text is not terminated by a zero byte within the image"));
            return 0;
        }
        // The terminator counts: a text of 4 characters at 200 has its zero at 204, so 5 bytes are
        // stored. The bytes from there to the end of the text's room are padding and must be zero.
        uint32_t stored = static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - image_.data()) - at + 1;
        uint32_t room = Room(static_cast<int32_t>(stored));
        for (uint32_t i = at + stored; i < at + room; ++i) {
            if (i >= end_) {
                Problem(at, where, _("text's room runs past the end of the image"));
                break;
            }
            if (image_[i] != 0) {
                Problem(i, where, Localized("byte at {:#06x} after the text's terminator is {:#04x}, not 0: "
                                                 "padding not cleared, or a zero byte inside the text",
                                                 i, image_[i]));
                break;
            }
        }
        return room;
    }

    void WalkItems() {
        uint32_t expected = kImageHeaderSize;  // where the next item must begin
        bool known = true;  // false once an item's end cannot be told: the next one is not placed against it
        for (size_t i = 0; i < std::size(kItems); ++i) {
            const ItemInfo& item = kItems[i];
            uint32_t fieldAt = item.offsetAt;
            std::string field = std::string(item.name) + "Offset";
            uint32_t offset = h_.*item.offsetField;
            if (known && offset != expected) {
                Problem(fieldAt, field,
                        Localized("{} begins at {:#06x}; after the item before it, it must begin at {:#06x}",
                                    item.name, offset, expected));
            }
            if (offset % 4 != 0 || offset > end_ || offset < kImageHeaderSize) {
                if (offset % 4 != 0) Problem(fieldAt, field, Localized("{:#06x} is not a multiple of 4", offset));
                if (offset > end_ || offset < kImageHeaderSize) {
                    Problem(fieldAt, field, Localized("{:#06x} lies outside the items of the image", offset));
                }
                known = false;
                continue;
            }
            // The walk goes on from where the header puts the item, even if that was just told as
            // wrong. One misplaced item is then told once and does not make those after it look
            // misplaced too.
            expected = offset;
            known = true;
            uint32_t count = 0, given = 0;
            if (item.countField != nullptr) {
                count = given = h_.*item.countField;
                uint32_t limit = item.limit;
                if (count > limit) {
                    Problem(item.countAt, std::string(item.name) + "Count",
                            Localized("{} entries: the list holds at most {}", count, limit));
                    // Entries beyond the list's limit are not walked; given keeps the header's own
                    // count for the message below.
                    count = limit;
                }
            } else {
                count = given = NextItemOffset(i) > offset ? 1 : 0;  // a name or block is there when it takes bytes
            }
            if (item.shape == EntryShape::Text) {
                if (count) {
                    uint32_t room = CheckText(offset, item.name);
                    expected += room;
                    known = room != 0;
                }
                continue;
            }
            uint32_t size = ShapeSize(item.shape);
            // Computed in 64 bits, because a damaged offset added to the entries' size could wrap
            // around in 32 bits and pass the test.
            if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * size > end_) {
                Problem(offset, item.name,
                        given == count
                            ? Localized("{} entries of {} bytes run past the end of the image", count, size)
                            : Localized("{} entries: even the first {} of {} bytes run past the end of the image",
                                          given, count, size));
                known = false;
                continue;
            }
            // The entries stand together and their texts follow in entry order. Two entries of 12
            // bytes at 200 put the first text at 224 and the second right after the first one's
            // room.
            expected = offset + count * size;
            const int textField = TextWordOf(item.shape);
            for (uint32_t e = 0; e < count; ++e) {
                uint32_t at = offset + e * size;
                std::string name = EntryName(item, e);
                const uint32_t reserved = ReadU32LE(image_.data(), image_.size(), at + offsetof(FormEntry, Reserved));
                if (item.shape == EntryShape::Form && reserved != 0) {
                    Problem(at, name, Localized("Reserved field is {:#x}, not 0", reserved));
                }
                if (textField < 0) continue;
                uint32_t text = ReadU32LE(image_.data(), image_.size(), at + 4 * static_cast<uint32_t>(textField));
                if (text != expected) {
                    Problem(at + 4 * static_cast<uint32_t>(textField), name,
                            Localized("TextOffset {:#06x}; the text must follow at {:#06x}", text, expected));
                }
                uint32_t room = CheckText(text, Localized("{} text", name));
                // A room of 0 means that the text could not be read, so neither the next text nor
                // the next item has a place to be measured from. The walk ends here, without the
                // comparison with ImageLength.
                if (room == 0) return;  // nothing further can be placed
                expected = text + room;
            }
        }
        if (known && expected != h_.ImageLength) {
            Problem(0, "ImageLength",
                    Localized("the items end at {:#06x}, but ImageLength is {:#06x}", expected, h_.ImageLength));
        }
    }

    std::span<const unsigned char> image_;
    ImageHeader h_{};
    uint32_t end_ = 0;
    std::vector<ImageProblem> problems_;
};

}  // namespace

std::vector<ImageProblem> VerifyImage(std::span<const unsigned char> image) { return Verifier(image).Run(); }
