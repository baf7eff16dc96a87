// RunSetup over the simulated Windows (native only): each scenario sets
// up a world, answers the boxes, and checks the whole dialogue, what was
// started from where, the pauses, and that nothing was left open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TSY41.h"
#include "everything_released.h"
#include "launcher_texts.h"
#include "standin_control.h"
#include "world_control.h"

namespace {

const char kProductKey[] = "SOFTWARE\\Kavro\\Tessaly\\Printers\\Lumora 7100X";
const char kLocationsKey[] = "InstallLocationsMRU";

enum Box { Confirm, InsertDisk, Quit, Cancelled, Failed };

struct ExpectedStart {
    std::string commandLine;
    std::string program;  // what Windows would start; empty when nothing
    std::string directory;
    BOOL result;
};

// World lines, applied in order:
//   win98 | nt | win32s | version-fails        the version query
//   product | product-denied                   the product key
//   removable X | cdrom X | fixed X            a drive's type
//   file PATH | media FOLDER\ | marker FOLDER\ a file; LM7100X.INI and SETUP.EXE; TSY41.DL_
//   eject X                                    every file off the drive
//   mrulist TEXT | mru N=TEXT                  strings in InstallLocationsMRU
//   mru-raw N=TEXT                             the same, stored without terminator
//   mru-typed TYPE N=BYTES                     the bytes as they stand, as a value of that type
//   mru-denied                                 the key cannot be opened
//   sysdir PATH | companion | no-process       system directory; TSY41.EXE in it; creation fails
struct Scenario {
    const char* name;
    std::vector<std::string> world;
    std::vector<int> answers;
    std::vector<Box> boxes;
    std::vector<ExpectedStart> starts;
    std::string directoryAfter;  // the caller's current directory afterwards
    std::vector<DWORD> sleeps;
    // World lines applied as the box with this number (from 0) is shown.
    std::vector<std::pair<int, std::vector<std::string>>> atBox = {};
    std::optional<std::vector<std::string>> driveQueries = std::nullopt;
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

void ApplyLine(const std::string& line) {
    size_t blank = line.find(' ');
    std::string verb = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    size_t equals = rest.find('=');
    std::string name = rest.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : rest.substr(equals + 1);

    if (verb == "win98") WorldSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    else if (verb == "nt") WorldSetVersion(VER_PLATFORM_WIN32_NT, 5, 1);
    else if (verb == "win32s") WorldSetVersion(VER_PLATFORM_WIN32s, 3, 10);
    else if (verb == "version-fails") WorldFailVersionQuery();
    else if (verb == "product") WorldAddKey(HKEY_LOCAL_MACHINE, kProductKey);
    else if (verb == "product-denied") WorldDenyKey(HKEY_LOCAL_MACHINE, kProductKey);
    else if (verb == "removable") WorldSetDriveType(rest[0], DRIVE_REMOVABLE);
    else if (verb == "cdrom") WorldSetDriveType(rest[0], DRIVE_CDROM);
    else if (verb == "fixed") WorldSetDriveType(rest[0], DRIVE_FIXED);
    else if (verb == "file") WorldAddFile(rest);
    else if (verb == "media") {
        WorldAddFile(rest + "LM7100X.INI");
        WorldAddFile(rest + "SETUP.EXE");
    } else if (verb == "marker") WorldAddFile(rest + "TSY41.DL_");
    else if (verb == "eject") WorldClearDrive(rest[0]);
    else if (verb == "mrulist") WorldSetString(HKEY_CURRENT_USER, kLocationsKey, "MRUList", rest);
    else if (verb == "mru") WorldSetString(HKEY_CURRENT_USER, kLocationsKey, name, value);
    else if (verb == "mru-raw") WorldSetValue(HKEY_CURRENT_USER, kLocationsKey, name, REG_SZ, value);
    else if (verb == "mru-typed") {
        size_t typeEnd = rest.find(' ');
        WorldSetValue(HKEY_CURRENT_USER, kLocationsKey, rest.substr(typeEnd + 1, equals - typeEnd - 1),
                      static_cast<DWORD>(std::stoul(rest.substr(0, typeEnd))), value);
    }
    else if (verb == "mru-denied") WorldDenyKey(HKEY_CURRENT_USER, kLocationsKey);
    else if (verb == "sysdir") WorldSetSystemDirectory(rest);
    else if (verb == "companion") WorldAddFile(WorldSystemDirectory() + "\\TSY41.EXE");
    else if (verb == "no-process") WorldFailProcessCreation();
    else FAIL() << "unknown world line: " << line;
}

std::pair<std::string, UINT> TextAndFlags(Box box) {
    switch (box) {
    case Confirm: return {kConfirmationText, 0x10041};
    case InsertDisk: return {kInsertDiskText, 0x1011};
    case Quit: return {kQuitQuestionText, 0x1001};
    case Cancelled: return {kCancelledText, 0x1010};
    case Failed: return {kFailedText, 0x1010};
    }
    return {};
}

const char* BoxName(const std::string& text) {
    for (Box box : {Confirm, InsertDisk, Quit, Cancelled, Failed}) {
        if (TextAndFlags(box).first == text) {
            const char* names[] = {"Confirm", "InsertDisk", "Quit", "Cancelled", "Failed"};
            return names[box];
        }
    }
    return "(unknown text)";
}

const int OK = IDOK;
const int CANCEL = IDCANCEL;
const std::string kLong300(300, 'L');

// A folder name of double-byte characters whose second bytes are 0x5C:
// "ソ" and "表" in code page 932.
const std::string kSo = "\x83\x5C";
const std::string kDoubleByteFolder = kSo + "\x95\x5C";

// Paths at the 260-byte limit of the system directory and the candidate
// folder: 259 characters fit with the terminator, 260 do not.
const std::string kSystemDirectory259 = "C:\\" + std::string(256, 'S');
const std::string kSystemDirectory260 = "C:\\" + std::string(257, 'S');
// Removable: the recorded location itself, once its backslash is added.
const std::string kRemovable259 = "A:\\" + std::string(255, 'R') + "\\";
const std::string kRemovable260 = "A:\\" + std::string(256, 'R') + "\\";
// No inner backslash: the recorded location itself.
const std::string kNoInner259 = "D:" + std::string(256, 'N') + "\\";
const std::string kNoInner260 = "D:" + std::string(257, 'N') + "\\";
// An inner backslash: cut there, and "\Disk1\" after it.
const std::string kInner259 = "D:\\" + std::string(249, 'S');
const std::string kInner260 = "D:\\" + std::string(250, 'S');

ExpectedStart SetupIn(const std::string& folder) {
    std::string program = folder + "setup.exe";
    return {"\"" + program + "\" /d", program, folder.size() > 3 ? folder.substr(0, folder.size() - 1) : folder, TRUE};
}

const std::vector<std::string> kAllRoots = {"A:\\", "B:\\", "C:\\", "D:\\", "E:\\", "F:\\", "G:\\",
                                            "H:\\", "I:\\", "J:\\", "K:\\", "L:\\", "M:\\", "N:\\",
                                            "O:\\", "P:\\", "Q:\\", "R:\\", "S:\\", "T:\\", "U:\\",
                                            "V:\\", "W:\\", "X:\\", "Y:\\", "Z:\\"};

const Scenario kScenarios[] = {
    // Platform and product check.
    {"ProductSetUpOn98RepairsAndEndsSilently", {"win98", "product"}, {}, {}, {}, "C:\\", {}},
    {"ProductSetUpOnNtEndsSilently", {"nt", "product", "companion"}, {}, {}, {}, "C:\\", {}},
    {"ProductKeyThatCannotBeOpenedCountsAsNotSetUp", {"nt", "product-denied", "companion"}, {OK}, {Confirm},
     {{"\"C:\\WINDOWS\\SYSTEM32\\TSY41.EXE\"", "C:\\WINDOWS\\SYSTEM32\\TSY41.EXE", "C:\\", TRUE}}, "C:\\", {}},
    {"CancelInConfirmationStartsNothing", {"win98", "cdrom D", "media D:\\LM7100X\\DISK1\\"}, {CANCEL}, {Confirm},
     {}, "C:\\", {}},
    {"ConfirmationThatCannotBeShownIsNoConsent", {"win98", "cdrom D", "media D:\\LM7100X\\DISK1\\"}, {}, {Confirm},
     {}, "C:\\", {}},

    // NT family: the companion program, quoted, from the caller's directory.
    {"NtStartsCompanionProgram", {"nt", "companion"}, {OK}, {Confirm},
     {{"\"C:\\WINDOWS\\SYSTEM32\\TSY41.EXE\"", "C:\\WINDOWS\\SYSTEM32\\TSY41.EXE", "C:\\", TRUE}}, "C:\\", {}},
    {"NtWithoutCompanionProgramIsSilent", {"nt"}, {OK}, {Confirm}, {{"\"C:\\WINDOWS\\SYSTEM32\\TSY41.EXE\"", "",
     "C:\\", FALSE}}, "C:\\", {}},
    {"FailedVersionQueryCountsAsNt", {"version-fails", "companion", "cdrom D", "media D:\\LM7100X\\DISK1\\"}, {OK},
     {Confirm}, {{"\"C:\\WINDOWS\\SYSTEM32\\TSY41.EXE\"", "C:\\WINDOWS\\SYSTEM32\\TSY41.EXE", "C:\\", TRUE}},
     "C:\\", {}},
    {"Win32sCountsAsNt", {"win32s", "companion"}, {OK}, {Confirm},
     {{"\"C:\\WINDOWS\\SYSTEM32\\TSY41.EXE\"", "C:\\WINDOWS\\SYSTEM32\\TSY41.EXE", "C:\\", TRUE}}, "C:\\", {}},
    {"NtSystemDirectoryOf259CharactersStartsTheCompanion", {"nt", "sysdir " + kSystemDirectory259, "companion"},
     {OK}, {Confirm},
     {{"\"" + kSystemDirectory259 + "\\TSY41.EXE\"", kSystemDirectory259 + "\\TSY41.EXE", "C:\\", TRUE}}, "C:\\", {}},
    {"NtSystemDirectoryTooLongStartsNothing", {"nt", "sysdir " + kSystemDirectory260, "companion"}, {OK},
     {Confirm}, {}, "C:\\", {}},
    // Unquoted, this line would start C:\Program.exe.
    {"SystemDirectoryWithBlankStartsTheCompanionItself",
     {"nt", "sysdir C:\\Program Files\\Sys", "file C:\\Program.exe", "file C:\\Program Files\\Sys\\TSY41.EXE"},
     {OK}, {Confirm},
     {{"\"C:\\Program Files\\Sys\\TSY41.EXE\"", "C:\\Program Files\\Sys\\TSY41.EXE", "C:\\", TRUE}}, "C:\\", {}},

    // The recorded install location.
    {"RecordedFolderOnCdromGivesItsDisk1Sibling",
     {"win98", "cdrom D", "mrulist a", "mru a=D:\\SOURCE\\PRINTER\\", "media D:\\SOURCE\\Disk1\\"}, {OK}, {Confirm},
     {{"\"D:\\SOURCE\\Disk1\\setup.exe\" /d", "D:\\SOURCE\\Disk1\\setup.exe", "D:\\SOURCE\\Disk1", TRUE}},
     "D:\\SOURCE\\Disk1", {1}},
    {"RecordedFolderWithoutTrailingBackslashIsTheSame",
     {"win98", "cdrom D", "mrulist a", "mru a=D:\\SOURCE\\PRINTER", "media D:\\SOURCE\\Disk1\\"}, {OK}, {Confirm},
     {{"\"D:\\SOURCE\\Disk1\\setup.exe\" /d", "D:\\SOURCE\\Disk1\\setup.exe", "D:\\SOURCE\\Disk1", TRUE}},
     "D:\\SOURCE\\Disk1", {1}},
    {"RecordedFolderOnFixedDiskGivesItsDisk1Sibling",
     {"win98", "fixed D", "mrulist a", "mru a=D:\\SOURCE\\PRINTER\\", "media D:\\SOURCE\\Disk1\\"}, {OK}, {Confirm},
     {{"\"D:\\SOURCE\\Disk1\\setup.exe\" /d", "D:\\SOURCE\\Disk1\\setup.exe", "D:\\SOURCE\\Disk1", TRUE}},
     "D:\\SOURCE\\Disk1", {1}},
    {"RecordedCdromRootGivesMediaFolderBelowIt",
     {"win98", "cdrom D", "mrulist a", "mru a=D:\\", "media D:\\LM7100X\\DISK1\\", "media D:\\"}, {OK}, {Confirm},
     {{"\"D:\\LM7100X\\DISK1\\setup.exe\" /d", "D:\\LM7100X\\DISK1\\setup.exe", "D:\\LM7100X\\DISK1", TRUE}},
     "D:\\LM7100X\\DISK1", {1}},
    {"RecordedFixedRootIsTheMediaFolderItself",
     {"win98", "fixed E", "mrulist a", "mru a=E:\\", "media E:\\", "media E:\\LM7100X\\DISK1\\"}, {OK}, {Confirm},
     {{"\"E:\\setup.exe\" /d", "E:\\setup.exe", "E:\\", TRUE}}, "E:\\", {1}},
    {"DoubleByteFolderNameIsNotCutInsideACharacter",
     {"win98", "cdrom D", "mrulist a", "mru a=D:\\SOURCE\\" + kDoubleByteFolder, "media D:\\SOURCE\\Disk1\\"},
     {OK}, {Confirm},
     {{"\"D:\\SOURCE\\Disk1\\setup.exe\" /d", "D:\\SOURCE\\Disk1\\setup.exe", "D:\\SOURCE\\Disk1", TRUE}},
     "D:\\SOURCE\\Disk1", {1}},
    {"OnlyTheNewestEntryIsUsed",
     {"win98", "cdrom D", "mrulist ba", "mru a=D:\\SOURCE\\PRINTER\\", "mru b=D:\\OTHER\\PRINTER\\",
      "media D:\\SOURCE\\Disk1\\", "media D:\\OTHER\\Disk1\\"},
     {OK}, {Confirm},
     {{"\"D:\\OTHER\\Disk1\\setup.exe\" /d", "D:\\OTHER\\Disk1\\setup.exe", "D:\\OTHER\\Disk1", TRUE}},
     "D:\\OTHER\\Disk1", {1}},
    {"EmptyEntryOrderNamesTheUnnamedValue",
     {"win98", "cdrom D", "mrulist ", "mru =D:\\SOURCE\\PRINTER\\", "media D:\\SOURCE\\Disk1\\"}, {OK}, {Confirm},
     {{"\"D:\\SOURCE\\Disk1\\setup.exe\" /d", "D:\\SOURCE\\Disk1\\setup.exe", "D:\\SOURCE\\Disk1", TRUE}},
     "D:\\SOURCE\\Disk1", {1}},
    {"EmptyEntryOrderWithoutUnnamedValueMeansNoRecord",
     {"win98", "cdrom D", "mrulist ", "mru a=D:\\SOURCE\\PRINTER\\", "media D:\\SOURCE\\Disk1\\"}, {OK},
     {Confirm, Failed}, {}, "C:\\", {}},
    {"StringsWithoutTerminatorAreRead",
     {"win98", "cdrom D", "mru-raw MRUList=a", "mru-raw a=D:\\SOURCE\\PRINTER", "media D:\\SOURCE\\Disk1\\"}, {OK},
     {Confirm},
     {{"\"D:\\SOURCE\\Disk1\\setup.exe\" /d", "D:\\SOURCE\\Disk1\\setup.exe", "D:\\SOURCE\\Disk1", TRUE}},
     "D:\\SOURCE\\Disk1", {1}},
    // 260 bytes without a terminator fill the entry-order buffer.
    {"EntryOrderFillingItsBufferWithoutTerminatorIsTooLong",
     {"win98", "cdrom D", "mru-raw MRUList=a" + std::string(259, 'b'), "mru a=D:\\SOURCE\\PRINTER\\",
      "media D:\\SOURCE\\Disk1\\"},
     {OK}, {Confirm, Failed}, {}, "C:\\", {}},
    // 511 characters and the terminator: no room for the backslash.
    {"LocationWithoutRoomForBackslashIsNoRecord",
     {"win98", "cdrom D", "mrulist a", "mru a=D:\\" + std::string(508, 'P'), "media D:\\Disk1\\"}, {OK},
     {Confirm, Failed}, {}, "C:\\", {}, {}, kAllRoots},
    {"LocationOf510CharactersGetsItsBackslash",
     {"win98", "cdrom D", "mrulist a", "mru a=D:\\" + std::string(507, 'P'), "media D:\\Disk1\\"}, {OK},
     {Confirm}, {SetupIn("D:\\Disk1\\")}, "D:\\Disk1", {1}},
    // The candidate folder takes 259 characters and its terminator.
    {"RecordedRemovableOf259CharactersIsSearched",
     {"win98", "removable A", "mrulist a", "mru a=" + kRemovable259, "marker " + kRemovable259,
      "media " + kRemovable259},
     {OK, OK}, {Confirm, InsertDisk}, {SetupIn(kRemovable259)}, kRemovable259.substr(0, 258), {1}},
    {"RecordedRemovableTooLongIsNoRecord",
     {"win98", "removable A", "cdrom E", "mrulist a", "mru a=" + kRemovable260, "marker " + kRemovable260,
      "media " + kRemovable260, "media E:\\LM7100X\\DISK1\\"},
     {OK}, {Confirm}, {SetupIn("E:\\LM7100X\\DISK1\\")}, "E:\\LM7100X\\DISK1", {1}},
    {"RecordedWithoutInnerBackslashOf259CharactersIsTested",
     {"win98", "fixed D", "mrulist a", "mru a=" + kNoInner259, "media " + kNoInner259}, {OK}, {Confirm},
     {SetupIn(kNoInner259)}, kNoInner259.substr(0, 258), {1}},
    {"RecordedWithoutInnerBackslashTooLongIsNoRecord",
     {"win98", "fixed D", "cdrom E", "mrulist a", "mru a=" + kNoInner260, "media " + kNoInner260,
      "media E:\\LM7100X\\DISK1\\"},
     {OK}, {Confirm}, {SetupIn("E:\\LM7100X\\DISK1\\")}, "E:\\LM7100X\\DISK1", {1}},
    {"Disk1SiblingOf259CharactersIsTested",
     {"win98", "fixed D", "mrulist a", "mru a=" + kInner259 + "\\PRINTER\\", "media " + kInner259 + "\\Disk1\\"},
     {OK}, {Confirm}, {SetupIn(kInner259 + "\\Disk1\\")}, kInner259 + "\\Disk1", {1}},
    {"Disk1SiblingTooLongIsNoRecord",
     {"win98", "fixed D", "cdrom E", "mrulist a", "mru a=" + kInner260 + "\\PRINTER\\",
      "media " + kInner260 + "\\Disk1\\", "media E:\\LM7100X\\DISK1\\"},
     {OK}, {Confirm}, {SetupIn("E:\\LM7100X\\DISK1\\")}, "E:\\LM7100X\\DISK1", {1}},
    {"LocationTooLongForCandidateIsNoRecord",
     {"win98", "cdrom D", "cdrom E", "mrulist a", "mru a=D:\\" + kLong300 + "\\PRINTER\\",
      "media E:\\LM7100X\\DISK1\\"},
     {OK}, {Confirm},
     {{"\"E:\\LM7100X\\DISK1\\setup.exe\" /d", "E:\\LM7100X\\DISK1\\setup.exe", "E:\\LM7100X\\DISK1", TRUE}},
     "E:\\LM7100X\\DISK1", {1}},
    {"EntryOrderOf259CharactersIsRead",
     {"win98", "cdrom D", "mrulist a" + std::string(258, 'b'), "mru a=D:\\SOURCE\\PRINTER\\",
      "media D:\\SOURCE\\Disk1\\"},
     {OK}, {Confirm}, {SetupIn("D:\\SOURCE\\Disk1\\")}, "D:\\SOURCE\\Disk1", {1}},
    {"EntryOrderLongerThan259IsNoRecord",
     {"win98", "cdrom D", "mrulist a" + std::string(259, 'b'), "mru a=D:\\SOURCE\\PRINTER\\",
      "media D:\\SOURCE\\Disk1\\"},
     {OK}, {Confirm, Failed}, {}, "C:\\", {}},
    {"EntryOrderNamingAMissingValueIsNoRecord",
     {"win98", "cdrom D", "mrulist za", "mru a=D:\\SOURCE\\PRINTER\\", "media D:\\SOURCE\\Disk1\\"}, {OK},
     {Confirm, Failed}, {}, "C:\\", {}},
    // Types are not asked for: a value is its bytes, read up to the
    // first zero. Bytes that hold a path are a path; a number names the
    // value of its first byte; a list gives its first string; a path
    // with variables in it is taken as written, names no drive, and the
    // drive scan follows.
    {"LocationOfAnotherTypeIsReadAsItsBytes",
     {"win98", "cdrom D", "mrulist a", "mru-typed 3 a=D:\\SOURCE\\PRINTER", "media D:\\SOURCE\\Disk1\\"}, {OK},
     {Confirm},
     {{"\"D:\\SOURCE\\Disk1\\setup.exe\" /d", "D:\\SOURCE\\Disk1\\setup.exe", "D:\\SOURCE\\Disk1", TRUE}},
     "D:\\SOURCE\\Disk1", {1}},
    {"EntryOrderAsNumberNamesItsFirstByte",
     {"win98", "cdrom D", "mru-typed 4 MRUList=" + std::string("a\0\0\0", 4), "mru a=D:\\SOURCE\\PRINTER\\",
      "media D:\\SOURCE\\Disk1\\"},
     {OK}, {Confirm},
     {{"\"D:\\SOURCE\\Disk1\\setup.exe\" /d", "D:\\SOURCE\\Disk1\\setup.exe", "D:\\SOURCE\\Disk1", TRUE}},
     "D:\\SOURCE\\Disk1", {1}},
    {"EntryOrderNumberNamingNoValueIsNoRecord",
     {"win98", "cdrom D", "mru-typed 4 MRUList=" + std::string("\x07\0\0\0", 4), "mru a=D:\\SOURCE\\PRINTER\\",
      "media D:\\SOURCE\\Disk1\\"},
     {OK}, {Confirm, Failed}, {}, "C:\\", {}},
    {"LocationListGivesItsFirstString",
     {"win98", "cdrom D", "mrulist a",
      "mru-typed 7 a=" + std::string("D:\\SOURCE\\PRINTER\0D:\\OTHER\\PRINTER\0\0", 36),
      "media D:\\SOURCE\\Disk1\\", "media D:\\OTHER\\Disk1\\"},
     {OK}, {Confirm},
     {{"\"D:\\SOURCE\\Disk1\\setup.exe\" /d", "D:\\SOURCE\\Disk1\\setup.exe", "D:\\SOURCE\\Disk1", TRUE}},
     "D:\\SOURCE\\Disk1", {1}},
    {"LocationWithVariablesIsTakenAsWritten",
     {"win98", "cdrom D", "mrulist a", "mru-typed 2 a=" + std::string("%SOURCE%\\PRINTER\0", 17),
      "media D:\\LM7100X\\DISK1\\"},
     {OK}, {Confirm},
     {{"\"D:\\LM7100X\\DISK1\\setup.exe\" /d", "D:\\LM7100X\\DISK1\\setup.exe", "D:\\LM7100X\\DISK1", TRUE}},
     "D:\\LM7100X\\DISK1", {1}},
    {"LocationsKeyThatCannotBeOpenedIsNoRecord",
     {"win98", "cdrom D", "mrulist a", "mru a=D:\\SOURCE\\PRINTER\\", "mru-denied", "media D:\\SOURCE\\Disk1\\"},
     {OK}, {Confirm, Failed}, {}, "C:\\", {}},

    // Removable drives and the insert-disk dialogue.
    {"RecordedRemovableWithMarkerAsksAtOnce",
     {"win98", "removable A", "mrulist a", "mru a=A:\\", "marker A:\\", "media A:\\"}, {OK, OK},
     {Confirm, InsertDisk}, {{"\"A:\\setup.exe\" /d", "A:\\setup.exe", "A:\\", TRUE}}, "A:\\", {1}},
    // The last byte of A:\ソ is 0x5C, the trail byte of ソ: the path has
    // no trailing backslash yet and gets one.
    {"RecordedRemovableDoubleByteNameEndingIn5CGetsItsBackslash",
     {"win98", "removable A", "mrulist a", "mru a=A:\\" + kSo, "marker A:\\" + kSo + "\\",
      "media A:\\" + kSo + "\\"},
     {OK, OK}, {Confirm, InsertDisk}, {SetupIn("A:\\" + kSo + "\\")}, "A:\\" + kSo, {1}},
    // Giving up ends the search: no drive scan follows.
    // A lone lead byte at the end would pair with the backslash put after
    // it. The bytes behind the terminator must not be read either.
    {"LocationEndingInALoneLeadByteIsNoRecord",
     {"win98", "fixed D", "cdrom E", "mrulist a",
      "mru-typed 1 a=" + std::string("D:\\SOURCE\\\x83\0\\\0", 14), "media D:\\SOURCE\\Disk1\\",
      "media E:\\LM7100X\\DISK1\\"},
     {OK}, {Confirm}, {SetupIn("E:\\LM7100X\\DISK1\\")}, "E:\\LM7100X\\DISK1", {1}},
    {"RecordedRemovableGivenUpIsTheEnd",
     {"win98", "removable A", "mrulist a", "mru a=A:\\", "marker A:\\"}, {OK, CANCEL, OK},
     {Confirm, InsertDisk, Quit, Cancelled}, {}, "C:\\", {}, {}, std::vector<std::string>{"A:\\"}},
    {"RecordedRemovableWithoutMarkerFallsToScan",
     {"win98", "removable A", "cdrom E", "mrulist a", "mru a=A:\\", "media A:\\", "media E:\\LM7100X\\DISK1\\"},
     {OK}, {Confirm},
     {{"\"E:\\LM7100X\\DISK1\\setup.exe\" /d", "E:\\LM7100X\\DISK1\\setup.exe", "E:\\LM7100X\\DISK1", TRUE}},
     "E:\\LM7100X\\DISK1", {1}},
    {"CancelThenCancelAsksForTheDiskAgain",
     {"win98", "removable A", "marker A:\\", "media A:\\"}, {OK, CANCEL, CANCEL, OK},
     {Confirm, InsertDisk, Quit, InsertDisk}, {{"\"A:\\setup.exe\" /d", "A:\\setup.exe", "A:\\", TRUE}}, "A:\\",
     {1}},
    {"CancelThenOkGivesUp", {"win98", "removable A", "marker A:\\", "media A:\\"}, {OK, CANCEL, OK},
     {Confirm, InsertDisk, Quit, Cancelled}, {}, "C:\\", {}},
    {"WrongDiskAsksAgainUntilDiskOneIsIn",
     {"win98", "removable A", "marker A:\\", "file A:\\LM7100X.INI"}, {OK, OK, OK, OK},
     {Confirm, InsertDisk, InsertDisk, InsertDisk},
     {{"\"A:\\setup.exe\" /d", "A:\\setup.exe", "A:\\", TRUE}}, "A:\\", {1},
     {{3, {"eject A", "media A:\\"}}}},
    {"InsertDiskPromptThatCannotBeShownGivesUp", {"win98", "removable A", "marker A:\\"}, {OK},
     {Confirm, InsertDisk, Cancelled}, {}, "C:\\", {}},
    {"QuitQuestionThatCannotBeShownGivesUp", {"win98", "removable A", "marker A:\\"}, {OK, CANCEL},
     {Confirm, InsertDisk, Quit, Cancelled}, {}, "C:\\", {}},

    // The drive scan.
    {"ScanPassesOverRemovableWithoutMarker",
     {"win98", "removable A", "media A:\\", "cdrom F", "media F:\\LM7100X\\DISK1\\"}, {OK}, {Confirm},
     {{"\"F:\\LM7100X\\DISK1\\setup.exe\" /d", "F:\\LM7100X\\DISK1\\setup.exe", "F:\\LM7100X\\DISK1", TRUE}},
     "F:\\LM7100X\\DISK1", {1}},
    {"ScanTakesFirstQualifyingDrive",
     {"win98", "cdrom D", "file D:\\LM7100X\\DISK1\\SETUP.EXE", "media D:\\", "cdrom E",
      "media E:\\LM7100X\\DISK1\\", "removable F", "marker F:\\", "cdrom G", "media G:\\LM7100X\\DISK1\\"},
     {OK}, {Confirm},
     {{"\"E:\\LM7100X\\DISK1\\setup.exe\" /d", "E:\\LM7100X\\DISK1\\setup.exe", "E:\\LM7100X\\DISK1", TRUE}},
     "E:\\LM7100X\\DISK1", {1}, {}, std::vector<std::string>{"A:\\", "B:\\", "C:\\", "D:\\", "E:\\"}},
    {"ScanAsksForDiskInFirstRemovableWithMarker",
     {"win98", "removable B", "marker B:\\", "cdrom E", "media E:\\LM7100X\\DISK1\\"}, {OK, OK},
     {Confirm, InsertDisk}, {{"\"B:\\setup.exe\" /d", "B:\\setup.exe", "B:\\", TRUE}}, "B:\\", {1},
     {{1, {"media B:\\"}}}},
    {"ScanWithoutMediaFails", {"win98", "fixed D", "media D:\\LM7100X\\DISK1\\", "cdrom E"}, {OK},
     {Confirm, Failed}, {}, "C:\\", {}, {}, kAllRoots},

    // Starting the setup program.
    {"MediaFolderWithBlanksStartsItsOwnSetup",
     {"win98", "fixed D", "mrulist a", "mru a=D:\\My Disks\\PRINTER\\", "media D:\\My Disks\\Disk1\\",
      "file D:\\My.exe"},
     {OK}, {Confirm},
     {{"\"D:\\My Disks\\Disk1\\setup.exe\" /d", "D:\\My Disks\\Disk1\\setup.exe", "D:\\My Disks\\Disk1", TRUE}},
     "D:\\My Disks\\Disk1", {1}},
    {"FailedCreationOn98ShowsFailureAndPauses", {"win98", "cdrom D", "media D:\\LM7100X\\DISK1\\", "no-process"},
     {OK, OK}, {Confirm, Failed},
     {{"\"D:\\LM7100X\\DISK1\\setup.exe\" /d", "D:\\LM7100X\\DISK1\\setup.exe", "D:\\LM7100X\\DISK1", FALSE}},
     "D:\\LM7100X\\DISK1", {1}},
};

// The error mode of the caller, which RunSetup finds and gives back.
const UINT kCallerErrorMode = SEM_NOOPENFILEERRORBOX;

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// The order of the calls of one run, where it is fixed: the version query
// first; the printer repair before the product check; the media search's
// drive and file calls with critical errors failed, every box under the
// caller's error mode, which is also the mode at the end; the setup
// program created from the media folder made current, its handles closed
// at once; the pause last, after the failure notice of a failed start.
// The registry is read without asking for value types.
void ExpectCallOrder(const std::vector<std::string>& log) {
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(StartsWith(log[0], "GetVersionExA size=148")) << log[0];
    UINT mode = kCallerErrorMode;
    size_t productCheck = log.size(), lastRepair = 0, sleep = log.size(), directorySet = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        const std::string& line = log[i];
        SCOPED_TRACE(testing::Message() << "call " << i << ": " << line);
        if (StartsWith(line, "SetErrorMode ")) {
            mode = static_cast<UINT>(std::stoul(line.substr(13), nullptr, 16));
            EXPECT_TRUE(mode == SEM_FAILCRITICALERRORS || mode == kCallerErrorMode);
        } else if (StartsWith(line, "GetDriveTypeA ") || StartsWith(line, "SearchPathA ")) {
            EXPECT_EQ(mode, SEM_FAILCRITICALERRORS);
        } else if (StartsWith(line, "MessageBoxA ")) {
            EXPECT_EQ(mode, kCallerErrorMode);
        } else if (StartsWith(line, "RegQueryValueExA ")) {
            EXPECT_NE(line.find(" type=null "), std::string::npos);
        } else if (StartsWith(line, "RegOpenKeyExA \"HKLM\\SOFTWARE\\Kavro") && productCheck == log.size()) {
            productCheck = i;
        } else if (StartsWith(line, "EnumPrintersA ") || StartsWith(line, "OpenPrinterA ") ||
                   StartsWith(line, "GetPrinterA ") || StartsWith(line, "SetPrinterA ") ||
                   StartsWith(line, "ClosePrinter ") || StartsWith(line, "RegCreateKeyExA ")) {
            lastRepair = i;
        } else if (StartsWith(line, "SetCurrentDirectoryA ")) {
            directorySet = i;
        } else if (StartsWith(line, "CreateProcessA ")) {
            EXPECT_NE(line.find(" startup-size=68"), std::string::npos);
            if (line.size() < 5 || line.compare(line.size() - 5, 5, " -> 0") != 0) {
                std::vector<std::string> next(log.begin() + static_cast<long>(i) + 1,
                                              log.begin() + static_cast<long>(std::min(i + 3, log.size())));
                std::sort(next.begin(), next.end());
                EXPECT_EQ(next, (std::vector<std::string>{"CloseHandle process", "CloseHandle thread"}));
            }
        } else if (StartsWith(line, "Sleep ")) {
            EXPECT_EQ(sleep, log.size()) << "a second pause";
            sleep = i;
        }
    }
    EXPECT_EQ(mode, kCallerErrorMode) << "the error mode at the end";
    EXPECT_EQ(WorldErrorMode(), kCallerErrorMode);
    if (lastRepair != 0) {
        EXPECT_LT(lastRepair, productCheck);
    }
    if (sleep != log.size()) {
        EXPECT_EQ(sleep, log.size() - 1) << "the pause is the last call";
    }
    // On Windows 95/98 the setup program starts from the media folder.
    for (size_t i = 0; i < log.size(); ++i) {
        if (StartsWith(log[i], "CreateProcessA \"\"") && log[i].find("setup.exe") != std::string::npos) {
            EXPECT_LT(directorySet, i) << log[i];
        }
    }
}

class RunSetupScenario : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        WorldReset();
        StandinResetFaults();
        handles_ = StandinOpenHandles();
        blocks_ = StandinLiveBlocks();
    }
    void TearDown() override {
        WorldReset();
        StandinResetFaults();
    }
    int handles_ = 0;
    int blocks_ = 0;
};

