// qtrc: the tool for people who write description files. See docs/qtrc.md.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "commands.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#define IsTerminal(fd) (_isatty(fd) != 0)
#else
#include <unistd.h>
#define IsTerminal(fd) (isatty(fd) != 0)
#endif

namespace {

// The arguments as the user typed them. On Windows they are taken as
// UTF-16 and kept as UTF-8, so names outside the ANSI code page survive.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> args;
        for (int i = 0; i < count; ++i) {
            int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string arg(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
            if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
            args.push_back(arg);
        }
        LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

// Standard output written straight to its descriptor, so a failed write
// keeps the system's reason: errno is set to it on every later failure.
class OutputBuffer : public std::streambuf {
public:
    OutputBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }
    ~OutputBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        if (failure_ != 0) {
            errno = failure_;
            return -1;
        }
        const char* p = pbase();
        while (p < pptr()) {
#ifdef _WIN32
            int n = _write(1, p, static_cast<unsigned>(pptr() - p));
#else
            ssize_t n = write(1, p, static_cast<size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
#endif
            if (n <= 0) {
                failure_ = n < 0 && errno != 0 ? errno : EIO;
                errno = failure_;
                return -1;
            }
            p += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return 0;
    }

private:
    char buffer_[65536];
    int failure_ = 0;
};

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // qtrc compile -o - writes an image
#endif
    const char* term = std::getenv("TERM");
    Terminal terminal{IsTerminal(1), Set("NO_COLOR"), term != nullptr && std::strcmp(term, "dumb") == 0};
    static OutputBuffer buffer;  // static: lives past main's streams
    std::ostream out(&buffer);
    // RunQtrc flushes and reports a failed write itself.
    return RunQtrc(Arguments(argc, argv), out, std::cerr, terminal);
}
