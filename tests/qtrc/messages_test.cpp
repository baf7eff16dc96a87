// qtrc's words through the catalogs (messages.h): the .mo reader and the
// rule that picks a language, both as the Windows build uses them; and
// the qtrc program itself under the pseudo-locale qps (every line of every
// message wrapped in ⟦ ⟧), where a line a person reads that is not
// wrapped was built outside the catalog, and where machine output must
// not change; the locale rules gettext follows; and the bytes of the
// compiler's output, the same under C, Japanese and German locales.
#include <algorithm>
#include <clocale>
#include <cwchar>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compile_bytes.h"
#include "file_io.h"
#include "format_table.h"
#include "lint.h"
#include "lsp_documents.h"
#include "lsp_features.h"
#include "example_descriptions.h"
#include "message_catalog.h"
#include "messages.h"
#include "qtrc_test_support.h"

#ifdef _WIN32
#include "windows_child.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The qtrc program the tests start speaks English whatever the locale of
// the one who runs them (under Wine it is Japanese): they compare what it
// says with the commands' in-process words. The tests here choose their
// own language for each run.
const bool kEnglishForChildren = [] {
#ifdef _WIN32
    return _putenv("LANGUAGE=C") == 0;
#else
    return setenv("LANGUAGE", "C", 1) == 0;
#endif
}();

std::filesystem::path ProgramFolder() {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

// The build's catalog for LANGUAGE, as msgfmt wrote it.
std::string CatalogBytes(const std::string& language) {
    return ReadBytes((ProgramFolder() / ".." / "share" / "locale" / language / "LC_MESSAGES" / "qtrc.mo").string());
}

// ---- the .mo reader --------------------------------------------------------

TEST(MessageCatalog, FindsTheTranslationsMsgfmtWrote) {
    const std::string bytes = CatalogBytes("qps");
    ASSERT_FALSE(bytes.empty()) << "the build makes share/locale/qps/LC_MESSAGES/qtrc.mo";
    MessageCatalog catalog;
    ASSERT_TRUE(OpenMessageCatalog(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &catalog));
    EXPECT_EQ(CatalogLanguage(catalog), "qps");
    const char* folder = FindTranslation(catalog, "it is a folder");
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder, "⟦it is a folder~~~~⟧");
    // Placeholders (each marked) and line ends kept, each line wrapped on its own.
    const char* lines = FindTranslation(catalog, "  ... and {} more like this [{}]\n");
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(lines, "  ⟦... and ⸢{}⸣ more like this [⸢{}⸣]~~~~~~~~~~⟧\n");
    EXPECT_EQ(FindTranslation(catalog, "no such message in qtrc"), nullptr);
    EXPECT_EQ(FindTranslation(catalog, "it is a folde"), nullptr);
}

// A catalog cut short or not a catalog at all is refused or answers
// nothing, and never reads past its bytes.
TEST(MessageCatalog, RefusesBrokenCatalogs) {
    const std::string bytes = CatalogBytes("qps");
    ASSERT_GT(bytes.size(), 100u);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    MessageCatalog catalog;
    EXPECT_FALSE(OpenMessageCatalog(nullptr, 0, &catalog));
    EXPECT_FALSE(OpenMessageCatalog(data, 27, &catalog));
    std::string wrongMagic = bytes;
    wrongMagic[0] = 'x';
    EXPECT_FALSE(OpenMessageCatalog(reinterpret_cast<const unsigned char*>(wrongMagic.data()), wrongMagic.size(),
                                    &catalog));
    // Cut anywhere: opened or not, every lookup stays inside the bytes (the
    // sanitizer build would tell) and finds either the translation or none.
    for (size_t size : {size_t{28}, size_t{40}, bytes.size() / 4, bytes.size() / 2, bytes.size() - 1}) {
        std::vector<unsigned char> cut(data, data + size);
        if (!OpenMessageCatalog(cut.data(), cut.size(), &catalog)) continue;
        const char* found = FindTranslation(catalog, "it is a folder");
        if (found != nullptr) {
            EXPECT_STREQ(found, "⟦it is a folder~~~~⟧") << size;
        }
    }
}

// ---- the language chosen at run time ---------------------------------------

