// qtrc lint --format sarif: the findings of every file as one SARIF 2.1.0
// log, for code-scanning views and editors. Written as it is produced: a
// file's results go out while the next file waits to be linted.
#pragma once

#include <string>
#include <vector>

#include "json_stream.h"
#include "lint.h"

// A file that could not be linted (or gave no image): a notification of
// the run's invocation.
struct SarifNotification {
    std::string name;  // as given ("-" for standard input)
    std::string text;  // what failed and why
};

// A name as a URI reference: relative names stay relative, bytes outside
// the unreserved set are percent-encoded; on Windows backslashes become
// slashes and a drive letter gets file:///.
std::string NameAsUri(const std::string& name);

// One run for all files. The invocation comes before the results in the
// log, so every notification is known when it begins; then each file's
// results, columns in characters as `charset` reads the lines; then the end.
void SarifBegin(JsonStream& j, const std::vector<SarifNotification>& notifications);
LintCounts SarifResults(JsonStream& j, const std::string& name, const Bytes& bytes, Charset charset,
                        const LintSettings& settings);
void SarifEnd(JsonStream& j);
