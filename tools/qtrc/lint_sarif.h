// qtrc lint --format sarif: the findings of every file as one SARIF 2.1.0
// log, for code-scanning views and editors.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lint.h"

// One file given to lint: its report, or why it could not be linted.
struct LintedFile {
    std::string name;     // as given ("-" for standard input)
    LintReport report;
    std::string failure;  // not empty: the file was not linted
};

// A name as a URI reference: relative names stay relative, bytes outside
// the unreserved set are percent-encoded; on Windows backslashes become
// slashes and a drive letter gets file:///.
std::string NameAsUri(const std::string& name);

// One run for all files; columns in characters as `charset` reads the
// lines.
nlohmann::ordered_json SarifLog(const std::vector<LintedFile>& files, Charset charset);
