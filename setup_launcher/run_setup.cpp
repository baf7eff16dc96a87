// RunSetup: confirm with the user, find the installation media and start
// the setup program; on NT-family systems start the companion program
// from the system directory instead.
//
// The larger buffers and the process records are static, so calls must
// not overlap; every call fills them anew.
#include "TSY41.h"
#include "launcher_platform.h"
#include "launcher_texts.h"
#include "printer_repair.h"

namespace {

const char kModelName[] = "Kavro Lumora 7100X";
const char kProductKey[] = "SOFTWARE\\Kavro\\Tessaly\\Printers\\Lumora 7100X";
const char kLocationsKey[] = "InstallLocationsMRU";
const char kEntryOrderValue[] = "MRUList";
const char kCompanionProgram[] = "TSY41.EXE";
// Quoted, so that a blank in the system directory cannot start another program.
const char kCompanionCommand[] = "\"%s\\%s\"";
const char kSetupCommand[] = "\"%ssetup.exe\" /d";
const char kMarkerFile[] = "TSY41.DL_";
const char kMediaInfoFile[] = "LM7100X.INI";
const char kMediaSetupFile[] = "SETUP.EXE";
const char kDiskFolder[] = "\\Disk1\\";
const char kCdromMediaFolder[] = "LM7100X\\DISK1\\";
const char kFirstRoot[] = "A:\\";
constexpr int kDriveCount = 26;

constexpr UINT kConfirmationFlags = MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND;
constexpr UINT kInsertDiskFlags = MB_OKCANCEL | MB_ICONHAND | MB_SYSTEMMODAL;
constexpr UINT kQuitQuestionFlags = MB_OKCANCEL | MB_SYSTEMMODAL;
constexpr UINT kNoticeFlags = MB_OK | MB_ICONHAND | MB_SYSTEMMODAL;

constexpr int kPathCapacity = MAX_PATH;
constexpr int kLocationCapacity = 512;
constexpr int kCommandCapacity = 512;

char recordedLocation[kLocationCapacity];
char entryOrder[kPathCapacity];
char commandLine[kCommandCapacity];
STARTUPINFOA startupInfo;
PROCESS_INFORMATION processInfo;

// The size field of the start-up record is that of the 32-bit record the
// DLL is built with. The native build's record is larger, and only the
// simulated Windows reads it there.
constexpr DWORD kStartupRecordSize = 68;

static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record's size field is 148");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(STARTUPINFOA) == kStartupRecordSize, "the start-up record's size field is 68");
#endif

enum class MediaSearch { Found, NotFound, GivenUp };

int ShowBox(const char* text, UINT flags) { return MessageBoxA(nullptr, text, kBoxCaption, flags); }

bool IsWindows9x() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool ProductIsSetUp() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Reads a string value whole into the buffer and makes sure it ends
// there: the registry does not promise a terminator. A value that fills
// the buffer without one is too long.
bool ReadString(HKEY key, const char* name, char* buffer, DWORD capacity) {
    DWORD size = capacity;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS ||
        size > capacity) {
        return false;
    }
    for (DWORD i = 0; i < size; ++i) {
        if (buffer[i] == 0) return true;
    }
    if (size == capacity) return false;
    buffer[size] = 0;
    return true;
}

// Position of the path's last backslash that is not its last byte, or
// -1. Double-byte characters are passed over whole: their second byte
// may be 0x5C, the backslash code, without being one.
int LastInnerBackslash(const char* path) {
    int last = -1;
    int i = 0;
    while (path[i] != 0) {
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i]))) {
            if (path[i + 1] == 0) break;  // a lone lead byte at the end
            i += 2;
            continue;
        }
        if (path[i] == '\\' && path[i + 1] != 0) last = i;
        ++i;
    }
    return last;
}

enum class PathEnd { Backslash, OtherCharacter, LoneLeadByte };

