// An output that is counted and dropped: what a program writes measured
// without holding it, so a heap measure sees only the program's own. The
// memory tests and the lint output benchmark share it (header only).
#pragma once

#include <cstdint>
#include <streambuf>

class CountingBuffer : public std::streambuf {
public:
    int64_t bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += n;
        return n;
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) ++bytes;
        return traits_type::not_eof(c);
    }
};
