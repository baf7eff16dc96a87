// qtrc's commands, callable in-process (the tests do) as well as from main.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// One rule for every command (docs/qtrc.md, "Exit codes"):
//   0  the command did its work and found nothing wrong;
//   1  it did its work and found problems in its input;
//   2  it could not do its work: a usage error, an input that cannot be
//      read or is of the wrong kind, an output that cannot be written.
// With several files the worst of them counts.
constexpr int kExitFine = 0;
constexpr int kExitProblems = 1;
constexpr int kExitFailed = 2;
constexpr int kExitUsage = kExitFailed;

struct Terminal {
    bool outIsTerminal = false;   // standard output is a terminal
    bool noColorSet = false;      // NO_COLOR is set (to anything but "")
    bool dumbTerminal = false;    // TERM is "dumb": no escape sequences
};

// --color auto|always|never: auto means colour on a terminal unless NO_COLOR is set or TERM is dumb.
bool UseColor(const std::string& mode, const Terminal& terminal);

// args[0] is the program name. Never throws; every failure is a line on
// err and an exit code.
int RunQtrc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const Terminal& terminal = Terminal{});
