#include "command_parts.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "QTR32V1.h"
#include "text_out.h"
#include "win32.h"
#include "compile_bytes.h"
#include "image_cache.h"
#include "messages.h"

// Every failure: one line, "qtrc: NAME: what happened: why".
int Fail(std::ostream& err, const std::string& name, const std::string& what, const std::string& reason) {
    err << "qtrc: " << ShownName(DisplayName(name)) << ": " << what << ": " << reason << '\n';
    return kExitFailed;
}

int Fail(std::ostream& err, const std::string& name, const IoFailure& failure) {
    return Fail(err, name, failure.what, failure.reason);
}

// Why a file of this kind is no description.
std::string NotADescription(const std::string& name, const Bytes& bytes, const InputFacts& facts) {
    switch (facts.kind) {
    case InputKind::Image:
        return HasCacheExtension(name)
                   ? _("it is a cache file (a compiled image): use `qtrc dump` or `qtrc verify`")
                   : _("it is a compiled image: use `qtrc dump` or `qtrc verify`");
    case InputKind::TruncatedImage:
        return Localized("it is a compiled image cut short (the header says {} bytes, the file has {}): use "
                         "`qtrc verify`",
                         facts.imageLength, bytes.size());
    case InputKind::Binary: return Localized("it holds {}", _(facts.what));
    default: return "";
    }
}

bool IsNoDescription(const InputFacts& facts) {
    return facts.kind == InputKind::Image || facts.kind == InputKind::TruncatedImage || facts.kind == InputKind::Binary;
}

const char* const kEmptyReason = N_("the file is empty, and LoadQTRInfo gives no image for an empty file");

// The name LoadQTRInfo is called with; on Windows, the name in the ANSI
// code page, where a name without an exact form there is refused.
bool NameForLibrary(const std::string& name, std::string* ansi, std::ostream& err) {
    if (LibraryName(name, ansi)) return true;
    Fail(err, name, _("cannot be passed to LoadQTRInfo"),
         _("the name has no exact form in the ANSI code page, and a near spelling could name another file; rename "
           "it or use a name of ANSI characters"));
    return false;
}

namespace {

std::string WhyNotACacheFile(const std::string& cache, const std::string& description) {
    if (!Exists(cache)) return "";
    if (IsFolder(cache)) return _("it is a folder");
    if (SameFile(cache, description)) return Localized("it is the description {} itself", ShownName(description));
    std::string linked;
    if (IsLinked(cache, &linked)) return Localized("{}, not a cache file of qtrc's or the library's", ShownName(linked));
    if (!IsRegularFile(cache)) return _("it is not a plain file");
    Bytes bytes;
    if (IoFailure failure = ReadInput(cache, &bytes); failure.failed) {
        return Localized("it cannot be read ({}), so it cannot be told to be a cache file", failure.reason);
    }
    if (bytes.empty() || HasImageHeader(bytes)) return "";
    InputFacts facts = ClassifyInput(bytes);
    const std::string what = facts.kind == InputKind::Binary      ? _(facts.what)
                             : facts.kind == InputKind::Utf16Text ? _("UTF-16 text")
                                                                  : _("text");
    return LocalizedPlural("it holds {} ({} byte), not an image nor a part of one",
                           "it holds {} ({} bytes), not an image nor a part of one", bytes.size(), what, bytes.size());
}

}  // namespace

std::string NotACacheFile(const std::string& cache, const std::string& description) {
    std::string refusal = WhyNotACacheFile(cache, description);
    // Gone while it was looked at (another run removed it): nothing to keep.
    return refusal.empty() || Exists(cache) ? refusal : "";
}

std::string NoCacheFileReason(const std::string& name) {
    return HasCacheExtension(name) ? _("its extension is QTC, so it would be its own cache file")
                                   : Localized("its cache file's name would not fit {} characters", kPathCapacity - 1);
}

