/*
 * Gives a test a folder of its own under the current directory and clears it away afterwards. Path
 * records each name it hands out, and both Write forms and WriteSparse go through it, so the
 * destructor knows what to delete. The free functions read files back, shift their write times and
 * work out the .QTC path beside a description, which the destructor uses as well.
 */
#include "scratch_folder.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winioctl.h>
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Needs a running test, as current_test_info is null outside one. Test Name of suite Suite in
// process 1234 gets "scratch_Suite_Name_1234".
ScratchFolder::ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = std::string("scratch_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name_) {
        // Parameterized tests have slashes in their names, which would ask for nested folders that
        // CreateDirectoryA does not make.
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
        // A read-only file cannot be deleted on Windows, so the attribute goes first.
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
        DeleteFileA(CachePathOf(file).c_str());  // whatever a test left beside it
    }
    // Removes only an empty folder: a file made there without Path keeps it on the disk.
    RemoveDirectoryA(name_.c_str());
}

// Creates nothing, only notes the name for deletion. Asking twice for one file is harmless, as the
// second delete just finds nothing.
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
    // Replaces an earlier file of the same name, so a test can write new contents over old ones.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    if (!contents.empty()) WriteFile(h, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    CloseHandle(h);
    return path;
}

// Makes a file that starts with head and reaches size without filling the disk. Returns an empty
// path and sets why when that cannot be done.
std::string ScratchFolder::WriteSparse(const std::string& file, const std::string& head, uint64_t size,
                                       std::string* why) {
    std::string path = Path(file);
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = "cannot create " + path;
        return {};
    }
    DWORD ignored = 0;
    // Without this NTFS would give the file its room; elsewhere it may fail.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    DWORD written = 0;
    // SetFilePointer takes the offset in two halves: 5 GiB is 0x140000000, so high is 1 and the
    // low half 0x40000000.
    LONG high = static_cast<LONG>(size >> 32);
    bool made = WriteFile(h, head.data(), static_cast<DWORD>(head.size()), &written, nullptr) &&
                written == head.size() &&
                SetFilePointer(h, static_cast<LONG>(static_cast<DWORD>(size)), &high, FILE_BEGIN) !=
                    INVALID_SET_FILE_POINTER &&
                SetEndOfFile(h);
    CloseHandle(h);
    if (!made) {
        DeleteFileA(path.c_str());
        *why = "the file system refuses a file of " + std::to_string(size) + " bytes";
        return {};
    }
#else
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = "cannot create " + path;
        return {};
    }
    struct stat st{};
    // ftruncate lengthens the file past head with a hole that reads as zeros.
    bool made = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                ftruncate(fd, static_cast<off_t>(size)) == 0 && fstat(fd, &st) == 0;
    close(fd);
    // A file system without holes would fill the disk instead.
    if (!made || static_cast<uint64_t>(st.st_blocks) * 512 > (uint64_t{64} << 20)) {
        unlink(path.c_str());
        *why = "the file system makes no sparse file of " + std::to_string(size) + " bytes";
        return {};
    }
#endif
    return path;
}

// True for a folder as well as a file.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file that cannot be opened and an empty one both give no bytes.
Bytes ReadWholeFile(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    Bytes bytes(GetFileSize(h, nullptr));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(h);
    // Cuts the buffer to what was really read, so a short read leaves no zeros at the end.
    bytes.resize(read);
    return bytes;
}

// Gives a zero time when the file cannot be opened.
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

// A FILETIME counts steps of 100 ns, ten million a second. Joining the halves lets a carry pass
// between them, and negative seconds go back in time through unsigned wraparound.
FILETIME AddSeconds(FILETIME time, int64_t seconds) {
    uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    ticks += static_cast<uint64_t>(seconds * 10000000);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::string CachePathOf(const std::string& descriptionPath) {
    size_t slash = descriptionPath.find_last_of("/\\");
    size_t dot = descriptionPath.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/file" gives "a.b/file.QTC", while
    // "a.b/file.txt" loses its ending and gives the same.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return descriptionPath + ".QTC";
    return descriptionPath.substr(0, dot) + ".QTC";
}
