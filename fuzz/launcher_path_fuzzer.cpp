// Recorded install locations, as the fuzzer makes them, through the
// simulated registry, drives and files into RunSetup on Windows 98:
// double-byte characters (code page 932 or 1252), trailing backslashes,
// lengths at the buffers' limits, values with and without terminator,
// media files near the recorded folder, and any answers in the boxes.
//
// Whatever the registry holds, the launcher must stay inside its buffers
// (the sanitizers watch), show only its own boxes in a dialogue that makes
// sense, and start nothing but "<media folder>setup.exe" /d from a media
// folder the rules allow: a drive root, LM7100X\DISK1\ below one, or the
// recorded location cut at one of its backslashes (never inside a
// double-byte character) with nothing, Disk1\ or LM7100X\DISK1\ after it;
// a folder under the path limit that holds both media files. The drives
// are looked into with critical errors failed, the boxes are shown under
// the caller's error mode, and the caller gets its mode back. Nothing may
// be left open.
//
// Input: [0] flags, [1] length of the location, [2] bytes cut off its
// end where the media files go, [3] the media folder's last part and the
// entry order, [4..5] box answers, [6] the location's drive letter, [7]
// the caller's error mode; the rest is the location after "X:\".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TSY41.h"
#include "launcher_texts.h"
#include "standin_control.h"
#include "world_control.h"

namespace {

const char kLocationsKey[] = "InstallLocationsMRU";
const char kSetupTail[] = "setup.exe\" /d";
const char kCdromFolder[] = "LM7100X\\DISK1\\";
const char* const kMediaSuffixes[] = {"", "Disk1\\", kCdromFolder, "\\"};
const UINT kDriveTypes[] = {DRIVE_REMOVABLE, DRIVE_CDROM, DRIVE_FIXED, DRIVE_NO_ROOT_DIR};
const int kAnswers[] = {IDOK, IDCANCEL, IDOK, 0};  // 0: the box cannot be shown

// Whole lengths of the recorded location around the buffers' limits: the
// path limit (260) less what is appended to a candidate, and the 512
// bytes of the recorded-location buffer.
std::vector<size_t> InterestingLengths() {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 5; ++n) lengths.push_back(n);
    for (size_t n = 240; n <= 262; ++n) lengths.push_back(n);
    for (size_t n = 500; n <= 515; ++n) lengths.push_back(n);
    return lengths;
}

