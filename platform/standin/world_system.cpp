// The simulated system: version query, system directory, drives and the
// files on them, file search, current directory, process creation, Sleep
// and message boxes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "world_internal.h"

namespace {

// No dialogue of a test goes near this many boxes; one that does would
// loop for ever, so the test program ends instead.
constexpr size_t kMaxBoxes = 10000;

// Whether the path's last character is a backslash, not the trail byte
// of a double-byte character that happens to be 0x5C.
bool EndsWithBackslash(const std::string& path) {
    // The walk must start at the first byte, since a byte seen alone cannot be told to be a lead
    // or a trail byte. With a lead byte of 0x83, the ending 0x83 0x5C is passed over as one
    // character and gives false.
    bool last = false;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // A lead byte that is itself the last byte has no partner to skip. It goes to the other
        // branch and is compared like a plain character.
        if (WorldIsLeadByte(c) && i + 1 < path.size()) {
            ++i;
            last = false;
        } else {
            last = c == '\\';
        }
    }
    return last;
}

// Brings a path to one spelling: "C:\A\\" becomes "C:\A", while "C:\" keeps its backslash because
// of the length limit of 3, and a bare "C:" becomes "C:\".
std::string WithoutTrailingBackslash(std::string path) {
    while (path.size() > 3 && EndsWithBackslash(path)) path.pop_back();
    if (path.size() == 2 && path[1] == ':') path += '\\';
    return path;
}

