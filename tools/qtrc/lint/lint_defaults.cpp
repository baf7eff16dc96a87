// The linter's findings about defaults: a *DefaultResolution,
// *DefaultInputSlot or *DefaultForm that matches no entry of the lists
// QTR_DEFAULT_LISTS (format_table.h) gives it, told once the dispatch is
// done (lint_observer.h).
#include "lint_observer.h"
#include "messages.h"

#include <cstring>

#include <fmt/format.h>

// Compares the default statements with the lists the dispatch has staged. This has to wait until
// the lists are complete, since a default may stand before the entry it names. CheckDefaults takes
// the three defaults in turn, collects the lists each may name and looks for a match there. A
// resolution is matched by number, a slot or form by text and then by value; a text found nowhere
// goes to AddUnmatchedText, which looks for a suggestion. late_ is on for just the span of these
// checks, so a return added between the two assignments must reset it.
void Linter::Dispatched(const ImageHeader* h, const StagingRecord* s) {
    late_ = true;
    CheckDefaults(h, s);
    late_ = false;
}

// A default text that names no entry, with the nearest entry's name
// suggested and its statement pointed at.
void Linter::AddUnmatchedText(const char* keyword, const char* text, uint32_t at, const char* lists,
                              const std::vector<NamedEntry>& entries) {
    Diagnostic d = Finding(Check::DefaultUnmatched, at,
                           Localized("{} \"{}\" matches no {} entry", keyword, Shown(text), lists), TokenLengthAt(at));
    const NamedEntry* nearest = nullptr;
    // Starts above any real distance, so the first entry is taken however far it is, and on a tie
    // the earlier entry stays. With no entries nearest stays null, and the finding goes out
    // without a suggestion.
    size_t best = SIZE_MAX;
    for (const NamedEntry& e : entries) {
        size_t distance = CharacterDistance(text, e.text);
        if (distance < best) {
            best = distance;
            nearest = &e;
        }
    }
    const size_t length = nearest == nullptr ? 0 : std::max(Characters(text).size(), Characters(nearest->text).size());
    // Two edits are accepted at any length, so short names get a hint too; beyond that a third of
    // the longer text may differ. With 12 characters, 4 edits pass (4 * 3 = 12) and 5 do not (15).
    // Multiplying avoids the rounding of a division, and the null test comes first so that
    // SIZE_MAX is not multiplied.
    if (nearest != nullptr && (best <= 2 || best * 3 <= length)) {
        d.message += Localized("; did you mean \"{}\"?", Shown(nearest->text));
        d.fix = QuotedTextFix(at, nearest->text);
        const std::vector<uint32_t>& places = entriesAt_[nearest->listId];
        // The entry's position in its staged list also finds its statement's offset. An entry
        // without a recorded offset still gets the suggestion and the fix, just no pointer to its
        // statement.
        if (nearest->index < places.size()) {
            d.related.push_back(RelatedPlace{places[nearest->index],
                                             Localized("{} \"{}\" is here", KeywordName(nearest->listId),
                                                         Shown(nearest->text))});
        }
    }
    Keep(std::move(d));
}

