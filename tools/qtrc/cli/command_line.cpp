// qtrc's command line: the commands, their options, usage errors in
// qtrc's own words, and the run that turns every failure into a line and
// an exit code.
#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <set>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_parts.h"
#include "lsp_server.h"
#include "text_out.h"

bool UseColor(const std::string& mode, const Terminal& terminal) {
    if (mode == "always") return true;
    if (mode == "never") return false;
    return terminal.outIsTerminal && !terminal.noColorSet && !terminal.dumbTerminal;
}

namespace {

// The names of --disable and --enable values, split at commas; an empty
// name ("a,", ",") is kept so that it is refused, as in a directive.
std::vector<std::string> SplitNames(const std::vector<std::string>& values) {
    std::vector<std::string> names;
    for (const std::string& value : values) {
        size_t begin = 0;
        for (size_t comma; (comma = value.find(',', begin)) != std::string::npos; begin = comma + 1) {
            names.push_back(value.substr(begin, comma - begin));
        }
        names.push_back(value.substr(begin));
    }
    return names;
}

// --disable and --enable: every name a check or "all"; the checks left off.
bool ChosenChecks(const std::vector<std::string>& givenDisable, const std::vector<std::string>& givenEnable,
                  std::set<std::string>* disabled, std::ostream& err) {
    const std::vector<std::string> disable = SplitNames(givenDisable), enable = SplitNames(givenEnable);
    for (const auto* names : {&disable, &enable}) {
        if (std::find(names->begin(), names->end(), "") == names->end()) continue;
        const std::vector<std::string>& given = names == &disable ? givenDisable : givenEnable;
        std::string values;
        for (const std::string& v : given) values += (values.empty() ? "'" : " '") + ShownName(v) + "'";
        Fail(err, names == &disable ? "--disable" : "--enable", "usage",
             "an empty check name in " + values + " (names are separated by commas, with none empty)");
        return false;
    }
    for (const auto* names : {&disable, &enable}) {
        for (const std::string& name : *names) {
            const char* option = names == &disable ? "--disable" : "--enable";
            if (name != "all" && FindCheck(name) == nullptr) {
                Fail(err, name, std::string("cannot be given to ") + option, UnknownCheck(name));
                return false;
            }
        }
    }
    // Every check is on unless disabled; --enable wins over --disable, so
    // `--disable all --enable CHECK` runs one check.
    for (const std::string& name : disable) {
        if (name != "all") disabled->insert(name);
        else for (const CheckInfo& c : kLintChecks) disabled->insert(c.name);
    }
    for (const std::string& name : enable) {
        if (name == "all") disabled->clear();
        else disabled->erase(name);
    }
    return true;
}

// The name nearest to a mistyped one, letter case aside, for a
// did-you-mean; "" when none is near.
std::string Nearest(const std::string& typed, const std::vector<std::string>& names) {
    std::string lower = typed, best;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    size_t bestDistance = std::max<size_t>(2, typed.size() / 3) + 1;
    for (const std::string& name : names) {
        size_t d = EditDistance(lower, name);
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    return best;
}

// What the command line gathers, for whichever command it names.
struct Given {
    std::string input, other, output, format = "text", color = "auto", checkName;
    std::vector<std::string> inputs, disable, enable;
    bool hex = false, verify = false, clean = false, noCache = false;
    std::string charsetName = "cp932";
    Charset charset = Charset::Cp932;  // charsetName, once parsed
    LintOptions lintOptions;
    const CLI::Option* outputOption = nullptr;  // compile -o, to tell an empty name from none
};

const std::vector<std::string> kFormats{"text", "json"};

// Every command that shows texts of an image or description.
void AddCharset(CLI::App* command, Given& given) {
    command->add_option("--charset", given.charsetName,
                        "how texts are shown: cp932 (the default: as the driver shows them), utf-8, or bytes "
                        "(\\xNN for every byte outside ASCII); what does not decode stays \\xNN")
        ->transform(CLI::IsMember({"cp932", "utf-8", "bytes"}, CLI::ignore_case));
}

// ---- each command's options (in the order --help lists them) and its run ----

void SetUpCompile(CLI::App* command, Given& given) {
    command->add_option("DESC", given.input, "description file (- for standard input)")->required();
    given.outputOption =
        command->add_option("-o,--output", given.output,
                            "image file to write, - for standard output (never a terminal); without it, the cache "
                            "file beside DESC");
}

int RunCompile(Given& given, const Terminal& terminal, std::ostream& out, std::ostream& err) {
    if (given.outputOption->count() > 0 && given.output.empty()) {
        return Fail(err, "-o", "usage", "the output name is empty: name a file, or - for standard output");
    }
    return Compile(given.input, given.output, terminal, out, err);
}

void SetUpDump(CLI::App* command, Given& given) {
    command->add_option("FILE", given.inputs, "descriptions, compiled images or cache files (- for standard input)")
        ->required();
    command->add_option("--format", given.format, "text or json")
        ->transform(CLI::IsMember(kFormats, CLI::ignore_case));
    command->add_flag("--hex", given.hex, "add an annotated hexdump");
    AddCharset(command, given);
    command->add_flag("--no-cache", given.noCache,
                      "compile a description without reading or writing its cache file, so each value shows its line");
}

int RunDump(Given& given, const Terminal&, std::ostream& out, std::ostream& err) {
    return Dump(given.inputs, DumpOptions{given.format, given.hex, given.noCache, given.charset}, out, err);
}

void SetUpLint(CLI::App* command, Given& given) {
    LintOptions& options = given.lintOptions;
    command->add_option("DESC", given.inputs, "description files (- for standard input)");
    command->add_option("--format", given.format,
                        "text, json or sarif (SARIF 2.1.0); with --list-checks also markdown (the check reference)")
        ->transform(CLI::IsMember({"text", "json", "sarif", "markdown"}, CLI::ignore_case));
    command->add_option("--color", given.color,
                        "auto (on a terminal, unless NO_COLOR is set or TERM is dumb), always or never")
        ->transform(CLI::IsMember({"auto", "always", "never"}, CLI::ignore_case));
    AddCharset(command, given);
    // One value per --disable or --enable, or they would take the files after them.
    command->add_option("--disable", given.disable, "checks not to run: CHECK[,CHECK...], or all")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_option("--enable", given.enable,
                        "checks to run even though --disable names them: CHECK[,CHECK...], or all")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_flag("--werror", options.settings.warningsAsErrors, "report warnings as errors");
    command->add_flag("-q,--quiet", options.quiet, "findings only, without the count after them");
    command->add_option("--max-findings", options.maxFindings,
                        "text: show N findings of each check per file, the rest as one line 'and N more like this' "
                        "(default 3; 0 shows all)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                return digits ? std::string() : "takes a whole number, 0 or more, not '" + text + "'";
            },
            "N"));
    command->add_flag("--list-checks", options.listChecks, "list every check with its severity and what it finds");
}

