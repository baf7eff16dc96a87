// A test double of the print spooler for the end-to-end tests under Wine,
// which keeps no printer status. It lists the local printers of
// C:\tsy41test\printers.txt (one "name|driver|status in hex" a line) and
// writes every call to C:\tsy41test\spooler.log, one line each:
//   EnumPrintersA flags=2 name=null level=2 size=0 -> 0
//   OpenPrinterA "name" datatype=null devmode=null access=0xF000C
//   GetPrinterA "name" level=2 buffer=null size=0 -> 0
//   SetPrinterA "name" level=2 command=0 status=0x0 others=as-read
//   ClosePrinter "name"
// (" -> 0" for a failed call). A size equal to the one the double asked
// for is written as size=needed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One usable line of printers.txt; status goes unchanged into the Status field of the record that
// Fill writes.
struct Printer {
    std::string name, driver;
    DWORD status;
};

// An array and not a pointer, so that sizeof kPort in InfoSize counts the text with its ending
// zero: 6 bytes.
const char kPort[] = "LPT1:";

// Reads the file afresh on every call, so a test can change the printers between two calls. A
// missing file gives an empty list.
std::vector<Printer> ReadPrinters() {
    std::vector<Printer> printers;
    FILE* file = fopen("C:\\tsy41test\\printers.txt", "rb");
    if (file == nullptr) return printers;
    char line[1024];
    while (fgets(line, sizeof line, file)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // Name ends at the first bar and status starts after the last, so a driver may itself hold
        // bars: "A|B|C|2" gives name "A", driver "B|C", status 2. Lines with fewer than two bars
        // are skipped.
        size_t a = text.find('|'), b = text.rfind('|');
        if (a == std::string::npos || a == b) continue;
        // Base 16 with or without 0x: "80" gives 128. Text that is no hex number gives 0.
        printers.push_back({text.substr(0, a), text.substr(a + 1, b - a - 1),
                            static_cast<DWORD>(strtoul(text.substr(b + 1).c_str(), nullptr, 16))});
    }
    fclose(file);
    return printers;
}

