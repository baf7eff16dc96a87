// The stand-in's simulated Windows, for the setup launcher: version
// query, system directory, registry, error mode, drives and file search, current
// directory, process creation, Sleep, message boxes, the ANSI code
// page's lead bytes, the platform's string calls, and the print spooler.
// Declarations follow the documented Win32 contracts; constant values
// are the documented ones. Tests steer the world through world_control.h.
#pragma once

#include <cstdarg>

#define WINAPIV

// Declares the types, constants and calls through which a program reaches the registry, drives,
// processes, message boxes and printers; it defines no functions. It uses DWORD, HANDLE and WINAPI
// without including their header, so it must come after them, as it does at the end of
// win32_standin.h. Registry calls return their error code directly, while BOOL calls return FALSE
// on failure. Registry keys and printers are opened through an output parameter and have closing
// calls of their own.
typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef HANDLE* LPHANDLE;
typedef void* PSECURITY_DESCRIPTOR;

// Version query.
#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

typedef struct _OSVERSIONINFOA {
    // The caller sets this to the struct's size before GetVersionExA: five DWORDs and 128
    // characters make 148 bytes.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

// Registry. The predefined roots are the documented values, sign-extended
// as on 64-bit Windows.
typedef struct HKEY__* HKEY;
// HKEY points to a struct of its own, so C++ rejects a plain HANDLE where a key is expected.
typedef HKEY* PHKEY;

// The cast through LONG makes the value negative before it is widened: on a 64-bit build this root
// becomes 0xFFFFFFFF80000000.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
// A combined mask: its low bits 0x19 are KEY_QUERY_VALUE, KEY_ENUMERATE_SUB_KEYS and KEY_NOTIFY,
// so it grants no writing.
#define KEY_READ 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
// RegCreateKeyExA reports one of these two through its disposition parameter.
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define ERROR_MORE_DATA 234L
#define ERROR_BADKEY 1010L
#define ERROR_INVALID_PRINTER_NAME 1801L

// Error mode.
#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOOPENFILEERRORBOX 0x8000u

// Drives.
#define DRIVE_UNKNOWN 0u
// The drive types are consecutive values, not bits, so compare them with ==.
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

// Processes.
typedef struct _STARTUPINFOA {
    // Holds the struct's size, set by the caller; with 8-byte pointers that is 104, padding
    // included.
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
    // After a successful CreateProcessA the caller owns both handles and must close each; the two
    // ids need no closing.
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Message boxes.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
// The icons share one four-bit field and are not single bits: 0x30 contains both 0x10 and 0x20.
// Mask with 0xF0 and compare, or a test for MB_ICONHAND also matches MB_ICONEXCLAMATION.
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u

// Neither answer is 0, which MessageBoxA returns when the box cannot be shown.
#define IDOK 1
#define IDCANCEL 2

// Print spooler.
#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ENUM_NAME 0x00000008u

#define PRINTER_ACCESS_ADMINISTER 0x00000004u
#define PRINTER_ACCESS_USE 0x00000008u
#define PRINTER_ALL_ACCESS 0x000F000Cu

// Status values are bits that can be set together: 0x82 is both offline and in error.
#define PRINTER_STATUS_PAUSED 0x00000001u
#define PRINTER_STATUS_ERROR 0x00000002u
#define PRINTER_STATUS_PAPER_JAM 0x00000008u
#define PRINTER_STATUS_OFFLINE 0x00000080u
#define PRINTER_STATUS_USER_INTERVENTION 0x00100000u

// Left incomplete, so code can pass pointers to it but cannot read its fields or take its size.
typedef struct _devicemodeA DEVMODEA, *LPDEVMODEA;

typedef struct _PRINTER_INFO_2A {
    // The strings lie in the same buffer that the caller gave for the struct, so they last only as
    // long as it does, and the buffer must be larger than the struct.
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    LPDEVMODEA pDevMode;
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2A, *PPRINTER_INFO_2A, *LPPRINTER_INFO_2A;

typedef struct _PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    LPDEVMODEA pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSA, *PPRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);

// Zero is success here, so a bare if on the result is true on failure, the reverse of the BOOL
// calls.
LSTATUS WINAPI RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// dataSize is the buffer's capacity on entry and the value's size on return; a buffer that is too
// small gives ERROR_MORE_DATA.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize);
LSTATUS WINAPI RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                               REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// An injected failure still releases the key, so the call must not be repeated for it.
LSTATUS WINAPI RegCloseKey(HKEY key);

// Replaces the whole mode and returns the former one, which the caller keeps to restore it.
UINT WINAPI SetErrorMode(UINT mode);
UINT WINAPI GetDriveTypeA(LPCSTR root);
// filePart receives a pointer into buffer, so it is valid only while the buffer is.
DWORD WINAPI SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD bufferLength, LPSTR buffer,
                         LPSTR* filePart);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path);
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                           LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD creationFlags,
                           LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION processInformation);
void WINAPI Sleep(DWORD milliseconds);

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// A scan for a backslash must skip two bytes after a lead byte, since the second byte may equal a
// backslash.
BOOL WINAPI IsDBCSLeadByte(BYTE testChar);
int WINAPI lstrlenA(LPCSTR text);
LPSTR WINAPI lstrcpyA(LPSTR to, LPCSTR from);
// maxLength includes the terminator: with 4, "printer" is copied as "pri".
LPSTR WINAPI lstrcpynA(LPSTR to, LPCSTR from, int maxLength);
LPSTR WINAPI lstrcatA(LPSTR to, LPCSTR from);
int WINAPI lstrcmpA(LPCSTR first, LPCSTR second);
// Formats %s, %c, %d, %i, %u, %x, %X, %lu and the like, as wsprintfA does;
// writes at most 1024 bytes with the terminator.
int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...);

// Usually called twice: first without a buffer to learn needed, then with that many bytes. An
// injected failure reports neither needed nor returned, so set both to 0 beforehand.
BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed,
                          LPDWORD returned);
BOOL WINAPI OpenPrinterA(LPSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults);
BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed);
BOOL WINAPI SetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command);
BOOL WINAPI ClosePrinter(HANDLE printer);

}  // extern "C"