// What the language server calls when its client asks for a language: the
// catalog's words at once, English for "en", no change for a language
// without a catalog, the environment's again for "". In a child process
// of its own: the language is the whole program's.
bool SwitchesAtRunTime() {
#ifdef _WIN32
    _putenv("LANG=C");
#else
    // The C locale, whatever the one who runs the tests has.
    setenv("LANG", "C", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
#endif
    SetUpMessages(nullptr);  // LANGUAGE=C here too: English
    bool fine = MessageLanguage() == "en" && std::string(_("it is a folder")) == "it is a folder";
    fine = fine && SetMessageLanguage("qps") && MessageLanguage() == "qps" &&
           std::string(_("it is a folder")) == "⟦it is a folder~~~~⟧" &&
           LocalizedPlural("{} error", "{} errors", 2, 2) == "⟦⸢2⸣ errors~~~⟧";
    {
        const EnglishMessages english;  // as a JSON document is written
        fine = fine && std::string(_("it is a folder")) == "it is a folder";
    }
    fine = fine && std::string(_("it is a folder")) == "⟦it is a folder~~~~⟧";
    fine = fine && !SetMessageLanguage("xx-YY") && MessageLanguage() == "qps";
    fine = fine && SetMessageLanguage("en-US") && MessageLanguage() == "en" &&
           std::string(_("it is a folder")) == "it is a folder";
    fine = fine && SetMessageLanguage("qps") && SetMessageLanguage("") && MessageLanguage() == "en";
#ifndef _WIN32
    // LANGUAGE is not read in the C locale: a switch and its undoing leave
    // the locale as the environment set it.
    setenv("LANGUAGE", "qps", 1);
    fine = fine && std::string(_("it is a folder")) == "it is a folder";
#endif
    return fine;
}

TEST(MessageLanguage, SwitchedAtRunTime) {
    EXPECT_EXIT(std::exit(SwitchesAtRunTime() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// What a text says outside the catalog, in the pseudo-locale: the text
// with every message's own words (⟦ ⟧) taken out, and what their
// placeholders were given (⸢ ⸣) kept, with the messages in that taken
// out in turn.
std::string OutsideTheCatalog(const std::string& text) {
    static const std::string kOpen = "⟦", kClose = "⟧", kGivenOpen = "⸢", kGivenClose = "⸣";
    std::vector<int> messageDepth{0};  // for the text and each open placeholder: messages open in it
    std::string out;
    for (size_t i = 0; i < text.size();) {
        auto at = [&](const std::string& mark) { return text.compare(i, mark.size(), mark) == 0; };
        if (at(kOpen) || at(kClose) || at(kGivenOpen) || at(kGivenClose)) {
            if (at(kOpen)) ++messageDepth.back();
            else if (at(kClose) && messageDepth.back() > 0) --messageDepth.back();
            else if (at(kGivenOpen)) messageDepth.push_back(0);
            else if (at(kGivenClose) && messageDepth.size() > 1) messageDepth.pop_back();
            i += kOpen.size();  // each mark is three bytes of UTF-8
            out += ' ';
            continue;
        }
        if (messageDepth.back() == 0) out += text[i];
        ++i;
    }
    return out;
}

// The English words in what OutsideTheCatalog left: what is not data. Data
// is quoted ('...', "...", `...`), holds a digit, a dot, a slash, a star
// or a character outside ASCII (numbers, file names, paths, keywords, the
// file's own text), is an option (--x), a word in capitals (TEXT, FILE),
// a single letter, or one of `names` (check and command names, the
// user's own words).
std::string EnglishWordsIn(const std::string& text, const std::set<std::string>& names) {
    static const std::regex kQuoted("'[^']*'|\"[^\"]*\"|`[^`]*`");
    std::string unquoted = std::regex_replace(text, kQuoted, " ");
    for (const std::string& name : names) {  // names of several words
        if (name.find(' ') == std::string::npos) continue;
        for (size_t found; (found = unquoted.find(name)) != std::string::npos;) unquoted.replace(found, name.size(), " ");
    }
    std::string words;
    size_t at = 0;
    while (at < unquoted.size()) {
        const size_t begin = unquoted.find_first_not_of(" \t\r\n", at);
        if (begin == std::string::npos) break;
        size_t end = unquoted.find_first_of(" \t\r\n", begin);
        if (end == std::string::npos) end = unquoted.size();
        at = end;
        std::string word = unquoted.substr(begin, end - begin);
        const std::string punctuation = ":,;()[]{}.!?<>=|#";
        while (!word.empty() && punctuation.find(word.back()) != std::string::npos) word.pop_back();
        while (!word.empty() && punctuation.find(word.front()) != std::string::npos) word.erase(0, 1);
        if (word.size() < 2 || word[0] == '-' || names.count(word) != 0) continue;
        const bool letters = std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '\'';
        });
        const bool capitals = std::none_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        if (letters && !capitals) words += (words.empty() ? "" : " ") + word;
    }
    return words;
}

// Words of ours a line shows as data: check and command names, the
// header's field names, the titles of the format rules (English, as the
// document they name is), qtrc's own names, lint's severities (as
// compilers print them, in every language), the words of CLI11's help
// that stay English (po/ja.po), and the C library's words for a missing
// file (English in the pseudo-locale's C.UTF-8).
std::set<std::string> DataWords() {
    std::set<std::string> names = {"qtrc", "LoadQTRInfo", "error", "warning", "note", "cp932", "utf-8", "Env",
                                   "Excludes", "Needs", "compile", "dump", "lint", "explain", "cache", "verify",
                                   "decompile", "diff", "lsp", "fmt", "text", "json", "sarif", "markdown",
                                   std::strerror(ENOENT)};
    for (const CheckInfo& check : kLintChecks) names.insert({check.name, check.ruleTitle, check.ruleAnchor});
    for (const HeaderField& field : kHeaderFields) names.insert(field.name);
    return names;
}

// The language server in the pseudo-locale: every diagnostic's message,
// a hover and the quick fixes' titles come from the catalog; the codes,
// sources, ranges and edits are the English ones.
bool LanguageServerSpeaksTheCatalog() {
    SetUpMessages(nullptr);
    // '∵' has three codes in code page 932: the hover on its text lists them.
    const std::string text = "*PPM 1.5\n*Flags 1F\n*Bogus 1\n*Version 1\n*Version 2\n*FriendlyName \"∵\"\n";
    struct Said {
        json diagnostics, hover, textHover, actions;
    };
    const LspContext context{Charset::Cp932, PositionUnits::Utf16};
    auto ask = [&] {
        LspDocument doc;
        doc.uri = "file:///d.txt";
        doc.text = text;
        doc.starts = LineStarts(text);
        AnalyseDocument(doc, LspSettings{Charset::Cp932, {}});
        Said said;
        said.diagnostics = json::parse(LspDiagnosticsText(doc, context));
        said.hover = HoverAt(doc, 1, context);
        said.textHover = HoverAt(doc, text.find("∵"), context);
        said.actions = CodeActions(
            doc, json{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 4}, {"character", 0}}}}},
                      {"context", {{"diagnostics", said.diagnostics}}}},
            context);
        return said;
    };
    const Said english = ask();
    bool fine = SetMessageLanguage("qps");
    const Said pseudo = ask();
    auto wrapped = [](const json& text) { return text.get<std::string>().find("⟦") != std::string::npos; };
    fine = fine && english.diagnostics.size() >= 4 && pseudo.diagnostics.size() == english.diagnostics.size();
    for (size_t i = 0; fine && i < english.diagnostics.size(); ++i) {
        json a = english.diagnostics[i], b = pseudo.diagnostics[i];
        fine = !wrapped(a["message"]) && wrapped(b["message"]);
        a.erase("message");
        b.erase("message");
        a.erase("relatedInformation");
        b.erase("relatedInformation");
        fine = fine && a == b;
        if (!fine) std::fprintf(stderr, "diagnostic %zu: %s / %s\n", i, a.dump().c_str(), b.dump().c_str());
    }
    fine = fine && !wrapped(english.hover["contents"]["value"]) && wrapped(pseudo.hover["contents"]["value"]);
    for (const json* hover : {&pseudo.hover, &pseudo.textHover}) {
        const std::string value = (*hover)["contents"]["value"].get<std::string>();
        const std::string english = EnglishWordsIn(OutsideTheCatalog(value), DataWords());
        fine = fine && english.empty();
        if (!english.empty()) std::fprintf(stderr, "hover: English outside the catalog (%s):\n%s\n", english.c_str(), value.c_str());
    }
    fine = fine && english.actions.size() >= 2 && pseudo.actions.size() == english.actions.size();
    for (size_t i = 0; fine && i < english.actions.size(); ++i) {
        fine = wrapped(pseudo.actions[i]["title"]) && pseudo.actions[i]["edit"] == english.actions[i]["edit"];
        if (!fine) std::fprintf(stderr, "action %zu: %s\n", i, pseudo.actions[i].dump().c_str());
    }
    return fine;
}

