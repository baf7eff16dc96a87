// The printer status repair that runs on Windows 95/98 before the setup:
// every local printer whose driver is the model gets its status word
// cleared when it is exactly PRINTER_STATUS_USER_INTERVENTION, and is
// written back either way. When every matching printer went through, the
// model's key below HKEY_CURRENT_CONFIG's printer list is created.
#pragma once

#include <cstdint>

// modelName: the driver name of the model, maker's name first. Result 0
// when the printers could be listed and every matching printer was
// handled (also when none matched), -1 otherwise.
int32_t RepairPrinterStatus9x(const char* modelName);
