// The system calls of writing a file (file_io's atomic write: create the
// new file, write, flush, close, rename, remove it on failure), one row
// each, named as the system names them ("rename", "MoveFileExW"). The
// write path makes these calls through their rows alone, so a test can
// make any one of them fail by its name, as a full disk or a lost
// network folder would.
#pragma once

#include <cstddef>

using FileCallPointer = void (*)();

struct FileCall {
    const char* name;
    FileCallPointer system;  // cast back to its own type where it is called
};

// This system's rows (file_io_posix.cpp or file_io_win32.cpp).
extern const FileCall kFileCalls[];
extern const size_t kFileCallCount;
inline constexpr size_t kMostFileCalls = 8;

// Counts a call of row ROW; true when a test made this one fail, with the
// error it is to fail with in *error.
bool FileCallFails(size_t row, unsigned long* error);

// For tests. The Nth call of NAME (counted from 1 after this) fails with
// ERROR: an errno value on POSIX, a Windows error code on Windows; 0 for n
// disarms. False when no call has that name.
bool FailNthFileCallForTest(const char* name, int n, unsigned long error);
// Disarms every fault and restarts the counts.
void ResetFileCallFaultsForTest();
// How many calls of NAME were made since its fault was set or reset; -1
// when no call has that name.
int FileCallCountForTest(const char* name);
// The name of row I, in the table's order; null past the last.
const char* FileCallName(size_t i);

// A system's table from its list of calls, X(name) each: kFileCalls in
// the list's order, FileCallRow naming each row, and SYSTEM(name), the
// row's function called as the function it holds. For the system files
// alone, which have the functions' declarations.
#define QTRC_FILE_CALL_TABLE(CALLS)                                                        \
    const FileCall kFileCalls[] = {CALLS(QTRC_FILE_CALL_ROW)};                             \
    const size_t kFileCallCount = sizeof kFileCalls / sizeof kFileCalls[0];                \
    static_assert(sizeof kFileCalls / sizeof kFileCalls[0] <= kMostFileCalls);             \
    namespace {                                                                            \
    enum class FileCallRow : size_t { CALLS(QTRC_FILE_CALL_ENUM) };                        \
    }
#define QTRC_FILE_CALL_ROW(name) {#name, reinterpret_cast<FileCallPointer>(&name)},
#define QTRC_FILE_CALL_ENUM(name) name,
#define SYSTEM(name) (reinterpret_cast<decltype(&name)>(kFileCalls[static_cast<size_t>(FileCallRow::name)].system))