namespace {

// A list a default names, as the dispatch staged it.
template <typename Entry>
struct NamedList {
    // Borrowed from the staging record, while the count comes from the image header; a NamedList
    // must not outlive the record.
    const Entry* entries;
    uint32_t count;
    Keyword keyword;
};

// The lists QTR_DEFAULT_LISTS gives the default, in image order; Entry is
// their staged entry, so a row naming a list of another shape does not
// compile.
template <Keyword Default, typename Entry>
std::vector<NamedList<Entry>> ListsNamedBy(const ImageHeader* h, const StagingRecord* s) {
    std::vector<NamedList<Entry>> lists;
#define LINT_NAMED_LIST_One(name)
// Default is a template parameter, so if constexpr drops the lists it does not name before their
// push_back is instantiated. That lets lists with other entry types stand in the same table
// without a type error. Items of kind One expand to nothing, as a single value has no entries to
// match.
#define LINT_NAMED_LIST_List(name) \
    if constexpr (DefaultNames(Default, Keyword::name)) lists.push_back({s->name, h->name##Count, Keyword::name});
#define LINT_NAMED_LIST(name, kind, shape, limit, room, value) LINT_NAMED_LIST_##kind(name)
    QTR_ITEMS(LINT_NAMED_LIST)
#undef LINT_NAMED_LIST
#undef LINT_NAMED_LIST_List
#undef LINT_NAMED_LIST_One
    return lists;
}

// The lists' keywords for "matches no {} entry": "*InputSlot",
// "*FormPort, *FormLand or *FormLandCompatible".
template <typename Entry>
std::string EntryOf(const std::vector<NamedList<Entry>>& lists) {
    std::vector<std::string> keywords;
    // The lists come from the table and not from their counts, so one without entries is named in
    // the message too.
    for (const NamedList<Entry>& list : lists) keywords.push_back(KeywordText(list.keyword));
    return ListedWithOr(keywords);
}

}  // namespace

void Linter::CheckDefaults(const ImageHeader* h, const StagingRecord* s) {
    // Asks with count, because indexing seen_ would insert the keyword and make it look given from
    // then on.
    auto given = [this](Keyword keyword) { return seen_.count(IdOf(keyword)) != 0; };
    // The default's statement; a default the dispatch holds was given.
    auto statementOf = [this](Keyword keyword) { return seen_[IdOf(keyword)]; };
    if (given(Keyword::DefaultResolution)) {
        const auto lists = ListsNamedBy<Keyword::DefaultResolution, StagedResolution>(h, s);
        bool match = false;
        std::string values;
        for (const auto& [entries, count, keyword] : lists) {
            for (uint32_t i = 0; i < count; ++i) {
                // The loop goes on after a match because it also gathers the values for the
                // message: entries 1 and 2 give "1, 2". An empty string afterwards means that the
                // lists hold no entry, which selects the other message below.
                match = match || entries[i].Value1 == h->DefaultResolution;
                values += fmt::format("{}{}", values.empty() ? "" : ", ", entries[i].Value1);
            }
        }
        if (!match) {
            AddAtKeyword(Check::DefaultUnmatched, statementOf(Keyword::DefaultResolution),
                values.empty() ? Localized("*DefaultResolution {} matches no {} entry (there is none)",
                                           h->DefaultResolution, EntryOf(lists))
                               : Localized("*DefaultResolution {} matches no {} entry (their first values: {})",
                                           h->DefaultResolution, EntryOf(lists), values));
        }
    }
    if (s->DefaultInputSlotPresent) {
        const auto lists = ListsNamedBy<Keyword::DefaultInputSlot, StagedText>(h, s);
        const StagedText& d = s->DefaultInputSlot;
        const StagedText* same = nullptr;
        Keyword sameIn = Keyword::None;
        for (const auto& [entries, count, keyword] : lists) {
            for (uint32_t i = 0; i < count && same == nullptr; ++i) {
                if (strcmp(entries[i].Text, d.Text) != 0) continue;
                same = &entries[i];
                sameIn = keyword;
            }
        }
        if (same == nullptr) {
            std::vector<NamedEntry> slots;
            for (const auto& [entries, count, keyword] : lists) {
                // The index is the entry's position in its own list, not in slots, since
                // AddUnmatchedText looks up the statement by list and then by position.
                for (uint32_t i = 0; i < count; ++i) slots.push_back({entries[i].Text, IdOf(keyword), i});
            }
            AddUnmatchedText("*DefaultInputSlot", d.Text, statementOf(Keyword::DefaultInputSlot), EntryOf(lists).c_str(),
                             slots);
        } else if (same->Value != d.Value) {
            AddAtKeyword(Check::DefaultUnmatched, statementOf(Keyword::DefaultInputSlot),
                Localized("*DefaultInputSlot \"{}\" {} differs from {} \"{}\" {}", Shown(d.Text),
                            static_cast<int32_t>(d.Value), KeywordText(sameIn), Shown(same->Text),
                            static_cast<int32_t>(same->Value)));
        }
    }
    if (s->DefaultFormPresent) {
        const auto lists = ListsNamedBy<Keyword::DefaultForm, StagedForm>(h, s);
        const StagedForm& d = s->DefaultForm;
        bool named = false, equal = false;
        for (const auto& [entries, count, keyword] : lists) {
            for (uint32_t i = 0; i < count; ++i) {
                if (strcmp(entries[i].Text, d.Text) != 0) continue;
                named = true;
                // Several entries may share a text, so the search does not stop at the first: one
                // with the same values is enough to accept the default.
                equal = equal || memcmp(entries[i].Value, d.Value, sizeof d.Value) == 0;
            }
        }
        if (!named) {
            std::vector<NamedEntry> forms;
            for (const auto& [entries, count, keyword] : lists) {
                for (uint32_t i = 0; i < count; ++i) forms.push_back({entries[i].Text, IdOf(keyword), i});
            }
            AddUnmatchedText("*DefaultForm", d.Text, statementOf(Keyword::DefaultForm), EntryOf(lists).c_str(), forms);
        } else if (!equal) {
            AddAtKeyword(Check::DefaultUnmatched, statementOf(Keyword::DefaultForm),
                Localized("*DefaultForm \"{}\": the form entries of that name have other values",
                            Shown(d.Text)));
        }
    }
}
