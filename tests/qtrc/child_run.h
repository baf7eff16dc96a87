// The qtrc program beside the test program, run as a child (POSIX only):
// its exit code, standard error, and its own figures from wait4.
#pragma once

#ifndef _WIN32

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qtrc_test_support.h"

struct ChildRun {
    int code = -1;  // -1: it did not exit of itself
    std::string err;
    long peakKilobytes = 0;  // its largest resident size
};

struct ChildSetup {
    std::string input;                  // standard input's file; "": /dev/null
    std::string errName = "stderr";     // in the folder
    std::function<void()> beforeExec;   // run in the child (limits, signals)
};

inline pid_t StartChild(const TestFolder& folder, std::vector<std::string> args, const ChildSetup& setup = {}) {
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qtrc").string();
    const std::string errName = (folder.Folder() / setup.errName).string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(setup.input.empty() ? "/dev/null" : setup.input.c_str(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (setup.beforeExec) setup.beforeExec();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

inline ChildRun WaitChild(const TestFolder& folder, pid_t child, const ChildSetup& setup = {}) {
    ChildRun run;
    int status = 0;
    struct rusage usage {};
    if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
        run.code = WEXITSTATUS(status);
        run.peakKilobytes = usage.ru_maxrss;
    }
    run.err = ReadBytes((folder.Folder() / setup.errName).string());
    return run;
}

inline ChildRun RunChild(const TestFolder& folder, std::vector<std::string> args, const ChildSetup& setup = {}) {
    return WaitChild(folder, StartChild(folder, std::move(args), setup), setup);
}

#endif