TEST(MessageLanguage, LanguageServerWordsFromTheCatalog) {
    EXPECT_EXIT(std::exit(LanguageServerSpeaksTheCatalog() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// ---- which language -------------------------------------------------------

bool KnownCatalog(std::string_view name) { return name == "ja" || name == "qps"; }

TEST(MessageLanguage, ChosenAsGettextChoosesIt) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        uint16_t uiLanguage;
        const char* chosen;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", 0, "ja"},
        {nullptr, nullptr, nullptr, "ja_JP.SJIS", 0x0409, "ja"},
        {nullptr, nullptr, nullptr, "C", 0x0411, ""},               // C is English, whatever else says
        {"ja", nullptr, nullptr, "C", 0, ""},                       // LANGUAGE is not read in the C locale
        {"ja", nullptr, nullptr, "POSIX", 0, ""},
        {"ja", "C", nullptr, "ja_JP.UTF-8", 0, ""},                 // LC_ALL first
        {nullptr, "ja_JP.UTF-8", "C", "C", 0, "ja"},
        {nullptr, nullptr, "ja_JP.UTF-8", "C", 0, "ja"},            // then LC_MESSAGES
        {nullptr, nullptr, "C", "ja_JP.UTF-8", 0, ""},
        {"ja:en", nullptr, nullptr, "ja_JP.UTF-8", 0, "ja"},
        {"en:ja", nullptr, nullptr, "ja_JP.UTF-8", 0, "ja"},        // no English catalog: passed over
        {"en", nullptr, nullptr, "ja_JP.UTF-8", 0, ""},             // LANGUAGE is the whole list
        {"fr:qps:ja", nullptr, nullptr, "de_DE.UTF-8", 0, "qps"},   // a language without a catalog is passed over
        {"fr", nullptr, nullptr, "ja_JP.UTF-8", 0, ""},             // not the locale's own after it
        {"ja", nullptr, nullptr, "C.UTF-8", 0, "ja"},               // C.UTF-8 is not C: LANGUAGE is read
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", 0x0411, ""},     // a locale without a catalog: English
        {nullptr, nullptr, nullptr, "", 0x0411, "ja"},              // nothing set: the user interface's language
        {nullptr, nullptr, nullptr, nullptr, 0x0411, "ja"},
        {nullptr, nullptr, nullptr, nullptr, 0x0409, ""},
        {nullptr, nullptr, nullptr, nullptr, 0x0407, ""},
        {nullptr, nullptr, nullptr, nullptr, 0, ""},
        {"ja", nullptr, nullptr, nullptr, 0x0409, "ja"},            // LANGUAGE alone
        {nullptr, nullptr, nullptr, "ja-JP", 0, "ja"},
        {nullptr, nullptr, nullptr, "ja_JP@cjknarrow", 0, "ja"},
    };
    for (const Case& c : cases) {
        const LanguageEnvironment environment{c.language, c.lcAll, c.lcMessages, c.lang, c.uiLanguage};
        EXPECT_EQ(ChosenLanguage(environment, KnownCatalog), c.chosen)
            << "LANGUAGE=" << (c.language ? c.language : "(unset)") << " LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
            << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)") << " LANG=" << (c.lang ? c.lang : "(unset)")
            << " UI=" << std::hex << c.uiLanguage;
    }
}

