// Files and file mapping over POSIX.
//
// Share modes: Windows refuses an open whose access conflicts with the
// share mode of a handle already open, and a mapped file cannot be
// truncated. We emulate the cases the libraries rely on with flock(),
// which binds to the open file description and so also conflicts between
// two opens of one process:
//   - write access, or no FILE_SHARE_READ: exclusive lock;
//   - read access without FILE_SHARE_WRITE: shared lock;
//   - otherwise no lock.
// A mapping and its views share their file's descriptor, and with it the
// lock, until the last of them is released.
//
// A view is a private copy of the file, read at map time. A file-backed
// mapping cannot promise that: truncating the file revokes its pages even
// from private mappings, and the reader would die of SIGBUS. A copy is
// never revoked, whoever shrinks the file. Where the copy lives is a
// matter of speed (measured by bench/):
//   - below 2 MB, on the heap. A fresh anonymous page costs a fault and a
//     zeroed page, and changing its protection costs more again: in a
//     virtual machine tens of microseconds each, many times the copy of a
//     small file. The heap reuses pages already in place. Such a view is
//     read-only by its type only.
//   - from 2 MB on, in anonymous memory that starts on a huge page
//     boundary and is offered to the kernel for huge pages, read-only
//     once filled. In 4 KB pages every page costs a fault while it is
//     filled and a TLB miss on each pass over it, which made compiling
//     from a large copy several times slower than reading the file. The
//     largest such region released is kept for the next large view that
//     fits in it, so the process holds at most that one region in spare.
#include "win32_standin.h"
#include "standin_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

enum class ObjectKind { File, Mapping };

// One open file description, held by a file handle, the mappings made
// from it and their views: what Windows keeps open for them. Sharing it
// rather than duplicating it spares two system calls per view.
struct OpenFile {
    int fd;
    std::atomic<int> holders;
};

OpenFile* HoldFile(OpenFile* file) {
    file->holders.fetch_add(1, std::memory_order_relaxed);
    return file;
}

void ReleaseFile(OpenFile* file) {
    if (file->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    close(file->fd);
    delete file;
}

struct StandinObject {
    StandinHandleHeader header;
    ObjectKind kind;
    OpenFile* file;
    DWORD size;  // mappings: the bytes a view covers
};

void DestroyObject(StandinHandleHeader* self) {
    auto* object = reinterpret_cast<StandinObject*>(self);
    ReleaseFile(object->file);
    delete object;
}

// Takes over one hold of the file.
HANDLE NewObject(ObjectKind kind, OpenFile* file, DWORD size) {
    return StandinNewHandle(&(new StandinObject{{DestroyObject}, kind, file, size})->header);
}

struct ViewRecord {
    OpenFile* file;  // keeps the file's lock alive
    void* region;  // the memory that holds the view
    size_t regionLength;  // 0: a heap block
};

constexpr size_t kHugePage = size_t{2} << 20;

std::mutex viewLock;
std::map<const void*, ViewRecord> views;
// The largest region of a large view released, kept for the next large
// view that fits in it (regionLength 0: none). Fresh memory must be
// faulted in and zeroed, 100 MB taking longer than reading them, and in a
// virtual machine the host may have taken idle free memory back, which
// makes it slower again. Guarded by viewLock.
ViewRecord spareRegion{};

void* ViewStart(const ViewRecord& record) {
    auto start = (reinterpret_cast<uintptr_t>(record.region) + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    return reinterpret_cast<void*>(start);
}

// Memory for a view of length bytes. A large view starts on a huge page
// boundary inside an anonymous region one huge page longer; huge pages
// are taken where the system allows them, small ones where not.
void* NewViewMemory(size_t length, ViewRecord* record) {
    if (length < kHugePage) {
        record->region = malloc(length);
        record->regionLength = 0;
        return record->region;
    }
    size_t total = length + kHugePage;
    {
        std::lock_guard<std::mutex> guard(viewLock);
        if (spareRegion.regionLength >= total) {
            *record = spareRegion;
            spareRegion = ViewRecord{};
        }
    }
    if (record->regionLength != 0) {
        mprotect(record->region, record->regionLength, PROT_READ | PROT_WRITE);
        return ViewStart(*record);
    }
    void* block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    record->region = block;
    record->regionLength = total;
    void* view = ViewStart(*record);
    madvise(view, length, MADV_HUGEPAGE);
    return view;
}

// Keeps the larger of a released large region and the spare one.
void FreeViewMemory(ViewRecord record) {
    if (record.regionLength == 0) {
        free(record.region);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(viewLock);
        if (record.regionLength > spareRegion.regionLength) std::swap(record, spareRegion);
    }
    if (record.regionLength != 0) munmap(record.region, record.regionLength);
}

constexpr uint64_t kEpochDifference = 11644473600ull;  // seconds 1601..1970

DWORD ErrorFromErrno(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
    }
}

StandinObject* AsObject(HANDLE h, ObjectKind kind) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    auto* object = reinterpret_cast<StandinObject*>(h);
    return object->header.destroy == DestroyObject && object->kind == kind ? object : nullptr;
}

