// The description compiler's export, as a printer driver calls it.
//
// Compiles the description file at path (or takes its image from the
// cache file beside it) and copies the image into buffer when buffer is
// not null and bufferLength equals the image's length: result 1.
// Otherwise stores the image's length behind requiredLength (when that is
// not null): result 0. When no image can be had the result is 0 and
// neither buffer nor *requiredLength is touched.
#pragma once

#include "../platform/win32.h"

#if defined(_WIN32)
#define QTR32V1_EXPORT  // exported through QTR32V1.def, at ordinal 16
#else
#define QTR32V1_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QTR32V1_EXPORT BOOL WINAPI LoadQTRInfo(LPCSTR path, LPVOID buffer, DWORD bufferLength,
                                                 LPDWORD requiredLength);

typedef BOOL(WINAPI* LoadQTRInfoFunction)(LPCSTR path, LPVOID buffer, DWORD bufferLength,
                                          LPDWORD requiredLength);