#ifndef _WIN32

// ---- the compiler's bytes under other locales ------------------------------

// Numbers are read into images: no locale of the process may change them
// (a comma decimal separator least of all). The compiler runs here with
// every category set, as a program that calls setlocale(LC_ALL, "") would.
TEST(LocaleIndependence, CompilerOutputIsTheSameUnderEveryLocale) {
    const char* const locales[] = {"C", "ja_JP.UTF-8", "de_DE.UTF-8"};
    std::vector<Bytes> inputs;
    for (size_t i = 0; i < kExampleDescriptionCount; ++i) {
        inputs.emplace_back(kExampleDescriptions[i].Bytes, kExampleDescriptions[i].Bytes + kExampleDescriptions[i].Size);
    }
    const std::string numbers = "*PPM 1.5\n*Flags 0x1F\n*Version -12\n*DefaultLocalTime 1,5\n*PrivateID 4294967297\n";
    inputs.emplace_back(numbers.begin(), numbers.end());
    std::vector<Bytes> inC;
    for (const Bytes& input : inputs) inC.push_back(CompileBytes(input));
    for (const char* locale : locales) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << locale << " is not installed: scripts/install-deps.sh generates it";
        for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(CompileBytes(inputs[i]), inC[i]) << locale << " " << i;
    }
    std::setlocale(LC_ALL, "C");
}

