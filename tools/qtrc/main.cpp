// qtrc: the tool for people who write description files. See docs/qtrc.md.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "commands.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define IsTerminal(fd) (_isatty(fd) != 0)
#else
#include <unistd.h>
#define IsTerminal(fd) (isatty(fd) != 0)
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // qtrc compile -o - writes an image
#endif
    std::vector<std::string> args(argv, argv + argc);
    const char* noColor = std::getenv("NO_COLOR");
    Terminal terminal{IsTerminal(1), noColor != nullptr && noColor[0] != 0};
    int result = RunQtrc(args, std::cout, std::cerr, terminal);
    std::cout.flush();
    return result;
}