int RunLint(Given& given, const Terminal& terminal, std::ostream& out, std::ostream& err) {
    LintOptions& options = given.lintOptions;
    if (!ChosenChecks(given.disable, given.enable, &options.settings.disabled, err)) return kExitUsage;
    options.format = given.format;
    options.color = UseColor(given.color, terminal);
    options.onTerminal = terminal.outIsTerminal;
    options.charset = given.charset;
    return Lint(given.inputs, options, out, err);
}

void SetUpExplain(CLI::App* command, Given& given) {
    command->add_option("CHECK", given.checkName, "a check's name (qtrc lint --list-checks lists them)")->required();
}

int RunExplain(Given& given, const Terminal&, std::ostream& out, std::ostream& err) {
    return Explain(given.checkName, out, err);
}

void SetUpCache(CLI::App* command, Given& given) {
    command->add_option("DESC", given.input, "description file (- for standard input, which has no cache file)")
        ->required();
    command->add_flag("--verify", given.verify, "compare the cache file with a fresh compile");
    command->add_flag("--clean", given.clean, "remove the cache file");
    AddCharset(command, given);
}

int RunCache(Given& given, const Terminal&, std::ostream& out, std::ostream& err) {
    return Cache(given.input, given.verify, given.clean, given.charset, out, err);
}

void SetUpVerify(CLI::App* command, Given& given) {
    command->add_option("IMAGE", given.inputs, "compiled images or cache files (- for standard input)")->required();
    command->add_option("--format", given.format, "text or json")
        ->transform(CLI::IsMember(kFormats, CLI::ignore_case));
}

int RunVerify(Given& given, const Terminal&, std::ostream& out, std::ostream& err) {
    return Verify(given.inputs, given.format, out, err);
}

void SetUpDecompile(CLI::App* command, Given& given) {
    command->add_option("FILE", given.inputs, "compiled images, cache files or descriptions (- for standard input)")
        ->required();
    command->add_option("--format", given.format, "text (the descriptions) or json")
        ->transform(CLI::IsMember(kFormats, CLI::ignore_case));
}

