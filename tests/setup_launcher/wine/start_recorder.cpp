// Stands in for the programs the launcher starts (the media's SETUP.EXE
// and the companion TSY41.EXE): appends one line with its command line
// and current directory to C:\tsy41test\starts.log, and ends.
//   start cmd=COMMAND LINE dir=CURRENT DIRECTORY
#include <windows.h>

#include <string>

int main() {
    char directory[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, directory);
    std::string line = "start cmd=" + std::string(GetCommandLineA()) + " dir=" + directory + "\n";
    HANDLE file = CreateFileA("C:\\tsy41test\\starts.log", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
