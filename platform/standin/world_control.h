// Steering of the simulated Windows for tests (native build only): what
// the world holds before a call, and what it was told during one.
//
// The world is used and steered from one thread. WorldReset gives an
// empty NT-family system: version query succeeding with platform NT 5.1,
// system directory C:\WINDOWS\SYSTEM32, current directory C:\, code page
// 932, drive C: fixed and every other letter without a root, no files,
// no registry keys but the predefined roots, no printers, no answers for
// message boxes (a box without an answer cannot be shown: MessageBoxA
// gives 0), process creation succeeding for programs that exist, error
// mode 0.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win32_standin.h"

void WorldReset();

// Every call made to the simulated Windows since WorldReset, in order,
// one line each. A call that gives a number or a status shows it after
// "->"; one that only succeeds or fails has " -> 0" behind it when it
// failed:
//   GetVersionExA size=148
//   GetSystemDirectoryA size=260 -> 19
//   RegOpenKeyExA "HKLM\PATH" options=0x0 access=0x20019 -> 2
//   RegQueryValueExA "NAME" type=null size=260 -> 0     (type wanted: type=given)
//   RegCreateKeyExA "HKCC\PATH" reserved=0 class="" options=0x0 access=0xF003F security=null
//       disposition=given -> 0                  (one line)
//   RegCloseKey
//   GlobalAlloc flags=0x42 size=372 -> block 1   (movable blocks by number)
//   GlobalLock block 1 | GlobalUnlock block 1 | GlobalFree block 1
//   SetErrorMode 0x1 -> 0x0                     (the mode it gives back)
//   GetDriveTypeA "A:\" -> 2
//   SearchPathA "FOLDER" "FILE" -> found | not found
//   MessageBoxA flags=0x10041 -> 1              (the answer)
//   SetCurrentDirectoryA "PATH"
//   CreateProcessA "COMMAND LINE" startup-size=68
//   CloseHandle process | CloseHandle thread     (of a created process)
//   Sleep 1
// and the spooler's lines as WorldSpoolerCalls gives them.
std::vector<std::string> WorldCalls();

// The calling process's error mode, as SetErrorMode finds it.
void WorldSetErrorMode(UINT mode);
UINT WorldErrorMode();

// Version query and system.
void WorldSetVersion(DWORD platformId, DWORD major, DWORD minor);
void WorldFailVersionQuery();
// The size fields that GetVersionExA was given, in order.
std::vector<DWORD> WorldVersionQuerySizes();
void WorldSetSystemDirectory(const std::string& path);
std::string WorldSystemDirectory();
// The ANSI code page: 932 has Shift-JIS lead bytes; any other, none.
void WorldSetCodePage(UINT codePage);

// Registry. Paths are below a predefined root, without leading backslash;
// names of keys and values compare without regard to case. Adding a key
// adds its parents.
void WorldAddKey(HKEY root, const std::string& path);
// A value stored exactly as given, terminator or not.
void WorldSetValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                   const std::string& bytes);
// A REG_SZ value with its terminator.
void WorldSetString(HKEY root, const std::string& path, const std::string& name, const std::string& text);
// The key exists (it is added) but every open or create of it is refused.
void WorldDenyKey(HKEY root, const std::string& path);
bool WorldKeyExists(HKEY root, const std::string& path);

struct WorldKeyOpen {
    HKEY root;
    std::string path;
    DWORD options;
    REGSAM access;
    LONG result;
};
std::vector<WorldKeyOpen> WorldKeyOpens();

struct WorldKeyCreation {
    HKEY root;
    std::string path;
    DWORD reserved;
    bool classGiven;
    std::string keyClass;
    DWORD options;
    REGSAM access;
    bool securityGiven;
    bool dispositionWanted;
    LONG result;
};
std::vector<WorldKeyCreation> WorldKeyCreations();

