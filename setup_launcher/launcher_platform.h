// The Win32 API as the launcher uses it: the platform header, plus the
// print spooler, which the lean Windows headers leave out.
#pragma once

#include "../platform/win32.h"

#ifdef _WIN32
#include <winspool.h>
#endif
