// qtrc's files on POSIX systems: reading; the atomic write, whose system
// calls go through kFileCalls; what a name is (its kind, the file it
// names, the name the library takes).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"
#include "file_io_calls.h"
#include "file_io_internal.h"
#include "text_out.h"
#include "messages.h"

// --- the write path's system calls ---------------------------------------------------
// Every one fails with -1 and errno.

#define POSIX_FILE_CALLS(X) X(open) X(write) X(fsync) X(close) X(rename) X(unlink)

QTRC_FILE_CALL_TABLE(POSIX_FILE_CALLS)

namespace {

// Counts the call; true, with errno set, when a test made it fail.
bool Planted(FileCallRow row) {
    unsigned long error = 0;
    if (!FileCallFails(static_cast<size_t>(row), &error)) return false;
    errno = static_cast<int>(error);
    return true;
}

int OpenFile(const char* name, int flags, mode_t mode = 0) {
    return Planted(FileCallRow::open) ? -1 : SYSTEM(open)(name, flags, mode);
}
ssize_t Write(int fd, const void* data, size_t size) {
    return Planted(FileCallRow::write) ? -1 : SYSTEM(write)(fd, data, size);
}
int Fsync(int fd) { return Planted(FileCallRow::fsync) ? -1 : SYSTEM(fsync)(fd); }
// A close that fails has still released the descriptor, as on Linux.
int Close(int fd) {
    const int closed = SYSTEM(close)(fd);
    return Planted(FileCallRow::close) ? -1 : closed;
}
int Rename(const char* from, const char* to) {
    return Planted(FileCallRow::rename) ? -1 : SYSTEM(rename)(from, to);
}
int Unlink(const char* name) { return Planted(FileCallRow::unlink) ? -1 : SYSTEM(unlink)(name); }

#undef SYSTEM

}  // namespace

std::string LastSystemError() { return SystemErrorText(errno); }

// --- reading ---------------------------------------------------------------------------

namespace {

// Why a file of this kind is not read; null when it is read.
const char* NotReadable(mode_t mode) {
    if (S_ISDIR(mode)) return _("it is a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return _("it is a device, not a file");
    if (S_ISSOCK(mode)) return _("it is a socket, not a file");
    return nullptr;
}

IoFailure ReadDescriptor(int fd, Bytes* bytes, size_t head, const WantRest& wantRest) {
    unsigned char buffer[65536];
    bool asked = !wantRest;
    for (;;) {
        const size_t want = NextReadLength(sizeof buffer, bytes->size(), head, asked);
        ssize_t n = read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string reason = SystemErrorText(errno);
            close(fd);
            return Failure(_("cannot be read"), reason);
        }
        // A pipe gives what it has: the head is whole at its length or at the end.
        if (!TakeRead(bytes, buffer, static_cast<size_t>(n), n == 0, head, wantRest, &asked)) break;
    }
    close(fd);
    return {};
}

}  // namespace

IoFailure ReadInput(const std::string& name, Bytes* bytes) { return ReadInputHeadFirst(name, 0, nullptr, bytes); }

IoFailure ReadInputHeadFirst(const std::string& name, size_t head, const WantRest& wantRest, Bytes* bytes) {
    bytes->clear();
    if (IsStandardInput(name)) {
        if (!ReadStandardInput(bytes, head, wantRest)) return Failure(_("cannot be read"), SystemErrorText(errno));
        return {};
    }
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return Failure(_("cannot be read"), SystemErrorText(errno));
    if (const char* refusal = NotReadable(st.st_mode)) return Failure(_("cannot be read"), refusal);
    // A FIFO is opened without waiting for a writer: with none, it reads empty.
    bool fifo = S_ISFIFO(st.st_mode);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
    if (fd < 0) return Failure(_("cannot be read"), SystemErrorText(errno));
    if (fifo) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return ReadDescriptor(fd, bytes, head, wantRest);
}

