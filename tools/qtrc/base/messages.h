// The words qtrc says to people, in the user's language: GNU gettext
// catalogs (po/, docs/qtrc.md "Language"). A message is marked where it is
// written: _("...") looks it up there, N_("...") only marks one that a
// table holds and that is looked up (with _()) where it is shown.
// Machine output (JSON, SARIF ids, keywords, check names) is never marked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

// The message in the chosen language; the message itself (English) when
// the catalog lacks it or there is none. The result lives as long as the
// program.
const char* Translated(const char* message);
inline std::string Translated(const std::string& message) { return Translated(message.c_str()); }

#define _(message) Translated(message)
#define N_(message) message

// A translated message with fmt's placeholders ({} or {0}, {1}, ... when
// a translation reorders them) filled in. The English message is checked
// against the arguments at compile time, as fmt::format checks it; a
// translation whose placeholders do not fit them falls back to the English.
template <typename... Args>
std::string Localized(fmt::format_string<Args...> message, Args&&... args) {
    const fmt::string_view english = message;  // a literal: a zero byte follows it
    try {
        return fmt::vformat(Translated(english.data()), fmt::make_format_args(args...));
    } catch (const fmt::format_error&) {
        return fmt::vformat(english, fmt::make_format_args(args...));
    }
}

// While one lives, every message is the English one: what a machine
// format (JSON, SARIF) carries is the same in every language. Scopes
// nest; the language server never opens one.
class EnglishMessages {
public:
    EnglishMessages();
    ~EnglishMessages();
    EnglishMessages(const EnglishMessages&) = delete;
    EnglishMessages& operator=(const EnglishMessages&) = delete;
};

// The same for a message about N things, in the form the language has
// for N (English: the first for 1, the second otherwise).
const char* TranslatedPlural(const char* singular, const char* plural, unsigned long n);
template <typename... Args>
std::string LocalizedPlural(fmt::format_string<Args...> singular, fmt::format_string<Args...> plural, unsigned long n,
                            Args&&... args) {
    const fmt::string_view one = singular, other = plural;  // literals: a zero byte follows each
    try {
        return fmt::vformat(TranslatedPlural(one.data(), other.data(), n), fmt::make_format_args(args...));
    } catch (const fmt::format_error&) {
        return fmt::vformat(n == 1 ? one : other, fmt::make_format_args(args...));
    }
}

// Names listed in a sentence the language's way: "A", "A or B", "A, B or
// C" (the same with "and"). Each join is a whole message, so a language
// that lists things otherwise says so in its catalog.
std::string ListedWithOr(const std::vector<std::string>& names);
std::string ListedWithAnd(const std::vector<std::string>& names);

// True while messages are the English ones: no catalog chosen, or inside
// an EnglishMessages scope. The system's own texts (Windows' error
// messages) follow it.
bool MessagesAreEnglish();

// The system's words for errno value `error`: in the chosen language
// (the C library's own catalog, as UTF-8), and in English where messages
// are (EnglishMessages, no catalog).
std::string SystemErrorText(int error);

// What main calls first: the message category (and no other) taken from
// the environment, as LANGUAGE, LC_ALL, LC_MESSAGES and LANG say, and the
// catalogs found from the program's own place (`programPath` is argv[0],
// used when the system cannot tell where the program is). Never fails: no
// catalog means English.
void SetUpMessages(const char* programPath);

// The language chosen at run time, as the language server's client asks
// for it ("ja", "ja-JP", "ja_JP", "en"); "" goes back to what the
// environment says. False (and nothing changed) when qtrc has no catalog
// for it; English is always there.
bool SetMessageLanguage(std::string_view language);

// The language messages are in now: "en" or a catalog's name ("ja").
std::string MessageLanguage();
