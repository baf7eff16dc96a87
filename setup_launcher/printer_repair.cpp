// The printer status repair. Blocks are movable and zero-filled, locked
// while in use, as the spooler calls of Windows 95/98 expect them.
#include "printer_repair.h"

#include "launcher_platform.h"

namespace {

const char kDriverPrefix[] = "Kavro ";
const char kPrinterKeyBase[] = "System\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr int kNameCapacity = MAX_PATH;
constexpr UINT kBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr DWORD kUserIntervention = 0x100000;  // PRINTER_STATUS_USER_INTERVENTION

// strncmp's test: the first n bytes are equal, or equal up to a common end.
bool StartsWith(const char* text, const char* prefix, int n) {
    for (int i = 0; i < n; ++i) {
        if (text[i] != prefix[i]) return false;
        if (text[i] == 0) return true;
    }
    return true;
}

// The driver name with the maker's name ensured in front; false when
// that does not fit the buffer: such a name cannot be the model's.
bool ComposeName(char* composed, const char* driverName) {
    int prefixLength = lstrlenA(kDriverPrefix);
    int length = lstrlenA(driverName);
    if (StartsWith(driverName, kDriverPrefix, prefixLength)) {
        if (length >= kNameCapacity) return false;
        lstrcpyA(composed, driverName);
    } else {
        if (prefixLength + length >= kNameCapacity) return false;
        lstrcpyA(composed, kDriverPrefix);
        lstrcatA(composed, driverName);
    }
    return true;
}

// Reads one printer's level-2 information, clears the user-intervention
// status when it stands alone, and writes the information back. What was
// obtained is released in reverse order, whatever failed.
bool RepairOnePrinter(LPSTR printerName) {
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    HGLOBAL block = nullptr;
    PRINTER_INFO_2A* info = nullptr;
    bool ok = false;

    if (OpenPrinterA(printerName, &printer, &defaults) && printer != nullptr) {
        DWORD needed = 0;
        GetPrinterA(printer, 2, nullptr, 0, &needed);
        if (needed != 0) block = GlobalAlloc(kBlockFlags, needed);
        if (block != nullptr) info = static_cast<PRINTER_INFO_2A*>(GlobalLock(block));
        if (info != nullptr && GetPrinterA(printer, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)) {
            if (info->Status == kUserIntervention) info->Status = 0;
            ok = SetPrinterA(printer, 2, reinterpret_cast<LPBYTE>(info), 0) != 0;
        }
    } else {
        printer = nullptr;  // a failed open gives nothing to close
    }
    if (info != nullptr) GlobalUnlock(block);
    if (block != nullptr) GlobalFree(block);
    if (printer != nullptr) ClosePrinter(printer);
    return ok;
}

void CreateModelKey(const char* modelName) {
    char keyPath[kNameCapacity];
    if (lstrlenA(kPrinterKeyBase) + lstrlenA(modelName) >= kNameCapacity) return;
    lstrcpyA(keyPath, kPrinterKeyBase);
    lstrcatA(keyPath, modelName);
    char noClass[1] = {0};
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_CONFIG, keyPath, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, &disposition) == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
}

}  // namespace

int32_t RepairPrinterStatus9x(const char* modelName) {
    int32_t result = 0;
    DWORD size = 0;
    DWORD count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &size, &count);

    // With no local printer the size is 0, and a movable block of 0 bytes
    // cannot be locked: that, too, ends here with -1.
    HGLOBAL block = GlobalAlloc(kBlockFlags, size);
    if (block == nullptr) return -1;
    auto* records = static_cast<PRINTER_INFO_2A*>(GlobalLock(block));
    if (records == nullptr) {
        GlobalFree(block);
        return -1;
    }

    DWORD neededNow = 0;
    count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<LPBYTE>(records), size, &neededNow, &count);
    // The count is taken as reported, but never beyond the records that
    // the block can hold.
    if (count > size / sizeof(PRINTER_INFO_2A)) count = size / sizeof(PRINTER_INFO_2A);

    char composed[kNameCapacity];
    for (DWORD i = 0; i < count; ++i) {
        // A record without a driver name names no model, and one without a
        // printer name cannot be opened as that printer: a null name would
        // open the print server instead. Both are passed over.
        const char* driverName = records[i].pDriverName;
        if (driverName == nullptr || records[i].pPrinterName == nullptr) continue;
        if (!ComposeName(composed, driverName)) continue;
        if (lstrcmpA(composed, modelName) != 0) continue;
        if (!RepairOnePrinter(records[i].pPrinterName)) result = -1;
    }

    GlobalUnlock(block);
    GlobalFree(block);
    if (result == 0) CreateModelKey(modelName);
    return result;
}
