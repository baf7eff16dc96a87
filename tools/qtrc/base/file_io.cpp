// What qtrc's file access does the same on every system: names of new
// files, standard input, and the faults tests plant in the write path's
// system calls. The rest is the system's: file_io_posix.cpp and
// file_io_win32.cpp, one of which each build compiles.
#include <cstdio>
#include <cstring>

#include "file_io.h"
#include "file_io_calls.h"
#include "file_io_internal.h"

bool IsStandardInput(const std::string& name) { return name == "-"; }

std::string DisplayName(const std::string& name) { return IsStandardInput(name) ? "<stdin>" : name; }

std::string TemporaryBeside(const std::string& name, const char* separators, unsigned long process, unsigned attempt) {
    const size_t end = name.find_last_of(separators);
    const std::string folder = end == std::string::npos ? "" : name.substr(0, end + 1);
    return folder + ".qtrc-" + std::to_string(process) + "-" + std::to_string(attempt) + ".tmp";
}

bool ReadStandardInput(Bytes* bytes, size_t head, const WantRest& wantRest) {
    unsigned char buffer[65536];
    bool asked = !wantRest;
    for (;;) {
        const size_t want = NextReadLength(sizeof buffer, bytes->size(), head, asked);
        const size_t n = fread(buffer, 1, want, stdin);
        // fread comes back short only at the end or on an error.
        if (!TakeRead(bytes, buffer, n, n < want, head, wantRest, &asked)) return ferror(stdin) == 0;
    }
}

// --- faults of the write path's calls, for tests -------------------------------

namespace {

struct FileCallFault {
    int calls;
    int failAt;  // 0: none
    unsigned long error;
};
FileCallFault fileCallFaults[kMostFileCalls];

// NAME's row, or kFileCallCount.
size_t FileCallRow(const char* name) {
    size_t row = 0;
    while (row < kFileCallCount && strcmp(kFileCalls[row].name, name) != 0) ++row;
    return row;
}

}  // namespace

bool FileCallFails(size_t row, unsigned long* error) {
    FileCallFault& fault = fileCallFaults[row];
    ++fault.calls;
    if (fault.failAt == 0 || fault.calls != fault.failAt) return false;
    *error = fault.error;
    return true;
}

bool FailNthFileCallForTest(const char* name, int n, unsigned long error) {
    const size_t row = FileCallRow(name);
    if (row == kFileCallCount) return false;
    fileCallFaults[row] = FileCallFault{0, n, error};
    return true;
}

void ResetFileCallFaultsForTest() {
    for (FileCallFault& fault : fileCallFaults) fault = FileCallFault{};
}

int FileCallCountForTest(const char* name) {
    const size_t row = FileCallRow(name);
    return row == kFileCallCount ? -1 : fileCallFaults[row].calls;
}

const char* FileCallName(size_t i) { return i < kFileCallCount ? kFileCalls[i].name : nullptr; }
