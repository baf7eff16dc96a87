// Counts the heap bytes in use while metering is on. Natively through
// the C library's allocator, which this program replaces with thin
// wrappers: everything the libraries allocate goes through it, since
// GlobalAlloc blocks are malloc blocks in the stand-in. Views of files
// are left out, so the figure is a call's memory, the mapping aside.
//
// On Windows only the GlobalAlloc blocks of the DLL given to
// MeterGlobalBlocksOf are counted, at their GlobalSize (the bytes asked
// for): the DLL allocates nothing else, and its views are mappings.
#pragma once

#include <cstdint>

struct HeapFigures {
    int64_t PeakBytes;    // highest use above the start, in usable bytes; -1: not measured
    int64_t Allocations;
};

void StartHeapMeter();
HeapFigures StopHeapMeter();

#ifdef _WIN32
// Points the GlobalAlloc and GlobalFree entries of the module's import
// table at counting wrappers; false when it finds not both.
bool MeterGlobalBlocksOf(void* module);
#endif