TEST_P(RunSetupScenario, WholeDialogueAndStart) {
    const Scenario& s = GetParam();
    for (const std::string& line : s.world) ApplyLine(line);
    WorldAnswerBoxes(s.answers);
    WorldOnMessageBox([&s](int index) {
        for (const auto& change : s.atBox) {
            if (change.first == index) {
                for (const std::string& line : change.second) ApplyLine(line);
            }
        }
    });
    const bool windows9x = !s.world.empty() && s.world[0] == "win98";
    WorldSetErrorMode(kCallerErrorMode);

    RunSetup(nullptr, nullptr, nullptr, 0);
    ExpectCallOrder(WorldCalls());

    std::vector<WorldMessageBox> boxes = WorldMessageBoxes();
    std::ostringstream shown;
    for (const WorldMessageBox& box : boxes) shown << BoxName(box.text) << ' ';
    ASSERT_EQ(boxes.size(), s.boxes.size()) << "boxes shown: " << shown.str();
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "box " << i);
        EXPECT_EQ(boxes[i].owner, nullptr);
        EXPECT_EQ(boxes[i].caption, kBoxCaption);
        EXPECT_STREQ(BoxName(boxes[i].text), BoxName(TextAndFlags(s.boxes[i]).first));
        EXPECT_EQ(boxes[i].flags, TextAndFlags(s.boxes[i]).second);
    }

    std::vector<WorldProcess> starts = WorldProcesses();
    ASSERT_EQ(starts.size(), s.starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        const WorldProcess& p = starts[i];
        EXPECT_EQ(p.commandLine, s.starts[i].commandLine);
        EXPECT_EQ(p.program, s.starts[i].program);
        EXPECT_EQ(p.currentDirectory, s.starts[i].directory);
        EXPECT_EQ(p.result, s.starts[i].result);
        EXPECT_FALSE(p.applicationNameGiven);
        EXPECT_FALSE(p.processSecurityGiven);
        EXPECT_FALSE(p.threadSecurityGiven);
        EXPECT_EQ(p.inheritHandles, FALSE);
        EXPECT_EQ(p.creationFlags, 0u);
        EXPECT_FALSE(p.environmentGiven);
        EXPECT_FALSE(p.currentDirectoryGiven);
        EXPECT_EQ(p.startupSize, 68u);  // the 32-bit record's size
        EXPECT_TRUE(p.startupRestZero);
        // Not waited for: both handles are closed at once.
        EXPECT_EQ(p.processHandleClosed, p.result == TRUE);
        EXPECT_EQ(p.threadHandleClosed, p.result == TRUE);
    }

    EXPECT_EQ(WorldCurrentDirectory(), s.directoryAfter);
    EXPECT_EQ(WorldSleeps(), s.sleeps);
    if (s.driveQueries) {
        EXPECT_EQ(WorldDriveQueries(), *s.driveQueries);
    }

    // The repair runs on Windows 95/98 only, before anything else.
    std::vector<std::string> spooler = WorldSpoolerCalls();
    EXPECT_EQ(!spooler.empty(), windows9x);
    EXPECT_EQ(WorldVersionQuerySizes(), std::vector<DWORD>{148});

    for (const WorldKeyOpen& open : WorldKeyOpens()) {
        EXPECT_EQ(open.options, 0u) << open.path;
        EXPECT_EQ(open.access, static_cast<REGSAM>(KEY_READ)) << open.path;
    }
    // Every media test looks for both files, in one folder, with the
    // search-result buffer of 260 bytes.
    std::vector<WorldSearch> searches = WorldSearches();
    for (size_t i = 0; i < searches.size(); ++i) {
        EXPECT_LT(searches[i].path.size(), 260u);
        EXPECT_FALSE(searches[i].extensionGiven);
        EXPECT_EQ(searches[i].bufferLength, 260u);
        EXPECT_TRUE(searches[i].filePartGiven);
        if (searches[i].file == "LM7100X.INI") {
            ASSERT_LT(i + 1, searches.size());
            EXPECT_EQ(searches[i + 1].file, "SETUP.EXE");
            EXPECT_EQ(searches[i + 1].path, searches[i].path);
        }
    }
    for (const std::string& root : WorldDriveQueries()) EXPECT_EQ(root.size(), 3u) << root;
    EXPECT_EQ(StandinOpenHandles(), handles_);
    EXPECT_EQ(StandinLiveBlocks(), blocks_);
}

