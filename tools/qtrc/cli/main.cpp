// qtrc: the tool for people who write description files. See docs/qtrc.md.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>

#include "commands.h"
#include "messages.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
// A console, not any character device: NUL is one too, and takes an
// image as a file does.
#define IsTerminal(fd) (ConsoleOf(fd) != nullptr)
#else
#include <csignal>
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

#ifdef _WIN32
// A console shows what it is given in its own code page, so UTF-8 bytes
// would show as other characters there: a console gets the UTF-16 form
// through WriteConsoleW. A file or a pipe gets the UTF-8 bytes.
HANDLE ConsoleOf(int descriptor) {
    HANDLE handle = GetStdHandle(descriptor == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The UTF-8 bytes that end in the middle of a character: they wait for
// the rest.
size_t UnfinishedTail(const char* begin, const char* end) {
    size_t back = 0;
    while (back < 3 && end - back > begin && (static_cast<unsigned char>(end[-1 - back]) & 0xC0) == 0x80) ++back;
    if (end - back == begin) return 0;
    const unsigned char lead = static_cast<unsigned char>(end[-1 - back]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > back + 1 ? back + 1 : 0;
}

// False with errno set when the console takes nothing.
bool WriteToConsole(HANDLE console, const char* bytes, size_t length) {
    wchar_t wide[65536];  // a UTF-8 byte gives at most one UTF-16 unit
    int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), wide, static_cast<int>(std::size(wide)));
    for (int done = 0; done < units;) {
        DWORD written = 0;
        if (!WriteConsoleW(console, wide + done, static_cast<DWORD>(units - done), &written, nullptr) || written == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<int>(written);
    }
    return true;
}
#endif

// Standard output or error written straight to its descriptor, so a
// failed write keeps the system's reason: errno is set to it on every
// later failure.
class OutputBuffer : public std::streambuf {
public:
    explicit OutputBuffer(int descriptor) : descriptor_(descriptor) {
        setp(buffer_, buffer_ + sizeof buffer_);
#ifdef _WIN32
        console_ = ConsoleOf(descriptor);
#endif
    }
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
#ifdef _WIN32
        if (console_ != nullptr) {
            const size_t tail = UnfinishedTail(p, pptr());
            if (!WriteToConsole(console_, p, static_cast<size_t>(pptr() - p) - tail)) {
                failure_ = errno;
                return -1;
            }
            memmove(buffer_, pptr() - tail, tail);
            setp(buffer_, buffer_ + sizeof buffer_);
            pbump(static_cast<int>(tail));
            return 0;
        }
#endif
        while (p < pptr()) {
#ifdef _WIN32
            int n = _write(descriptor_, p, static_cast<unsigned>(pptr() - p));
#else
            ssize_t n = write(descriptor_, p, static_cast<size_t>(pptr() - p));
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
    int descriptor_;
    char buffer_[65536];
    int failure_ = 0;
#ifdef _WIN32
    HANDLE console_ = nullptr;
#endif
};

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The language of every message, before any is made.
    SetUpMessages(argc > 0 ? argv[0] : nullptr);
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // qtrc compile -o - writes an image
#else
    // A reader that goes away (`| head`) is a failed write, told by the
    // exit code, never a signal that ends the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const char* term = std::getenv("TERM");
    Terminal terminal{IsTerminal(1), Set("NO_COLOR"), term != nullptr && std::strcmp(term, "dumb") == 0};
    static OutputBuffer buffer(1);  // static: lives past main's streams
    std::ostream out(&buffer);
    // Standard error through the same layer, each message at once.
    static OutputBuffer errorBuffer(2);
    std::ostream err(&errorBuffer);
    err << std::unitbuf;
    // RunQtrc flushes and reports a failed write itself.
    return RunQtrc(Arguments(argc, argv), out, err, terminal);
}
