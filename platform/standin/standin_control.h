// Controls of the stand-in for tests: counts of what is open, and fault
// injection ("make the Nth call of this kind fail"). Only the native
// build has them; tests that use them are native-only.
#pragma once

#include <cstddef>
#include <cstdint>

enum class StandinCall : int {
    GlobalAlloc,
    GlobalLock,
    CreateFileA,
    GetFileSize,
    GetFileTime,
    CreateFileMappingA,
    MapViewOfFile,
    WriteFile,  // fails after writing half of what was asked
    // The simulated Windows of the setup launcher (world_control.h).
    EnumPrintersA,  // fails without reporting a size or a count
    OpenPrinterA,
    GetPrinterA,    // fails without reporting a size
    SetPrinterA,
    RegOpenKeyExA,
    RegCreateKeyExA,
    // Added later; the order above is kept for tests that name kinds by number.
    SetFileTime,
    ClosePrinter,       // reports failure; the handle is released all the same
    RegQueryValueExA,   // ERROR_ACCESS_DENIED, nothing stored
    RegCloseKey,        // reports failure; the key is released all the same
    MessageBoxA,        // the box cannot be shown: 0
    CreateProcessA,
    GetVersionExA,
    GetSystemDirectoryA,  // 0
    GetDriveTypeA,        // DRIVE_UNKNOWN
    SearchPathA,          // 0: not found
    SetCurrentDirectoryA,
    Count
};

// The kind's name, as tests print it ("GlobalAlloc"); null for Count.
const char* StandinCallName(StandinCall call);

extern "C" {

// The Nth call (counted from 1 after this) of the kind fails; 0 disarms.
void StandinFailNthCall(StandinCall call, int n);
// Disarms every fault and restarts the call counts.
void StandinResetFaults(void);
// How many calls of the kind were made since the last reset.
int StandinCallCount(StandinCall call);

// What is open now: handles (files, mappings and the world's), views of
// files, memory blocks.
int StandinOpenHandles(void);
int StandinOpenViews(void);
int StandinLiveBlocks(void);
// Of the handles: registry keys and printers open now.
int StandinOpenKeys(void);
int StandinOpenPrinters(void);
// Locks of movable blocks not yet undone by GlobalUnlock.
int StandinLockedBlocks(void);
// The most bytes that memory blocks held at once since the last reset of
// that figure; views of files are not blocks.
size_t StandinPeakBlockBytes(void);
void StandinResetPeakBlockBytes(void);

}