// The image of any input: an image or cache file as it is, a description
// compiled afresh (its cache file neither read nor written). `origin`
// says which, for people (in English: it goes into a comment line of
// qtrc decompile's description).
bool ImageOfAnyInput(const std::string& path, Bytes* image, std::string* origin, std::ostream& err,
                     bool* compiled) {
    if (compiled != nullptr) *compiled = false;
    InputFacts facts;
    if (IoFailure failure = ReadClassifiedInput(path, image, &facts); failure.failed) {
        Fail(err, path, failure);
        return false;
    }
    switch (facts.kind) {
    case InputKind::Image:
        // In English: it goes into a description's comment line (qtrc
        // decompile), which is code page 932 text whatever the language.
        *origin = fmt::format("{} {} ({} bytes)", HasCacheExtension(path) ? "the cache file" : "the compiled image",
                              ShownName(DisplayName(path)), image->size());
        return true;
    case InputKind::Empty: Fail(err, path, _("no image"), _(kEmptyReason)); return false;
    case InputKind::TruncatedImage:
        Fail(err, path, _("a compiled image cut short"),
             Localized("the header says {} bytes, the file has {}", facts.imageLength, image->size()));
        return false;
    case InputKind::Binary:
        Fail(err, path, _("neither a description nor an image"), NotADescription(path, *image, facts));
        return false;
    default: break;
    }
    *image = CompileBytes(*image);
    if (image->empty()) {
        Fail(err, path, _("no image"), _("the compiler gave none"));
        return false;
    }
    *origin = fmt::format("the description {} (compiled to {} bytes)", ShownName(DisplayName(path)), image->size());
    if (compiled != nullptr) *compiled = true;
    return true;
}

ordered_json InputJson(const std::string& path, bool compiled, size_t length) {
    ordered_json j;
    PutName(j, "file", DisplayName(path));
    j["input"] = compiled ? "description" : "image";
    j["length"] = length;
    return j;
}

bool StandardInputAtMostOnce(const std::vector<std::string>& names, std::ostream& err) {
    if (std::count_if(names.begin(), names.end(), IsStandardInput) < 2) return true;
    Fail(err, "-", _("given more than once"), _("standard input can be read only once"));
    return false;
}

void WriteJson(const ordered_json& j, std::ostream& out) {
    out << j.dump(2, ' ', false, ordered_json::error_handler_t::replace) << '\n';
}

void JsonDocument(JsonStream& j, const ordered_json& document) {
    JsonLaidOut(j, document.dump(2, ' ', false, ordered_json::error_handler_t::replace));
}

ordered_json FailedDocument(const char* schema, const std::string& name, const std::string& failureLines) {
    std::string error = failureLines.substr(0, failureLines.find('\n'));
    const std::string before = "qtrc: " + ShownName(DisplayName(name)) + ": ";
    if (error.rfind(before, 0) == 0) error.erase(0, before.size());
    ordered_json j;
    j["schema"] = schema;
    PutName(j, "file", DisplayName(name));
    j["error"] = ShownName(error);
    return j;
}

int ForEachFile(const std::vector<std::string>& names, const char* schema, bool json, std::ostream& out,
                std::ostream& err, const DoFile& doFile) {
    // A document for programs is in English whatever the language, and a
    // failure line is its document's error too: English as well.
    std::optional<EnglishMessages> english;
    if (json) english.emplace();
    if (!StandardInputAtMostOnce(names, err)) return kExitUsage;
    const bool several = names.size() > 1;
    JsonStream j = JsonTo(out);
    if (json && several) JsonBeginArray(j);
    int worst = kExitFine;
    for (size_t i = 0; i < names.size(); ++i) {
        // Held until the file is done: a failure line is also its document's error.
        std::ostringstream failure;
        const FileOutcome outcome = doFile(names[i], FileTurn{i, several, json ? &j : nullptr}, failure);
        err << failure.str();
        if (json && !outcome.done) JsonDocument(j, FailedDocument(schema, names[i], failure.str()));
        worst = std::max(worst, outcome.code);
    }
    if (json) {
        if (several) JsonEndArray(j);
        out << '\n';
    }
    return worst;
}