// Gives the index into driveTypes, 0 for A to 25 for Z in either case, or -1 when the path does
// not begin with a letter and a colon. Callers must test for -1 before they index.
int DriveIndex(const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return -1;
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

bool DriveExists(const std::string& path) {
    int drive = DriveIndex(path);
    // DRIVE_UNKNOWN (0) and DRIVE_NO_ROOT_DIR (1) both count as no drive, so the test is for a
    // larger type. The index is tested first because -1 must not reach the array.
    return drive >= 0 && World().driveTypes[drive] > DRIVE_NO_ROOT_DIR;
}

// Relative paths are taken from the current directory.
std::string Absolute(const std::string& path) {
    if (DriveIndex(path) >= 0) return path;
    std::string base = World().currentDirectory;
    if (!EndsWithBackslash(base)) base += '\\';
    return base + path;
}

struct ProcessObject {
    // The header has to stay the first member: DestroyProcessObject gets a pointer to it and casts
    // that back to the whole object.
    StandinHandleHeader header;
    size_t index;  // in the world's process log
    bool thread;
};

void DestroyProcessObject(StandinHandleHeader* self) {
    auto* object = reinterpret_cast<ProcessObject*>(self);
    std::vector<WorldProcess>& log = World().processes;
    // The object holds a position in the log and not a pointer, so growth of the vector does no
    // harm. If the log no longer reaches that position, nothing is marked and the object is just
    // freed.
    if (object->index < log.size()) {
        (object->thread ? log[object->index].threadHandleClosed : log[object->index].processHandleClosed) = true;
        WorldLog(object->thread ? "CloseHandle thread" : "CloseHandle process");
    }
    delete object;
}

// The new object is owned through its handle and is freed by DestroyProcessObject, which is stored
// in its header.
HANDLE NewProcessObject(size_t index, bool thread) {
    return StandinNewHandle(&(new ProcessObject{{DestroyProcessObject}, index, thread})->header);
}

// Only a dot after the last backslash counts, so "C:\v1.2\setup" has no extension although its
// folder has a dot.
bool HasExtension(const std::string& path) {
    size_t slash = path.rfind('\\');
    size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The file a name given in a command line stands for; empty when none.
std::string ExistingProgram(std::string name) {
    if (name.empty()) return std::string();
    if (!HasExtension(name)) name += ".exe";
    // The name is made absolute after the extension is added and before the lookup, because
    // WorldFileExists finds nothing for a path without a drive letter.
    name = Absolute(name);
    return WorldFileExists(name) ? name : std::string();
}

// The program a command line starts, found as Windows finds it when no
// application name is given.
std::string ProgramOfCommandLine(const std::string& line) {
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        // A quoted name is tried once, with no shorter or longer guesses. Without a closing quote,
        // the rest of the line is the name.
        return ExistingProgram(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    }
    // An unquoted line is tried up to each blank in turn, shortest first. For "C:\My App\run.exe
    // /d" the first try is "C:\My.exe", the second "C:\My App\run.exe". The last try takes the
    // whole line, and the loop ends there whether or not it finds a file.
    for (size_t blank = line.find(' ');; blank = line.find(' ', blank + 1)) {
        std::string program = ExistingProgram(line.substr(0, blank));
        if (!program.empty() || blank == std::string::npos) return program;
    }
}

// The cb field is left out of the test, as CreateProcessA records it separately as startupSize.
bool StartupRestZero(const STARTUPINFOA* s) {
    return s->lpReserved == nullptr && s->lpDesktop == nullptr && s->lpTitle == nullptr && s->dwX == 0 &&
           s->dwY == 0 && s->dwXSize == 0 && s->dwYSize == 0 && s->dwXCountChars == 0 && s->dwYCountChars == 0 &&
           s->dwFillAttribute == 0 && s->dwFlags == 0 && s->wShowWindow == 0 && s->cbReserved2 == 0 &&
           s->lpReserved2 == nullptr && s->hStdInput == nullptr && s->hStdOutput == nullptr &&
           s->hStdError == nullptr;
}

// As Windows: the length without terminator, or the size needed with it
// when the buffer is too small (nothing written), or 0.
UINT SystemDirectory(LPSTR buffer, UINT size) {
    if (StandinFailCall(StandinCall::GetSystemDirectoryA)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    const std::string& path = World().systemDirectory;
    // The terminator needs room too. For "C:\WINDOWS\SYSTEM", 17 characters, a size of 17 returns
    // 18 and leaves the buffer alone, while a size of 18 copies 18 bytes and returns 17. A result
    // not below the size therefore means "too small".
    if (path.size() >= size) return static_cast<UINT>(path.size() + 1);
    memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<UINT>(path.size());
}

}  // namespace

// Files are stored, erased and looked up under this key, so the same path with and without a
// trailing backslash meets one entry. A new access to the file map has to use it as well.
std::string WorldPathKey(const std::string& path) { return WorldFold(WithoutTrailingBackslash(path)); }

bool WorldFileExists(const std::string& path) {
    // A file on a drive that does not exist stays in the map but is not found. It can be found
    // again once WorldSetDriveType gives the drive a usable type.
    return DriveExists(path) && World().files.count(WorldPathKey(path)) != 0;
}

// Folders are not stored. Apart from a root, a folder exists only as long as some file lies below
// it, so a test that needs an empty folder must put a file there.
bool WorldFolderExists(const std::string& path) {
    if (!DriveExists(path)) return false;
    std::string key = WorldPathKey(path);
    if (key.size() == 3) return true;  // a root
    // The added backslash keeps "C:\AB\x" from counting as a file inside "C:\A".
    std::string inside = key + '\\';
    for (const auto& file : World().files) {
        if (file.first.compare(0, inside.size(), inside) == 0) return true;
    }
    return false;
}

void WorldSetDriveType(char letter, UINT type) {
    int drive = DriveIndex(std::string(1, letter) + ":");
    if (drive >= 0) World().driveTypes[drive] = type;
}

// The key is the folded path, while the record keeps the path as given. Adding the same path again
// replaces the record.
void WorldAddFile(const std::string& path) { World().files[WorldPathKey(path)] = WorldFile{path}; }
void WorldRemoveFile(const std::string& path) { World().files.erase(WorldPathKey(path)); }

void WorldClearDrive(char letter) {
    int drive = DriveIndex(std::string(1, letter) + ":");
    auto& files = World().files;
    for (auto it = files.begin(); it != files.end();) {
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
        // The drive's type is left as it is.
        it = DriveIndex(it->first) == drive ? files.erase(it) : std::next(it);
    }
}

std::vector<std::string> WorldDriveQueries() { return World().driveQueries; }
std::vector<WorldSearch> WorldSearches() { return World().searches; }

// Unlike SetCurrentDirectoryA, this does not check that the folder exists and writes no log line.
void WorldSetCurrentDirectory(const std::string& path) { World().currentDirectory = WithoutTrailingBackslash(path); }
std::string WorldCurrentDirectory() { return World().currentDirectory; }

// Answers belong to boxes by their position in the box log: answers[2] is for the third box
// logged, not the third after this call.
void WorldAnswerBoxes(const std::vector<int>& answers) { World().answers = answers; }
void WorldOnMessageBox(std::function<void(int)> hook) { World().boxHook = std::move(hook); }
std::vector<WorldMessageBox> WorldMessageBoxes() { return World().boxes; }

// CreateProcessA reads this flag without clearing it, so the failure is not limited to one call.
void WorldFailProcessCreation() { World().processCreationFails = true; }
std::vector<WorldProcess> WorldProcesses() { return World().processes; }
std::vector<DWORD> WorldSleeps() { return World().sleeps; }

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WorldState& w = World();
    // The size is recorded before it is checked, so rejected queries show up as well.
    w.versionQuerySizes.push_back(info->dwOSVersionInfoSize);
    std::string line = "GetVersionExA size=" + std::to_string(info->dwOSVersionInfoSize);
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || !w.versionQuerySucceeds ||
        StandinFailCall(StandinCall::GetVersionExA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        WorldLog(line, false);
        return FALSE;
    }
    WorldLog(line);
    info->dwMajorVersion = w.majorVersion;
    info->dwMinorVersion = w.minorVersion;
    info->dwBuildNumber = 0;
    info->dwPlatformId = w.platformId;
    info->szCSDVersion[0] = 0;
    return TRUE;
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
    UINT result = SystemDirectory(buffer, size);
    WorldLog("GetSystemDirectoryA size=" + std::to_string(size) + " -> " + std::to_string(result));
    return result;
}

UINT WINAPI SetErrorMode(UINT mode) {
    UINT previous = World().errorMode;
    World().errorMode = mode;
    WorldLog("SetErrorMode " + WorldHex(mode) + " -> " + WorldHex(previous));
    return previous;
}

UINT WINAPI GetDriveTypeA(LPCSTR root) {
    std::string text = root != nullptr ? root : "(null)";
    World().driveQueries.push_back(text);
    int drive = DriveIndex(text);
    // The forced failure comes first, then the form of the root. Only a letter, a colon and a
    // backslash reach the table: "C:" gives DRIVE_NO_ROOT_DIR, and so does a null root, whose text
    // "(null)" has no drive letter.
    UINT type = StandinFailCall(StandinCall::GetDriveTypeA)            ? DRIVE_UNKNOWN
                : drive < 0 || text.size() != 3 || text[2] != '\\' ? DRIVE_NO_ROOT_DIR
                                                                     : World().driveTypes[drive];
    WorldLog("GetDriveTypeA " + WorldQuoted(root) + " -> " + std::to_string(type));
    return type;
}

DWORD WINAPI SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD bufferLength, LPSTR buffer,
                         LPSTR* filePart) {
    WorldSearch record{path != nullptr ? path : "(null)", fileName != nullptr ? fileName : "",
                       extension != nullptr, bufferLength, filePart != nullptr, 0};
    // With a null path only the current directory is searched, not a list of folders.
    std::string folder = path != nullptr ? path : World().currentDirectory;
    std::string name = record.file;
    if (extension != nullptr && !HasExtension(name)) name += extension;
    if (!EndsWithBackslash(folder)) folder += '\\';
    std::string full = Absolute(folder + name);
    DWORD result = 0;
    if (StandinFailCall(StandinCall::SearchPathA)) {
        SetLastError(ERROR_ACCESS_DENIED);
    } else if (!name.empty() && WorldFileExists(full)) {
        if (full.size() < bufferLength) {
            memcpy(buffer, full.c_str(), full.size() + 1);
            // For "D:\X\SETUP.EXE", 14 characters with a name of 9, the file part starts at offset
            // 5. When the buffer is too small, neither it nor filePart is written.
            if (filePart != nullptr) *filePart = buffer + (full.size() - name.size());
            result = static_cast<DWORD>(full.size());
        } else {
            result = static_cast<DWORD>(full.size() + 1);
        }
    } else {
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    record.result = result;
    World().searches.push_back(record);
    // A buffer that was too small is logged as found too, since the result is then the size
    // needed.
    WorldLog("SearchPathA " + WorldQuoted(path) + " " + WorldQuoted(fileName) + (result != 0 ? " -> found" : " -> not found"));
    return result;
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
    std::string line = "SetCurrentDirectoryA " + WorldQuoted(path);
    // The null test must stay first, because Absolute would build a string from the pointer. A
    // failure leaves the current directory unchanged.
    if (path == nullptr || StandinFailCall(StandinCall::SetCurrentDirectoryA) || !WorldFolderExists(Absolute(path))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        WorldLog(line, false);
        return FALSE;
    }
    World().currentDirectory = WithoutTrailingBackslash(Absolute(path));
    WorldLog(line);
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    const std::string& path = World().currentDirectory;
    // Same convention as SystemDirectory: the size with terminator when the buffer is too small,
    // otherwise the length without it.
    if (path.size() >= bufferLength) return static_cast<DWORD>(path.size() + 1);
    memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                           LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD creationFlags,
                           LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION processInformation) {
    WorldState& w = World();
    WorldProcess record{};
    record.applicationNameGiven = applicationName != nullptr;
    record.commandLine = commandLine != nullptr ? commandLine : "";
    // A given application name is taken whole, blanks included. Only without one is the command
    // line split.
    record.program = applicationName != nullptr ? ExistingProgram(applicationName)
                                                : ProgramOfCommandLine(record.commandLine);
    record.processSecurityGiven = processSecurity != nullptr;
    record.threadSecurityGiven = threadSecurity != nullptr;
    record.inheritHandles = inheritHandles;
    record.creationFlags = creationFlags;
    record.environmentGiven = environment != nullptr;
    record.currentDirectoryGiven = currentDirectory != nullptr;
    record.currentDirectory = WithoutTrailingBackslash(currentDirectory != nullptr ? Absolute(currentDirectory)
                                                                                   : w.currentDirectory);
    record.startupSize = startupInfo != nullptr ? startupInfo->cb : 0;
    record.startupRestZero = startupInfo != nullptr && StartupRestZero(startupInfo);
    record.result = FALSE;
    if (startupInfo == nullptr || processInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else if (record.program.empty() || w.processCreationFails || StandinFailCall(StandinCall::CreateProcessA)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
    } else {
        record.result = TRUE;
        // The record is appended further down, so the present size is the position it will get.
        // Both handles carry that index to mark the right entry when closed, so nothing may be
        // appended in between.
        size_t index = w.processes.size();
        processInformation->hProcess = NewProcessObject(index, false);
        processInformation->hThread = NewProcessObject(index, true);
        // Steps of 4 keep process and thread ids apart: the first process gets 1000 and 1002, the
        // second 1004 and 1006.
        processInformation->dwProcessId = static_cast<DWORD>(1000 + 4 * index);
        processInformation->dwThreadId = static_cast<DWORD>(1002 + 4 * index);
    }
    // Failed calls are recorded too, with result FALSE, so the log holds attempts and not just
    // started programs.
    w.processes.push_back(record);
    WorldLog("CreateProcessA " + WorldQuoted(commandLine) + " startup-size=" + std::to_string(record.startupSize),
             record.result != FALSE);
    return record.result;
}

void WINAPI Sleep(DWORD milliseconds) {
    // The time is only recorded. The call returns without waiting, so tests do not slow down.
    World().sleeps.push_back(milliseconds);
    WorldLog("Sleep " + std::to_string(milliseconds));
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    WorldState& w = World();
    size_t index = w.boxes.size();
    if (index >= kMaxBoxes) {
        fprintf(stderr, "simulated Windows: %zu message boxes since the reset; a dialogue that never ends\n", index);
        abort();
    }
    w.boxes.push_back(WorldMessageBox{owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type, 0});
    // The box is logged before the hook runs, so the hook can already read it, with answer 0. The
    // answer is picked afterwards, so the hook may still set it through WorldAnswerBoxes.
    if (w.boxHook) w.boxHook(static_cast<int>(index));
    // Once the answers run out, every further box returns 0, which is what MessageBoxA returns
    // when it fails.
    int answer = index < w.answers.size() ? w.answers[index] : 0;
    if (StandinFailCall(StandinCall::MessageBoxA)) answer = 0;  // could not be shown
    // The box is reached by index and not through a reference kept from before the hook: a hook
    // that shows another box makes the vector grow and may move its elements.
    w.boxes[index].answer = answer;
    WorldLog("MessageBoxA flags=" + WorldHex(type) + " -> " + std::to_string(answer));
    return answer;
}

}  // extern "C"
