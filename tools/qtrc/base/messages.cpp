#include "messages.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "file_io.h"
#include "message_catalog.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "qtrc_catalogs.h"  // generated: kEmbeddedCatalogs, the .mo files msgfmt made from po/
#else
#include <clocale>
#include <libintl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

// glibc's count of catalog changes: raising it makes gettext look again
// after LANGUAGE changed (the gettext manual's way of switching at run time).
extern "C" int _nl_msg_cat_cntr;
#endif

namespace {

constexpr const char* kDomain = "qtrc";

// The messages' own language: no catalog is needed for it.
bool IsEnglish(std::string_view name) {
    return name == "en" || name.substr(0, 3) == "en_" || name.substr(0, 3) == "en-" || name.substr(0, 3) == "en.";
}

std::atomic<int> g_englishScopes{0};

#ifdef _WIN32

// The catalog in use; none (English) until SetUpMessages picks one.
MessageCatalog g_catalog;
std::string g_language;

bool HasEmbeddedCatalog(std::string_view name) {
    for (const EmbeddedCatalog& c : kEmbeddedCatalogs) {
        if (name == c.language) return true;
    }
    return false;
}

bool UseCatalog(std::string_view name) {
    for (const EmbeddedCatalog& c : kEmbeddedCatalogs) {
        MessageCatalog catalog;
        if (name == c.language && OpenMessageCatalog(c.bytes, c.size, &catalog)) {
            g_catalog = catalog;
            g_language = c.language;
            return true;
        }
    }
    return false;
}

void UseEnvironment() {
    LanguageEnvironment environment{std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                    std::getenv("LANG"), GetUserDefaultUILanguage()};
    g_catalog = MessageCatalog{};
    g_language.clear();
    const std::string chosen = ChosenLanguage(environment, HasEmbeddedCatalog);
    if (!chosen.empty()) UseCatalog(chosen);
}

#else

bool g_setUp = false;
std::string g_localeDirectory;
// LANGUAGE and the message locale as the environment set them, restored
// when the client's choice is undone.
bool g_hadLanguage = false;
std::string g_userLanguage;
std::string g_userMessageLocale;

// The folder of the running program, from the system; from argv[0] when
// the system does not say.
std::string ProgramFolder(const char* programPath) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(programPath ? programPath : "");
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

bool HasInstalledCatalog(std::string_view name) {
    return !g_localeDirectory.empty() &&
           IsRegularFile(g_localeDirectory + "/" + std::string(name) + "/LC_MESSAGES/" + kDomain + ".mo");
}

void LanguageChanged() { ++_nl_msg_cat_cntr; }

#endif

}  // namespace

const char* TranslatedPlural(const char* singular, const char* plural, unsigned long n) {
    const char* english = n == 1 ? singular : plural;
    if (g_englishScopes.load(std::memory_order_relaxed) > 0) return english;
#ifdef _WIN32
    if (g_catalog.bytes == nullptr) return english;
    // The catalogs qtrc has are of languages with one form (ja) or two as
    // English has; a language with more would need its Plural-Forms rule.
    const unsigned index = CatalogPluralCount(g_catalog) == 1 ? 0 : n == 1 ? 0 : 1;
    const char* translation = FindPluralTranslation(g_catalog, singular, index);
    return translation != nullptr ? translation : english;
#else
    return g_setUp ? dngettext(kDomain, singular, plural, n) : english;
#endif
}

bool MessagesAreEnglish() {
    if (g_englishScopes.load(std::memory_order_relaxed) > 0) return true;
#ifdef _WIN32
    return g_catalog.bytes == nullptr;
#else
    return !g_setUp || MessageLanguage() == "en";
#endif
}

std::string SystemErrorText(int error) {
#ifdef _WIN32
    return std::strerror(error);
#else
    if (g_setUp && g_englishScopes.load(std::memory_order_relaxed) == 0) return std::strerror(error);
    static const locale_t english = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return english != static_cast<locale_t>(0) ? strerror_l(error, english) : std::strerror(error);
#endif
}

const char* Translated(const char* message) {
    if (message == nullptr || message[0] == 0) return message;  // "" would give the catalog's header
    if (g_englishScopes.load(std::memory_order_relaxed) > 0) return message;
#ifdef _WIN32
    const char* translation = g_catalog.bytes != nullptr ? FindTranslation(g_catalog, message) : nullptr;
    return translation != nullptr ? translation : message;
#else
    return g_setUp ? dgettext(kDomain, message) : message;
#endif
}