#endif

// ---- the qtrc program in a chosen environment ------------------------------

struct ProgramRun {
    int code = -1;
    std::string out;
    std::string err;
};

// The variables that choose a language, which a run sets itself.
bool ChoosesLanguage(const std::string& variable) {
    for (const char* name : {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="}) {
        if (variable.rfind(name, 0) == 0) return true;
    }
    return false;
}

#ifndef _WIN32
extern "C" char** environ;
#endif

// qtrc with ARGS, its output into files, in this process's environment
// without the variables that choose a language, and with ENVIRONMENT's.
ProgramRun RunWithEnvironment(const TestFolder& folder, std::vector<std::string> args,
                              std::vector<std::string> environment, const std::filesystem::path& programFolder = {}) {
    const std::filesystem::path out = folder.Folder() / "stdout", err = folder.Folder() / "stderr";
    ProgramRun run;
#ifdef _WIN32
    // The block: NAME=VALUE\0 each, sorted as Windows keeps it, \0 after the last.
    std::vector<std::wstring> variables;
    for (const std::string& e : environment) variables.push_back(Wide(e));
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* v = own; *v != 0; v += wcslen(v) + 1) {
            const std::wstring variable(v);
            const std::string narrow(variable.begin(), variable.end());
            if (!ChoosesLanguage(narrow)) variables.push_back(variable);
        }
        FreeEnvironmentStringsW(own);
    }
    std::sort(variables.begin(), variables.end());
    std::wstring block;
    for (const std::wstring& v : variables) block += v + L'\0';
    block += L'\0';
    run.code = RunWindowsChild((programFolder.empty() ? ProgramFolder() : programFolder) / "qtrc.exe", args, out, err,
                               &block);
    run.out = ReadBytes(out.string());
    run.err = ReadBytes(err.string());
    // Windows programs end their lines in CR LF.
    for (std::string* text : {&run.out, &run.err}) {
        if (args.empty() || args[0] != "compile") std::erase(*text, '\r');
    }
#else
    const std::string program = ((programFolder.empty() ? ProgramFolder() : programFolder) / "qtrc").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (char** v = environ; *v != nullptr; ++v) {
        if (!ChoosesLanguage(*v)) environment.push_back(*v);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    run.out = ReadBytes(out.string());
    run.err = ReadBytes(err.string());
#endif
    return run;
}

// Whether the build's Japanese catalog translates MESSAGE yet.
bool JapaneseHas(const char* message) {
    const std::string bytes = CatalogBytes("ja");
    MessageCatalog catalog;
    return OpenMessageCatalog(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &catalog) &&
           FindTranslation(catalog, message) != nullptr;
}

const std::vector<std::string> kPseudo = {"LANG=C.UTF-8", "LANGUAGE=qps"};
const std::vector<std::string> kEnglish = {"LANG=C"};

// Findings of many kinds, a note among them.
const char kFindings[] =
    "*PPM 1.5\n*Flags 1F\n*Bogus 1\n*Resolution 1 \"600 dpi\" 600\n*DefaultResolution 3\n*Version 1\n*Version 2\n"
    "*InputSlot \"Tray 1\n*PPM 5\n";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Every line a person reads is wrapped, or is one the run shows as data
// (`data`: a line of a description, a caret line, an option's name); and
// once the wrapped words are taken out, what is left beside them and in
// what their placeholders were given is data, not English of qtrc's
// (`names`: the words of ours that are data).
void ExpectEveryLineWrapped(const std::vector<std::string>& args, const ProgramRun& run, const std::regex& data,
                            const std::set<std::string>& names) {
    std::string command;
    for (const std::string& a : args) command += " " + a;
    EXPECT_FALSE(run.out.empty() && run.err.empty()) << "qtrc" << command << " said nothing";
    for (const std::string* stream : {&run.out, &run.err}) {
        for (const std::string& line : Lines(*stream)) {
            if (line.empty() || std::regex_match(line, data)) continue;
            if (line.find("⟦") == std::string::npos) {
                ADD_FAILURE() << "qtrc" << command << ": a line built outside the catalog:\n" << line;
            } else if (const std::string english = EnglishWordsIn(OutsideTheCatalog(line), names); !english.empty()) {
                ADD_FAILURE() << "qtrc" << command << ": English outside the catalog (" << english << "):\n" << line;
            }
        }
    }
}

