// qtrc cache: the state of the cache file beside a description.
#include "command_parts.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "QTR32V1.h"
#include "command_table.h"
#include "text_out.h"
#include "win32.h"
#include <ctime>
#include "compile_bytes.h"
#include "image_cache.h"
#include "image_diff.h"
#include "image_view.h"
#include "messages.h"

namespace {

// What the system says about one file. The defaults stand when the file cannot be opened, so
// exists is also false for a file that is there but refuses to open.
struct FileFacts {
    bool exists = false;
    uint64_t size = 0;
    FILETIME time{};
};

FileFacts FactsOf(const std::string& path) {
    FileFacts facts;
    // OPEN_EXISTING never creates the file, and the sharing flags let it be opened while another
    // program reads or writes it, if that program shares it too.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return facts;
    facts.exists = true;
    facts.size = GetFileSize(file, nullptr);
    GetFileTime(file, nullptr, nullptr, &facts.time);
    CloseHandle(file);
    return facts;
}

// A FILETIME counts 100-nanosecond ticks from 1601: 116444736000000000 ticks are 11644473600
// seconds, which gives 1970-01-01 00:00:00.0000000 UTC. All seven decimals are shown because
// StateOf compares whole ticks, and two files written within the same second would look equally
// old without them.
std::string TimeText(const FILETIME& t) {
    uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr uint64_t kUnixEpoch = 11644473600ull;  // seconds from 1601 to 1970
    time_t seconds = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpoch);
    std::tm* tm = std::gmtime(&seconds);
    if (tm == nullptr) return "?";
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", tm);
    return fmt::format("{}.{:07} UTC", text, ticks % kTicksPerSecond);
}


// The verdict on a cache file. The name stays the English word, marked with N_, so that Cache can
// compare it with "fresh" in any language and translate it only when printing; the detail is
// already translated.
struct CacheState {
    const char* name;    // "fresh", "missing", ...
    std::string detail;  // why, for the user
    int code;            // its exit code
};

// Goes through the reasons a cache file may not be used and returns the first that holds, so their
// order decides what the user is told: an old file that is also damaged is called stale. The
// content checks come after the file has been read, and the library's own loader has the last
// word. `description` is the path as the library takes it, `shownDescription` the name as the user
// gave it.
CacheState StateOf(const std::string& description, const std::string& shownDescription, bool empty,
                   const std::string& cache, const FileFacts& descriptionFacts, const FileFacts& cacheFacts) {
    if (!Exists(cache)) {
        // Both cases are fine for the exit code; an empty description only changes the
        // explanation.
        if (empty) return {N_("missing"), _("an empty description gives no image, so no cache file is ever written"), kExitFine};
        return {N_("missing"), _("no cache file yet: the next LoadQTRInfo call writes it"), kExitFine};
    }
    Bytes bytes;
    if (IoFailure failure = ReadInput(cache, &bytes); failure.failed) {
        return {N_("unusable"), Localized("{}: LoadQTRInfo cannot read it and compiles the description every time", failure.reason),
                kExitProblems};
    }
    if (std::string refusal = NotACacheFile(cache, shownDescription); !refusal.empty()) {
        return {N_("not a cache file"),
                Localized("{}: LoadQTRInfo writes its cache file over it when it compiles; qtrc neither writes nor "
                          "removes it",
                          refusal),
                kExitProblems};
    }
    // Only a strictly older cache file is stale; with equal times the checks go on.
    if (CompareFileTime(&cacheFacts.time, &descriptionFacts.time) < 0) {
        return {N_("stale"), _("older than the description, so it is compiled again"), kExitProblems};
    }
    // Has to come before the length check below, which would also turn this file away, but with
    // the puzzling reason that its length field says 168 bytes and the file has 168.
    if (bytes.size() == kImageHeaderSize && ReadU32LE(bytes.data(), bytes.size(), 0) == kImageHeaderSize) {
        return {N_("header only"),
                _("168 bytes, the header alone (a description with no statement): such a file is never used, so "
                "the description is compiled every time"),
                kExitProblems};
    }
    // Must stay ahead of the next check: its message reads the four-byte length field even when
    // the size alone failed the test.
    if (bytes.size() < 4) {
        // No length field to read (a write cut at its start leaves this).
        return {N_("invalid"),
                bytes.empty() ? _("it is empty: it is compiled again")
                              : LocalizedPlural("{} byte, too short for an image: it is compiled again",
                                                "{} bytes, too short for an image: it is compiled again", bytes.size(),
                                                bytes.size()),
                kExitProblems};
    }
    // A length field that matches is not enough: a file no longer than the header is invalid as
    // well.
    if (bytes.size() <= kImageHeaderSize || ReadU32LE(bytes.data(), bytes.size(), 0) != bytes.size()) {
        return {N_("invalid"),
                Localized("its length field says {} bytes, the file has {}: it is compiled again", ReadU32LE(bytes.data(), bytes.size(), 0),
                            bytes.size()),
                kExitProblems};
    }
    int32_t valid = 0;
    // The checks above only explain a refusal. "fresh" needs the loader itself to return an image
    // and to set valid to 1.
    Bytes usable = TakeImage(LoadCachedImage(description.c_str(), &valid));
    if (!usable.empty() && valid == 1) return {N_("fresh"), _("LoadQTRInfo takes it"), kExitFine};
    return {N_("unusable"), _("LoadQTRInfo cannot open it for reading now"), kExitProblems};
}

