// qtrc's command line: the table of commands (each command's options are
// in its own file), the options several commands share, usage errors in
// qtrc's own words, and the run that turns every failure into a line and
// an exit code.
#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_table.h"
#include "lint.h"  // EditDistance, for did-you-mean
#include "messages.h"
#include "text_out.h"

bool UseColor(const std::string& mode, const Terminal& terminal) {
    if (mode == "always") return true;
    if (mode == "never") return false;
    return terminal.outIsTerminal && !terminal.noColorSet && !terminal.dumbTerminal;
}

void AddCharset(CLI::App* command, std::string* charsetName) {
    command->add_option("--charset", *charsetName,
                        _("how texts are shown: cp932 (the default: as the driver shows them), utf-8, or bytes "
                          "(\\xNN for every byte outside ASCII); what does not decode stays \\xNN"))
        ->transform(CLI::IsMember({"cp932", "utf-8", "bytes"}, CLI::ignore_case));
}

Charset ChosenCharset(const std::string& charsetName) {
    Charset charset = Charset::Cp932;
    ParseCharset(charsetName, &charset);
    return charset;
}

void AddTextOrJsonFormat(CLI::App* command, std::string* format, const char* help) {
    command->add_option("--format", *format, help)->transform(CLI::IsMember({"text", "json"}, CLI::ignore_case));
}

namespace {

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

// CLI11's own words in --help (its labels, the group headings, the help
// flag's line) from the catalog; the names of value types (TEXT, UINT)
// stay, as the options' names do.
std::shared_ptr<CLI::Formatter> TranslatedHelpFormatter() {
    auto formatter = std::make_shared<CLI::Formatter>();
    const char* const labels[][2] = {
        {"Usage", N_("Usage")},           {"OPTIONS", N_("OPTIONS")},     {"SUBCOMMAND", N_("SUBCOMMAND")},
        {"SUBCOMMANDS", N_("SUBCOMMANDS")},  {"REQUIRED", N_("REQUIRED")},   {"Positionals", N_("Positionals")},
        {"Env", N_("Env")},               {"Needs", N_("Needs")},         {"Excludes", N_("Excludes")},
    };
    for (const auto& label : labels) formatter->label(label[0], _(label[1]));
    return formatter;
}

// ---- the commands ---------------------------------------------------------

struct Command {
    const char* name;
    const char* summary;  // its line in qtrc --help
    CommandRun (*setUp)(CLI::App* command);  // in the command's own file
    bool forEditors = false;                 // started by an editor rather than typed
};

// In the order qtrc --help and every list of the commands give them.
const Command kCommands[] = {
    {"compile", N_("compile a description into its image"), SetUpCompile},
    {"dump", N_("show an image's header and items (a description is compiled first)"), SetUpDump},
    {"lint", N_("report what the compiler does silently to a description"), SetUpLint},
    {"fmt", N_("format descriptions in one shape, proven to compile to the same image (--check, --diff)"), SetUpFmt},
    {"explain", N_("explain a lint check: what it means, an example, the fix"), SetUpExplain},
    {"cache", N_("show the state of the cache file beside a description"), SetUpCache},
    {"verify", N_("check an image or cache file for structural soundness"), SetUpVerify},
    {"decompile", N_("print a description that compiles to the same image, byte for byte (exit 1 when none can)"),
     SetUpDecompile},
    {"diff", N_("name what differs between two images (exit 1 when they differ)"), SetUpDiff},
    {"lsp", N_("run the language server on standard input and output (docs/qtrc.md)"), SetUpLsp, true},
};

const Command* FindCommand(const std::string& name) {
    for (const Command& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// The commands in a sentence, "compile, dump, ... and lsp" (or with "or",
// after "one of"); the commands an editor starts only when `withEditors`.
std::string CommandNames(bool withOr, bool withEditors) {
    std::vector<std::string> names;
    for (const Command& c : kCommands) {
        if (withEditors || !c.forEditors) names.push_back(c.name);
    }
    return withOr ? ListedWithOr(names) : ListedWithAnd(names);
}

// CLI11's own sentences that reach a usage error, in the catalog's words;
// any other as CLI11 says it.
std::string ParserWords(const std::string& said) {
    const std::string required = " is required";
    if (said.size() > required.size() && said.compare(said.size() - required.size(), required.size(), required) == 0 &&
        said.find(' ') == said.size() - required.size()) {
        return Localized("{} is required", said.substr(0, said.size() - required.size()));
    }
    const size_t notIn = said.find(" not in {");
    if (notIn != std::string::npos && said.back() == '}') {
        return Localized("{} is not one of {}", said.substr(0, notIn), said.substr(notIn + 8));
    }
    return said;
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
                return Localized("qtrc: {}: not an option here: options follow the command ({})", ShownName(first),
                                 help);
            }
            std::vector<std::string> options;
            for (const CLI::Option* option : command->get_options()) {
                for (const std::string& l : option->get_lnames()) options.push_back("--" + l);
                for (const std::string& n : option->get_snames()) options.push_back("-" + n);
            }
            const std::string typed = first.substr(0, first.find('='));
            const std::string nearest = Nearest(typed, options);
            if (nearest.empty()) {
                return Localized("qtrc: {}: no such option of qtrc {} ({})", ShownName(typed), command->get_name(),
                                 help);
            }
            return Localized("qtrc: {}: no such option of qtrc {}: did you mean {}? ({})", ShownName(typed),
                             command->get_name(), nearest, help);
        }
        return Localized("qtrc: {}: not expected: {} ({})", ShownName(first),
                         command == nullptr || !before.empty() ? _("the command comes first")
                                                               : _("one argument too many"),
                         help);
    }
    if (kind == static_cast<int>(CLI::ExitCodes::ArgumentMismatch)) {
        if (message.find("At Most") != std::string::npos) {
            return Localized("qtrc: {}: usage: given more than once: it takes one value ({})", ShownName(name), help);
        }
        return Localized("qtrc: {}: usage: no value given ({})", ShownName(name), help);
    }
    if (kind == static_cast<int>(CLI::ExitCodes::RequiredError)) {
        if (command == nullptr) {
            // Options came, but no command: what an editor starts is not offered.
            return Localized("qtrc: a command is needed: one of {} (qtrc --help)", CommandNames(true, false));
        }
        return Localized("qtrc: {}: usage: {} ({})", command->get_name(), ShownName(ParserWords(message)), help);
    }
    if (message.size() > 1 && message[0] == '-' && message.find(": ") != std::string::npos) {
        return Localized("qtrc: {}: usage: {} ({})", ShownName(name),
                         ShownName(ParserWords(message.substr(name.size() + 2))), help);
    }
    return Localized("qtrc: usage: {} ({})", ShownName(ParserWords(message)), help);
}

