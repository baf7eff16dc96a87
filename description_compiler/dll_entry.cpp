// The module entry point: the library keeps no state, so every
// notification simply succeeds.
#include "../platform/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