namespace {

// A mapped file that another program cuts shorter is no longer there past
// its new end: reading there raises SIGBUS. qtrc then says so in one line
// and exits as for any input it cannot read, instead of dying of it. The
// line is made when the file is mapped: a signal handler may only write.
char gCutLine[1024];
size_t gCutLineLength = 0;
struct sigaction gBusBefore;

void OnMappedFileCut(int) {
    (void)!write(2, gCutLine, gCutLineLength);
    _exit(2);
}

void WatchMappedFile(const std::string& name) {
    const std::string line =
        Localized("qtrc: {}: cannot be read: another program cut it shorter while it was read\n", ShownName(name));
    gCutLineLength = std::min(line.size(), sizeof gCutLine);
    memcpy(gCutLine, line.data(), gCutLineLength);
    struct sigaction on {};
    on.sa_handler = OnMappedFileCut;
    sigemptyset(&on.sa_mask);
    sigaction(SIGBUS, &on, &gBusBefore);
}

}  // namespace

IoFailure MapInput(const std::string& name, InputBytes* input) {
    *input = InputBytes{};
    struct stat st;
    if (!IsStandardInput(name) && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        // The size of the file opened, which may not be the one stat saw.
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<off_t>(static_cast<size_t>(st.st_size)) == st.st_size) {
            const size_t size = static_cast<size_t>(st.st_size);
            void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (view != MAP_FAILED) {
                close(fd);
                WatchMappedFile(name);
                *input = InputBytes{static_cast<const unsigned char*>(view), size, {}, view};
                return {};
            }
        }
        if (fd >= 0) close(fd);
    }
    // Not mappable: read as every other command reads it, failures and all.
    IoFailure failure = ReadInput(name, &input->read);
    input->data = input->read.data();
    input->size = input->read.size();
    return failure;
}

void ReleaseInput(InputBytes* input) {
    if (input->mapping != nullptr) {
        munmap(input->mapping, input->size);
        sigaction(SIGBUS, &gBusBefore, nullptr);
    }
    *input = InputBytes{};
}

// --- the atomic write --------------------------------------------------------------

namespace {

bool WriteAll(int fd, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = Write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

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
        if (close) Close(fd);
        return Failure(_("cannot be written"), _(kTerminalReason));
    }
    bool ok = WriteAll(fd, bytes);
    std::string reason = ok ? "" : SystemErrorText(errno);
    if (close && Close(fd) != 0 && ok) {
        ok = false;
        reason = SystemErrorText(errno);
    }
    return ok ? IoFailure{} : Failure(_("cannot be written"), reason);
}