INSTANTIATE_TEST_SUITE_P(Launcher, RunSetupScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// The repair runs also when the product turns out to be set up.
TEST(RunSetup, RepairRunsEvenWhenProductIsSetUp) {
    WorldReset();
    WorldSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    WorldAddKey(HKEY_LOCAL_MACHINE, kProductKey);
    WorldPrinter printer;
    printer.name = "Lumora";
    printer.driver = "Kavro Lumora 7100X";
    printer.status = PRINTER_STATUS_USER_INTERVENTION;
    WorldAddPrinter(printer);

    RunSetup(nullptr, nullptr, nullptr, 0);

    EXPECT_EQ(WorldPrinters()[0].status, 0u);
    EXPECT_TRUE(WorldKeyExists(HKEY_CURRENT_CONFIG,
                               "System\\CurrentControlSet\\Control\\Print\\Printers\\Kavro Lumora 7100X"));
    ASSERT_FALSE(WorldKeyOpens().empty());
    EXPECT_EQ(WorldKeyOpens()[0].path, kProductKey);
    EXPECT_TRUE(WorldMessageBoxes().empty());
    WorldReset();
}

// Nothing is carried from one call to the next: a later call reads the
// registry afresh and starts with every flag false, and a value read
// into the static buffers ends where it ends, whatever a longer value of
// an earlier call left behind it.
TEST(RunSetup, LaterCallsStartAfresh) {
    WorldReset();
    for (const char* line : {"win98", "cdrom D", "mrulist a", "mru a=D:\\SOURCE\\PRINTER\\DEEPER",
                             "media D:\\SOURCE\\PRINTER\\Disk1\\", "media D:\\OTHER\\Disk1\\", "cdrom E",
                             "media E:\\LM7100X\\DISK1\\"}) {
        ApplyLine(line);
    }
    WorldAnswerBoxes({OK, OK, OK});
    RunSetup(nullptr, nullptr, nullptr, 0);
    WorldSetValue(HKEY_CURRENT_USER, kLocationsKey, "MRUList", REG_SZ, std::string("z\0", 2));
    RunSetup(nullptr, nullptr, nullptr, 0);
    ApplyLine("mru-raw MRUList=a");
    ApplyLine("mru-raw a=D:\\OTHER\\PRINTER");
    RunSetup(nullptr, nullptr, nullptr, 0);

    std::vector<WorldProcess> starts = WorldProcesses();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].commandLine, "\"D:\\SOURCE\\PRINTER\\Disk1\\setup.exe\" /d");
    EXPECT_EQ(starts[1].commandLine, "\"E:\\LM7100X\\DISK1\\setup.exe\" /d");
    EXPECT_EQ(starts[2].commandLine, "\"D:\\OTHER\\Disk1\\setup.exe\" /d");
    WorldReset();
}

}  // namespace

