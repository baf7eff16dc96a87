// A folder of a test's own, made and cleared through the Win32 API, so
// the same test runs natively and under Wine. Paths are relative to the
// test's working directory, as a caller of the libraries may give them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"

using Bytes = std::vector<unsigned char>;

class ScratchFolder {
public:
    ScratchFolder();  // named after the running test
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Name() const { return name_; }
    // The path of a file in the folder; remembered, so it is removed at the end.
    std::string Path(const std::string& file);
    std::string Write(const std::string& file, const std::string& contents);
    std::string Write(const std::string& file, const Bytes& contents);
    // A file of size bytes: head at its start, a hole behind it that takes
    // no room on disk. Empty, with the reason in *why, where this platform
    // or file system cannot make one.
    std::string WriteSparse(const std::string& file, const std::string& head, uint64_t size, std::string* why);

private:
    std::string name_;
    std::vector<std::string> files_;
};

// An export of a loaded module, as a function of the given type.
template <typename Function>
Function ProcAs(HMODULE module, LPCSTR name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool FileExists(const std::string& path);
Bytes ReadWholeFile(const std::string& path);
// The last-write time; {0, 0} when the file cannot be opened.
FILETIME LastWriteTime(const std::string& path);
bool SetLastWriteTime(const std::string& path, const FILETIME& time);
FILETIME AddSeconds(FILETIME time, int64_t seconds);
// The cache file's path for a description path ending in ".txt".
std::string CachePathOf(const std::string& descriptionPath);