TEST(PseudoLocale, EveryLineAPersonReadsComesFromTheCatalog) {
    TestFolder folder;
    const std::string findings = folder.Write("findings.txt", kFindings);
    const std::string office = folder.Write("office.txt", kOfficePrinter);
    const std::string other = folder.Write("other.txt", std::string(kOfficePrinter) + "*PPM 20\n");
    const std::string image = folder.Path("office.img");
    ASSERT_EQ(RunWithEnvironment(folder, {"compile", office, "-o", image}, kEnglish).code, 0);
    std::string unsound = ReadBytes(image);
    unsound[36] = 1;  // Reserved
    const std::string bad = folder.Write("bad.img", unsound);
    const std::string png = folder.Write("picture.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    // Re-spaced by fmt, and a last line without a line end it leaves as it is.
    const std::string spaced = std::string(kOfficePrinter) + "*PPM    20   \n*PPM 21";
    const std::string unformatted = folder.Write("spaced.txt", spaced);
    const std::string formattedInPlace = folder.Write("in-place.txt", spaced);
    // Findings whose messages are given words of their own: an empty file,
    // a full-width digit and blank, a default naming no entry of several
    // lists, a file in UTF-16.
    const std::string empty = folder.Write("empty.txt", "");
    const std::string given = folder.Write("given.txt", "*PPM \xEF\xBC\x91\n*PPM\xE3\x80\x80" "12\n*DefaultForm \"A5\"\n"
                                                        "*FormPort \"A4\" 1 2 3 4 5 6\n");
    const std::string utf16 = folder.Write("utf16.txt", std::string("*\0P\0P\0M\0 \0" "1\0\n\0", 14));
    // An empty cache file (a write cut at its start), newer than its description.
    const std::string cutCache = folder.Write("short.txt", "*PPM 12\n");
    folder.Write("short.QTC", "");
    // Lines of a description (shown indented), caret lines, an option's
    // name on a line of its own in --help, diff's "FIELD: A -> B", and a
    // unified diff's own lines (its headers, hunks and lines of a
    // description, and the note patch reads, which stays English).
    const std::regex sourceOrCaret(
        "  [*;].*|  [ ^~]*|    [*;].*|\\s+--?[a-z][-a-z,]*( [A-Z]+.*)?|[A-Za-z.\\[\\]0-9]+: .* -> .*|"
        "(---|\\+\\+\\+) .*|@@ -[0-9,]+ \\+[0-9,]+ @@|[-+ ][*;].*|\\\\ No newline at end of file");
    const std::vector<std::vector<std::string>> runs = {
        {"lint", findings},
        {"lint", "--max-findings", "1", findings, office},
        {"explain", "unclosed-quote"},
        {"explain", "text-cut"},
        {"explain", "unknown-keywrod"},
        {"cache", findings},
        {"cache", image},
        {"verify", image},
        {"verify", office},
        {"verify", bad, image},
        {"diff", image, other},
        {"diff", image, image},
        {"compile", png},
        {"compile", office, "-o", folder.Path("")},
        {"lint", folder.Path("missing.txt")},
        {"dump", png},
        {"fmt", "--check", unformatted},
        {"fmt", "--diff", unformatted},
        {"fmt", png},
        {"fmt", formattedInPlace},
        {},
        {"bogus"},
        {"lnit"},
        {"lint", "--bogus", office},
        {"lint", "--disable", "unknown-keywrod", office},
        {"lint", "--format", "xml", office},
        {"lint", "--max-findings", "x", office},
        {"compile"},
        {"--help"},
        {"compile", "--help"},
        {"dump", "--help"},
        {"lint", "--help"},
        {"explain", "--help"},
        {"cache", "--help"},
        {"verify", "--help"},
        {"decompile", "--help"},
        {"diff", "--help"},
        {"lsp", "--help"},
        {"fmt", "--help"},
        {"lint", "--list-checks"},
        {"lint", empty},
        {"compile", empty, "-o", folder.Path("empty.img")},
        {"dump", empty},
        {"lint", given},
        {"lint", utf16},
        {"lint", "--disable", ",", office},
        {"cache", office},
        {"cache", empty},
        {"cache", cutCache},
    };
    // The user's own words in the runs above.
    std::set<std::string> names = DataWords();
    names.insert({"bogus", "lnit", "xml", "unknown-keywrod"});
    for (size_t i = 0; i < runs.size(); ++i) {
#ifdef _WIN32
        if (i % 4 != 0) continue;  // every process start under Wine is dear: a sample
#endif
        ExpectEveryLineWrapped(runs[i], RunWithEnvironment(folder, runs[i], kPseudo), sourceOrCaret, names);
    }
}

// The source lines lint quotes and the carets under them are the file's
// own, so they line up as in English whatever the message above them
// says (full-width characters in the line, wide characters in a
// translation).
TEST(PseudoLocale, CaretsLineUpAsInEnglish) {
    TestFolder folder;
    // Full-width 1 and a text in code page 932 before the place found.
    const std::string wide = folder.Write("wide.txt", "*FriendlyName \"\x83J\x83Z\x83\x62\x83g\" *PPM \x82\x50\n"
                                                      "*InputSlot \"\x83J\x83Z\x83\x62\x83g\" 1x\n*Flags 1F\n");
    for (const std::vector<std::string>& language : {kPseudo, std::vector<std::string>{"LANG=ja_JP.UTF-8"}}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"lint", wide}, std::vector<std::string>{"lint", "--charset", "utf-8", wide}}) {
            const std::vector<std::string> english = Lines(RunWithEnvironment(folder, args, kEnglish).out);
            const std::vector<std::string> other = Lines(RunWithEnvironment(folder, args, language).out);
            ASSERT_EQ(other.size(), english.size()) << args[1] << " " << language[0];
            size_t quoted = 0, said = 0;
            for (size_t i = 0; i < english.size(); ++i) {
                if (english[i].rfind("  ", 0) != 0) {
                    said += other[i] != english[i];  // a finding's line, in the other language
                    continue;
                }
                EXPECT_EQ(other[i], english[i]) << args[1] << " " << language[0] << " line " << i;
                ++quoted;
            }
            EXPECT_GE(quoted, 4u) << args[1];
            // Japanese once po/ja.po has lint's words, as the pseudo-locale always.
            if (language == kPseudo || JapaneseHas("{} error")) {
                EXPECT_GE(said, 3u) << args[1] << " " << language[0];
            }
        }
    }
}