// Opens, appends and closes for each line, so a test can read the log while the program under test
// still runs. If the log cannot be opened the line is dropped and the spooler call goes on as
// usual.
void Log(const std::string& line, BOOL result) {
    std::string text = line + (result ? "" : " -> 0") + "\n";
    HANDLE file = CreateFileA("C:\\tsy41test\\spooler.log", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string Quoted(const char* text) { return text == nullptr ? "null" : "\"" + std::string(text) + "\""; }

// Must count exactly what Fill places. For name "P1" and driver "Drv" that is the structure plus 3
// + 6 + 4 + 7 = 20 bytes of text.
DWORD InfoSize(const Printer& p) {
    // Name, port, driver, and seven empty strings.
    return static_cast<DWORD>(sizeof(PRINTER_INFO_2A) + p.name.size() + 1 + sizeof kPort + p.driver.size() + 1 + 7);
}

// Fills a record, its strings placed downwards from end.
LPBYTE Fill(PRINTER_INFO_2A* r, const Printer& p, LPBYTE end) {
    // Moves end down by the text and its zero, then copies there. The pointers point into the
    // caller's buffer, so they hold only as long as that buffer does.
    auto put = [&end](const std::string& text) {
        end -= text.size() + 1;
        memcpy(end, text.c_str(), text.size() + 1);
        return reinterpret_cast<LPSTR>(end);
    };
    // Leaves server name, devmode, security descriptor, times, job count and speed at zero or
    // null, which OthersAsRead expects to find again.
    memset(r, 0, sizeof *r);
    r->pPrinterName = put(p.name);
    r->pPortName = put(kPort);
    r->pDriverName = put(p.driver);
    // These seven are empty strings, not null pointers; each takes the one byte InfoSize counts
    // for it.
    r->pShareName = put("");
    r->pComment = put("");
    r->pLocation = put("");
    r->pSepFile = put("");
    r->pPrintProcessor = put("");
    r->pDatatype = put("");
    r->pParameters = put("");
    r->Attributes = PRINTER_ATTRIBUTE_LOCAL;
    r->Priority = 1;
    r->DefaultPriority = 1;
    r->Status = p.status;
    // The lowest byte used, from which the next record's strings go on downwards.
    return end;
}

// A null pointer matches nothing, not even the empty string.
bool Same(const char* given, const std::string& expected) { return given != nullptr && expected == given; }

// Tells whether a caller gave back the record Fill made, apart from Status, which SetPrinterA logs
// by itself. Strings are compared by content, so copies held elsewhere also pass. A change to a
// value in Fill needs the same change here.
bool OthersAsRead(const PRINTER_INFO_2A* r, const Printer& p) {
    return r->pServerName == nullptr && Same(r->pPrinterName, p.name) && Same(r->pPortName, kPort) &&
           Same(r->pDriverName, p.driver) && Same(r->pShareName, "") && Same(r->pComment, "") &&
           Same(r->pLocation, "") && Same(r->pSepFile, "") && Same(r->pPrintProcessor, "") &&
           Same(r->pDatatype, "") && Same(r->pParameters, "") && r->pDevMode == nullptr &&
           r->pSecurityDescriptor == nullptr && r->Attributes == PRINTER_ATTRIBUTE_LOCAL && r->Priority == 1 &&
           r->DefaultPriority == 1 && r->StartTime == 0 && r->UntilTime == 0 && r->cJobs == 0 && r->AveragePPM == 0;
}

// What a HANDLE from OpenPrinterA points to. It holds a copy of the printer as it was when opened,
// so later edits of printers.txt do not reach an open handle.
struct PrinterHandle {
    DWORD magic;
    Printer printer;
};
const DWORD kMagic = 0x50524E54;

// Gives null for a null handle or a wrong magic, which the callers log as a bad handle.
PrinterHandle* AsOpen(HANDLE h) {
    auto* open = static_cast<PrinterHandle*>(h);
    return open != nullptr && open->magic == kMagic ? open : nullptr;
}

// Keeps the log free of byte counts that change with pointer width and name lengths. A zero stays
// "0" even when nothing is needed, so a first call asking for the size can be told apart.
std::string SizeText(DWORD given, DWORD needed) { return given == needed && given != 0 ? "needed" : std::to_string(given); }

}  // namespace

extern "C" {

BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                          LPDWORD returned) {
    // Without the local flag, or with a name given, the list is empty and the call goes on as if
    // there were no printers.
    std::vector<Printer> printers = (flags & PRINTER_ENUM_LOCAL) && name == nullptr ? ReadPrinters()
                                                                                     : std::vector<Printer>();
    DWORD total = 0;
    for (const Printer& p : printers) total += InfoSize(p);
    // Built before the checks, so refused calls are logged with their arguments too.
    std::string line = "EnumPrintersA flags=" + std::to_string(flags) + " name=" + Quoted(name) +
                       " level=" + std::to_string(level) + " size=" + SizeText(size, total);
    if (level != 2 || needed == nullptr || returned == nullptr) {
        SetLastError(ERROR_INVALID_LEVEL);
        Log(line, FALSE);
        return FALSE;
    }
    *needed = total;
    *returned = 0;
    // The usual first call, with no buffer, ends here: it fails but leaves the wanted size in
    // needed. With no printers total is 0, and the same call succeeds with none returned.
    if (buffer == nullptr || size < total) {
        BOOL result = total == 0;
        if (!result) SetLastError(ERROR_INSUFFICIENT_BUFFER);
        Log(line, result);
        return result;
    }
    // Records grow from the front and strings from the back. As size is at least total, the two
    // cannot meet; spare bytes stay between them.
    LPBYTE end = buffer + size;
    for (size_t i = 0; i < printers.size(); ++i) {
        end = Fill(reinterpret_cast<PRINTER_INFO_2A*>(buffer) + i, printers[i], end);
    }
    *returned = static_cast<DWORD>(printers.size());
    Log(line, TRUE);
    return TRUE;
}

// Finds the printer by exact name, case included; of two with the same name the first in the file
// is opened. The handle belongs to the caller until ClosePrinter.
BOOL WINAPI OpenPrinterA(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults) {
    std::string line = "OpenPrinterA " + Quoted(name);
    if (defaults == nullptr) {
        line += " defaults=null";
    } else {
        char access[16];
        // A DWORD needs at most "0x", eight digits and the zero, 11 bytes, so 16 are enough.
        snprintf(access, sizeof access, "0x%lX", static_cast<unsigned long>(defaults->DesiredAccess));
        line += " datatype=" + Quoted(defaults->pDatatype) +
                " devmode=" + (defaults->pDevMode == nullptr ? "null" : "given") + " access=" + access;
    }
    for (const Printer& p : ReadPrinters()) {
        if (name != nullptr && p.name == name && printer != nullptr) {
            *printer = new PrinterHandle{kMagic, p};
            Log(line, TRUE);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    Log(line, FALSE);
    return FALSE;
}

// Answers from the copy in the handle, in the same two steps as EnumPrintersA: ask for the size,
// then fetch.
BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    PrinterHandle* open = AsOpen(printer);
    if (open == nullptr) {
        Log("GetPrinterA (bad handle)", FALSE);
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD total = InfoSize(open->printer);
    std::string line = "GetPrinterA " + Quoted(open->printer.name.c_str()) + " level=" + std::to_string(level) +
                       " buffer=" + (buffer == nullptr ? "null" : "given") + " size=" + SizeText(size, total);
    if (level != 2 || needed == nullptr) {
        SetLastError(ERROR_INVALID_LEVEL);
        Log(line, FALSE);
        return FALSE;
    }
    *needed = total;
    // One record always needs room, so unlike EnumPrintersA a call without a buffer fails every
    // time.
    if (buffer == nullptr || size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        Log(line, FALSE);
        return FALSE;
    }
    Fill(reinterpret_cast<PRINTER_INFO_2A*>(buffer), open->printer, buffer + size);
    Log(line, TRUE);
    return TRUE;
}

// Only logs what it was given and stores nothing: a later GetPrinterA still reports the status
// from when the printer was opened.
BOOL WINAPI SetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command) {
    PrinterHandle* open = AsOpen(printer);
    if (open == nullptr) {
        Log("SetPrinterA (bad handle)", FALSE);
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::string line = "SetPrinterA " + Quoted(open->printer.name.c_str()) + " level=" + std::to_string(level) +
                       " command=" + std::to_string(command);
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer);
    // Must come before Status is read, since a null buffer is refused here whatever the command.
    if (level != 2 || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        Log(line, FALSE);
        return FALSE;
    }
    char status[16];
    snprintf(status, sizeof status, "0x%lX", static_cast<unsigned long>(info->Status));
    // A changed field does not fail the call; it shows only as others=changed in the log.
    line += std::string(" status=") + status + " others=" + (OthersAsRead(info, open->printer) ? "as-read" : "changed");
    Log(line, TRUE);
    return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE printer) {
    PrinterHandle* open = AsOpen(printer);
    if (open == nullptr) {
        Log("ClosePrinter (bad handle)", FALSE);
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Logged before the delete, because the name lives in the handle's object.
    Log("ClosePrinter " + Quoted(open->printer.name.c_str()), TRUE);
    open->magic = 0;
    delete open;
    return TRUE;
}

}  // extern "C"
