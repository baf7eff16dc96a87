// What qtrc's commands share, and each command's entry. Every command
// reads its own inputs, writes to the streams it is given and returns an
// exit code by the rule in commands.h.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "file_io.h"
#include "input_kind.h"
#include "text_decode.h"

using nlohmann::ordered_json;

uint32_t U32(const Bytes& bytes, size_t at);
// A GlobalAlloc image from the compiler, copied and released.
Bytes TakeImage(unsigned char* image);
// "<stdin>" for "-".
std::string DisplayName(const std::string& name);
// A name in JSON: valid UTF-8 as it is; otherwise escaped, with its exact
// bytes alongside in NAMEBytes.
void PutName(ordered_json& j, const std::string& key, const std::string& name);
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
// The image of any input: an image or cache file as it is, a description
// compiled afresh (its cache file neither read nor written). `origin`
// says which, for people. False after a failure line on err.
bool ImageOfAnyInput(const std::string& path, Bytes* image, std::string* origin, std::ostream& err);

struct LintOptions {
    std::string format = "text";
    bool color = false;
    Charset charset = Charset::Cp932;
};

int Compile(const std::string& name, const std::string& output, const Terminal& terminal, std::ostream& out,
            std::ostream& err);
int Dump(const std::string& name, const std::string& format, bool hex, Charset charset, std::ostream& out,
         std::ostream& err);
int Lint(const std::vector<std::string>& names, const LintOptions& options, std::ostream& out, std::ostream& err);
int Verify(const std::string& name, const std::string& format, std::ostream& out, std::ostream& err);
int Cache(const std::string& name, bool verify, bool clean, Charset charset, std::ostream& out, std::ostream& err);
int Decompile(const std::string& path, std::ostream& out, std::ostream& err);
int Diff(const std::string& pathA, const std::string& pathB, Charset charset, std::ostream& out, std::ostream& err);
