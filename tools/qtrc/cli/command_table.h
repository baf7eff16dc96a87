// What a row of qtrc's command table (kCommands, command_line.cpp) names:
// each command's set-up, in the command's own file. A set-up declares the
// command's options and arguments, bound to an options record of its own,
// and gives the run that reads them once the command line is parsed.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "commands.h"
#include "text_decode.h"

namespace CLI {
class App;
}

// A command's run: it holds the options record its set-up bound.
using CommandRun = std::function<int(const Terminal& terminal, std::ostream& out, std::ostream& err)>;

// Each declares its options on `command` in the order --help lists them.
CommandRun SetUpCompile(CLI::App* command);
CommandRun SetUpDump(CLI::App* command);
CommandRun SetUpLint(CLI::App* command);
CommandRun SetUpFmt(CLI::App* command);
CommandRun SetUpExplain(CLI::App* command);
CommandRun SetUpCache(CLI::App* command);
CommandRun SetUpVerify(CLI::App* command);
CommandRun SetUpDecompile(CLI::App* command);
CommandRun SetUpDiff(CLI::App* command);
CommandRun SetUpLsp(CLI::App* command);

// ---- options several commands take, in the same words ----------------------

// --charset, for every command that shows texts of an image or description.
void AddCharset(CLI::App* command, std::string* charsetName);
// The charset --charset named (cp932 when it was not given).
Charset ChosenCharset(const std::string& charsetName);
// --format text|json, in any letter case.
void AddTextOrJsonFormat(CLI::App* command, std::string* format, const char* help);