int RunCommands(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    CLI::App app{_("qtrc: compile, inspect and check printer description files"), "qtrc"};
    // What every command inherits: the formatter, the headings, the help flag's line.
    app.formatter(TranslatedHelpFormatter());
    app.option_defaults()->group(_("Options"));
    app.set_help_flag("-h,--help", _("Print this help message and exit"));
    app.group(_("Subcommands"));
    app.set_version_flag("--version", std::string("qtrc ") + QTRC_VERSION, _("Display program version information and exit"));
    app.require_subcommand(1, 1);
    // On Windows too, a name that begins with a slash is a file, not a
    // /option (the subcommands take this over from here).
    app.allow_windows_style_options(false);
    // Each run holds the options its command's set-up bound.
    std::vector<CommandRun> runs;
    for (const Command& c : kCommands) {
        CLI::App* command = app.add_subcommand(c.name, _(c.summary));
        // A command's help flag is made before it takes the group's heading.
        command->get_help_ptr()->group(_("Options"));
        runs.push_back(c.setUp(command));
    }

    std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (rest.empty()) {
        // A usage error like any other: one line (the help is --help's).
        err << Localized("qtrc: usage: qtrc COMMAND [OPTIONS] FILE...: a command is needed: one of {} (qtrc --help)",
                         CommandNames(true, true))
            << '\n';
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
        err << (nearest.empty()
                    ? Localized("qtrc: {}: no such command: the commands are {} (qtrc --help)", ShownName(rest[0]),
                                CommandNames(false, true))
                    : Localized("qtrc: {}: no such command: did you mean '{}'? the commands are {} (qtrc --help)",
                                ShownName(rest[0]), nearest, CommandNames(false, true)))
            << '\n';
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
    for (size_t i = 0; i < runs.size(); ++i) {
        if (app.got_subcommand(kCommands[i].name)) return runs[i](terminal, out, err);
    }
    return kExitUsage;  // not reached: a parse without exactly one command fails
}

}  // namespace

int RunQtrc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    int code;
    try {
        code = RunCommands(args, out, err, terminal);
    } catch (const std::bad_alloc&) {
        // Told without asking for memory, of which there may be none left.
        err << _("qtrc: out of memory") << '\n';
        return kExitFailed;
    } catch (const std::exception& e) {
        // A library's exception that no check caught: still one line and a code.
        err << Localized("qtrc: internal error: {}", ShownName(e.what())) << '\n';
        return kExitFailed;
    } catch (...) {
        err << _("qtrc: internal error") << '\n';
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
        err << Localized("qtrc: standard output: cannot be written: {}",
                         errno != 0 ? std::string(SystemErrorText(errno)) : std::string(_("write error")))
            << '\n';
        return kExitFailed;
    }
    return code;
}