// What the path ends in, walked with double-byte awareness: a trail byte
// of 0x5C is no backslash.
PathEnd LastCharacter(const char* path) {
    PathEnd end = PathEnd::OtherCharacter;
    int i = 0;
    while (path[i] != 0) {
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i]))) {
            if (path[i + 1] == 0) return PathEnd::LoneLeadByte;
            end = PathEnd::OtherCharacter;
            i += 2;
        } else {
            end = path[i] == '\\' ? PathEnd::Backslash : PathEnd::OtherCharacter;
            ++i;
        }
    }
    return end;
}

// The newest recorded install location into recordedLocation, with a
// trailing backslash. Any failure just means there is none. A location
// that ends in a lone lead byte names no folder: a backslash put after it
// would be read as the second byte of a double-byte character.
bool ReadRecordedLocation() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kLocationsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    bool read = false;
    if (ReadString(key, kEntryOrderValue, entryOrder, kPathCapacity)) {
        // The newest entry's letter names its value; an empty list names
        // the key's unnamed value.
        if (entryOrder[0] != 0) entryOrder[1] = 0;
        if (ReadString(key, entryOrder, recordedLocation, kLocationCapacity)) {
            int length = lstrlenA(recordedLocation);
            PathEnd end = LastCharacter(recordedLocation);
            if (end == PathEnd::Backslash) {
                read = true;
            } else if (end == PathEnd::OtherCharacter && length + 1 < kLocationCapacity) {
                recordedLocation[length] = '\\';
                recordedLocation[length + 1] = 0;
                read = true;
            }
        }
    }
    RegCloseKey(key);
    return read;
}

bool FileInFolder(const char* folder, const char* file) {
    char found[kPathCapacity];
    LPSTR filePart = nullptr;
    return SearchPathA(folder, file, nullptr, kPathCapacity, found, &filePart) != 0;
}

// Both files are looked for, every time.
bool IsMediaFolder(const char* folder) {
    bool info = FileInFolder(folder, kMediaInfoFile);
    bool setup = FileInFolder(folder, kMediaSetupFile);
    return info && setup;
}

// The media search looks into removable and CD-ROM drives with critical
// errors failed, not shown: an empty drive then reads as "no file" instead
// of the system's own box, which the user could only answer with Cancel
// or Retry in the middle of the scan. Our own boxes are shown under the
// caller's error mode.
int ShowBoxDuringSearch(const char* text, UINT flags, UINT callerErrorMode) {
    SetErrorMode(callerErrorMode);
    int answer = ShowBox(text, flags);
    SetErrorMode(SEM_FAILCRITICALERRORS);
    return answer;
}

// Asks for disk #1 until the folder holds the media or the user gives up.
// A box that cannot be shown gives up: asking again would fail again.
MediaSearch InsertDiskDialogue(const char* folder, UINT callerErrorMode) {
    while (true) {
        int answer = ShowBoxDuringSearch(kInsertDiskText, kInsertDiskFlags, callerErrorMode);
        if (answer == 0) return MediaSearch::GivenUp;
        if (answer == IDCANCEL) {
            int quit = ShowBoxDuringSearch(kQuitQuestionText, kQuitQuestionFlags, callerErrorMode);
            if (quit == IDOK || quit == 0) return MediaSearch::GivenUp;
        } else if (IsMediaFolder(folder)) {
            return MediaSearch::Found;
        }
    }
}

// The candidate folder for a recorded install location on a drive of
// this type; false when it does not fit the buffer.
bool CandidateFromRecorded(char* candidate, UINT driveType) {
    int inner = LastInnerBackslash(recordedLocation);
    if (inner >= 0) {
        // The last component is replaced by Disk1.
        if (inner + lstrlenA(kDiskFolder) >= kPathCapacity) return false;
        lstrcpynA(candidate, recordedLocation, inner + 1);
        lstrcatA(candidate, kDiskFolder);
        return true;
    }
    bool cdrom = driveType == DRIVE_CDROM;
    if (lstrlenA(recordedLocation) + (cdrom ? lstrlenA(kCdromMediaFolder) : 0) >= kPathCapacity) return false;
    lstrcpyA(candidate, recordedLocation);
    if (cdrom) lstrcatA(candidate, kCdromMediaFolder);
    return true;
}