// Every failing call, injected: for each scenario, each kind of call the
// launcher makes and N = 1, 2, ... until the run makes no Nth call of the
// kind, call N fails. The run must end as the launcher's failure handling
// says and release everything it obtained. Where a failure has a
// counterpart in the world (a box that cannot be shown, a key that
// cannot be opened, a failed version query or process creation), the
// run must match the run in that world exactly; a failure inside the
// printer repair must change nothing of the rest, whose result is
// ignored; any other failure must still end the dialogue in one of its
// ends.
namespace faults {

struct Outcome {
    std::vector<std::pair<std::string, int>> boxes;  // name, answer
    std::vector<std::pair<std::string, BOOL>> starts;
    std::string directory;
    std::vector<DWORD> sleeps;
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.boxes == b.boxes && a.starts == b.starts && a.directory == b.directory && a.sleeps == b.sleeps;
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "boxes:";
    for (const auto& box : o.boxes) out << ' ' << box.first << '=' << box.second;
    out << "; starts:";
    for (const auto& start : o.starts) out << ' ' << start.first << (start.second ? "" : " (failed)");
    out << "; directory " << o.directory << "; sleeps " << o.sleeps.size();
    return out;
}

// Runs the scenario; world changes after its lines, answers as given,
// and one injected fault (n = 0: none).
Outcome RunWithFault(const Scenario& s, const std::vector<int>& answers, const std::function<void()>& change, StandinCall call,
            int n) {
    WorldReset();
    StandinResetFaults();
    for (const std::string& line : s.world) ApplyLine(line);
    if (change) change();
    WorldAnswerBoxes(answers);
    WorldOnMessageBox([&s](int index) {
        for (const auto& atBox : s.atBox) {
            if (atBox.first == index) {
                for (const std::string& line : atBox.second) ApplyLine(line);
            }
        }
    });
    WorldSetErrorMode(kCallerErrorMode);
    if (n != 0) StandinFailNthCall(call, n);
    RunSetup(nullptr, nullptr, nullptr, 0);
    Outcome o;
    for (const WorldMessageBox& box : WorldMessageBoxes()) o.boxes.emplace_back(BoxName(box.text), box.answer);
    for (const WorldProcess& p : WorldProcesses()) o.starts.emplace_back(p.commandLine, p.result);
    o.directory = WorldCurrentDirectory();
    o.sleeps = WorldSleeps();
    return o;
}

const StandinCall kLauncherCalls[] = {
    StandinCall::GetVersionExA,  StandinCall::RegOpenKeyExA,  StandinCall::RegQueryValueExA,
    StandinCall::RegCloseKey,    StandinCall::MessageBoxA,    StandinCall::GetSystemDirectoryA,
    StandinCall::GetDriveTypeA,  StandinCall::SearchPathA,    StandinCall::SetCurrentDirectoryA,
    StandinCall::CreateProcessA, StandinCall::EnumPrintersA,  StandinCall::OpenPrinterA,
    StandinCall::GetPrinterA,    StandinCall::SetPrinterA,    StandinCall::ClosePrinter,
    StandinCall::GlobalAlloc,    StandinCall::GlobalLock,     StandinCall::RegCreateKeyExA,
};

bool InRepairOnly(StandinCall call) {
    switch (call) {
    case StandinCall::EnumPrintersA:
    case StandinCall::OpenPrinterA:
    case StandinCall::GetPrinterA:
    case StandinCall::SetPrinterA:
    case StandinCall::ClosePrinter:
    case StandinCall::GlobalAlloc:
    case StandinCall::GlobalLock:
    case StandinCall::RegCreateKeyExA: return true;
    default: return false;
    }
}

// The ends a dialogue may have: nothing after a confirmation not given;
// on NT at most the companion program; on Windows 95/98 a start of the
// setup program, or the cancellation or the failure notice, as the last
// box (a failed start shows the failure notice and pauses).
void ExpectAnEnd(const Outcome& o, bool windows9x) {
    if (o.boxes.empty()) {
        EXPECT_TRUE(o.starts.empty());
        return;
    }
    EXPECT_EQ(o.boxes[0].first, std::string("Confirm"));
    if (o.boxes[0].second != IDOK) {
        EXPECT_EQ(o.boxes.size(), 1u);
        EXPECT_TRUE(o.starts.empty());
        return;
    }
    if (!windows9x) {
        EXPECT_EQ(o.boxes.size(), 1u);
        EXPECT_LE(o.starts.size(), 1u);
        EXPECT_TRUE(o.sleeps.empty());
        return;
    }
    const std::string last = o.boxes.back().first;
    bool started = o.starts.size() == 1 && o.starts[0].second;
    if (started) {
        EXPECT_TRUE(last == "Confirm" || last == "InsertDisk") << o;
        EXPECT_EQ(o.sleeps, std::vector<DWORD>{1});
    } else if (o.starts.size() == 1) {
        EXPECT_EQ(last, "Failed") << o;
        EXPECT_EQ(o.sleeps, std::vector<DWORD>{1});
    } else {
        EXPECT_TRUE(o.starts.empty());
        EXPECT_TRUE(last == "Cancelled" || last == "Failed") << o;
        EXPECT_TRUE(o.sleeps.empty());
    }
}

}  // namespace faults

