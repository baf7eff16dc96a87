/*
 * Reads, writes, compares, probes and removes files by name, implemented once over Win32 handles
 * and once over POSIX descriptors; the preprocessor keeps one half, so a change of behaviour
 * usually has to be made in both. Operations that can fail for a system reason return an
 * IoFailure, where a default-constructed one means success. The reason must be taken right after
 * the failing call, before a close or delete can overwrite errno or GetLastError. Plain output
 * files are built under a temporary name beside the target and renamed over it last, while
 * existing devices and pipes are written in place.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "win32.h"
#else
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool IsStandardInput(const std::string& name) { return name == "-"; }

namespace {

IoFailure Failure(const char* what, std::string reason) { return IoFailure{true, what, std::move(reason)}; }

// Appends to *bytes until fread comes up short, which means end of input or an error; ferror tells
// the two apart. Input of 65546 bytes takes a full round and one of 10; exactly 65536 bytes takes
// a second round that reads 0. Bytes read before an error stay in *bytes.
bool ReadStandardInput(Bytes* bytes) {
#ifdef _WIN32
    // In text mode the C runtime would turn CR LF into LF and take a 0x1A byte for the end of
    // input, which corrupts binary data.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    unsigned char buffer[65536];
    for (;;) {
        size_t n = fread(buffer, 1, sizeof buffer, stdin);
        bytes->insert(bytes->end(), buffer, buffer + n);
        if (n < sizeof buffer) return ferror(stdin) == 0;
    }
}

}  // namespace

#ifdef _WIN32

namespace {

// The first call measures, the second converts. Because the length is passed explicitly, no
// terminating zero is counted, and an empty name gives n = 0 and an empty result.
std::wstring Wide(const std::string& name) {
    int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const wchar_t* text, int length) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// The system allocates the message, so it is released with LocalFree. Trailing line ends, periods
// and spaces are cut so that the reason fits inside a longer message: "Access is denied.\r\n"
// becomes "Access is denied". A code without a text comes back as "error " and its number.
std::string ErrorText(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 ? Utf8(text, static_cast<int>(n)) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// Sharing everything lets the open succeed beside other programs that hold the file and allow it.
// FILE_FLAG_BACKUP_SEMANTICS is what permits a handle to a folder, which SameFile needs when a
// name is one. The caller closes the handle.
HANDLE OpenExisting(const std::string& name, DWORD access) {
    return CreateFileW(Wide(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Access 0 asks for attributes alone, so no right to read the contents is needed. A name that
// cannot be opened counts as FILE_TYPE_UNKNOWN, hence not as a disk file.
DWORD TypeOf(const std::string& name) {
    HANDLE file = OpenExisting(name, 0);
    if (file == INVALID_HANDLE_VALUE) return FILE_TYPE_UNKNOWN;
    DWORD type = GetFileType(file);
    CloseHandle(file);
    return type;
}

bool WriteAll(HANDLE file, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit length, so the data goes out in pieces of at most 1 MiB: 2.5
        // MiB is written as 1, 1 and 0.5.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        // A write that reports success but takes no bytes counts as failure; otherwise the loop
        // would not end.
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

std::string LastSystemError() { return ErrorText(GetLastError()); }

bool Exists(const std::string& name) { return GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string& name) {
    DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::string& name) {
    // Folders are ruled out first because a folder's handle also reports FILE_TYPE_DISK.
    if (IsStandardInput(name) || !Exists(name) || IsFolder(name)) return false;
    return TypeOf(name) == FILE_TYPE_DISK;
}

bool HasNoCacheFolder(const std::string& name) {
    return IsStandardInput(name) || name.rfind("\\\\.\\", 0) == 0 || name.rfind("//./", 0) == 0 || !IsRegularFile(name);
}

IoFailure ReadInput(const std::string& name, Bytes* bytes) {
    bytes->clear();
    if (IsStandardInput(name)) {
        if (!ReadStandardInput(bytes)) return Failure("cannot be read", strerror(errno));
        return {};
    }
    DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failure("cannot be read", LastSystemError());
    // OpenExisting would open a folder successfully and only the read would fail, with a less
    // helpful reason.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Failure("cannot be read", "it is a folder");
    HANDLE file = OpenExisting(name, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) return Failure("cannot be read", LastSystemError());
    if (GetFileType(file) == FILE_TYPE_CHAR) {
        CloseHandle(file);
        return Failure("cannot be read", "it is a device, not a file");
    }
    unsigned char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            DWORD code = GetLastError();
            CloseHandle(file);
            // The writer closing its end is how a pipe finishes, so this is the normal end of
            // input and the bytes so far are the result.
            if (code == ERROR_BROKEN_PIPE) return {};
            return Failure("cannot be read", ErrorText(code));
        }
        if (n == 0) break;
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
    CloseHandle(file);
    return {};
}

IoFailure WriteOutputFile(const std::string& name, const Bytes& bytes) {
    if (IsFolder(name)) return Failure("cannot be written", "it is a folder");
    // A device or pipe cannot be replaced by renaming a file over it, so it is opened and written
    // directly.
    if (Exists(name) && TypeOf(name) != FILE_TYPE_DISK) {
        HANDLE device = OpenExisting(name, GENERIC_WRITE);
        if (device == INVALID_HANDLE_VALUE) return Failure("cannot be written", LastSystemError());
        bool ok = WriteAll(device, bytes);
        std::string reason = ok ? "" : LastSystemError();
        CloseHandle(device);
        return ok ? IoFailure{} : Failure("cannot be written", reason);
    }
    // Staying in the target's folder keeps the final move a rename on one volume. CREATE_ALWAYS
    // overwrites a temporary file left by an earlier run.
    std::string temporary = name + ".qtrc-new";
    HANDLE file = CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failure("cannot be written", LastSystemError());
    // The data is flushed before the rename, so the target's name does not come to stand for
    // contents still waiting in the cache.
    bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
    std::string reason = ok ? "" : LastSystemError();
    CloseHandle(file);
    // The handle must be closed by now: it was opened without sharing, and the move would fail
    // while it was open.
    if (ok && !MoveFileExW(Wide(temporary).c_str(), Wide(name).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        reason = LastSystemError();
    }
    if (!ok) {
        DeleteFileW(Wide(temporary).c_str());
        return Failure("cannot be written", reason);
    }
    return {};
}

// Compares volume serial number and file index, which hard links and different spellings of one
// file share. Access 0 is enough to query them.
bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::string* names[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        HANDLE file = OpenExisting(*names[i], 0);
        if (file == INVALID_HANDLE_VALUE) return false;
        BOOL ok = GetFileInformationByHandle(file, &info[i]);
        CloseHandle(file);
        if (!ok) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

IoFailure RemoveFile(const std::string& name) {
    if (IsFolder(name)) return Failure("cannot be removed", "it is a folder");
    if (!DeleteFileW(Wide(name).c_str())) return Failure("cannot be removed", LastSystemError());
    return {};
}

std::string NameFromLibrary(const std::string& ansi) {
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
    return Utf8(wide.data(), static_cast<int>(wide.size()));
}

bool LibraryName(const std::string& name, std::string* ansi) {
    std::wstring wide = Wide(name);
    // The conversion calls treat a length of zero as an error, so an empty name is passed through
    // here.
    if (wide.empty()) {
        *ansi = name;
        return true;
    }
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a letter the code page lacks could turn into a similar one,
    // such as A with a macron into plain A, and the result could name another file. With it, such
    // a letter sets usedDefault and the name is refused.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    ansi->assign(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), ansi->data(), n,
                        nullptr, &usedDefault);
    if (usedDefault) return false;
    // The way back must give the very same name.
    int m = MultiByteToWideChar(CP_ACP, 0, ansi->data(), n, nullptr, 0);
    std::wstring back(static_cast<size_t>(m > 0 ? m : 0), L'\0');
    if (m > 0) MultiByteToWideChar(CP_ACP, 0, ansi->data(), n, back.data(), m);
    return back == wide;
}

std::string WhyNotWritable(const std::string& name) {
    if (IsFolder(name)) return "it is a folder";
    bool existed = Exists(name);
    // Opening for writing without truncating leaves an existing file's contents alone. CREATE_NEW
    // fails if the file has appeared since the check, so the delete below removes only a file made
    // here.
    HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastSystemError();
    // The handle does not share deletion, so it has to be closed before DeleteFileW can succeed.
    CloseHandle(file);
    if (!existed) DeleteFileW(Wide(name).c_str());
    return "the write failed";
}

#else

std::string LastSystemError() { return strerror(errno); }

// lstat looks at the link itself, so a symbolic link to a missing target exists here, while
// IsFolder and IsRegularFile follow it and return false.
bool Exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

bool IsFolder(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& name) {
    struct stat st;
    return !IsStandardInput(name) && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasNoCacheFolder(const std::string& name) {
    if (!IsRegularFile(name)) return true;
    // The slash is kept, so "/x" gives "/" and not an empty name; "a/b" gives "a/" and a bare "b"
    // gives ".".
    std::string folder = name.find('/') == std::string::npos ? "." : name.substr(0, name.rfind('/') + 1);
    char real[PATH_MAX];
    // Resolves links and ".." so that a detour into a system folder is recognised. A folder that
    // cannot be resolved gets no cache file either.
    if (realpath(folder.c_str(), real) == nullptr) return true;
    for (const char* system : {"/dev", "/proc", "/sys"}) {
        size_t n = strlen(system);
        // The character after the prefix must end the path or be a slash: "/dev/shm" matches
        // "/dev", but "/devel" does not.
        if (strncmp(real, system, n) == 0 && (real[n] == 0 || real[n] == '/')) return true;
    }
    return false;
}

IoFailure ReadInput(const std::string& name, Bytes* bytes) {
    bytes->clear();
    if (IsStandardInput(name)) {
        if (!ReadStandardInput(bytes)) return Failure("cannot be read", strerror(errno));
        return {};
    }
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return Failure("cannot be read", strerror(errno));
    if (S_ISDIR(st.st_mode)) return Failure("cannot be read", "it is a folder");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return Failure("cannot be read", "it is a device, not a file");
    if (S_ISSOCK(st.st_mode)) return Failure("cannot be read", "it is a socket, not a file");
    // A FIFO is opened without waiting for a writer: with none, it reads empty.
    bool fifo = S_ISFIFO(st.st_mode);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
    if (fd < 0) return Failure("cannot be read", strerror(errno));
    // O_NONBLOCK was only for the open. Left on, a read from a FIFO whose writer is still working
    // would fail with EAGAIN; now it waits, and with no writer it returns 0.
    if (fifo) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    unsigned char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string reason = strerror(errno);
            close(fd);
            return Failure("cannot be read", reason);
        }
        if (n == 0) break;
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
    close(fd);
    return {};
}

namespace {

bool WriteAll(int fd, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked: if 4096 of 10000 go out, the next call starts at
        // offset 4096 with 5904 left.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

IoFailure WriteOutputFile(const std::string& name, const Bytes& bytes) {
    struct stat st;
    bool exists = stat(name.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Failure("cannot be written", "it is a folder");
    if (exists && !S_ISREG(st.st_mode)) {
        int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return Failure("cannot be written", strerror(errno));
        bool ok = WriteAll(fd, bytes);
        std::string reason = ok ? "" : strerror(errno);
        // close can report a write error that was delayed until then. An earlier failure keeps its
        // own reason.
        if (close(fd) != 0 && ok) {
            ok = false;
            reason = strerror(errno);
        }
        return ok ? IoFailure{} : Failure("cannot be written", reason);
    }
    std::string temporary = name + ".qtrc-new";
    // The new file takes over the old one's permission bits, less what the umask removes; the mask
    // drops the file type, so 0100644 gives 0644.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, exists ? (st.st_mode & 07777) : 0666);
    if (fd < 0) return Failure("cannot be written", strerror(errno));
    bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    std::string reason = ok ? "" : strerror(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        reason = strerror(errno);
    }
    // rename swaps the name in one step, so until it succeeds the target still has its old
    // contents, and a failure before it costs only the temporary file.
    if (ok && rename(temporary.c_str(), name.c_str()) != 0) {
        ok = false;
        reason = strerror(errno);
    }
    if (!ok) {
        unlink(temporary.c_str());
        return Failure("cannot be written", reason);
    }
    return {};
}

// Device and inode number together identify a file; stat follows symbolic links, so a link and its
// target count as the same.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

IoFailure RemoveFile(const std::string& name) {
    // IsFolder follows links, so a symbolic link to a folder is refused as well.
    if (IsFolder(name)) return Failure("cannot be removed", "it is a folder");
    if (unlink(name.c_str()) != 0) return Failure("cannot be removed", strerror(errno));
    return {};
}

// POSIX names are plain bytes with no code page between, so the name is exact as it stands.
bool LibraryName(const std::string& name, std::string* ansi) {
    *ansi = name;
    return true;
}

std::string NameFromLibrary(const std::string& ansi) { return ansi; }

std::string WhyNotWritable(const std::string& name) {
    if (IsFolder(name)) return "it is a folder";
    bool existed = Exists(name);
    // Without O_TRUNC an existing file keeps its contents. O_EXCL makes the open fail if another
    // process has created the name meanwhile, so the unlink below removes only a file made here.
    int fd = open(name.c_str(), existed ? O_WRONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return strerror(errno);
    close(fd);
    if (!existed) unlink(name.c_str());
    return "the write failed";
}

#endif
