// qtrc's files on Windows: reading; the atomic write, whose system calls
// go through kFileCalls; what a name is (its kind, the file it names, the
// name the library takes). Names come as UTF-8 and are opened by their
// wide forms.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <io.h>

#include "file_io.h"
#include "file_io_calls.h"
#include "file_io_internal.h"
#include "win32.h"
#include "messages.h"

// --- the write path's system calls ---------------------------------------------------
// Every one fails with GetLastError's code set; CreateFileW with
// INVALID_HANDLE_VALUE, the others with FALSE.

#define WIN32_FILE_CALLS(X) X(CreateFileW) X(WriteFile) X(FlushFileBuffers) X(CloseHandle) X(MoveFileExW) X(DeleteFileW)

QTRC_FILE_CALL_TABLE(WIN32_FILE_CALLS)

namespace {

// Counts the call; true, with the last error set, when a test made it fail.
bool Planted(FileCallRow row) {
    unsigned long error = 0;
    if (!FileCallFails(static_cast<size_t>(row), &error)) return false;
    SetLastError(static_cast<DWORD>(error));
    return true;
}

// Created only when nothing has the name yet, opened by nobody else.
HANDLE CreateNewFile(const std::wstring& name) {
    if (Planted(FileCallRow::CreateFileW)) return INVALID_HANDLE_VALUE;
    return SYSTEM(CreateFileW)(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}
BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) {
    return Planted(FileCallRow::WriteFile) ? FALSE : SYSTEM(WriteFile)(file, data, size, written, nullptr);
}
BOOL Flush(HANDLE file) { return Planted(FileCallRow::FlushFileBuffers) ? FALSE : SYSTEM(FlushFileBuffers)(file); }
// A close that fails has still released the handle.
BOOL Close(HANDLE file) {
    const BOOL closed = SYSTEM(CloseHandle)(file);
    return Planted(FileCallRow::CloseHandle) ? FALSE : closed;
}
BOOL Replace(const std::wstring& from, const std::wstring& to) {
    if (Planted(FileCallRow::MoveFileExW)) return FALSE;
    return SYSTEM(MoveFileExW)(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}
BOOL Delete(const std::wstring& name) {
    return Planted(FileCallRow::DeleteFileW) ? FALSE : SYSTEM(DeleteFileW)(name.c_str());
}

#undef SYSTEM

// --- names and the system's reasons ----------------------------------------------------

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
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // In English where qtrc's own words are (JSON, no catalog); else, or
    // where the system has no English text, in the user's language.
    DWORD n = MessagesAreEnglish() ? FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                                    reinterpret_cast<wchar_t*>(&text), 0, nullptr)
                                   : 0;
    if (n == 0) n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 ? Utf8(text, static_cast<int>(n)) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    // The sentence's end, which a reason inside a line does without: a
    // full stop, or the Japanese one (U+3002).
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' ')) {
            out.pop_back();
            trimmed = true;
        }
        if (out.size() >= 3 && out.compare(out.size() - 3, 3, "\xE3\x80\x82") == 0) {
            out.resize(out.size() - 3);
            trimmed = true;
        }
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

