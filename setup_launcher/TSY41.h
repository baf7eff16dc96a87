// The setup launcher's exports, as an installer calls them.
//
// RunSetup (ordinal 2), called in the rundll32 manner: launches the setup
// of Tessaly for the Kavro Lumora 7100X unless the product is registered
// for the model already. Its four arguments are not used. It returns when
// the setup program has been started (not when it ends), or when the
// user declined or gave up. On Windows 95/98 a setup program that cannot
// be found or started is reported in a message box; on NT-family systems
// a companion program that cannot be started is not reported, and the
// printer repair of Windows 95/98 reports nothing.
//
// DllEntryPoint (ordinal 1): returns TRUE and does nothing else. It is
// not the module's load-time entry point.
#pragma once

#include "../platform/win32.h"

#if defined(_WIN32)
#define TSY41_EXPORT  // exported through TSY41.def
#else
#define TSY41_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TSY41_EXPORT void WINAPI RunSetup(HWND window, HINSTANCE instance, LPSTR commandLine, int show);
extern "C" TSY41_EXPORT BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);

typedef void(WINAPI* RunSetupFunction)(HWND window, HINSTANCE instance, LPSTR commandLine, int show);
typedef BOOL(WINAPI* DllEntryPointFunction)(HINSTANCE module, DWORD reason, LPVOID reserved);