[[noreturn]] void Broken(const char* what, const std::string& detail = std::string()) {
    fprintf(stderr, "invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    abort();
}

enum class Box { Confirm, InsertDisk, Quit, Cancelled, Failed, Unknown };

Box KindOf(const std::string& text) {
    if (text == kConfirmationText) return Box::Confirm;
    if (text == kInsertDiskText) return Box::InsertDisk;
    if (text == kQuitQuestionText) return Box::Quit;
    if (text == kCancelledText) return Box::Cancelled;
    if (text == kFailedText) return Box::Failed;
    return Box::Unknown;
}

// Whether a character of the path begins at this byte, in the world's
// code page.
bool CharacterBeginsAt(const std::string& path, size_t position) {
    size_t i = 0;
    while (i < position) i += IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size() ? 2 : 1;
    return i == position;
}

bool EndsWithBackslash(const std::string& path) {
    return !path.empty() && path.back() == '\\' && CharacterBeginsAt(path, path.size() - 1);
}

bool IsDriveRoot(const std::string& folder) {
    return folder.size() == 3 && ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
           folder[1] == ':' && folder[2] == '\\';
}

// The media folder rules, loosely: any folder they could give for this
// recorded location (empty when none was read) or for any drive.
bool AllowedMediaFolder(const std::string& folder, const std::string& recorded) {
    if (IsDriveRoot(folder)) return true;
    if (IsDriveRoot(folder.substr(0, 3)) && folder.substr(3) == kCdromFolder) return true;
    std::string location = recorded;
    if (!EndsWithBackslash(location)) location += '\\';
    for (const char* suffix : {"", "Disk1\\", kCdromFolder}) {
        std::string tail = suffix;
        if (folder.size() <= tail.size() || folder.compare(folder.size() - tail.size(), tail.size(), tail) != 0) {
            continue;
        }
        std::string cut = folder.substr(0, folder.size() - tail.size());
        if (location.compare(0, cut.size(), cut) == 0 && cut.back() == '\\' &&
            CharacterBeginsAt(location, cut.size() - 1)) {
            return true;
        }
    }
    return false;
}

bool HoldsFile(const std::string& folder, const char* file) {
    char found[MAX_PATH];
    LPSTR filePart = nullptr;
    return SearchPathA(folder.c_str(), file, nullptr, MAX_PATH, found, &filePart) != 0;
}

void AddMedia(const std::string& folder) {
    WorldAddFile(folder + "LM7100X.INI");
    WorldAddFile(folder + "SETUP.EXE");
}

void CheckDialogue(const std::vector<WorldMessageBox>& boxes) {
    if (boxes.empty() || KindOf(boxes[0].text) != Box::Confirm) Broken("the first box is not the confirmation");
    for (size_t i = 0; i < boxes.size(); ++i) {
        const WorldMessageBox& box = boxes[i];
        Box kind = KindOf(box.text);
        if (kind == Box::Unknown) Broken("a box with a text of no known message", box.text);
        if (box.caption != kBoxCaption) Broken("a box without the launcher's caption");
        if (box.owner != nullptr) Broken("a box with an owner window");
        if (i > 0 && kind == Box::Confirm) Broken("a second confirmation");
        if ((kind == Box::Cancelled || kind == Box::Failed) && i + 1 != boxes.size()) {
            Broken("a box after a notice");
        }
        if (i > 0 && boxes[0].answer != IDOK) Broken("a box after the confirmation was not given");
        if (kind == Box::Cancelled) {
            // Only a user who gave up, or a dialogue box that could not be shown.
            const WorldMessageBox& before = boxes[i - 1];
            Box previous = KindOf(before.text);
            bool gaveUp = (previous == Box::Quit && before.answer == IDOK) ||
                          ((previous == Box::Quit || previous == Box::InsertDisk) && before.answer == 0);
            if (!gaveUp) Broken("a cancellation notice although the user did not give up");
        }
        if (kind == Box::Quit && (i == 0 || KindOf(boxes[i - 1].text) != Box::InsertDisk ||
                                  boxes[i - 1].answer != IDCANCEL)) {
            Broken("a quit question not asked after Cancel at the insert-disk prompt");
        }
    }
}

// The error mode along the call's log: drives and files are looked at
// with critical errors failed, boxes shown under the caller's mode.
void CheckErrorModes(const std::vector<std::string>& calls, UINT callerMode) {
    UINT mode = callerMode;
    for (const std::string& call : calls) {
        if (call.rfind("SetErrorMode ", 0) == 0) {
            mode = static_cast<UINT>(strtoul(call.c_str() + 13, nullptr, 16));
        } else if (call.rfind("GetDriveTypeA ", 0) == 0 || call.rfind("SearchPathA ", 0) == 0) {
            if ((mode & SEM_FAILCRITICALERRORS) == 0) Broken("a drive looked into with critical errors shown", call);
        } else if (call.rfind("MessageBoxA ", 0) == 0) {
            if (mode != callerMode) Broken("a box shown under another error mode than the caller's", call);
        }
    }
    if (WorldErrorMode() != callerMode) Broken("the caller's error mode not given back");
}

void CheckStart(const std::vector<WorldMessageBox>& boxes, const std::string& recorded) {
    const std::vector<WorldProcess> processes = WorldProcesses();
    const WorldMessageBox& last = boxes.back();
    Box lastKind = KindOf(last.text);
    if (boxes[0].answer != IDOK) {
        if (!processes.empty()) Broken("a program started without the user's consent");
        return;
    }
    if (processes.empty()) {
        if (lastKind != Box::Cancelled && lastKind != Box::Failed) Broken("the call ended without a word");
        if (WorldCurrentDirectory() != "C:\\") Broken("the current directory changed, nothing started");
        return;
    }
    if (processes.size() > 1) Broken("more than one program started");
    const WorldProcess& process = processes[0];
    const std::string& line = process.commandLine;
    const size_t tail = sizeof kSetupTail - 1;
    if (line.size() < 2 + tail || line[0] != '"' || line.compare(line.size() - tail, tail, kSetupTail) != 0) {
        Broken("a command line other than \"<folder>setup.exe\" /d", line);
    }
    const std::string folder = line.substr(1, line.size() - 1 - tail);
    if (folder.size() >= MAX_PATH) Broken("a media folder beyond the path limit", folder);
    if (!EndsWithBackslash(folder)) Broken("a media folder that does not end in a backslash", folder);
    if (!AllowedMediaFolder(folder, recorded)) Broken("a media folder outside the rules", folder);
    if (!HoldsFile(folder, "LM7100X.INI") || !HoldsFile(folder, "SETUP.EXE")) {
        Broken("a setup program started from a folder without the media", folder);
    }
    // Where the world keeps a current directory: without trailing backslashes.
    std::string directory = folder;
    while (directory.size() > 3 && EndsWithBackslash(directory)) directory.pop_back();
    if (process.currentDirectory != directory) Broken("the setup program starts elsewhere", process.currentDirectory);
    if (process.result) {
        if (process.program != folder + "setup.exe") Broken("another program than the media's setup", process.program);
        if (!process.processHandleClosed || !process.threadHandleClosed) Broken("a process handle left open");
        if (lastKind == Box::Cancelled || lastKind == Box::Failed) Broken("a notice after a successful start");
    } else if (lastKind != Box::Failed) {
        Broken("a failed start without the failure notice");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<size_t> lengths = InterestingLengths();
    constexpr size_t kHeader = 8;
    if (size < kHeader) return 0;
    const uint8_t flags = data[0], lengthChoice = data[1], cutBack = data[2], shape = data[3];
    const char letter = static_cast<char>('A' + data[6] % 26);
    const UINT callerMode = data[7];

    // The location: "X:\" and the body, repeated or cut to the chosen length.
    std::string location = std::string(1, letter) + ":\\";
    location.append(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    if (lengthChoice < lengths.size()) {
        size_t want = lengths[lengthChoice];
        size_t bodySize = size - kHeader;
        while (location.size() < want) {
            location += bodySize != 0 ? static_cast<char>(data[kHeader + (location.size() - 3) % bodySize]) : 'a';
        }
        location.resize(want);
    }

    WorldReset();
    WorldSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    WorldSetCodePage(flags & 1 ? 932 : 1252);
    WorldSetErrorMode(callerMode);
    if (flags & 0x40) {
        WorldSetDriveType('E', DRIVE_CDROM);
        AddMedia(std::string("E:\\") + kCdromFolder);
    }
    if (flags & 0x80) {
        WorldSetDriveType('A', DRIVE_REMOVABLE);
        WorldAddFile("A:\\TSY41.DL_");
        AddMedia("A:\\");
    }
    WorldSetDriveType(letter, kDriveTypes[(flags >> 1) & 3]);

    // The entry order: the newest letter, nothing (the unnamed value), or
    // as long as its buffer takes and one byte longer without terminator.
    const char* valueName = "a";
    switch ((shape >> 2) & 3) {
    case 0: WorldSetString(HKEY_CURRENT_USER, kLocationsKey, "MRUList", "a"); break;
    case 1:
        WorldSetString(HKEY_CURRENT_USER, kLocationsKey, "MRUList", "");
        valueName = "";
        break;
    case 2: WorldSetString(HKEY_CURRENT_USER, kLocationsKey, "MRUList", "a" + std::string(MAX_PATH - 2, 'b')); break;
    case 3: WorldSetValue(HKEY_CURRENT_USER, kLocationsKey, "MRUList", REG_SZ, "a" + std::string(MAX_PATH - 1, 'b'));
    }
    if (flags & 8) {
        WorldSetValue(HKEY_CURRENT_USER, kLocationsKey, valueName, REG_SZ, location);
    } else {
        WorldSetString(HKEY_CURRENT_USER, kLocationsKey, valueName, location);
    }

    // Media files near the recorded folder, and the marker in it.
    std::string near = location.substr(0, location.size() - std::min<size_t>(cutBack, location.size()));
    AddMedia(near + kMediaSuffixes[shape & 3]);
    if (flags & 0x20) WorldAddFile(location + (EndsWithBackslash(location) ? "" : "\\") + "TSY41.DL_");

    std::vector<int> answers;
    for (int i = 0; i < 8; ++i) answers.push_back(kAnswers[(data[4 + i / 4] >> (2 * (i % 4))) & 3]);
    WorldAnswerBoxes(answers);

    const int handles = StandinOpenHandles();
    RunSetup(nullptr, nullptr, nullptr, 0);
    const std::vector<std::string> calls = WorldCalls();
    if (StandinOpenHandles() != handles || StandinOpenKeys() != 0) Broken("a handle or registry key left open");

    // The location as the launcher can have read it: up to its first zero.
    std::string recorded = location.substr(0, location.find('\0'));
    const std::vector<WorldMessageBox> boxes = WorldMessageBoxes();
    CheckDialogue(boxes);
    CheckStart(boxes, recorded);
    CheckErrorModes(calls, callerMode);
    return 0;
}