TEST_P(RunSetupScenario, EveryFailingCallEndsAsItsFailureHandlingSays) {
    using namespace faults;
    const Scenario& s = GetParam();
    const bool windows9x = !s.world.empty() && s.world[0] == "win98";
    const Outcome baseline = RunWithFault(s, s.answers, nullptr, StandinCall::Count, 0);

    for (StandinCall call : kLauncherCalls) {
        for (int n = 1; n <= 200; ++n) {
            SCOPED_TRACE(testing::Message() << StandinCallName(call) << " call " << n << " fails");
            const Outcome o = RunWithFault(s, s.answers, nullptr, call, n);
            const bool reached = StandinCallCount(call) >= n;
            const std::vector<WorldKeyOpen> opens = WorldKeyOpens();
            StandinResetFaults();
            ExpectCallOrder(WorldCalls());

            ExpectEverythingReleased(handles_, blocks_);
            for (const WorldProcess& p : WorldProcesses()) {
                EXPECT_EQ(p.processHandleClosed, p.result == TRUE);
                EXPECT_EQ(p.threadHandleClosed, p.result == TRUE);
            }
            ExpectAnEnd(o, windows9x && !(call == StandinCall::GetVersionExA && n == 1));
            if (!reached) {
                EXPECT_EQ(o, baseline);
                break;
            }

            if (InRepairOnly(call) || call == StandinCall::RegCloseKey) {
                EXPECT_EQ(o, baseline);  // results not looked at
            } else if (call == StandinCall::MessageBoxA) {
                std::vector<int> answers = s.answers;
                if (answers.size() < static_cast<size_t>(n)) answers.resize(n, 0);
                answers[n - 1] = 0;  // the box that could not be shown
                EXPECT_EQ(o, RunWithFault(s, answers, nullptr, StandinCall::Count, 0));
            } else if (call == StandinCall::GetVersionExA) {
                EXPECT_EQ(o, RunWithFault(s, s.answers, [] { WorldFailVersionQuery(); }, StandinCall::Count, 0));
            } else if (call == StandinCall::CreateProcessA) {
                EXPECT_EQ(o, RunWithFault(s, s.answers, [] { WorldFailProcessCreation(); }, StandinCall::Count, 0));
            } else if (call == StandinCall::RegOpenKeyExA) {
                ASSERT_GE(opens.size(), static_cast<size_t>(n));
                const WorldKeyOpen denied = opens[n - 1];
                EXPECT_EQ(o, RunWithFault(s, s.answers, [&] { WorldDenyKey(denied.root, denied.path); }, StandinCall::Count,
                                 0));
            } else if (call == StandinCall::GetSystemDirectoryA) {
                // No system directory, nothing to start it from.
                Outcome expected = baseline;
                expected.starts.clear();
                EXPECT_EQ(o, expected);
            } else if (call == StandinCall::SetCurrentDirectoryA) {
                // Its result is not tested: the same start, from where the caller was.
                Outcome expected = baseline;
                expected.directory = "C:\\";
                EXPECT_EQ(o, expected);
            }
        }
    }
    WorldReset();
}
