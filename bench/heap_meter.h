// Counts the heap bytes in use while metering is on, through the C
// library's allocator, which this program replaces with thin wrappers.
// Everything the libraries allocate goes through it: GlobalAlloc blocks
// are malloc blocks in the stand-in. Views of files are left out, so the
// figure is a call's memory, the mapping aside.
#pragma once

#include <cstdint>

struct HeapFigures {
    int64_t PeakBytes;    // highest use above the start, in usable bytes
    int64_t Allocations;
};

void StartHeapMeter();
HeapFigures StopHeapMeter();
