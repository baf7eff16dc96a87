/*
 * Compares two images in stages, from what a description says down to raw bytes. Header contents
 * and item entries come first; offsets and reserved words of entries are looked at only when those
 * agree, and the first differing byte only when the layout agrees too. The stages append to one
 * shared list, and its being empty is what lets the next stage run. Entries are first aligned by
 * their longest common run, so that one inserted entry does not make the later ones look changed.
 */
#include "image_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <fmt/format.h>

#include "entry_fields.h"
#include "image_view.h"
#include "text_decode.h"
#include "messages.h"

namespace {

std::string Quoted(const std::string& text, Charset charset) {
    std::string out(1, '"');
    out += ShownText(text, charset, true);
    out += '"';
    return out;
}

std::string HeaderValue(const HeaderField& field, uint32_t v) {
    switch (field.kind) {
    case FieldKind::Decimal: return fmt::format("{}", static_cast<int32_t>(v));
    case FieldKind::Hexadecimal:
    case FieldKind::Reserved: return fmt::format("0x{:X}", v);
    default: return fmt::format("{}", v);
    }
}

// Splits the header fields between the two passes of Run. A reserved word counts as content, so a
// difference in one keeps the layout pass from running.
bool IsContentField(const HeaderField& field) {
    return field.kind == FieldKind::Decimal || field.kind == FieldKind::Hexadecimal ||
           field.kind == FieldKind::Reserved;
}

std::string FieldValueText(const ItemInfo& info, const ImageEntry& entry, const EntryField& field, Charset charset) {
    // This test has to come first: a text outside the image is read as empty and would otherwise
    // print as a plain pair of quotes.
    if (field.valueIndex < 0 && entry.textOutside) return Localized("(text at {}: outside the image)", entry.textOffset);
    if (field.valueIndex < 0) return Quoted(entry.text, charset);
    const size_t index = static_cast<size_t>(field.valueIndex);
    return index < entry.values.size() ? NumberText(info, entry.values[index]) : _("(none)");
}

// An entry as its statement's values: "Tray 3" 7.
std::string Summary(const ItemInfo& info, const ImageEntry& entry, Charset charset) {
    const EntryFields fields = FieldsOf(info.shape);
    std::string out;
    for (int f = 0; f < fields.count; ++f) {
        if (f > 0) out += ' ';
        out += FieldValueText(info, entry, fields.fields[f], charset);
    }
    return out;
}

std::string HexOf(const std::string& text) {
    std::string out;
    // The loop variable is unsigned so that a byte such as 0x93 gives 93 and not a negative
    // number.
    for (unsigned char c : text) out += fmt::format("{:02x}", c);
    return out;
}

// An empty text and one outside the image are not the same.
bool SameText(const ImageEntry& a, const ImageEntry& b) {
    // Texts outside the image have no bytes to compare, so two of them match by offset alone.
    return a.textOutside || b.textOutside ? a.textOutside == b.textOutside && a.textOffset == b.textOffset
                                          : a.text == b.text;
}

// The bytes of a text there is, for textBytes.
std::optional<std::string> TextBytes(const ImageEntry& e) {
    // No value means there is no text; an empty text gives an empty string instead, so the two
    // stay distinct.
    if (!e.hasText || e.textOutside) return std::nullopt;
    return HexOf(e.text);
}

// Offsets and the reserved word are left out on purpose: an entry that merely moved is still the
// same entry, and CompareLayout reports the move.
bool SameContent(const ImageEntry& a, const ImageEntry& b) { return a.values == b.values && SameText(a, b); }

// Keeps references to both images, so they must outlive it. Run adds to out_ without clearing it,
// so one object serves one comparison.
class Differ {
public:
    Differ(const Bytes& a, const Bytes& b, Charset charset) : a_(a), b_(b), charset_(charset) {}

