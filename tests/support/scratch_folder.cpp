#include "scratch_folder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

ScratchFolder::ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = std::string("scratch_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name_) {
        if (c == '/') c = '_';
    }
    // Two runs of the suite at once (a colleague's and a script's) must
    // not share folders.
#ifdef _WIN32
    name_ += "_" + std::to_string(GetCurrentProcessId());
#else
    name_ += "_" + std::to_string(getpid());
#endif
    CreateDirectoryA(name_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
    for (const std::string& file : files_) {
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
        DeleteFileA(CachePathOf(file).c_str());  // whatever a test left beside it
    }
    RemoveDirectoryA(name_.c_str());
}

std::string ScratchFolder::Path(const std::string& file) {
    std::string path = name_ + "/" + file;
    files_.push_back(path);
    return path;
}

std::string ScratchFolder::Write(const std::string& file, const std::string& contents) {
    return Write(file, Bytes(contents.begin(), contents.end()));
}

std::string ScratchFolder::Write(const std::string& file, const Bytes& contents) {
    std::string path = Path(file);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    if (!contents.empty()) WriteFile(h, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    CloseHandle(h);
    return path;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

Bytes ReadWholeFile(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    Bytes bytes(GetFileSize(h, nullptr));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(h);
    bytes.resize(read);
    return bytes;
}

FILETIME LastWriteTime(const std::string& path) {
    FILETIME time{0, 0};
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return time;
    GetFileTime(h, nullptr, nullptr, &time);
    CloseHandle(h);
    return time;
}

bool SetLastWriteTime(const std::string& path, const FILETIME& time) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = SetFileTime(h, nullptr, nullptr, &time);
    CloseHandle(h);
    return ok != 0;
}

FILETIME AddSeconds(FILETIME time, int64_t seconds) {
    uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    ticks += static_cast<uint64_t>(seconds * 10000000);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::string CachePathOf(const std::string& descriptionPath) {
    size_t slash = descriptionPath.find_last_of("/\\");
    size_t dot = descriptionPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return descriptionPath + ".QTC";
    return descriptionPath.substr(0, dot) + ".QTC";
}
