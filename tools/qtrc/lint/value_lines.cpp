/*
 * Works out which source line set each value of a compiled image. While a compile runs, a watcher
 * turns the reader's position into the file offset of the current statement and stores it with the
 * address of each field that statement sets. Once the dispatch is done, those addresses are
 * matched against the header and the staging record, which gives an offset per header slot or item
 * entry. After the compile the offsets are looked up in the source text and become line numbers,
 * with 0 for a value no statement set.
 */
#include "value_lines.h"

#include <cstddef>
#include <iterator>

#include "compile_bytes.h"
#include "compile_observer.h"
#include "image_cache.h"
#include "source_text.h"
#include "staging_record.h"

namespace {

// Where the staging record keeps what becomes each item of the image, in
// the item table's order.
struct StagedItem {
    size_t offset;
    size_t entrySize;
    uint32_t entries;
};

#define STAGED_One(name) {offsetof(StagingRecord, name), sizeof(StagingRecord::name), 1},
#define STAGED_List(name)                                                                    \
    {offsetof(StagingRecord, name), sizeof(StagingRecord::name[0]),                          \
     static_cast<uint32_t>(sizeof(StagingRecord::name) / sizeof(StagingRecord::name[0]))},
// The item's kind, One or List, is pasted into the name of the macro that builds its row, so a
// kind without a STAGED_ macro does not compile.
#define STAGED_ITEM(name, kind, shape, limit, room, value) STAGED_##kind(name)

const StagedItem kStagedItems[] = {QTR_ITEMS(STAGED_ITEM)};
// One index k serves both tables and the arrays sized by them, so their lengths must agree.
static_assert(std::size(kStagedItems) == std::size(kItems));

#undef STAGED_ITEM
#undef STAGED_One
#undef STAGED_List

// The statements of one compile and the fields each one set, as the
// reader and the keyword handlers tell them.
class ValueLineWatcher : public CompileObserver {
public:
    // base: the first byte of the bytes compiled; null: the reader's mapped view.
    explicit ValueLineWatcher(const unsigned char* base) : base_(base) {}

    void LineCollected(const DescriptionReader* r, const unsigned char* start, size_t, bool) override {
        const unsigned char* base = base_ != nullptr ? base_ : static_cast<const unsigned char*>(r->ViewBase);
        lineStart_ = static_cast<uint32_t>(start - base);
    }

    void KeywordRead(const DescriptionReader* r, const char*, int32_t) override {
        const char* first = r->LineBuffer;
        while (*first == ' ' || *first == '\t') ++first;
        statementAt_ = lineStart_ + static_cast<uint32_t>(first - r->LineBuffer);
    }

    // Only the address is kept, as the structure it belongs to is not known until Dispatched. A
    // field spanning several slots or entries counts for the one holding its first byte.
    void StatementSets(const void* field, size_t) override {
        settings_.push_back(Setting{static_cast<const unsigned char*>(field), statementAt_});
    }

    // The header and the staging record are in place: every field the
    // statements set is named now, in the order they set them.
    void Dispatched(const ImageHeader* h, const StagingRecord* s) override {
        dispatched_ = true;
        const auto* header = reinterpret_cast<const unsigned char*>(h);
        const auto* staging = reinterpret_cast<const unsigned char*>(s);
        for (const Setting& setting : settings_) {
            if (setting.field >= header && setting.field < header + sizeof *h) {
                // Header slots are four bytes wide: a field 40 bytes in is slot 10. The offset is
                // stored plus one because a statement may begin at offset 0, while 0 here means
                // unset.
                headerAt_[(setting.field - header) / 4] = setting.offset + 1;
                continue;
            }
            if (setting.field < staging || setting.field >= staging + sizeof *s) continue;
            const size_t at = static_cast<size_t>(setting.field - staging);
            for (size_t k = 0; k < std::size(kStagedItems); ++k) {
                const StagedItem& staged = kStagedItems[k];
                if (at < staged.offset || at >= staged.offset + staged.entrySize * staged.entries) continue;
                const size_t entry = (at - staged.offset) / staged.entrySize;
                // Grows only as far as the entry set. With entries of 8 bytes starting at 100, a
                // field at 117 is entry 2: the list becomes three long and skipped entries stay 0.
                // A later statement for the same entry replaces the earlier one.
                if (entryAt_[k].size() <= entry) entryAt_[k].resize(entry + 1, 0);
                entryAt_[k][entry] = setting.offset + 1;
            }
        }
    }

    // Offsets become lines; nothing is known when no compile was watched.
    void Lines(const Bytes& text, ValueLines* lines) const {
        *lines = ValueLines{};
        if (!dispatched_) return;
        lines->known = true;
        const SourceText source(text);
        auto lineOf = [&source](uint32_t offsetPlusOne) {
            return offsetPlusOne == 0 ? 0 : source.PositionOf(offsetPlusOne - 1).line;
        };
        for (size_t i = 0; i < std::size(headerAt_); ++i) lines->header[i] = lineOf(headerAt_[i]);
        for (size_t k = 0; k < std::size(kItems); ++k) {
            for (uint32_t offset : entryAt_[k]) lines->entries[k].push_back(lineOf(offset));
        }
    }

private:
    struct Setting {
        const unsigned char* field;
        uint32_t offset;  // of the statement's keyword
    };
    const unsigned char* base_;
    uint32_t lineStart_ = 0;
    uint32_t statementAt_ = 0;
    std::vector<Setting> settings_;
    bool dispatched_ = false;
    uint32_t headerAt_[kImageHeaderSize / 4] = {};  // offset + 1; 0: none
    std::vector<uint32_t> entryAt_[std::size(kStagedItems)];
};

}  // namespace

// Returns 0 for an item outside the table or an entry past the last one set, the same answer as
// for an unset entry.
uint32_t ValueLines::EntryLine(const ItemInfo& item, size_t entry) const {
    const size_t k = static_cast<size_t>(item.item);
    if (k >= std::size(kItems) || entry >= entries[k].size()) return 0;
    return entries[k][entry];
}

Bytes CompileWithLines(const Bytes& text, ValueLines* lines) {
    ValueLineWatcher watcher(text.data());
    Bytes image;
    {
        ScopedCompileObserver watching(&watcher);
        image = CompileBytes(text);
    }
    watcher.Lines(text, lines);
    // Dispatch may have been reached without an image coming out, so lines already filled in are
    // dropped.
    if (image.empty()) *lines = ValueLines{};
    return image;
}

Bytes LoadOrCompileWithLines(const char* ansiName, const Bytes& text, ValueLines* lines) {
    // With no base given, offsets count from the reader's own view, so `text` must hold the same
    // bytes as the named file for the lines to match.
    ValueLineWatcher watcher(nullptr);
    Bytes image;
    {
        ScopedCompileObserver watching(&watcher);
        image = TakeImage(LoadOrCompileImage(ansiName));
    }
    watcher.Lines(text, lines);
    if (image.empty()) *lines = ValueLines{};
    return image;
}