// A symbolic link stays: its target is what gets written. The name to
// write, or a failure when the link leads nowhere.
IoFailure LinkTarget(const std::string& given, std::string* name) {
    *name = given;
    struct stat link;
    if (lstat(given.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
    char real[PATH_MAX];
    if (realpath(given.c_str(), real) == nullptr) {
        char target[PATH_MAX] = {};
        ssize_t n = readlink(given.c_str(), target, sizeof target - 1);
        return Failure(_("cannot be written"), Localized("it is a symbolic link to '{}', which cannot be reached: {}",
                                                          std::string(target, n > 0 ? n : 0), SystemErrorText(errno)));
    }
    *name = real;
    return {};
}

// A new file beside NAME under a name nothing has yet, never opened
// through a link: its descriptor, or -1 with errno set.
int CreateTemporary(const std::string& name, mode_t mode, std::string* temporary) {
    static unsigned attempt = 0;
    int fd = -1;
    for (unsigned tries = 0; tries < kTemporaryAttempts && fd < 0; ++tries) {
        *temporary = TemporaryBeside(name, "/", static_cast<unsigned long>(getpid()), attempt++);
        fd = OpenFile(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

// Writes the new file FD, on the disk before it replaces NAME; removed
// when anything fails.
IoFailure ReplaceWith(int fd, const std::string& temporary, const std::string& name, const Bytes& bytes) {
    bool ok = WriteAll(fd, bytes) && Fsync(fd) == 0;
    std::string reason = ok ? "" : SystemErrorText(errno);
    if (Close(fd) != 0 && ok) {
        ok = false;
        reason = SystemErrorText(errno);
    }
    if (ok && Rename(temporary.c_str(), name.c_str()) != 0) {
        ok = false;
        reason = SystemErrorText(errno);
    }
    if (!ok) {
        Unlink(temporary.c_str());
        return Failure(_("cannot be written"), reason);
    }
    return {};
}

}  // namespace

IoFailure WriteOutputFile(const std::string& given, const Bytes& bytes) {
    if (int descriptor = DescriptorOf(given); descriptor >= 0) {
        if (fcntl(descriptor, F_GETFD) < 0) return Failure(_("cannot be written"), SystemErrorText(errno));
        return WriteInPlace(descriptor, bytes, false);
    }
    std::string name;
    if (IoFailure failure = LinkTarget(given, &name); failure.failed) return failure;
    struct stat st;
    bool exists = stat(name.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Failure(_("cannot be written"), _("it is a folder"));
    if (exists && !S_ISREG(st.st_mode)) {
        int fd = OpenFile(name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return Failure(_("cannot be written"), SystemErrorText(errno));
        return WriteInPlace(fd, bytes, true);
    }
    std::string temporary;
    int fd = CreateTemporary(name, exists ? (st.st_mode & 07777) : 0666, &temporary);
    if (fd < 0) return Failure(_("cannot be written"), SystemErrorText(errno));
    return ReplaceWith(fd, temporary, name, bytes);
}

std::string PrivateTemporaryFolder(const std::string& name) {
    const char* tmp = getenv("TMPDIR");
    const std::string folder = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/" + name + "-" +
                               std::to_string(static_cast<unsigned long>(geteuid()));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        return "";
    }
    return folder;
}

std::string WhyNotWritable(const std::string& name, const Bytes& bytes) {
    if (IsFolder(name)) return _("it is a folder");
    // A file that is not there is not made: another run could be writing
    // it just then, and its file would be removed with the trial one. The
    // new file beside it tries the folder.
    int fd = -1;
    if (Exists(name)) {
        fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return SystemErrorText(errno);
        close(fd);
    }
    std::string temporary;
    fd = CreateTemporary(name, 0666, &temporary);
    if (fd < 0) return SystemErrorText(errno);
    const bool written = WriteAll(fd, bytes) && Fsync(fd) == 0;
    std::string reason = written ? "" : SystemErrorText(errno);
    if (Close(fd) != 0 && written) reason = SystemErrorText(errno);
    Unlink(temporary.c_str());
    return reason;
}

IoFailure RemoveFile(const std::string& name) {
    if (IsFolder(name)) return Failure(_("cannot be removed"), _("it is a folder"));
    if (unlink(name.c_str()) != 0 && errno != ENOENT) return Failure(_("cannot be removed"), SystemErrorText(errno));
    return {};
}

// --- what a name is: its kind, the file it names, the library's name for it ----------------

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

bool IsStandardOutput(const std::string& name) {
    if (DescriptorOf(name) == 1) return true;
    struct stat file, out;
    return !IsStandardInput(name) && stat(name.c_str(), &file) == 0 && fstat(1, &out) == 0 &&
           file.st_dev == out.st_dev && file.st_ino == out.st_ino;
}

bool IsLinked(const std::string& name, std::string* what) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX] = {};
        ssize_t n = readlink(name.c_str(), target, sizeof target - 1);
        *what = Localized("it is a symbolic link to '{}'", std::string(target, n > 0 ? n : 0));
        return true;
    }
    if (!S_ISDIR(st.st_mode) && st.st_nlink > 1) {
        *what = Localized("it is a file with {} names (hard links)", st.st_nlink);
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

bool LibraryName(const std::string& name, std::string* ansi) {
    *ansi = name;
    return true;
}

std::string NameFromLibrary(const std::string& ansi) { return ansi; }
