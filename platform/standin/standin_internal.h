// Shared by the stand-in's own sources; not for library code.
#pragma once

#include "standin_control.h"
#include "win32_standin.h"

// Every stand-in handle begins with this header, so CloseHandle can
// release any kind of object.
struct StandinHandleHeader {
    void (*destroy)(StandinHandleHeader* self);
};

// Counts a new handle and returns it as a HANDLE.
HANDLE StandinNewHandle(StandinHandleHeader* object);
// Whether this call of the kind is the one chosen to fail.
bool StandinFailCall(StandinCall call);
void StandinCountView(int delta);

// The simulated world's ordered log of calls (world.cpp): memory block
// calls go there too, each block by its number, counted from 1 after the
// world's reset. Nothing is written before tests first reset the world.
void StandinLogCall(const char* line);
int StandinNewBlockNumber();