int RunDecompile(Given& given, const Terminal& terminal, std::ostream& out, std::ostream& err) {
    return Decompile(given.inputs, given.format, terminal.outIsTerminal, out, err);
}

void SetUpDiff(CLI::App* command, Given& given) {
    command->add_option("A", given.input, "compiled image, cache file or description (- for standard input)")
        ->required();
    command->add_option("B", given.other, "compiled image, cache file or description (- for standard input)")
        ->required();
    command->add_option("--format", given.format, "text or json")
        ->transform(CLI::IsMember(kFormats, CLI::ignore_case));
    AddCharset(command, given);
}

int RunDiff(Given& given, const Terminal&, std::ostream& out, std::ostream& err) {
    return Diff(given.input, given.other, given.format, given.charset, out, err);
}

void SetUpLsp(CLI::App*, Given&) {}

int RunLsp(Given&, const Terminal&, std::ostream&, std::ostream& err) { return RunLanguageServer(err); }

// ---- the commands ---------------------------------------------------------

struct Command {
    const char* name;
    const char* summary;  // its line in qtrc --help
    void (*setUp)(CLI::App* command, Given& given);
    int (*run)(Given& given, const Terminal& terminal, std::ostream& out, std::ostream& err);
    bool forEditors = false;  // started by an editor rather than typed
};

// In the order qtrc --help and every list of the commands give them.
const Command kCommands[] = {
    {"compile", "compile a description into its image", SetUpCompile, RunCompile},
    {"dump", "show an image's header and items (a description is compiled first)", SetUpDump, RunDump},
    {"lint", "report what the compiler does silently to a description", SetUpLint, RunLint},
    {"explain", "explain a lint check: what it means, an example, the fix", SetUpExplain, RunExplain},
    {"cache", "show the state of the cache file beside a description", SetUpCache, RunCache},
    {"verify", "check an image or cache file for structural soundness", SetUpVerify, RunVerify},
    {"decompile", "print a description that compiles to the same image, byte for byte (exit 1 when none can)",
     SetUpDecompile, RunDecompile},
    {"diff", "name what differs between two images (exit 1 when they differ)", SetUpDiff, RunDiff},
    {"lsp", "run the language server on standard input and output (docs/qtrc.md)", SetUpLsp, RunLsp, true},
};

