// The simulated print spooler: local printers at level 2, each call
// written to a log that tests compare line by line.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "world_internal.h"

namespace {

// Plays the spooler over World().printers: listing and reading write level 2 records into the
// caller's buffer, and setting takes back only the status. A printer handle holds a name, which
// later calls look up again, so a printer removed in the meantime makes its open handles fail.
// Sizes come from StringBytes and the layout from FillRecord; the two must agree, or records and
// strings would overlap. Calls pass through Log, which writes to the spooler's own list and to the
// world's ordered log.
struct PrinterObject {
    // Must stay first, since the handle is the header's address and is cast back to the whole
    // object.
    StandinHandleHeader header;
    std::string name;
};

// Counts handles, not printers, and is not reset with the world.
std::atomic<int> openPrinters{0};

void DestroyPrinter(StandinHandleHeader* self) {
    --openPrinters;
    delete reinterpret_cast<PrinterObject*>(self);
}

PrinterObject* AsPrinter(HANDLE h) {
    auto* object = static_cast<PrinterObject*>(h);
    // Only handles made by OpenPrinterA carry DestroyPrinter, so a key handle is refused here.
    if (object == nullptr || object->header.destroy != DestroyPrinter) return nullptr;
    return object;
}

// Gives the first printer of that name, without regard to case. The pointer leads into the vector
// and is good only until a printer is added or removed.
WorldPrinter* FindPrinter(const std::string& name) {
    for (WorldPrinter& printer : World().printers) {
        if (WorldFold(printer.name) == WorldFold(name)) return &printer;
    }
    return nullptr;
}

std::string Quoted(const char* text) { return text == nullptr ? "null" : "\"" + std::string(text) + "\""; }

std::string Hex(DWORD value) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}

void Log(const std::string& line, BOOL result) {
    // This list fills even before the first WorldReset, while WorldLog stays silent until then.
    World().spoolerCalls.push_back(result ? line : line + " -> 0");
    WorldLog(line, result != FALSE);
}

// The strings of one record, in the order they are laid out.
struct Strings {
    std::string printerName, shareName, portName, driverName, comment, location, sepFile, printProcessor,
        datatype, parameters;
};

// The values are placed by position and must follow the order of the fields in Strings.
Strings StringsOf(const WorldPrinter& p) {
    return Strings{p.name, "", p.port, p.driver, p.comment, "", "", "WinPrint", "RAW", ""};
}

// Counts one terminator per string, so even an empty one takes a byte. Name "P", driver "D", port
// "LPT1:" and no comment need 2+1+6+2+1+1+1+9+4+1 = 28 bytes.
DWORD StringBytes(const WorldPrinter& p) {
    Strings s = StringsOf(p);
    size_t n = 0;
    for (const std::string* t : {&s.printerName, &s.shareName, &s.portName, &s.driverName, &s.comment,
                                 &s.location, &s.sepFile, &s.printProcessor, &s.datatype, &s.parameters}) {
        n += t->size() + 1;
    }
    return static_cast<DWORD>(n);
}

// Fills a record and puts its strings from the end of the free room
// downwards, as the spooler does; returns the new end of the free room.
LPBYTE FillRecord(PRINTER_INFO_2A* record, const WorldPrinter& p, LPBYTE end) {
    Strings s = StringsOf(p);
    // Holds end by reference, so each string lands right below the one before. With end at offset
    // 100, "LPT1:" takes offsets 94 to 99 and the next string ends at 93.
    auto put = [&end](const std::string& text) {
        end -= text.size() + 1;
        memcpy(end, text.c_str(), text.size() + 1);
        return reinterpret_cast<LPSTR>(end);
    };
    memset(record, 0, sizeof *record);
    record->pServerName = nullptr;
    record->pPrinterName = put(s.printerName);
    record->pShareName = put(s.shareName);
    record->pPortName = put(s.portName);
    record->pDriverName = put(s.driverName);
    record->pComment = put(s.comment);
    record->pLocation = put(s.location);
    record->pDevMode = nullptr;
    record->pSepFile = put(s.sepFile);
    record->pPrintProcessor = put(s.printProcessor);
    record->pDatatype = put(s.datatype);
    record->pParameters = put(s.parameters);
    record->pSecurityDescriptor = nullptr;
    record->Attributes = p.attributes;
    record->Priority = p.priority;
    record->DefaultPriority = p.priority;
    record->StartTime = 0;
    record->UntilTime = 0;
    record->Status = p.status;
    record->cJobs = p.jobs;
    record->AveragePPM = 0;
    return end;
}

