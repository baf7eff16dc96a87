// The one header through which library code reaches the Win32 API.
// On Windows it is the real API; elsewhere our own stand-in, which
// implements the few calls the libraries make over POSIX and a
// simulated world that tests can steer.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "standin/win32_standin.h"
#endif
