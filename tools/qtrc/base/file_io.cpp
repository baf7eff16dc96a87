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

const char* const kTerminalReason = "it is a terminal, and an image is binary: redirect it or name a file";

// A name for the new file that is to replace NAME: in NAME's folder, so one
// rename replaces it; short, so a long NAME still leaves room for it; this
// process's own, `attempt` telling its tries apart. The file is created
// only if no file or link has the name yet, so two runs, or what someone
// put there before, never share it.
std::string TemporaryBeside(const std::string& name, unsigned long process, unsigned attempt) {
#ifdef _WIN32
    const size_t end = name.find_last_of("/\\:");
#else
    const size_t end = name.rfind('/');
#endif
    const std::string folder = end == std::string::npos ? "" : name.substr(0, end + 1);
    return folder + ".qtrc-" + std::to_string(process) + "-" + std::to_string(attempt) + ".tmp";
}
const unsigned kTemporaryAttempts = 100;

bool ReadStandardInput(Bytes* bytes) {
#ifdef _WIN32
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

HANDLE OpenExisting(const std::string& name, DWORD access) {
    return CreateFileW(Wide(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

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
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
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
    // A rename over a link would replace the link, not write its target.
    DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return Failure("cannot be written", "it is a symbolic link: name the file it leads to");
    }
    if (Exists(name) && TypeOf(name) != FILE_TYPE_DISK) {
        HANDLE device = OpenExisting(name, GENERIC_WRITE);
        if (device == INVALID_HANDLE_VALUE) return Failure("cannot be written", LastSystemError());
        DWORD mode = 0;
        if (GetConsoleMode(device, &mode)) {
            CloseHandle(device);
            return Failure("cannot be written", kTerminalReason);
        }
        bool ok = WriteAll(device, bytes);
        std::string reason = ok ? "" : LastSystemError();
        CloseHandle(device);
        return ok ? IoFailure{} : Failure("cannot be written", reason);
    }
    static unsigned attempt = 0;
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned tries = 0; tries < kTemporaryAttempts && file == INVALID_HANDLE_VALUE; ++tries) {
        temporary = TemporaryBeside(name, GetCurrentProcessId(), attempt++);
        file = CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) return Failure("cannot be written", LastSystemError());
    bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
    std::string reason = ok ? "" : LastSystemError();
    CloseHandle(file);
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

bool IsStandardOutput(const std::string& name) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsStandardInput(name) || out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION a, b;
    HANDLE file = OpenExisting(name, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    BOOL ok = GetFileInformationByHandle(file, &a) && GetFileInformationByHandle(out, &b);
    CloseHandle(file);
    return ok && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool IsLinked(const std::string& name, std::string* what) {
    DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *what = "it is a symbolic link";
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    HANDLE file = OpenExisting(name, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!ok || info.nNumberOfLinks <= 1) return false;
    *what = "it is a file with " + std::to_string(info.nNumberOfLinks) + " names (hard links)";
    return true;
}

std::string ChangeStamp(const std::string& name) {
    HANDLE file = OpenExisting(name, 0);
    if (file == INVALID_HANDLE_VALUE) return "";
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!ok) return "?";
    return std::to_string(info.nFileIndexHigh) + ":" + std::to_string(info.nFileIndexLow) + ":" +
           std::to_string(info.nFileSizeLow) + ":" + std::to_string(info.ftLastWriteTime.dwHighDateTime) + "." +
           std::to_string(info.ftLastWriteTime.dwLowDateTime);
}

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::string* names[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        if (IsStandardInput(*names[i])) {
            HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
            if (in == INVALID_HANDLE_VALUE || in == nullptr || !GetFileInformationByHandle(in, &info[i])) return false;
            continue;
        }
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
    if (wide.empty()) {
        *ansi = name;
        return true;
    }
    BOOL usedDefault = FALSE;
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
    HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastSystemError();
    CloseHandle(file);
    if (!existed) DeleteFileW(Wide(name).c_str());
    return "the write failed";
}

#else

std::string LastSystemError() { return strerror(errno); }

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
    std::string folder = name.find('/') == std::string::npos ? "." : name.substr(0, name.rfind('/') + 1);
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) == nullptr) return true;
    for (const char* system : {"/dev", "/proc", "/sys"}) {
        size_t n = strlen(system);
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
    if (fifo) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    unsigned char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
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
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N: the descriptor;
// otherwise -1. Such a name is an open descriptor of this process, not a
// file that could be replaced.
int DescriptorOf(const std::string& name) {
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = strlen(prefix);
        if (name.compare(0, n, prefix) != 0 || name.size() == n || name.size() > n + 6) continue;
        if (name.find_first_not_of("0123456789", n) != std::string::npos) continue;
        return atoi(name.c_str() + n);
    }
    return -1;
}