// Null is tested first, because comparing a std::string with a null pointer is undefined.
bool SameText(const char* given, const std::string& expected) { return given != nullptr && expected == given; }

// Whether every field but Status is what GetPrinterA gave.
bool OthersAsRead(const PRINTER_INFO_2A* r, const WorldPrinter& p) {
    // Compares with the printer as it is now, not with a copy from the time of reading. A job
    // count changed in between therefore also shows as a difference.
    Strings s = StringsOf(p);
    return r->pServerName == nullptr && SameText(r->pPrinterName, s.printerName) &&
           SameText(r->pShareName, s.shareName) && SameText(r->pPortName, s.portName) &&
           SameText(r->pDriverName, s.driverName) && SameText(r->pComment, s.comment) &&
           SameText(r->pLocation, s.location) && r->pDevMode == nullptr && SameText(r->pSepFile, s.sepFile) &&
           SameText(r->pPrintProcessor, s.printProcessor) && SameText(r->pDatatype, s.datatype) &&
           SameText(r->pParameters, s.parameters) && r->pSecurityDescriptor == nullptr &&
           r->Attributes == p.attributes && r->Priority == p.priority && r->DefaultPriority == p.priority &&
           r->StartTime == 0 && r->UntilTime == 0 && r->cJobs == p.jobs && r->AveragePPM == 0;
}

}  // namespace

void WorldAddPrinter(const WorldPrinter& printer) { World().printers.push_back(printer); }
void WorldRemovePrinter(const std::string& name) {
    std::vector<WorldPrinter>& printers = World().printers;
    for (auto it = printers.begin(); it != printers.end(); ++it) {
        if (WorldFold(it->name) == WorldFold(name)) {
            printers.erase(it);
            // Leaves at once, since erase has made the iterator invalid. Only the first match
            // goes, and an unknown name changes nothing.
            return;
        }
    }
}
void WorldOnEnumPrinters(std::function<void(int)> hook) { World().enumHook = std::move(hook); }
void WorldListMoreRecordsThanWritten(int extra) { World().extraListedRecords = extra; }
std::vector<WorldPrinter> WorldPrinters() { return World().printers; }
std::vector<std::string> WorldSpoolerCalls() { return World().spoolerCalls; }

extern "C" {

int StandinOpenPrinters(void) { return openPrinters; }

BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed,
                          LPDWORD returned) {
    // Runs before the count is raised, so the first call gives index 0. It must also run before
    // the list below is gathered, whose pointers would not survive a change to the printers.
    if (World().enumHook) World().enumHook(World().enumCalls);
    ++World().enumCalls;
    std::string line = "EnumPrintersA flags=" + std::to_string(flags) + " name=" + Quoted(name) +
                       " level=" + std::to_string(level) + " size=" + std::to_string(bufferSize);
    if (StandinFailCall(StandinCall::EnumPrintersA) || level != 2 || needed == nullptr || returned == nullptr) {
        SetLastError(level != 2 ? 124 /* ERROR_INVALID_LEVEL */ : ERROR_NOT_ENOUGH_MEMORY);
        Log(line, FALSE);
        return FALSE;
    }
    std::vector<const WorldPrinter*> listed;
    // Any other request lists nothing, which below counts as success with size 0 rather than as an
    // error.
    if ((flags & PRINTER_ENUM_LOCAL) && name == nullptr) {
        for (const WorldPrinter& p : World().printers) listed.push_back(&p);
    }
    DWORD size = 0;
    for (const WorldPrinter* p : listed) size += sizeof(PRINTER_INFO_2A) + StringBytes(*p);
    *needed = size;
    // The needed size is already stored, so a caller can ask with no buffer, allocate and ask
    // again. If printers were added between the two calls, the second fails here as well.
    if (buffer == nullptr || bufferSize < size) {
        *returned = 0;
        // With nothing to list even a null buffer is enough, and the call succeeds with 0 records.
        BOOL result = size == 0 ? TRUE : FALSE;
        if (!result) SetLastError(ERROR_INSUFFICIENT_BUFFER);
        Log(line, result);
        return result;
    }
    auto* records = reinterpret_cast<PRINTER_INFO_2A*>(buffer);
    // Records grow from the front and strings from the very end of the buffer. The size check
    // keeps them apart, and any spare room lies between them.
    LPBYTE end = buffer + bufferSize;
    for (size_t i = 0; i < listed.size(); ++i) {
        end = FillRecord(&records[i], *listed[i], end);
        // Cleared after filling, so the string still takes its room and the needed size stays the
        // same.
        if (listed[i]->listedWithoutName) records[i].pPrinterName = nullptr;
        if (listed[i]->listedWithoutDriver) records[i].pDriverName = nullptr;
    }
    *returned = static_cast<DWORD>(listed.size() + World().extraListedRecords);
    Log(line, TRUE);
    return TRUE;
}

