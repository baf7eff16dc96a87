// qtrc.exe run as a child by the Windows tests: its command line from
// UTF-8 arguments, standard output and error into files, standard input
// this process's. Windows only.
#pragma once

#ifdef _WIN32

#include <filesystem>
#include <string>
#include <vector>

#include "win32.h"

inline std::wstring Wide(const std::string& utf8) {
    std::wstring out(utf8.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

// PROGRAM with ARGS, each quoted; its exit code, -1 when it did not start.
// `environment` is a block of NAME=VALUE\0 strings ending in \0 (UTF-16),
// or null for this process's own.
inline int RunWindowsChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::filesystem::path& out, const std::filesystem::path& err,
                           std::wstring* environment = nullptr) {
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const std::string& arg : args) line += L" \"" + Wide(arg) + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outFile = CreateFileW(out.wstring().c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE errFile = CreateFileW(err.wstring().c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION child{};
    int code = -1;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, environment ? CREATE_UNICODE_ENVIRONMENT : 0,
                       environment ? environment->data() : nullptr, nullptr, &startup, &child)) {
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD exit = 0;
        GetExitCodeProcess(child.hProcess, &exit);
        code = static_cast<int>(exit);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    CloseHandle(outFile);
    CloseHandle(errFile);
    return code;
}

#endif