    std::vector<ImageDifference> Run() {
        // Equal images must leave here: FirstDifferentByte adds a difference unconditionally and
        // would report "(end) -> (end)".
        if (a_ == b_) return {};
        for (const HeaderField& field : kHeaderFields) {
            if (IsContentField(field)) CompareHeaderField(field);
        }
        std::vector<ImageItem> itemsA = ReadItems(a_), itemsB = ReadItems(b_);
        // Both lists are built from kItems in the same order, so one index means the same item in
        // both. An image too short for a header has no items, and this loop then does nothing.
        for (size_t i = 0; i < itemsA.size() && i < itemsB.size(); ++i) CompareItem(itemsA[i], itemsB[i]);
        if (!out_.empty()) return out_;

        // Same contents, other bytes: the layout differs.
        for (const HeaderField& field : kHeaderFields) {
            if (!IsContentField(field)) CompareHeaderField(field);
        }
        for (size_t i = 0; i < itemsA.size() && i < itemsB.size(); ++i) CompareLayout(itemsA[i], itemsB[i]);
        if (out_.empty()) FirstDifferentByte();
        return out_;
    }

private:
    // The reference points into out_ and may dangle after the next Add, so callers fill in the
    // text bytes at once.
    ImageDifference& Add(std::string where, std::string change) {
        out_.push_back(ImageDifference{std::move(where), std::move(change)});
        return out_.back();
    }

    void CompareHeaderField(const HeaderField& field) {
        const uint32_t va = FieldValue(a_, field), vb = FieldValue(b_, field);
        if (va != vb) Add(field.name, HeaderValue(field, va) + " -> " + HeaderValue(field, vb));
    }

    void CompareEntries(const ItemInfo& info, const ImageEntry& a, const ImageEntry& b, const std::string& where) {
        const EntryFields fields = FieldsOf(info.shape);
        for (int f = 0; f < fields.count; ++f) {
            const bool isText = fields.fields[f].valueIndex < 0;
            std::string va = FieldValueText(info, a, fields.fields[f], charset_);
            std::string vb = FieldValueText(info, b, fields.fields[f], charset_);
            // Texts are compared by their bytes, not as shown, because different bytes can decode
            // to the same characters.
            if (isText ? SameText(a, b) : va == vb) continue;
            if (va == vb && !a.textOutside && !b.textOutside) {
                // Other bytes, the same characters (code page 932 has
                // some twice): the bytes tell them apart.
                va += Localized(" (bytes {})", HexOf(a.text));
                vb += Localized(" (bytes {})", HexOf(b.text));
            }
            // A name is one text: "FriendlyName", not "FriendlyName.Name".
            const std::string name = info.shape == EntryShape::Text ? where : where + "." + fields.fields[f].name;
            ImageDifference& d = Add(name, va + " -> " + vb);
            if (isText) {
                d.textBytesA = TextBytes(a);
                d.textBytesB = TextBytes(b);
            }
        }
    }

