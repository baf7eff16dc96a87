// Controls of the stand-in for tests: counts of what is open, and fault
// injection ("make the Nth call of this kind fail"). Only the native
// build has them; tests that use them are native-only.
#pragma once

#include <cstddef>
#include <cstdint>

// Every kind of call that can be made to fail, with what its failure
// does where that is not plain. One list: the enum and the names come
// from it.
#define STANDIN_CALLS(X)                                                      \
    X(GlobalAlloc)                                                            \
    X(GlobalLock)                                                             \
    X(CreateFileA)                                                            \
    X(GetFileSize)                                                            \
    X(GetFileTime)                                                            \
    X(CreateFileMappingA)                                                     \
    X(MapViewOfFile)                                                          \
    X(WriteFile)            /* fails after writing half of what was asked */  \
    /* The simulated Windows of the setup launcher (world_control.h). */      \
    X(EnumPrintersA)        /* fails without reporting a size or a count */   \
    X(OpenPrinterA)                                                           \
    X(GetPrinterA)          /* fails without reporting a size */              \
    X(SetPrinterA)                                                            \
    X(RegOpenKeyExA)                                                          \
    X(RegCreateKeyExA)                                                        \
    X(SetFileTime)                                                            \
    X(ClosePrinter)         /* reports failure; the handle is released */     \
    X(RegQueryValueExA)     /* ERROR_ACCESS_DENIED, nothing stored */         \
    X(RegCloseKey)          /* reports failure; the key is released */        \
    X(MessageBoxA)          /* the box cannot be shown: 0 */                  \
    X(CreateProcessA)                                                         \
    X(GetVersionExA)                                                          \
    X(GetSystemDirectoryA)  /* 0 */                                           \
    X(GetDriveTypeA)        /* DRIVE_UNKNOWN */                               \
    X(SearchPathA)          /* 0: not found */                                \
    X(SetCurrentDirectoryA)

enum class StandinCall : int {
#define STANDIN_CALL_ENUM(name) name,
    STANDIN_CALLS(STANDIN_CALL_ENUM)
#undef STANDIN_CALL_ENUM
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