// What programs read is the same in every language: JSON, SARIF, images
// and cache files, and the exit codes.
TEST(PseudoLocale, MachineOutputIsTheSameAsInEnglish) {
    TestFolder folder;
    const std::string findings = folder.Write("findings.txt", kFindings);
    const std::string office = folder.Write("office.txt", kOfficePrinter);
    const std::string image = folder.Path("office.img");
    ASSERT_EQ(RunWithEnvironment(folder, {"compile", office, "-o", image}, kEnglish).code, 0);
    const std::vector<std::vector<std::string>> runs = {
        {"lint", "--format", "json", findings, office, folder.Path("missing.txt")},
        {"lint", "--format", "sarif", findings, office},
        {"lint", "--list-checks", "--format", "json"},
        {"dump", "--format", "json", "--no-cache", findings},
        {"dump", "--format", "json", "--no-cache", image, office},
        {"verify", "--format", "json", image, office},
        {"diff", "--format", "json", image, findings},
        {"decompile", "--format", "json", image},
        {"decompile", image, office},  // a description, whose comments are English too
        {"compile", findings, "-o", "-"},
    };
#ifdef _WIN32
    const std::vector<std::string> languages[] = {kPseudo, {"LANG=ja_JP.UTF-8"}};
#else
    const std::vector<std::string> languages[] = {kPseudo, {"LANG=ja_JP.UTF-8"}, {"LC_ALL=de_DE.UTF-8"}};
#endif
    for (const std::vector<std::string>& args : runs) {
        const ProgramRun english = RunWithEnvironment(folder, args, kEnglish);
        for (const std::vector<std::string>& language : languages) {
            const ProgramRun run = RunWithEnvironment(folder, args, language);
            EXPECT_EQ(run.code, english.code) << args[0] << " " << language[0];
            EXPECT_EQ(run.out, english.out) << args[0] << " " << args[1] << " " << language[0];
            EXPECT_EQ(run.err, english.err) << args[0] << " " << args[1] << " " << language[0];
        }
    }
    // The cache file LoadQTRInfo would take, written under each.
    std::string first;
    for (const auto& language : {kEnglish, kPseudo, std::vector<std::string>{"LC_ALL=de_DE.UTF-8"}}) {
        ASSERT_EQ(RunWithEnvironment(folder, {"compile", findings}, language).code, 0);
        const std::string cache = ReadBytes(folder.Path("findings.QTC"));
        ASSERT_FALSE(cache.empty());
        if (first.empty()) first = cache;
        EXPECT_EQ(cache, first) << language[0];
    }
}