    void CompareItem(const ImageItem& a, const ImageItem& b) {
        const ItemInfo& info = *a.info;
        const std::vector<ImageEntry>& ea = a.entries;
        const std::vector<ImageEntry>& eb = b.entries;
        // Entries kept in both, in order (the longest common run), so an
        // entry put in or taken out is told as such, not as every later
        // entry changed. Large corrupt lists are compared place by place.
        std::vector<std::pair<size_t, size_t>> kept;
        const size_t n = ea.size(), m = eb.size();
        // The limit is 1048576 pairs, such as 1024 by 1024 entries. A common run is no longer than
        // the shorter list, so within the limit its length fits the 16-bit cells.
        if (n * m <= 1u << 20) {
            std::vector<std::vector<uint16_t>> lcs(n + 1, std::vector<uint16_t>(m + 1, 0));
            // Filled from the ends backwards: lcs[i][j] is the longest common run of ea from i on
            // and eb from j on. The extra row and column of zeros stand for a list that is used
            // up.
            for (size_t i = n; i-- > 0;) {
                for (size_t j = m; j-- > 0;) {
                    lcs[i][j] = SameContent(ea[i], eb[j]) ? static_cast<uint16_t>(lcs[i + 1][j + 1] + 1)
                                                          : std::max(lcs[i + 1][j], lcs[i][j + 1]);
                }
            }
            // With A = Auto, Manual and B = Auto, Tray, Manual, the pair (0,0) is kept. At (1,1)
            // the entries differ, and lcs[2][1] = 0 is less than lcs[1][2] = 1, so j moves on and
            // (1,2) is kept.
            for (size_t i = 0, j = 0; i < n && j < m;) {
                if (SameContent(ea[i], eb[j])) {
                    kept.emplace_back(i++, j++);
                } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
                    ++i;
                } else {
                    ++j;
                }
            }
        }
        kept.emplace_back(n, m);  // the end closes the last gap
        size_t i = 0, j = 0;
        // In the example above, the pair (1,2) finds i = 1 and j = 1, so Tray is reported as added
        // at index 1. For lists over the limit the end pair is the only one, and the whole of both
        // lists is a single gap.
        for (const auto& [ki, kj] : kept) {
            // The gap before the kept pair: entries side by side are
            // changed, the rest removed or added.
            while (i < ki && j < kj) {
                std::string where = EntryName(info, i);
                // After an earlier insertion or removal the indexes drift apart: entry 1 of A
                // against entry 2 of B is named InputSlot[1->2]. Items without a count field have
                // at most one entry and keep their plain name.
                if (i != j) where = fmt::format("{}[{}->{}]", info.name, i, j);
                CompareEntries(info, ea[i++], eb[j++], where);
            }
            for (; i < ki; ++i) {
                ImageDifference& d = Add(EntryName(info, i), Localized("removed: {}", Summary(info, ea[i], charset_)));
                d.textBytesA = TextBytes(ea[i]);
            }
            for (; j < kj; ++j) {
                ImageDifference& d = Add(EntryName(info, j), Localized("added: {}", Summary(info, eb[j], charset_)));
                d.textBytesB = TextBytes(eb[j]);
            }
            i = ki + 1;
            j = kj + 1;
        }
    }

    // Runs only after the contents were found equal, so entries at the same index belong together.
    void CompareLayout(const ImageItem& a, const ImageItem& b) {
        const ItemInfo& info = *a.info;
        for (size_t e = 0; e < a.entries.size() && e < b.entries.size(); ++e) {
            const ImageEntry& ea = a.entries[e];
            const ImageEntry& eb = b.entries[e];
            const std::string where = EntryName(info, e);
            // The word is read for every shape but counts only for forms. In a shorter entry it
            // may belong to whatever follows, or lie past the end, where the read gives 0.
            const uint32_t reservedA = ReadU32LE(a_.data(), a_.size(), ea.offset + offsetof(FormEntry, Reserved));
            const uint32_t reservedB = ReadU32LE(b_.data(), b_.size(), eb.offset + offsetof(FormEntry, Reserved));
            if (info.shape == EntryShape::Form && reservedA != reservedB) {
                Add(where + ".Reserved", fmt::format("0x{:X} -> 0x{:X}", reservedA, reservedB));
            }
            // A text item is skipped because its offset comes from the header and not from a word
            // of its own.
            if (info.shape != EntryShape::Text && ea.hasText && ea.textOffset != eb.textOffset) {
                Add(where + ".TextOffset", fmt::format("{} -> {}", ea.textOffset, eb.textOffset));
            }
        }
    }

    void FirstDifferentByte() {
        size_t at = 0;
        while (at < a_.size() && at < b_.size() && a_[at] == b_[at]) ++at;
        std::string region = _("past the end");
        // When A is a prefix of B, the differing byte exists in B alone, so the regions come from
        // B. Regions are sorted by start and the last match wins, so where two overlap the later
        // one gives the name.
        for (const ImageRegion& r : ImageRegions(at < a_.size() ? a_ : b_)) {
            if (r.begin <= at && at < r.end) region = r.name;
        }
        auto byte = [at](const Bytes& image) {
            return at < image.size() ? fmt::format("0x{:02X}", image[at]) : std::string(_("(end)"));
        };
        Add(Localized("byte 0x{:04X} ({})", at, region), byte(a_) + " -> " + byte(b_));
    }

    const Bytes& a_;
    const Bytes& b_;
    const Charset charset_;
    std::vector<ImageDifference> out_;
};

}  // namespace

std::vector<ImageDifference> DiffImages(const Bytes& before, const Bytes& after, Charset charset) {
    return Differ(before, after, charset).Run();
}
