/*
 * Looks up translations in a compiled catalog without copying it, and works out which catalog name
 * the environment asks for. OpenMessageCatalog checks the header and the extent of both tables;
 * the lookups then find a message by binary search and return pointers into the catalog's own
 * bytes, which must outlive them. The header text, stored as the translation of the empty message,
 * supplies the plural count and language. ChosenLanguage is independent of an open catalog and
 * relies on CatalogNamesFor and the caller's hasCatalog.
 */
#include "message_catalog.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kMagic = 0x950412de;

// Puts the number together byte by byte, so neither the host's byte order nor the alignment of the
// offset matters. Callers check the range first.
uint32_t Word(const MessageCatalog& c, size_t offset) {
    const unsigned char* p = c.bytes + offset;
    if (c.swapped) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// String `index` of the table at `table`: nullptr when its length and
// place do not lie inside the catalog or it lacks its ending zero.
const char* StringAt(const MessageCatalog& c, uint32_t table, uint32_t index, uint32_t* length) {
    // An entry is eight bytes: the length, without the ending zero, then the offset from the start
    // of the catalog.
    const size_t entry = size_t(table) + size_t(index) * 8;
    if (entry + 8 > c.size) return nullptr;
    const uint32_t n = Word(c, entry), at = Word(c, entry + 4);
    // Equality is refused too, because the ending zero at at + n must itself lie inside.
    if (size_t(at) + n >= c.size || c.bytes[size_t(at) + n] != 0) return nullptr;
    *length = n;
    return reinterpret_cast<const char*>(c.bytes + at);
}

// The language part of a LANGID the catalogs know.
const char* LanguageOfLangId(uint16_t langId) {
    // The low ten bits hold the primary language, the rest the sublanguage: 0x0411 gives 0x11,
    // Japanese.
    switch (langId & 0x3FF) {
        case 0x11: return "ja";
        case 0x09: return "en";
        default: return "";
    }
}

}  // namespace

bool OpenMessageCatalog(const unsigned char* bytes, size_t size, MessageCatalog* catalog) {
    *catalog = MessageCatalog{};
    if (bytes == nullptr || size < 28) return false;
    MessageCatalog c;
    c.bytes = bytes;
    c.size = size;
    if (Word(c, 0) != kMagic) {
        // The magic number tells the byte order: if it does not read right one way, the other is
        // tried, and c keeps the setting for all later reads.
        c.swapped = true;
        if (Word(c, 0) != kMagic) return false;
    }
    if (Word(c, 4) >> 16 > 1) return false;  // a major revision this reader does not know
    c.count = Word(c, 8);
    c.originals = Word(c, 12);
    c.translations = Word(c, 16);
    // Only the tables are checked here; StringAt checks each string when it is read.
    if (size_t(c.originals) + size_t(c.count) * 8 > size || size_t(c.translations) + size_t(c.count) * 8 > size) {
        return false;
    }
    *catalog = c;
    return true;
}

const char* FindTranslation(const MessageCatalog& catalog, const char* message) {
    return FindPluralTranslation(catalog, message, 0);
}

const char* FindPluralTranslation(const MessageCatalog& catalog, const char* message, unsigned index) {
    // msgfmt writes the msgids in strcmp order.
    uint32_t low = 0, high = catalog.count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        uint32_t length = 0;
        const char* original = StringAt(catalog, catalog.originals, middle, &length);
        if (original == nullptr) return nullptr;
        // For a plural message the stored original is the singular, a zero byte and the plural.
        // strcmp stops at that zero, so the singular alone finds it.
        const int order = std::strcmp(message, original);
        if (order == 0) {
            const char* translation = StringAt(catalog, catalog.translations, middle, &length);
            if (translation == nullptr || length == 0) return nullptr;
            // The forms follow each other, each ending in a zero byte.
            const char* form = translation;
            for (unsigned i = 0; i < index; ++i) {
                // With "a\0b" the length is 3: index 1 lands on b at offset 2, while index 2 lands
                // at 4, past the end, and is refused.
                form += std::strlen(form) + 1;
                if (form > translation + length) return nullptr;
            }
            return form;
        }
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

unsigned CatalogPluralCount(const MessageCatalog& catalog) {
    const char* header = FindTranslation(catalog, "");
    const char* count = header != nullptr ? std::strstr(header, "nplurals=") : nullptr;
    if (count == nullptr) return 2;
    const unsigned n = static_cast<unsigned>(std::strtoul(count + std::strlen("nplurals="), nullptr, 10));
    // strtoul gives 0 when no digits follow, as in an unfilled header, which counts as not saying.
    return n == 0 ? 2 : n;
}

std::string CatalogLanguage(const MessageCatalog& catalog) {
    const char* header = FindTranslation(catalog, "");
    if (header == nullptr) return "";
    // The leading line break and the colon keep this from matching inside another field's name or
    // "Language-Team:".
    const char* line = std::strstr(header, "\nLanguage: ");
    if (line == nullptr) return "";
    line += std::strlen("\nLanguage: ");
    return std::string(line, std::strcspn(line, "\n"));
}

std::string CatalogNamesFor(std::string_view locale) {
    // Cuts at the encoding or modifier, whichever comes first; with neither, find_first_of gives
    // npos and the whole name stays.
    std::string name(locale.substr(0, locale.find_first_of(".@")));
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    if (name.empty() || name == "C" || name == "POSIX") return "";
    const size_t territory = name.find('_');
    return territory == std::string::npos ? name : name + ":" + name.substr(0, territory);
}

std::string ChosenLanguage(const LanguageEnvironment& environment, bool (*hasCatalog)(std::string_view name)) {
    // A variable set to an empty string counts as unset, so the next one is asked.
    auto set = [](const char* value) { return value != nullptr && value[0] != 0; };
    const char* locale = set(environment.lcAll)        ? environment.lcAll
                         : set(environment.lcMessages) ? environment.lcMessages
                         : set(environment.lang)       ? environment.lang
                                                       : nullptr;
    std::string wanted;
    if (locale != nullptr) {
        const std::string_view name(locale);
        // Compared whole: "C.UTF-8" gets past here, so LANGUAGE is still read; without it
        // CatalogNamesFor turns the locale into "" and the result is English.
        if (name == "C" || name == "POSIX") return "";
        // LANGUAGE, when set, is the whole list: the locale's own language
        // is not tried after it.
        wanted = set(environment.language) ? environment.language : locale;
    } else if (set(environment.language)) {
        wanted = environment.language;
    } else {
        wanted = LanguageOfLangId(environment.uiLanguage);
    }
    // Each entry in turn, the first with a catalog wins; qtrc has no
    // English catalog, so "en" there is passed over as gettext passes it.
    for (size_t at = 0; at <= wanted.size();) {
        size_t end = wanted.find(':', at);
        if (end == std::string::npos) end = wanted.size();
        const std::string_view entry = std::string_view(wanted).substr(at, end - at);
        // Moved on before the skips below, so that an empty entry, as in "ja::en", cannot hold the
        // loop in place.
        at = end + 1;
        if (entry.empty()) continue;
        const std::string names = CatalogNamesFor(entry);
        if (names.empty()) continue;
        // All names of one entry are tried before the next entry: "ja_JP:de" asks for ja_JP, ja,
        // then de.
        for (size_t n = 0; n <= names.size();) {
            size_t stop = names.find(':', n);
            if (stop == std::string::npos) stop = names.size();
            const std::string name = names.substr(n, stop - n);
            if (hasCatalog(name)) return name;
            n = stop + 1;
        }
    }
    return "";
}
