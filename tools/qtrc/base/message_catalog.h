// A compiled message catalog (the .mo form msgfmt writes) read in place,
// and the rule that picks a language from the environment. The Windows
// build looks its messages up here (no libintl there: the catalogs are
// compiled into the program); both rules are the same on every system so
// they are tested everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct MessageCatalog {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    uint32_t count = 0;          // messages
    uint32_t originals = 0;      // offset of the table of msgids
    uint32_t translations = 0;   // offset of the table of msgstrs
    bool swapped = false;        // written on a machine of the other byte order
};

// False for bytes that are not a whole catalog (then nothing is looked up).
bool OpenMessageCatalog(const unsigned char* bytes, size_t size, MessageCatalog* catalog);

// The translation of `message`; nullptr when the catalog lacks it or
// holds it untranslated (an empty msgstr).
const char* FindTranslation(const MessageCatalog& catalog, const char* message);

// Form `index` of a message with plural forms ("msgid\0msgid_plural");
// nullptr as above, or when the catalog has fewer forms.
const char* FindPluralTranslation(const MessageCatalog& catalog, const char* singular, unsigned index);

// How many plural forms the catalog's language has (its header's
// "nplurals="); 2 when it does not say.
unsigned CatalogPluralCount(const MessageCatalog& catalog);

// The language a catalog is for, from its header's "Language:" line.
std::string CatalogLanguage(const MessageCatalog& catalog);

// What the environment asks for, as gettext reads it: LC_ALL, else
// LC_MESSAGES, else LANG names the locale; "C" or "POSIX" there means
// English and LANGUAGE is not read; otherwise LANGUAGE (a list such as
// "ja:en"), when set, is tried instead of the locale, entry by entry, the
// first with a catalog winning (there is no English one: "en:ja" is ja).
// When none of them is set the system's user interface language (a
// Windows LANGID; 0 for none) speaks.
// `hasCatalog` says whether qtrc has a catalog for a name ("ja",
// "ja_JP"). The result is the catalog's name, or "" for English.
struct LanguageEnvironment {
    const char* language = nullptr;    // LANGUAGE
    const char* lcAll = nullptr;       // LC_ALL
    const char* lcMessages = nullptr;  // LC_MESSAGES
    const char* lang = nullptr;        // LANG
    uint16_t uiLanguage = 0;           // GetUserDefaultUILanguage()
};
std::string ChosenLanguage(const LanguageEnvironment& environment, bool (*hasCatalog)(std::string_view name));

// "ja_JP.UTF-8@x", "ja-JP" -> the catalog names to try, best first,
// separated by ':' ("ja_JP:ja"); "" for C and POSIX.
std::string CatalogNamesFor(std::string_view locale);
