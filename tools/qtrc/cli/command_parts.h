// What qtrc's commands share when they run: names and failure lines, the
// kinds of input and the image of any of them, JSON, and the loop over
// several files. Every command reads its own inputs, writes to the streams
// it is given and returns an exit code by the rule in commands.h; each
// command's options are its own (command_table.h).
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "compile_bytes.h"
#include "file_io.h"
#include "input_kind.h"
#include "json_name.h"
#include "json_stream.h"
#include "text_decode.h"

using nlohmann::ordered_json;

// Every failure: one line, "qtrc: NAME: what happened: why"; gives kExitFailed.
int Fail(std::ostream& err, const std::string& name, const std::string& what, const std::string& reason);
int Fail(std::ostream& err, const std::string& name, const IoFailure& failure);
// Why a file of this kind is no description ("" when it is one).
std::string NotADescription(const std::string& name, const Bytes& bytes, const InputFacts& facts);
bool IsNoDescription(const InputFacts& facts);
extern const char* const kEmptyReason;
// The name LoadQTRInfo is called with; on Windows, the name in the ANSI
// code page, where a name without an exact form there is refused (on err).
bool NameForLibrary(const std::string& name, std::string* ansi, std::ostream& err);
// Why qtrc must not write or remove the file named as DESCRIPTION's cache
// file ("" when it may, or when there is none): a folder, a link, the
// description itself, something that is no plain file, or a file that
// holds neither an image nor a part of one (an emptied or cut write).
std::string NotACacheFile(const std::string& cache, const std::string& description);
// Why a description has no cache file though it is a file in a folder:
// MakeCacheFileName refused its name.
std::string NoCacheFileReason(const std::string& name);
// The image of any input: an image or cache file as it is, a description
// compiled afresh (its cache file neither read nor written). `origin`
// says which, for people, in English (qtrc decompile's comment line);
// `compiled`, when given, whether it was a
// description. False after a failure line on err.
bool ImageOfAnyInput(const std::string& path, Bytes* image, std::string* origin, std::ostream& err,
                     bool* compiled = nullptr);
// Where one input's image came from, for JSON: its "file", "input"
// ("description" or "image") and "length".
ordered_json InputJson(const std::string& path, bool compiled, size_t length);

// Standard input can be read once: "-" given twice is refused (on err).
bool StandardInputAtMostOnce(const std::vector<std::string>& names, std::ostream& err);
// A JSON document on its own line, valid UTF-8 whatever it holds.
void WriteJson(const ordered_json& j, std::ostream& out);
// A document built whole, written where the stream stands.
void JsonDocument(JsonStream& j, const ordered_json& document);
// The document of a file the command could not do: {"schema", "file",
// "error"}; error is its failure line (as Fail wrote it) without the
// "qtrc: NAME: " before it.
ordered_json FailedDocument(const char* schema, const std::string& name, const std::string& failureLines);

// ---- several files for one command ----------------------------------------
// Each file is done on its own and a failing one stops none of the
// others; the exit code is the worst of them. Standard input is read at
// most once. In JSON each file gives one document, written as soon as it
// is done (an array of them when several files are given); a file that
// could not be done gives its failure document.

// One file's turn.
struct FileTurn {
    size_t index = 0;            // among the files given
    bool several = false;        // more than one file was given
    JsonStream* json = nullptr;  // JSON: the file's document goes here; text: null
};

// What one file came to.
struct FileOutcome {
    int code = kExitFine;  // the exit code of the file alone
    bool done = true;      // false: it could not be done, told on err; JSON gets its failure document
};

// A file's exit code as its outcome: kExitFailed means it could not be done.
inline FileOutcome OutcomeOf(int code) { return FileOutcome{code, code != kExitFailed}; }

// Does one file: its text to out, or its document through turn.json;
// its failure lines to err.
using DoFile = std::function<FileOutcome(const std::string& name, const FileTurn& turn, std::ostream& err)>;

// `schema`: of a failure document; `json`: --format json.
int ForEachFile(const std::vector<std::string>& names, const char* schema, bool json, std::ostream& out,
                std::ostream& err, const DoFile& doFile);
