// Files of one fuzzing process: a folder of its own below the system's
// temporary folder, made on first use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline const std::string& FuzzFolder() {
    static const std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string path = std::string(base != nullptr ? base : "/tmp") + "/qtr-fuzz-" + std::to_string(getpid());
        mkdir(path.c_str(), 0700);
        return path;
    }();
    return folder;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (size != 0 && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// Stops the run with the broken invariant; libFuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}