// Drives and files. A file is named by its full path ("D:\X\SETUP.EXE");
// its folders exist with it. Letters may be given in either case.
void WorldSetDriveType(char letter, UINT type);
void WorldAddFile(const std::string& path);
void WorldRemoveFile(const std::string& path);
// Takes every file off the drive, as when its disk is taken out.
void WorldClearDrive(char letter);
// The roots GetDriveTypeA was asked about, in order.
std::vector<std::string> WorldDriveQueries();

struct WorldSearch {
    std::string path;  // "(null)" when none was given
    std::string file;
    bool extensionGiven;
    DWORD bufferLength;
    bool filePartGiven;
    DWORD result;
};
std::vector<WorldSearch> WorldSearches();

// The calling process's current directory, as GetCurrentDirectoryA gives it.
void WorldSetCurrentDirectory(const std::string& path);
std::string WorldCurrentDirectory();

// Message boxes: the boxes since WorldReset get these answers, in order;
// a box beyond them cannot be shown and gives 0. The 10000th box since
// WorldReset ends the program: a dialogue that long never ends.
void WorldAnswerBoxes(const std::vector<int>& answers);
// Called as box number index (from 0) is shown, before its answer; a
// test changes the world here, as a user changes disks at a prompt.
void WorldOnMessageBox(std::function<void(int index)> hook);

struct WorldMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT flags;
    int answer;
};
std::vector<WorldMessageBox> WorldMessageBoxes();

// Processes. Without an application name the program is found in the
// command line as Windows finds it: up to the closing quotation mark, or
// else the shortest blank-separated beginning that names an existing
// file (".exe" added where no extension is given). Creation fails when
// no program exists, or for every call after WorldFailProcessCreation.
void WorldFailProcessCreation();

struct WorldProcess {
    bool applicationNameGiven;
    std::string commandLine;
    std::string program;  // the program found; empty when none
    bool processSecurityGiven;
    bool threadSecurityGiven;
    BOOL inheritHandles;
    DWORD creationFlags;
    bool environmentGiven;
    bool currentDirectoryGiven;
    std::string currentDirectory;  // where the new process starts
    DWORD startupSize;
    bool startupRestZero;  // every field of the start-up record but cb is zero
    BOOL result;
    bool processHandleClosed;
    bool threadHandleClosed;
};
std::vector<WorldProcess> WorldProcesses();

std::vector<DWORD> WorldSleeps();

// Print spooler: local printers, in enumeration order.
struct WorldPrinter {
    std::string name;
    std::string driver;
    DWORD status = 0;
    std::string port = "LPT1:";
    std::string comment;
    DWORD attributes = 0x40;  // local
    DWORD priority = 1;
    DWORD jobs = 0;
    bool opensWithNullHandle = false;  // OpenPrinterA succeeds but gives no handle
    // The enumeration's record gives no printer name or no driver name.
    bool listedWithoutName = false;
    bool listedWithoutDriver = false;
};
void WorldAddPrinter(const WorldPrinter& printer);
void WorldRemovePrinter(const std::string& name);
std::vector<WorldPrinter> WorldPrinters();
// Called as EnumPrintersA call number index (from 0) begins; a test adds
// or removes printers here, as others do between two calls.
void WorldOnEnumPrinters(std::function<void(int index)> hook);
// A faulty spooler: the listing reports this many records more than it
// wrote into the buffer.
void WorldListMoreRecordsThanWritten(int extra);

// Every spooler call, one line each, as
//   EnumPrintersA flags=2 name=null level=2 size=0
//   OpenPrinterA "name" datatype=null devmode=null access=0xF000C
//   GetPrinterA "name" level=2 buffer=null size=0
//   SetPrinterA "name" level=2 command=0 status=0x0 others=as-read
//   ClosePrinter "name"
// followed by " -> 0" when the call failed. For SetPrinterA, others= says
// whether every field but Status came back as GetPrinterA gave it.
std::vector<std::string> WorldSpoolerCalls();
