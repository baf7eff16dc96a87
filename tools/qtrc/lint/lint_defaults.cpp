// The linter's findings about defaults: a *DefaultResolution,
// *DefaultInputSlot or *DefaultForm that matches no entry of its list,
// told once the dispatch is done (lint_observer.h).
#include "lint_observer.h"

#include <cstring>

#include <fmt/format.h>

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
                           fmt::format("{} \"{}\" matches no {}", keyword, Shown(text), lists), TokenLengthAt(at));
    const NamedEntry* nearest = nullptr;
    size_t best = SIZE_MAX;
    for (const NamedEntry& e : entries) {
        size_t distance = CharacterDistance(text, e.text);
        if (distance < best) {
            best = distance;
            nearest = &e;
        }
    }
    const size_t length = nearest == nullptr ? 0 : std::max(Characters(text).size(), Characters(nearest->text).size());
    if (nearest != nullptr && (best <= 2 || best * 3 <= length)) {
        d.message += fmt::format("; did you mean \"{}\"?", Shown(nearest->text));
        d.fix = QuotedTextFix(at, nearest->text);
        const std::vector<uint32_t>& places = entriesAt_[nearest->listId];
        if (nearest->index < places.size()) {
            d.related.push_back(RelatedPlace{places[nearest->index],
                                             fmt::format("{} \"{}\" is here", KeywordName(nearest->listId),
                                                         Shown(nearest->text))});
        }
    }
    Keep(std::move(d));
}

void Linter::CheckDefaults(const ImageHeader* h, const StagingRecord* s) {
    auto given = [this](Keyword keyword) { return seen_.count(IdOf(keyword)) != 0; };
    // The default's statement; a default the dispatch holds was given.
    auto statementOf = [this](Keyword keyword) { return seen_[IdOf(keyword)]; };
    if (given(Keyword::DefaultResolution)) {
        bool match = false;
        std::string values;
        for (uint32_t i = 0; i < h->ResolutionCount; ++i) {
            match = match || s->Resolution[i].Value1 == h->DefaultResolution;
            values += fmt::format("{}{}", i ? ", " : "", s->Resolution[i].Value1);
        }
        if (!match) {
            AddAtKeyword(Check::DefaultUnmatched, statementOf(Keyword::DefaultResolution),
                fmt::format("*DefaultResolution {} matches no *Resolution entry (their first values: {})",
                            h->DefaultResolution, values.empty() ? "none" : values));
        }
    }
    if (s->DefaultInputSlotPresent) {
        const StagedText& d = s->DefaultInputSlot;
        const StagedText* same = nullptr;
        for (uint32_t i = 0; i < h->InputSlotCount && same == nullptr; ++i) {
            if (strcmp(s->InputSlot[i].Text, d.Text) == 0) same = &s->InputSlot[i];
        }
        if (same == nullptr) {
            std::vector<NamedEntry> slots;
            for (uint32_t i = 0; i < h->InputSlotCount; ++i) {
                slots.push_back({s->InputSlot[i].Text, IdOf(Keyword::InputSlot), i});
            }
            AddUnmatchedText("*DefaultInputSlot", d.Text, statementOf(Keyword::DefaultInputSlot), "*InputSlot entry",
                             slots);
        } else if (same->Value != d.Value) {
            AddAtKeyword(Check::DefaultUnmatched, statementOf(Keyword::DefaultInputSlot),
                fmt::format("*DefaultInputSlot \"{}\" {} differs from *InputSlot \"{}\" {}", Shown(d.Text),
                            static_cast<int32_t>(d.Value), Shown(same->Text), static_cast<int32_t>(same->Value)));
        }
    }
    if (s->DefaultFormPresent) {
        const StagedForm& d = s->DefaultForm;
        const struct {
            const StagedForm* entries;
            uint32_t count;
            Keyword keyword;
        } lists[] = {
            {s->FormPort, h->FormPortCount, Keyword::FormPort},
            {s->FormLand, h->FormLandCount, Keyword::FormLand},
            {s->FormPortCompatible, h->FormPortCompatibleCount, Keyword::FormPortCompatible},
            {s->FormLandCompatible, h->FormLandCompatibleCount, Keyword::FormLandCompatible},
        };
        bool named = false, equal = false;
        for (const auto& [entries, count, keyword] : lists) {
            for (uint32_t i = 0; i < count; ++i) {
                if (strcmp(entries[i].Text, d.Text) != 0) continue;
                named = true;
                equal = equal || memcmp(entries[i].Value, d.Value, sizeof d.Value) == 0;
            }
        }
        if (!named) {
            std::vector<NamedEntry> forms;
            for (const auto& [entries, count, keyword] : lists) {
                for (uint32_t i = 0; i < count; ++i) forms.push_back({entries[i].Text, IdOf(keyword), i});
            }
            AddUnmatchedText("*DefaultForm", d.Text, statementOf(Keyword::DefaultForm),
                             "*FormPort, *FormLand, *FormPortCompatible or *FormLandCompatible entry", forms);
        } else if (!equal) {
            AddAtKeyword(Check::DefaultUnmatched, statementOf(Keyword::DefaultForm),
                fmt::format("*DefaultForm \"{}\": the form entries of that name have other values",
                            Shown(d.Text)));
        }
    }
}