EnglishMessages::EnglishMessages() { ++g_englishScopes; }
EnglishMessages::~EnglishMessages() { --g_englishScopes; }

void SetUpMessages(const char* programPath) {
#ifdef _WIN32
    (void)programPath;
    UseEnvironment();
#else
    // The message category alone: LC_ALL would change how numbers are
    // read and written, and numbers go into images.
    // A locale the system lacks leaves the C locale, which is English.
    const char* messageLocale = std::setlocale(LC_MESSAGES, "");
    g_userMessageLocale = messageLocale != nullptr ? messageLocale : "C";
    // Installed as bin/qtrc beside share/locale; the build tree keeps the
    // same layout.
    g_localeDirectory = ProgramFolder(programPath) + "/../share/locale";
    if (bindtextdomain(kDomain, g_localeDirectory.c_str()) == nullptr) return;
    // qtrc writes UTF-8 whatever the character type says; so do the
    // system's error texts (strerror) that its messages quote.
    bind_textdomain_codeset(kDomain, "UTF-8");
    bind_textdomain_codeset("libc", "UTF-8");
    const char* language = std::getenv("LANGUAGE");
    g_hadLanguage = language != nullptr;
    if (language != nullptr) g_userLanguage = language;
    g_setUp = true;
#endif
}

bool SetMessageLanguage(std::string_view language) {
#ifdef _WIN32
    if (language.empty()) {
        UseEnvironment();
        return true;
    }
    const std::string names = CatalogNamesFor(language);
    if (names.empty() || IsEnglish(language)) {
        g_catalog = MessageCatalog{};
        g_language.clear();
        return true;
    }
    for (size_t at = 0; at <= names.size();) {
        size_t end = names.find(':', at);
        if (end == std::string::npos) end = names.size();
        if (UseCatalog(std::string_view(names).substr(at, end - at))) return true;
        at = end + 1;
    }
    return false;
#else
    if (!g_setUp) return false;
    if (language.empty()) {
        std::setlocale(LC_MESSAGES, g_userMessageLocale.c_str());
        if (g_hadLanguage) {
            setenv("LANGUAGE", g_userLanguage.c_str(), 1);
        } else {
            unsetenv("LANGUAGE");
        }
        LanguageChanged();
        return true;
    }
    const std::string names = IsEnglish(language) ? std::string() : CatalogNamesFor(language);
    std::string found;
    for (size_t at = 0; found.empty() && at <= names.size();) {
        size_t end = names.find(':', at);
        if (end == std::string::npos) end = names.size();
        const std::string name = names.substr(at, end - at);
        if (HasInstalledCatalog(name)) found = name;
        at = end + 1;
    }
    if (!names.empty() && found.empty()) return false;
    // gettext reads LANGUAGE only outside the C locale.
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0) {
        if (std::setlocale(LC_MESSAGES, "C.UTF-8") == nullptr) return names.empty();
    }
    setenv("LANGUAGE", names.empty() ? "en" : found.c_str(), 1);
    LanguageChanged();
    return true;
#endif
}

std::string MessageLanguage() {
#ifdef _WIN32
    return g_language.empty() ? "en" : g_language;
#else
    if (!g_setUp) return "en";
    // The header of the catalog gettext uses now, "" when none.
    const char* header = dgettext(kDomain, "");
    const char* line = header != nullptr ? std::strstr(header, "Language: ") : nullptr;
    if (line == nullptr) return "en";
    line += std::strlen("Language: ");
    const std::string language(line, std::strcspn(line, "\n"));
    return language.empty() ? "en" : language;
#endif
}

namespace {

// The last two joined by "or" (or "and"), each one before them by a comma.
std::string Listed(const std::vector<std::string>& names, bool withOr) {
    if (names.empty()) return "";
    std::string text = names.back();
    for (size_t i = names.size() - 1; i-- > 0;) {
        if (i + 2 == names.size()) {
            text = withOr ? Localized("{} or {}", names[i], text) : Localized("{} and {}", names[i], text);
        } else {
            // TRANSLATORS: the comma between the names of a list ("A, B or C"), before its last two.
            text = Localized("{}, {}", names[i], text);
        }
    }
    return text;
}

}  // namespace

std::string ListedWithOr(const std::vector<std::string>& names) { return Listed(names, true); }
std::string ListedWithAnd(const std::vector<std::string>& names) { return Listed(names, false); }
