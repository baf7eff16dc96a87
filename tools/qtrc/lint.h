// qtrc lint: what the compiler does silently, said out loud.
//
// Lint compiles the description with the compiler's own code (the
// observed build, compile_observer.h) and turns what the reader and the
// dispatch report into diagnostics. It never reads the text by itself, so
// lint and compiler cannot disagree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source_text.h"
#include "text_decode.h"

enum class Severity { Error, Warning, Note };

// A further place that belongs to a finding: where a text closed, a
// statement it took with it.
struct RelatedPlace {
    uint32_t offset;
    std::string message;
    uint32_t line = 0;    // filled from offset
    uint32_t column = 0;
};

struct Diagnostic {
    Severity severity;
    std::string check;    // the check's name, as in docs/qtrc.md
    std::string message;
    uint32_t offset;      // byte offset in the file
    uint32_t line = 0;    // filled from offset
    uint32_t column = 0;
    std::vector<RelatedPlace> related = {};
};

struct LintReport {
    bool readable = false;  // false: the file cannot be opened
    std::vector<Diagnostic> diagnostics;  // in file order
    SourceText source{Bytes{}};
    int Errors() const;
    int Warnings() const;
    int Notes() const;
};

// Lints a description held in memory, compiled with the observed build.
// Texts quoted in messages are shown decoded by `charset`.
LintReport LintBytes(const Bytes& bytes, Charset charset = Charset::Cp932);
// Reads the file first; readable is false when it cannot be read.
LintReport LintDescription(const std::string& path, Charset charset = Charset::Cp932);

// Every check lint has, with a line on what it finds.
struct CheckInfo {
    const char* name;
    Severity severity;
    const char* summary;
};
extern const std::vector<CheckInfo> kLintChecks;