FILETIME FileTimeFromTimespec(const timespec& ts) {
    uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) + kEpochDifference) * 10000000ull +
                     static_cast<uint64_t>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

timespec TimespecFromFileTime(const FILETIME& ft) {
    uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ticks / 10000000ull) - static_cast<time_t>(kEpochDifference);
    ts.tv_nsec = static_cast<long>(ticks % 10000000ull) * 100;
    return ts;
}

// Fills a view with the file's bytes; false when the file has shrunk.
bool ReadWhole(int fd, void* view, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = pread(fd, static_cast<char*>(view) + done, length - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                          DWORD disposition, DWORD, HANDLE) {
    if (name == nullptr || name[0] == 0) return Fail(ERROR_PATH_NOT_FOUND);
    if (StandinFailCall(StandinCall::CreateFileA)) return Fail(ERROR_ACCESS_DENIED);

    bool wantRead = access & GENERIC_READ;
    bool wantWrite = access & GENERIC_WRITE;
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // never block on a FIFO or device
    flags |= wantRead && wantWrite ? O_RDWR : wantWrite ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING: break;
    default: return Fail(ERROR_INVALID_PARAMETER);
    }

    int fd = open(name, flags, 0666);
    if (fd < 0) return Fail(ErrorFromErrno(errno));
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(ERROR_ACCESS_DENIED);
    }
    // O_NONBLOCK stays set: it changes nothing for a regular file.

    int lock = 0;
    if (wantWrite || !(shareMode & FILE_SHARE_READ)) lock = LOCK_EX;
    else if (!(shareMode & FILE_SHARE_WRITE)) lock = LOCK_SH;
    if (lock != 0 && flock(fd, lock | LOCK_NB) != 0) {
        close(fd);
        return Fail(ERROR_SHARING_VIOLATION);
    }
    // Emptying waits for the lock, as Windows checks sharing before it truncates.
    if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
        close(fd);
        return Fail(ErrorFromErrno(errno));
    }

    SetLastError(ERROR_SUCCESS);
    return NewObject(ObjectKind::File, new OpenFile{fd, 1}, 0);
}