BOOL WINAPI OpenPrinterA(LPSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults) {
    std::string line = std::string("OpenPrinterA ") + Quoted(printerName);
    if (defaults == nullptr) {
        line += " defaults=null";
    } else {
        line += " datatype=" + Quoted(defaults->pDatatype) +
                " devmode=" + (defaults->pDevMode == nullptr ? "null" : "given") +
                " access=" + Hex(defaults->DesiredAccess);
    }
    WorldPrinter* found = printerName != nullptr ? FindPrinter(printerName) : nullptr;
    if (StandinFailCall(StandinCall::OpenPrinterA) || found == nullptr || printer == nullptr) {
        // An unknown or null name gives the name error, even if a failure was simulated too; the
        // other causes give access denied.
        SetLastError(found == nullptr ? ERROR_INVALID_PRINTER_NAME : ERROR_ACCESS_DENIED);
        Log(line, FALSE);
        return FALSE;
    }
    *printer = found->opensWithNullHandle
                   ? nullptr
                   : StandinNewHandle(&(new PrinterObject{{DestroyPrinter}, found->name})->header);
    // A printer that opens with a null handle has no object to destroy later, so counting it would
    // leave the count too high for good.
    if (*printer != nullptr) ++openPrinters;
    Log(line, TRUE);
    return TRUE;
}

BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed) {
    PrinterObject* object = AsPrinter(printer);
    std::string line = "GetPrinterA " + (object != nullptr ? Quoted(object->name.c_str()) : "(bad handle)") +
                       " level=" + std::to_string(level) + " buffer=" + (buffer == nullptr ? "null" : "given") +
                       " size=" + std::to_string(bufferSize);
    // The handle may be sound while its printer is gone; then found is null and the call ends as
    // an invalid handle.
    WorldPrinter* found = object != nullptr ? FindPrinter(object->name) : nullptr;
    if (StandinFailCall(StandinCall::GetPrinterA) || found == nullptr || level != 2 || needed == nullptr) {
        SetLastError(found == nullptr ? ERROR_INVALID_HANDLE : ERROR_NOT_ENOUGH_MEMORY);
        Log(line, FALSE);
        return FALSE;
    }
    DWORD size = sizeof(PRINTER_INFO_2A) + StringBytes(*found);
    *needed = size;
    // Unlike the listing, a call without a buffer cannot succeed here, since one record always
    // needs some bytes.
    if (buffer == nullptr || bufferSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        Log(line, FALSE);
        return FALSE;
    }
    // One record only, so the new end that FillRecord returns is not needed.
    FillRecord(reinterpret_cast<PRINTER_INFO_2A*>(buffer), *found, buffer + bufferSize);
    Log(line, TRUE);
    return TRUE;
}

BOOL WINAPI SetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command) {
    PrinterObject* object = AsPrinter(printer);
    WorldPrinter* found = object != nullptr ? FindPrinter(object->name) : nullptr;
    std::string line = "SetPrinterA " + (object != nullptr ? Quoted(object->name.c_str()) : "(bad handle)") +
                       " level=" + std::to_string(level) + " command=" + std::to_string(command);
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer);
    // The buffer is read as a level 2 record only when the level says so; at other levels the line
    // shows neither status nor others.
    if (info != nullptr && level == 2) {
        line += " status=" + Hex(info->Status);
        if (found != nullptr) line += std::string(" others=") + (OthersAsRead(info, *found) ? "as-read" : "changed");
    }
    if (StandinFailCall(StandinCall::SetPrinterA) || found == nullptr || level != 2 || info == nullptr) {
        SetLastError(found == nullptr ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
        Log(line, FALSE);
        return FALSE;
    }
    // Nothing but the status is taken over. Differences in other fields appear only in the log,
    // and command is logged without being acted on.
    found->status = info->Status;
    Log(line, TRUE);
    return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE printer) {
    PrinterObject* object = AsPrinter(printer);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        Log("ClosePrinter (bad handle)", FALSE);
        return FALSE;
    }
    BOOL result = StandinFailCall(StandinCall::ClosePrinter) ? FALSE : TRUE;
    if (!result) SetLastError(ERROR_INVALID_HANDLE);
    // Logged before CloseHandle, because the name belongs to the object that is given up there.
    Log("ClosePrinter " + Quoted(object->name.c_str()), result);
    // Done even when a failure is reported, so the handle must not be used again after either
    // result.
    CloseHandle(printer);
    return result;
}

}  // extern "C"