#ifndef _WIN32
// A qtrc with no catalogs beside it (bin/ without ../share/locale) asked
// for a language speaks English, and says nothing about it.
TEST(MessageLanguage, NoCatalogIsEnglishSilently) {
    TestFolder folder;
    std::filesystem::create_directories(folder.Folder() / "bin");
    std::filesystem::copy_file(ProgramFolder() / "qtrc", folder.Folder() / "bin" / "qtrc");
    const ProgramRun lonely = RunWithEnvironment(folder, {"bogus"}, kPseudo, std::filesystem::absolute(folder.Folder() / "bin"));
    const ProgramRun english = RunWithEnvironment(folder, {"bogus"}, kEnglish);
    EXPECT_EQ(lonely.code, 2);
    EXPECT_EQ(lonely.err, english.err);
    EXPECT_EQ(lonely.out, "");
}
#endif


// LANG=C is English; LANGUAGE is a list read as gettext reads it, and not
// at all in the C locale. qtrc.exe reads the same variables itself, and
// when none is set speaks the user interface's language (Japanese in the
// tests' Wine prefix).
TEST(MessageLanguage, TheEnvironmentChoosesAsGettextDoes) {
    TestFolder folder;
    enum Said { English, Pseudo, Japanese };
    struct Case {
        std::vector<std::string> environment;
        Said said;
    };
    const Case cases[] = {
        {{"LANG=C"}, English},
        {{"LANG=C", "LANGUAGE=qps"}, English},
        {{"LC_ALL=C", "LANG=ja_JP.UTF-8", "LANGUAGE=qps"}, English},
        {{"LANG=C.UTF-8", "LANGUAGE=qps"}, Pseudo},
        {{"LANG=ja_JP.UTF-8", "LANGUAGE=qps:en"}, Pseudo},
        {{"LANG=ja_JP.UTF-8", "LANGUAGE=xx:qps"}, Pseudo},
        {{"LANG=ja_JP.UTF-8", "LANGUAGE=en:qps"}, Pseudo},  // no English catalog: en is passed over
        {{"LANG=ja_JP.UTF-8", "LANGUAGE=en"}, English},
        {{"LC_MESSAGES=ja_JP.UTF-8", "LANG=C", "LANGUAGE=qps"}, Pseudo},
        {{"LC_MESSAGES=C", "LANG=ja_JP.UTF-8", "LANGUAGE=qps"}, English},
        {{"LANG=ja_JP.UTF-8"}, Japanese},
        {{"LC_ALL=ja_JP.UTF-8", "LANG=C"}, Japanese},
#ifdef _WIN32
        {{}, Japanese},  // the user interface's language: 0x0411 under Wine's Japanese locale
#else
        {{}, English},
        {{"LANG=no_SUCH.UTF-8", "LANGUAGE=qps"}, English},  // a locale the system lacks is C
#endif
    };
    const char* const kNoSuchCommand = "qtrc: {}: no such command: the commands are {} (qtrc --help)";
    const std::string english = "qtrc: bogus: no such command: ";
    for (const Case& c : cases) {
        const ProgramRun run = RunWithEnvironment(folder, {"bogus"}, c.environment);
        std::string shown;
        for (const std::string& e : c.environment) shown += e + " ";
        EXPECT_EQ(run.code, 2) << shown;
        EXPECT_EQ(run.err.find("⟦") != std::string::npos, c.said == Pseudo) << shown << "\n" << run.err;
        // Japanese once po/ja.po translates the message; English till then.
        const bool inEnglish = c.said == English || (c.said == Japanese && !JapaneseHas(kNoSuchCommand));
        if (c.said != Pseudo) {
            EXPECT_EQ(run.err.rfind(english, 0) == 0, inEnglish) << shown << "\n" << run.err;
        }
        if (c.said == Japanese) {
            EXPECT_NE(run.err.find("bogus"), std::string::npos) << shown << "\n" << run.err;
        }
    }
}

}  // namespace
