// qtrc's commands, callable in-process (the tests do) as well as from main.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Exit codes: 0 fine, 1 problems found, 2 usage error or unreadable input.
constexpr int kExitFine = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

struct Terminal {
    bool outIsTerminal = false;   // standard output is a terminal
    bool noColorSet = false;      // NO_COLOR is set (to anything but "")
};

// --color auto|always|never: auto means colour on a terminal unless NO_COLOR is set.
bool UseColor(const std::string& mode, const Terminal& terminal);

// args[0] is the program name.
int RunQtrc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const Terminal& terminal = Terminal{});