IoFailure WriteInPlace(int fd, const Bytes& bytes, bool close) {
    if (isatty(fd)) {
        if (close) ::close(fd);
        return Failure("cannot be written", kTerminalReason);
    }
    bool ok = WriteAll(fd, bytes);
    std::string reason = ok ? "" : strerror(errno);
    if (close && ::close(fd) != 0 && ok) {
        ok = false;
        reason = strerror(errno);
    }
    return ok ? IoFailure{} : Failure("cannot be written", reason);
}

}  // namespace

bool IsStandardOutput(const std::string& name) {
    if (DescriptorOf(name) == 1) return true;
    struct stat file, out;
    return !IsStandardInput(name) && stat(name.c_str(), &file) == 0 && fstat(1, &out) == 0 &&
           file.st_dev == out.st_dev && file.st_ino == out.st_ino;
}

IoFailure WriteOutputFile(const std::string& given, const Bytes& bytes) {
    if (int descriptor = DescriptorOf(given); descriptor >= 0) {
        if (fcntl(descriptor, F_GETFD) < 0) return Failure("cannot be written", strerror(errno));
        return WriteInPlace(descriptor, bytes, false);
    }
    // A symbolic link stays: its target is what gets written.
    std::string name = given;
    struct stat link;
    if (lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char real[PATH_MAX];
        if (realpath(given.c_str(), real) == nullptr) {
            char target[PATH_MAX] = {};
            ssize_t n = readlink(given.c_str(), target, sizeof target - 1);
            return Failure("cannot be written", "it is a symbolic link to '" + std::string(target, n > 0 ? n : 0) +
                                                    "', which cannot be reached: " + strerror(errno));
        }
        name = real;
    }
    struct stat st;
    bool exists = stat(name.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Failure("cannot be written", "it is a folder");
    if (exists && !S_ISREG(st.st_mode)) {
        int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return Failure("cannot be written", strerror(errno));
        return WriteInPlace(fd, bytes, true);
    }
    static unsigned attempt = 0;
    std::string temporary;
    int fd = -1;
    for (unsigned tries = 0; tries < kTemporaryAttempts && fd < 0; ++tries) {
        temporary = TemporaryBeside(name, static_cast<unsigned long>(getpid()), attempt++);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  exists ? (st.st_mode & 07777) : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Failure("cannot be written", strerror(errno));
    bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    std::string reason = ok ? "" : strerror(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        reason = strerror(errno);
    }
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

bool IsLinked(const std::string& name, std::string* what) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX] = {};
        ssize_t n = readlink(name.c_str(), target, sizeof target - 1);
        *what = "it is a symbolic link to '" + std::string(target, n > 0 ? n : 0) + "'";
        return true;
    }
    if (!S_ISDIR(st.st_mode) && st.st_nlink > 1) {
        *what = "it is a file with " + std::to_string(st.st_nlink) + " names (hard links)";
        return true;
    }
    return false;
}

std::string ChangeStamp(const std::string& name) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat st[2];
    const std::string* names[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        const int got = IsStandardInput(*names[i]) ? fstat(0, &st[i]) : stat(names[i]->c_str(), &st[i]);
        if (got != 0) return false;
    }
    return st[0].st_dev == st[1].st_dev && st[0].st_ino == st[1].st_ino;
}

IoFailure RemoveFile(const std::string& name) {
    if (IsFolder(name)) return Failure("cannot be removed", "it is a folder");
    if (unlink(name.c_str()) != 0) return Failure("cannot be removed", strerror(errno));
    return {};
}

bool LibraryName(const std::string& name, std::string* ansi) {
    *ansi = name;
    return true;
}

std::string NameFromLibrary(const std::string& ansi) { return ansi; }

std::string WhyNotWritable(const std::string& name) {
    if (IsFolder(name)) return "it is a folder";
    bool existed = Exists(name);
    int fd = open(name.c_str(), existed ? O_WRONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return strerror(errno);
    close(fd);
    if (!existed) unlink(name.c_str());
    return "the write failed";
}

#endif