// What the system knows of the file: its volume, index, links, size, times.
bool InformationOf(const std::string& name, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE file = OpenExisting(name, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    BOOL ok = GetFileInformationByHandle(file, info);
    CloseHandle(file);
    return ok != FALSE;
}

bool SameIndex(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

std::string LastSystemError() { return ErrorText(GetLastError()); }

// --- reading ---------------------------------------------------------------------------

namespace {

IoFailure ReadHandle(HANDLE file, Bytes* bytes, size_t head, const WantRest& wantRest) {
    unsigned char buffer[65536];
    bool asked = !wantRest;
    for (;;) {
        const DWORD want = static_cast<DWORD>(NextReadLength(sizeof buffer, bytes->size(), head, asked));
        DWORD n = 0;
        if (!ReadFile(file, buffer, want, &n, nullptr)) {
            DWORD code = GetLastError();
            if (code != ERROR_BROKEN_PIPE) {
                CloseHandle(file);
                return Failure(_("cannot be read"), ErrorText(code));
            }
            n = 0;  // the writer closed its end: the end of the input
        }
        // A pipe gives what it has: the head is whole at its length or at the end.
        if (!TakeRead(bytes, buffer, static_cast<size_t>(n), n == 0, head, wantRest, &asked)) break;
    }
    CloseHandle(file);
    return {};
}

}  // namespace

IoFailure ReadInput(const std::string& name, Bytes* bytes) { return ReadInputHeadFirst(name, 0, nullptr, bytes); }

IoFailure ReadInputHeadFirst(const std::string& name, size_t head, const WantRest& wantRest, Bytes* bytes) {
    bytes->clear();
    if (IsStandardInput(name)) {
        _setmode(_fileno(stdin), _O_BINARY);
        if (!ReadStandardInput(bytes, head, wantRest)) return Failure(_("cannot be read"), SystemErrorText(errno));
        return {};
    }
    DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failure(_("cannot be read"), LastSystemError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Failure(_("cannot be read"), _("it is a folder"));
    HANDLE file = OpenExisting(name, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) return Failure(_("cannot be read"), LastSystemError());
    if (GetFileType(file) == FILE_TYPE_CHAR) {
        CloseHandle(file);
        return Failure(_("cannot be read"), _("it is a device, not a file"));
    }
    return ReadHandle(file, bytes, head, wantRest);
}

IoFailure MapInput(const std::string& name, InputBytes* input) {
    *input = InputBytes{};
    const DWORD attributes = IsStandardInput(name) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Wide(name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        HANDLE file = OpenExisting(name, GENERIC_READ);
        LARGE_INTEGER size{};
        if (file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
            size.QuadPart > 0 && static_cast<unsigned long long>(size.QuadPart) <= SIZE_MAX) {
            HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
            // The view keeps the file open when both handles are closed.
            void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
            if (mapping != nullptr) CloseHandle(mapping);
            if (view != nullptr) {
                CloseHandle(file);
                *input = InputBytes{static_cast<const unsigned char*>(view), static_cast<size_t>(size.QuadPart), {},
                                    view};
                return {};
            }
        }
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    // Not mappable: read as every other command reads it, failures and all.
    IoFailure failure = ReadInput(name, &input->read);
    input->data = input->read.data();
    input->size = input->read.size();
    return failure;
}

void ReleaseInput(InputBytes* input) {
    if (input->mapping != nullptr) UnmapViewOfFile(input->mapping);
    *input = InputBytes{};
}

// --- the atomic write --------------------------------------------------------------

namespace {

bool WriteAll(HANDLE file, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!Write(file, bytes.data() + done, chunk, &written) || written == 0) return false;
        done += written;
    }
    return true;
}

// A device (NUL, COM1, a pipe) is written as it is; a console refused.
IoFailure WriteInPlace(const std::string& name, const Bytes& bytes) {
    HANDLE device = OpenExisting(name, GENERIC_WRITE);
    if (device == INVALID_HANDLE_VALUE) return Failure(_("cannot be written"), LastSystemError());
    DWORD mode = 0;
    if (GetConsoleMode(device, &mode)) {
        Close(device);
        return Failure(_("cannot be written"), _(kTerminalReason));
    }
    bool ok = WriteAll(device, bytes);
    std::string reason = ok ? "" : LastSystemError();
    Close(device);
    return ok ? IoFailure{} : Failure(_("cannot be written"), reason);
}

// A new file beside NAME under a name nothing has yet: its handle, or
// INVALID_HANDLE_VALUE with the last error set.
HANDLE CreateTemporary(const std::string& name, std::string* temporary) {
    static unsigned attempt = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned tries = 0; tries < kTemporaryAttempts && file == INVALID_HANDLE_VALUE; ++tries) {
        *temporary = TemporaryBeside(name, "/\\:", GetCurrentProcessId(), attempt++);
        file = CreateNewFile(Wide(*temporary));
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return file;
}

// Writes the new file, on the disk before it replaces NAME; removed when
// anything fails.
IoFailure ReplaceWith(HANDLE file, const std::string& temporary, const std::string& name, const Bytes& bytes) {
    bool ok = WriteAll(file, bytes) && Flush(file);
    std::string reason = ok ? "" : LastSystemError();
    Close(file);
    if (ok && !Replace(Wide(temporary), Wide(name))) {
        ok = false;
        reason = LastSystemError();
    }
    if (!ok) {
        Delete(Wide(temporary));
        return Failure(_("cannot be written"), reason);
    }
    return {};
}

}  // namespace

IoFailure WriteOutputFile(const std::string& name, const Bytes& bytes) {
    if (IsFolder(name)) return Failure(_("cannot be written"), _("it is a folder"));
    // A rename over a link would replace the link, not write its target.
    DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return Failure(_("cannot be written"), _("it is a symbolic link: name the file it leads to"));
    }
    if (Exists(name) && TypeOf(name) != FILE_TYPE_DISK) return WriteInPlace(name, bytes);
    std::string temporary;
    HANDLE file = CreateTemporary(name, &temporary);
    if (file == INVALID_HANDLE_VALUE) return Failure(_("cannot be written"), LastSystemError());
    return ReplaceWith(file, temporary, name, bytes);
}

std::string PrivateTemporaryFolder(const std::string& name) {
    // The temporary folder is the user's own (in the profile).
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return "";
    const std::string folder = Utf8(temp, static_cast<int>(n)) + name;
    if (!CreateDirectoryW(Wide(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return "";
    const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return "";
    }
    return folder;
}

std::string WhyNotWritable(const std::string& name, const Bytes& bytes) {
    if (IsFolder(name)) return _("it is a folder");
    // A file that is not there is not made: another run could be writing
    // it just then, and its file would be removed with the trial one. The
    // new file beside it tries the folder.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (Exists(name)) {
        file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return LastSystemError();
        CloseHandle(file);
    }
    std::string temporary;
    file = CreateTemporary(name, &temporary);
    if (file == INVALID_HANDLE_VALUE) return LastSystemError();
    const bool written = WriteAll(file, bytes) && Flush(file);
    std::string reason = written ? "" : LastSystemError();
    if (!Close(file) && written) reason = LastSystemError();
    Delete(Wide(temporary));
    return reason;
}

IoFailure RemoveFile(const std::string& name) {
    if (IsFolder(name)) return Failure(_("cannot be removed"), _("it is a folder"));
    if (!DeleteFileW(Wide(name).c_str())) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) return Failure(_("cannot be removed"), ErrorText(code));
    }
    return {};
}

// --- what a name is: its kind, the file it names, the library's name for it ----------------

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

bool IsStandardOutput(const std::string& name) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsStandardInput(name) || out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION a, b;
    return InformationOf(name, &a) && GetFileInformationByHandle(out, &b) && SameIndex(a, b);
}

bool IsLinked(const std::string& name, std::string* what) {
    DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *what = _("it is a symbolic link");
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!InformationOf(name, &info) || info.nNumberOfLinks <= 1) return false;
    *what = Localized("it is a file with {} names (hard links)", info.nNumberOfLinks);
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
        } else if (!InformationOf(*names[i], &info[i])) {
            return false;
        }
    }
    return SameIndex(info[0], info[1]);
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