// Reports on the cache file, then verifies, then removes it, in that order, since --verify needs
// the file that --clean deletes. A path that can have no cache file returns early, and --clean has
// nothing to do there. With --verify, any state but "fresh" counts as a problem.
int Cache(const std::string& name, bool verify, bool clean, Charset charset, std::ostream& out, std::ostream& err) {
    Bytes text;
    InputFacts facts;
    if (IoFailure failure = ReadClassifiedInput(name, &text, &facts); failure.failed) return Fail(err, name, failure);
    if (IsNoDescription(facts)) return Fail(err, name, _("not a description"), NotADescription(name, text, facts));
    std::string path;
    // Nothing to compare with --verify: a problem, as a cache file that is not used.
    const char* const kNothingToCompare = _("  verify: nothing to compare: the cache file is not used\n");
    // Returns before any file time is read, so this report shows only the size of the bytes
    // already read.
    if (HasNoCacheFolder(name)) {
        out << Localized("description {}: {} bytes\ncache: never used for this path: it is not a file in a "
                           "folder of files\n",
                           ShownName(DisplayName(name)), text.size());
        if (verify) out << kNothingToCompare;
        return verify ? kExitProblems : kExitFine;
    }
    if (!NameForLibrary(name, &path, err)) return kExitFailed;
    FileFacts description = FactsOf(path);
    out << LocalizedPlural("description {}: {} byte, written {}\n", "description {}: {} bytes, written {}\n", text.size(),
                           ShownName(name), text.size(), TimeText(description.time));
    // The cache file's name is held in two forms: cacheName as the library spells it, for FactsOf,
    // and cache, converted back, for qtrc's own file functions and for messages.
    char cacheName[kPathCapacity];
    if (!MakeCacheFileName(cacheName, path.c_str())) {
        out << Localized("cache: never used for this path: {}\n", NoCacheFileReason(name));
        if (verify) out << kNothingToCompare;
        return verify ? kExitProblems : kExitFine;
    }
    const std::string cache = NameFromLibrary(cacheName);
    // Taken once and used both for the verdict and for the report, so the time printed is the time
    // that was compared.
    FileFacts cacheFacts = FactsOf(cacheName);
    CacheState state = StateOf(path, name, text.empty(), cache, description, cacheFacts);
    // Without facts there is no size or time to print, only the name; the state line below says
    // why.
    if (cacheFacts.exists) {
        out << LocalizedPlural("cache {}: {} byte, written {}\n", "cache {}: {} bytes, written {}\n", cacheFacts.size,
                               ShownName(cache), cacheFacts.size, TimeText(cacheFacts.time));
    } else {
        out << Localized("cache {}:\n", ShownName(cache));
    }
    out << fmt::format("  {}: {}\n", _(state.name), state.detail);
    int verifyCode = kExitFine;
    if (verify) {
        // Made a string so that the characters are compared, not the addresses of two literals.
        if (std::string(state.name) != "fresh") {
            out << kNothingToCompare;
            verifyCode = kExitProblems;
        } else {
            int32_t valid = 0;
            // Loaded a second time because StateOf returns only its verdict, not the image.
            Bytes usable = TakeImage(LoadCachedImage(path.c_str(), &valid));
            Bytes compiled = CompileBytes(text);
            if (compiled == usable) {
                out << _("  verify: identical to a fresh compile\n");
            } else {
                // The fresh compile goes first, to match the direction the message names. front()
                // relies on DiffImages listing at least one difference for images that are not
                // equal.
                const ImageDifference first = DiffImages(compiled, usable, charset).front();
                out << Localized("  verify: differs from a fresh compile (fresh compile -> cache file), "
                                   "first {}: {}\n",
                                   first.where, first.change);
                verifyCode = kExitProblems;
            }
        }
    }
    // max picks the worse result, which relies on the exit code for problems being greater than
    // the one for fine.
    if (!clean) return std::max(state.code, verifyCode);
    // Looked up again just before removal; with no file there, --clean does nothing and is no
    // error.
    if (Exists(cache)) {
        // Only an image, or what a cut write left of one, is the library's.
        if (std::string refusal = NotACacheFile(cache, name); !refusal.empty() && !IsFolder(cache)) {
            // A folder of that name does not stop here: it goes on to RemoveFile, whose failure
            // then gives the reason.
            return Fail(err, cache, _("not removed"), refusal);
        }
        if (IoFailure failure = RemoveFile(cache); failure.failed) return Fail(err, cache, failure);
        out << Localized("cache {}: removed\n", ShownName(cache));
    }
    // Cleaned: whatever was wrong with the cache file is gone with it.
    return verifyCode;
}

// ---- its options and its run ------------------------------------------------

struct CacheGiven {
    // The defaults hold for options that are not given; the charset only affects how --verify
    // words the first difference.
    std::string input, charsetName = "cp932";
    bool verify = false, clean = false;
};

int RunCache(const CacheGiven& given, const Terminal&, std::ostream& out, std::ostream& err) {
    return Cache(given.input, given.verify, given.clean, ChosenCharset(given.charsetName), out, err);
}

}  // namespace

// CLI11 keeps references to the fields of `given` and fills them when it parses, after this
// function has returned. The returned function holds a shared_ptr to them, so they are still there
// when the command runs. The help texts are translated here, so the message language has to be set
// before this call.
CommandRun SetUpCache(CLI::App* command) {
    auto given = std::make_shared<CacheGiven>();
    command->add_option("DESC", given->input, _("description file (- for standard input, which has no cache file)"))
        ->required();
    command->add_flag("--verify", given->verify, _("compare the cache file with a fresh compile"));
    command->add_flag("--clean", given->clean, _("remove the cache file"));
    AddCharset(command, &given->charsetName);
    return [given](const Terminal& terminal, std::ostream& out, std::ostream& err) {
        return RunCache(*given, terminal, out, err);
    };
}
