// The module's load-time entry point. The launcher does no work at load
// or unload and needs no runtime prepared, so every notification simply
// succeeds.
#include "../platform/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
