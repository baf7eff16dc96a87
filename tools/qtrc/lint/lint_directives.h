// In-file directives: `; qtrc: disable=CHECK,...` silences the checks
// named in the next statement, `; qtrc: disable-file=CHECK,...` in the
// whole file. They apply on top of what the command line chose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lint.h"

// The bytes one statement read, from the start of its first line to the
// end of its last.
struct StatementSpan {
    uint32_t begin;
    uint32_t end;
};

// One `; qtrc: disable=...` or `; qtrc: disable-file=...` line.
struct Directive {
    uint32_t offset;  // the line's first byte
    bool wholeFile;
    std::vector<std::string> checks;  // known names, or "all"
};

// Reads the directive lines. Each problem with one becomes a bad-directive
// finding; a directive the compiler reads as a statement's values is no
// comment and is not followed.
std::vector<Directive> ReadDirectives(const Bytes& bytes, const std::vector<StatementSpan>& statements,
                                      std::vector<Diagnostic>* findings);
// Drops what the directives silence: a disable-file anywhere in the file,
// a disable in the next statement after it.
void ApplyDirectives(const std::vector<Directive>& directives, const std::vector<StatementSpan>& statements,
                     std::vector<Diagnostic>* findings);