DWORD WINAPI GetFileSize(HANDLE h, LPDWORD sizeHigh) {
    StandinObject* file = AsObject(h, ObjectKind::File);
    struct stat st{};
    if (file == nullptr || StandinFailCall(StandinCall::GetFileSize) || fstat(file->file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

BOOL WINAPI GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
    StandinObject* file = AsObject(h, ObjectKind::File);
    struct stat st{};
    if (file == nullptr || StandinFailCall(StandinCall::GetFileTime) || fstat(file->file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // POSIX keeps no creation time; the status change time is the nearest.
    if (creation != nullptr) *creation = FileTimeFromTimespec(st.st_ctim);
    if (lastAccess != nullptr) *lastAccess = FileTimeFromTimespec(st.st_atim);
    if (lastWrite != nullptr) *lastWrite = FileTimeFromTimespec(st.st_mtim);
    return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE h, const FILETIME*, const FILETIME* lastAccess,
                        const FILETIME* lastWrite) {
    StandinObject* file = AsObject(h, ObjectKind::File);
    if (file == nullptr || StandinFailCall(StandinCall::SetFileTime)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    timespec times[2];
    times[0] = lastAccess ? TimespecFromFileTime(*lastAccess) : timespec{0, UTIME_OMIT};
    times[1] = lastWrite ? TimespecFromFileTime(*lastWrite) : timespec{0, UTIME_OMIT};
    if (futimens(file->file->fd, times) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME* first, const FILETIME* second) {
    uint64_t a = (static_cast<uint64_t>(first->dwHighDateTime) << 32) | first->dwLowDateTime;
    uint64_t b = (static_cast<uint64_t>(second->dwHighDateTime) << 32) | second->dwLowDateTime;
    return a < b ? -1 : a > b ? 1 : 0;
}

BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD readOut, void*) {
    StandinObject* file = AsObject(h, ObjectKind::File);
    if (readOut != nullptr) *readOut = 0;
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD done = 0;
    while (done < toRead) {
        ssize_t n = read(file->file->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (readOut != nullptr) *readOut = done;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, void*) {
    StandinObject* file = AsObject(h, ObjectKind::File);
    if (written != nullptr) *written = 0;
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An injected failure writes half and reports failure, like a full disk.
    bool fail = StandinFailCall(StandinCall::WriteFile);
    DWORD limit = fail ? toWrite / 2 : toWrite;
    DWORD done = 0;
    while (done < limit) {
        ssize_t n = write(file->file->fd, static_cast<const char*>(buffer) + done, limit - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLastError(ErrorFromErrno(errno));
            if (written != nullptr) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr) *written = done;
    if (fail) SetLastError(ERROR_ACCESS_DENIED);
    return fail ? FALSE : TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR name) {
    struct stat st{};
    if (lstat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(name) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
    if (mkdir(name, 0777) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR name) {
    if (rmdir(name) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
    struct stat st{};
    if (stat(name, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (access(name, W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD attributes) {
    struct stat st{};
    if (stat(name, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~0222 : mode | 0200;
    return chmod(name, mode) == 0;
}

HANDLE WINAPI CreateFileMappingA(HANDLE h, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maxSizeHigh,
                                 DWORD maxSizeLow, LPCSTR name) {
    StandinObject* file = AsObject(h, ObjectKind::File);
    struct stat st{};
    if (file == nullptr || protect != PAGE_READONLY || maxSizeHigh != 0 || maxSizeLow != 0 ||
        name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (StandinFailCall(StandinCall::CreateFileMappingA) || fstat(file->file->fd, &st) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (st.st_size == 0 || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) {
        SetLastError(ERROR_FILE_INVALID);  // an empty file cannot be mapped
        return nullptr;
    }
    return NewObject(ObjectKind::Mapping, HoldFile(file->file), static_cast<DWORD>(st.st_size));
}

LPVOID WINAPI MapViewOfFile(HANDLE h, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    StandinObject* mapping = AsObject(h, ObjectKind::Mapping);
    if (mapping == nullptr || access != FILE_MAP_READ || offsetHigh != 0 || offsetLow != 0 ||
        (bytes != 0 && bytes != mapping->size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (StandinFailCall(StandinCall::MapViewOfFile)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    size_t length = mapping->size;
    ViewRecord record{};
    void* view = NewViewMemory(length, &record);
    if (view == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!ReadWhole(mapping->file->fd, view, length)) {
        FreeViewMemory(record);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (record.regionLength != 0) mprotect(record.region, record.regionLength, PROT_READ);
    record.file = HoldFile(mapping->file);
    std::lock_guard<std::mutex> guard(viewLock);
    views[view] = record;
    StandinCountView(+1);
    return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID view) {
    ViewRecord record{};
    {
        std::lock_guard<std::mutex> guard(viewLock);
        auto it = views.find(view);
        if (it == views.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        record = it->second;
        views.erase(it);
    }
    FreeViewMemory(record);
    ReleaseFile(record.file);
    StandinCountView(-1);
    return TRUE;
}

}  // extern "C"