MediaSearch SearchRecordedLocation(char* mediaFolder, UINT callerErrorMode) {
    char root[kPathCapacity];
    lstrcpynA(root, recordedLocation, 4);
    UINT driveType = GetDriveTypeA(root);
    if (driveType == DRIVE_REMOVABLE) {
        if (lstrlenA(recordedLocation) >= kPathCapacity) return MediaSearch::NotFound;
        lstrcpyA(mediaFolder, recordedLocation);
        if (!FileInFolder(mediaFolder, kMarkerFile)) return MediaSearch::NotFound;
        return InsertDiskDialogue(mediaFolder, callerErrorMode);
    }
    if (!CandidateFromRecorded(mediaFolder, driveType)) return MediaSearch::NotFound;
    return IsMediaFolder(mediaFolder) ? MediaSearch::Found : MediaSearch::NotFound;
}

// A:\ to Z:\, in this order; the first drive that qualifies wins.
MediaSearch ScanDrives(char* mediaFolder, UINT callerErrorMode) {
    char root[kPathCapacity];
    lstrcpyA(root, kFirstRoot);
    for (int i = 0; i < kDriveCount; ++i, ++root[0]) {
        UINT driveType = GetDriveTypeA(root);
        if (driveType == DRIVE_CDROM) {
            lstrcpyA(mediaFolder, root);
            lstrcatA(mediaFolder, kCdromMediaFolder);
            if (IsMediaFolder(mediaFolder)) return MediaSearch::Found;
        } else if (driveType == DRIVE_REMOVABLE && FileInFolder(root, kMarkerFile)) {
            lstrcpyA(mediaFolder, root);
            return InsertDiskDialogue(mediaFolder, callerErrorMode);
        }
    }
    return MediaSearch::NotFound;
}

// Starts the program of commandLine and lets it run on its own.
bool StartProcess() {
    startupInfo = STARTUPINFOA{};
    startupInfo.cb = kStartupRecordSize;
    processInfo = PROCESS_INFORMATION{};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startupInfo,
                        &processInfo)) {
        return false;
    }
    CloseHandle(processInfo.hProcess);
    CloseHandle(processInfo.hThread);
    return true;
}

void StartCompanionProgram() {
    char systemDirectory[kPathCapacity];
    UINT length = GetSystemDirectoryA(systemDirectory, kPathCapacity);
    if (length == 0 || length >= kPathCapacity) return;  // nothing to start it from
    wsprintfA(commandLine, kCompanionCommand, systemDirectory, kCompanionProgram);
    StartProcess();
}

void StartSetupProgram(const char* mediaFolder) {
    SetCurrentDirectoryA(mediaFolder);
    wsprintfA(commandLine, kSetupCommand, mediaFolder);
    if (!StartProcess()) ShowBox(kFailedText, kNoticeFlags);
    Sleep(1);
}

}  // namespace

extern "C" void WINAPI RunSetup(HWND, HINSTANCE, LPSTR, int) {
    bool windows9x = IsWindows9x();
    if (windows9x) RepairPrinterStatus9x(kModelName);
    if (ProductIsSetUp()) return;

    // Only OK leads on: a box that cannot be shown is no consent.
    if (ShowBox(kConfirmationText, kConfirmationFlags) != IDOK) return;

    if (!windows9x) {
        StartCompanionProgram();
        return;
    }

    char mediaFolder[kPathCapacity];
    MediaSearch search = MediaSearch::NotFound;
    bool recorded = ReadRecordedLocation();
    UINT callerErrorMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    if (recorded) search = SearchRecordedLocation(mediaFolder, callerErrorMode);
    if (search == MediaSearch::NotFound) search = ScanDrives(mediaFolder, callerErrorMode);
    SetErrorMode(callerErrorMode);

    if (search == MediaSearch::GivenUp) {
        ShowBox(kCancelledText, kNoticeFlags);
    } else if (search == MediaSearch::NotFound) {
        ShowBox(kFailedText, kNoticeFlags);
    } else {
        StartSetupProgram(mediaFolder);
    }
}

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE, DWORD, LPVOID) { return TRUE; }