const Command* FindCommand(const std::string& name) {
    for (const Command& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// "compile, dump, ..." with `beforeLast` before the last name; the
// commands an editor starts only when `withEditors`.
std::string CommandNames(const char* beforeLast, bool withEditors) {
    std::vector<const char*> names;
    for (const Command& c : kCommands) {
        if (withEditors || !c.forEditors) names.push_back(c.name);
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        list += std::string(i == 0 ? "" : i + 1 == names.size() ? beforeLast : ", ") + names[i];
    }
    return list;
}

// A parse failure as one line, "qtrc: WHAT: what happened: why", in our
// words rather than the parser's.
std::string UsageError(CLI::App& app, const CLI::ParseError& e) {
    CLI::App* command = nullptr;
    for (CLI::App* sub : app.get_subcommands()) command = sub;
    const std::string help = command != nullptr ? "qtrc " + command->get_name() + " --help" : "qtrc --help";
    const std::string message = e.what();
    const std::string name = message.substr(0, message.find(": "));
    const int kind = e.get_exit_code();
    if (kind == static_cast<int>(CLI::ExitCodes::ExtrasError)) {
        // What the program took before any command is no command's.
        const std::vector<std::string> before = app.remaining(false);
        const std::vector<std::string> extras = before.empty() ? app.remaining(true) : before;
        const std::string first = extras.empty() ? std::string("?") : extras.front();
        if (first.size() > 1 && first[0] == '-') {
            if (command == nullptr || !before.empty()) {
                return fmt::format("qtrc: {}: not an option here: options follow the command ({})", ShownName(first),
                                   help);
            }
            std::vector<std::string> options;
            for (const CLI::Option* option : command->get_options()) {
                for (const std::string& l : option->get_lnames()) options.push_back("--" + l);
                for (const std::string& n : option->get_snames()) options.push_back("-" + n);
            }
            const std::string typed = first.substr(0, first.find('='));
            const std::string nearest = Nearest(typed, options);
            return fmt::format("qtrc: {}: no such option of qtrc {}{} ({})", ShownName(typed), command->get_name(),
                               nearest.empty() ? "" : ": did you mean " + nearest + "?", help);
        }
        return fmt::format("qtrc: {}: not expected: {} ({})", ShownName(first),
                           command == nullptr || !before.empty() ? "the command comes first" : "one argument too many",
                           help);
    }
    if (kind == static_cast<int>(CLI::ExitCodes::ArgumentMismatch)) {
        if (message.find("At Most") != std::string::npos) {
            return fmt::format("qtrc: {}: usage: given more than once: it takes one value ({})", ShownName(name), help);
        }
        return fmt::format("qtrc: {}: usage: no value given ({})", ShownName(name), help);
    }
    if (kind == static_cast<int>(CLI::ExitCodes::RequiredError)) {
        if (command == nullptr) {
            // Options came, but no command: what an editor starts is not offered.
            return "qtrc: a command is needed: one of " + CommandNames(", ", false) + " (qtrc --help)";
        }
        return fmt::format("qtrc: {}: usage: {} ({})", command->get_name(), ShownName(message), help);
    }
    if (message.size() > 1 && message[0] == '-' && message.find(": ") != std::string::npos) {
        return fmt::format("qtrc: {}: usage: {} ({})", ShownName(name), ShownName(message.substr(name.size() + 2)),
                           help);
    }
    return fmt::format("qtrc: usage: {} ({})", ShownName(message), help);
}

int RunCommands(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    CLI::App app{"qtrc: compile, inspect and check printer description files", "qtrc"};
    app.set_version_flag("--version", std::string("qtrc ") + QTRC_VERSION);
    app.require_subcommand(1, 1);
    // On Windows too, a name that begins with a slash is a file, not a
    // /option (the subcommands take this over from here).
    app.allow_windows_style_options(false);
    Given given;
    for (const Command& c : kCommands) c.setUp(app.add_subcommand(c.name, c.summary), given);

    std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (rest.empty()) {
        // A usage error like any other: one line (the help is --help's).
        err << "qtrc: usage: qtrc COMMAND [OPTIONS] FILE...: a command is needed: one of "
            << CommandNames(", ", true) << " (qtrc --help)\n";
        return kExitUsage;
    }
    // --version among any command's options, as --help: the version, not
    // a complaint about the files the command would need.
    for (const std::string& a : rest) {
        if (a == "--") break;
        if (a == "--version") {
            out << "qtrc " << QTRC_VERSION << '\n';
            return kExitFine;
        }
    }
    if (!rest[0].empty() && rest[0][0] != '-' && FindCommand(rest[0]) == nullptr) {
        std::vector<std::string> names;
        for (const Command& c : kCommands) names.push_back(c.name);
        const std::string nearest = Nearest(rest[0], names);
        err << "qtrc: " << ShownName(rest[0]) << ": no such command: "
            << (nearest.empty() ? "" : "did you mean '" + nearest + "'? ") << "the commands are "
            << CommandNames(" and ", true) << " (qtrc --help)\n";
        return kExitUsage;
    }
    // CLI11 takes a vector of arguments last first (it pops them off the back).
    std::vector<std::string> reversed(rest.rbegin(), rest.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse too, as a success.
        if (e.get_exit_code() == 0) {
            app.exit(e, out, err);
            return kExitFine;
        }
        err << UsageError(app, e) << '\n';
        return kExitUsage;
    }
    ParseCharset(given.charsetName, &given.charset);
    for (const Command& c : kCommands) {
        if (app.got_subcommand(c.name)) return c.run(given, terminal, out, err);
    }
    return kExitUsage;  // not reached: a parse without exactly one command fails
}

}  // namespace

int RunQtrc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    int code;
    try {
        code = RunCommands(args, out, err, terminal);
    } catch (const std::exception& e) {
        // A library's exception that no check caught: still one line and a code.
        err << "qtrc: internal error: " << ShownName(e.what()) << '\n';
        return kExitFailed;
    } catch (...) {
        err << "qtrc: internal error\n";
        return kExitFailed;
    }
    out.flush();
    if (!out) {
        // The stream's buffer tells the reason through errno when asked again.
        errno = 0;
        if (out.rdbuf() != nullptr) out.rdbuf()->pubsync();
        // The reader closed the pipe (`| head`): it wanted no more, so
        // nothing to tell, as text tools do; the exit code still says it.
        if (errno == EPIPE) return kExitFailed;
        err << "qtrc: standard output: cannot be written: " << (errno != 0 ? strerror(errno) : "write error") << '\n';
        return kExitFailed;
    }
    return code;
}

