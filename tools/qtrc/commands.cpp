#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <set>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "QTR32V1.h"
#include "command_parts.h"
#include "compile_bytes.h"
#include "decompile.h"
#include "image_cache.h"
#include "image_diff.h"
#include "image_view.h"
#include "lsp_server.h"
#include "text_out.h"
#include "verify.h"
#include "win32.h"

// ---- compile -------------------------------------------------------------

int Compile(const std::string& name, const std::string& output, const Terminal& terminal, std::ostream& out,
            std::ostream& err) {
    // Standard output under another name is written as "-" is: no
    // status line after the image, and never to a terminal.
    if (!output.empty() && output != "-" && IsStandardOutput(output)) {
        // The second call has "-" as its output, so this goes one level deep and no further.
        return Compile(name, "-", terminal, out, err);
    }
    // Refused before the input is read, so nothing is taken from standard input for an image that
    // could not be shown.
    if (output == "-" && terminal.outIsTerminal) {
        return Fail(err, "-o -", "not written",
                    "standard output is a terminal, and an image is binary: redirect it or use -o FILE");
    }
    Bytes text;
    if (IoFailure failure = ReadInput(name, &text); failure.failed) return Fail(err, name, failure);
    InputFacts facts = ClassifyInput(text);
    // Empty input is asked about first because IsNoDescription does not count it. Without this
    // line it would go on to the compiler and lose its own reason.
    if (facts.kind == InputKind::Empty) return Fail(err, name, "no image", kEmptyReason);
    if (IsNoDescription(facts)) return Fail(err, name, "not a description", NotADescription(name, text, facts));
    // Keeps the description from being overwritten by its own image, also when the two names are
    // spelled differently. Standard input has no file name to compare, so it is left out.
    if (!output.empty() && output != "-" && !IsStandardInput(name) && SameFile(name, output)) {
        return Fail(err, output, "not written",
                    fmt::format("it is the description {} itself (the same file): choose another output",
                                ShownName(name)));
    }
    // Compiled from the bytes already read. The -o paths write this image; the cache path keeps it
    // to compare with what the library wrote.
    Bytes image = CompileBytes(text);
    if (image.empty()) return Fail(err, name, "no image", "the compiler gave none");
    if (output == "-") {
        // A failed write is not noticed here: RunQtrc flushes the stream after the command and
        // changes the exit code if that fails.
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return kExitFine;
    }
    if (!output.empty()) {
        if (IoFailure failure = WriteOutputFile(output, image); failure.failed) return Fail(err, output, failure);
        out << fmt::format("{}: image of {} bytes written to {}\n", ShownName(DisplayName(name)), image.size(),
                           ShownName(output));
        return kExitFine;
    }
    // The cache file, written by the library's own code, as a call of
    // LoadQTRInfo writes it when it finds no usable one.
    char cacheAnsi[kPathCapacity];
    std::string ansi;
    // The refusals from here on come before the removal below, so a refused name leaves an
    // existing cache file as it was.
    if (HasNoCacheFolder(name)) {
        return Fail(err, name, "has no cache file", "it is not a file in a folder of files: use -o");
    }
    // NameForLibrary has already written the failure line, so only the code is left to return.
    if (!NameForLibrary(name, &ansi, err)) return kExitFailed;
    // The cache name is made from the ANSI spelling, the same one LoadOrCompileImage gets below.
    // NameFromLibrary then turns it back into a name for the file functions used here.
    if (!MakeCacheFileName(cacheAnsi, ansi.c_str())) {
        return Fail(err, name, "has no cache file", NoCacheFileReason(name) + ": use -o");
    }
    const std::string cache = NameFromLibrary(cacheAnsi);
    // Asked before the removal, because a matching name does not prove that a file is a cache
    // file. Text or other data found there is left alone.
    if (std::string refusal = NotACacheFile(cache, name); !refusal.empty()) {
        return Fail(err, cache, IsFolder(cache) ? "cannot be written" : "not written", refusal);
    }
    // With the old file gone, the library has no cache file to load and must compile and write a
    // new one. A cache file that cannot be removed ends the command here, before the library is
    // called.
    if (Exists(cache)) {
        if (IoFailure failure = RemoveFile(cache); failure.failed) return Fail(err, cache, failure);
    }
    // The call matters for the cache file it leaves on disk; TakeImage releases the memory it
    // returns.
    Bytes loaded = TakeImage(LoadOrCompileImage(ansi.c_str()));
    Bytes written;
    // The image that the library returns says nothing about the file, so the file is read back and
    // compared byte for byte with the image compiled above. A missing, short or different file
    // ends in the same failure.
    if (ReadInput(cache, &written).failed || written != image) {
        return Fail(err, cache, "cannot be written", WhyNotWritable(cache));
    }
    out << fmt::format("{}: image of {} bytes written to {}\n", ShownName(name), image.size(), ShownName(cache));
    return kExitFine;
}


// ---- verify --------------------------------------------------------------

namespace {

// One image: its problems as text, or its document. The exit code of the file alone.
int VerifyOne(const std::string& name, bool several, ordered_json* json, std::ostream& out, std::ostream& err) {
    Bytes image;
    if (IoFailure failure = ReadInput(name, &image); failure.failed) return Fail(err, name, failure);
    InputFacts facts = ClassifyInput(image);
    if (facts.kind == InputKind::Empty) return Fail(err, name, "not a compiled image", "the file is empty");
    // Only empty files and text are turned away. A cut image or other binary data goes on to
    // VerifyImage, so its faults are listed as problems with kExitProblems rather than as one
    // failure line.
    if (facts.kind == InputKind::Description || facts.kind == InputKind::Utf16Text) {
        return Fail(err, name, "not a compiled image",
                    "it is text, a description: use `qtrc lint` or `qtrc dump`");
    }
    std::vector<ImageProblem> problems = VerifyImage(image);
    const std::string shown = ShownName(DisplayName(name));
    if (json != nullptr) {
        ordered_json list = ordered_json::array();
        for (const ImageProblem& p : problems) {
            list.push_back(ordered_json{{"offset", p.offset}, {"where", p.where}, {"message", p.message}});
        }
        // Filled only once the image has been looked at. The failures above return with the
        // document untouched, and Verify puts a failure document in its place.
        ordered_json& j = *json;
        j["schema"] = "qtrc-verify/1";
        PutName(j, "file", DisplayName(name));
        j["length"] = image.size();
        j["sound"] = problems.empty();
        j["problems"] = list;
    } else if (problems.empty()) {
        out << fmt::format("{}: a sound image of {} bytes\n", shown, image.size());
    } else {
        for (const ImageProblem& p : problems) {
            // Offsets are shown in hex with at least four digits, so 26 is printed as 0x001a. The
            // JSON list above keeps them as plain numbers.
            out << fmt::format("{}: at 0x{:04x}: {}: {}\n", shown, p.offset, p.where, p.message);
        }
        // With several files every line names its file, the count too.
        out << fmt::format("{}{} problem{}\n", several ? shown + ": " : "", problems.size(),
                           problems.size() == 1 ? "" : "s");
    }
    return problems.empty() ? kExitFine : kExitProblems;
}

}  // namespace

int Verify(const std::vector<std::string>& names, const std::string& format, std::ostream& out, std::ostream& err) {
    if (!StandardInputAtMostOnce(names, err)) return kExitUsage;
    const bool json = format == "json";
    int worst = kExitFine;
    // Documents are gathered and written together at the end, while text goes out file by file.
    std::vector<ordered_json> documents;
    for (const std::string& name : names) {
        ordered_json document;
        std::ostringstream failure;
        int code = VerifyOne(name, names.size() > 1, json ? &document : nullptr, out, failure);
        err << failure.str();
        if (json) {
            // kExitFailed is the sign that VerifyOne filled in no document. An image with problems
            // gives kExitProblems and keeps its own document.
            documents.push_back(code == kExitFailed ? FailedDocument("qtrc-verify/1", name, failure.str())
                                                    : document);
        }
        worst = std::max(worst, code);
    }
    if (json) WriteDocuments(documents, out);
    return worst;
}


// ---- decompile and diff ---------------------------------------------------

namespace {

// A description's text in JSON: valid UTF-8 and line ends as they are,
// every other byte as \xNN (its exact bytes go alongside).
std::string TextForJson(const std::string& text) {
    std::string shown;
    size_t begin = 0;
    // Each line is passed to ShownName without its line end, which is then put back unchanged.
    // "a\nb" goes through as "a" and "b". What follows the last line end is handled after the
    // loop, and is empty when the text ends with one.
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        shown += ShownName(text.substr(begin, end - begin)) + "\n";
    }
    return shown + ShownName(text.substr(begin));
}

// Where one input's image came from, for JSON.
ordered_json InputJson(const std::string& path, bool compiled, size_t length) {
    ordered_json j;
    PutName(j, "file", DisplayName(path));
    j["input"] = compiled ? "description" : "image";
    j["length"] = length;
    return j;
}

}  // namespace

// Each text stands alone: it begins with its comment line naming where it
// came from, and a blank line (which the compiler skips) sets it off from
// the one before. Cut at those comment lines, each part compiles to its image.
int Decompile(const std::vector<std::string>& paths, const std::string& format, std::ostream& out,
              std::ostream& err) {
    if (!StandardInputAtMostOnce(paths, err)) return kExitUsage;
    const bool json = format == "json";
    int worst = kExitFine;
    // True until a text has been written, not until a file has been tried, so a failing first file
    // leaves no blank line at the top of the output.
    bool first = true;
    std::vector<ordered_json> documents;
    for (const std::string& path : paths) {
        Bytes image;
        std::string origin;
        bool compiled = false;
        std::ostringstream failure;
        if (!ImageOfAnyInput(path, &image, &origin, failure, &compiled)) {
            err << failure.str();
            if (json) documents.push_back(FailedDocument("qtrc-decompile/1", path, failure.str()));
            // Set without std::max because no outcome here is worse, and the std::max further down
            // cannot lower it again for a later file.
            worst = kExitFailed;
            continue;
        }
        Decompiled result = DecompileImage(image, "from " + origin);
        // Problems do not hold back the text. It is still written, with "exact" false in JSON, and
        // the exit code becomes kExitProblems. These lines go to err in both formats.
        for (const DecompileProblem& p : result.problems) {
            err << fmt::format("qtrc: {}: no description gives this image: {}: {}\n", ShownName(DisplayName(path)),
                               p.where, p.message);
        }
        if (!result.problems.empty()) worst = std::max(worst, kExitProblems);
        if (json) {
            ordered_json j;
            j["schema"] = "qtrc-decompile/1";
            // update adds "file", "input" and "length" after "schema", since ordered_json keeps
            // the order of insertion.
            j.update(InputJson(path, compiled, image.size()));
            j["exact"] = result.problems.empty();
            ordered_json problems = ordered_json::array();
            for (const DecompileProblem& p : result.problems) {
                problems.push_back(ordered_json{{"where", p.where}, {"message", p.message}});
            }
            j["problems"] = problems;
            j["text"] = TextForJson(result.text);
            // Given even when nothing had to be escaped, so a program can rebuild the exact text
            // without checking "text" first.
            j["textBytes"] = HexBytes(result.text);
            documents.push_back(j);
            continue;
        }
        if (!first) out << '\n';
        first = false;
        out << result.text;
    }
    if (json) WriteDocuments(documents, out);
    return worst;
}

int Diff(const std::string& pathA, const std::string& pathB, const std::string& format, Charset charset,
         std::ostream& out, std::ostream& err) {
    // Both names are checked together: "-" may stand for A or for B, but not for both.
    if (!StandardInputAtMostOnce({pathA, pathB}, err)) return kExitUsage;
    const bool json = format == "json";
    Bytes a, b;
    std::string originA, originB;
    bool compiledA = false, compiledB = false;
    // Both are read, so both failures are told at once.
    std::ostringstream failureA, failureB;
    const bool readA = ImageOfAnyInput(pathA, &a, &originA, failureA, &compiledA);
    const bool readB = ImageOfAnyInput(pathB, &b, &originB, failureB, &compiledB);
    err << failureA.str() << failureB.str();
    if (!readA || !readB) {
        // The JSON document has room for one failure. When both inputs fail it tells of A, while
        // err has the lines of both.
        if (json) WriteJson(readA ? FailedDocument("qtrc-diff/1", pathB, failureB.str())
                                  : FailedDocument("qtrc-diff/1", pathA, failureA.str()), out);
        return kExitFailed;
    }
    std::vector<ImageDifference> differences = DiffImages(a, b, charset);
    // A text outside its image is a fault of that image, whatever the other holds.
    const std::vector<std::string> outsideA = TextsOutside(a), outsideB = TextsOutside(b);
    // Two images without a difference still give kExitProblems when a text lies outside either of
    // them. In JSON, "same" is then true although the exit code is not kExitFine.
    const int found = differences.empty() && outsideA.empty() && outsideB.empty() ? kExitFine : kExitProblems;
    if (json) {
        ordered_json j;
        j["schema"] = "qtrc-diff/1";
        j["a"] = InputJson(pathA, compiledA, a.size());
        j["b"] = InputJson(pathB, compiledB, b.size());
        // The key is there only when such texts exist, so its absence means that none were found
        // in this image.
        if (!outsideA.empty()) j["a"]["textsOutside"] = outsideA;
        if (!outsideB.empty()) j["b"]["textsOutside"] = outsideB;
        j["same"] = differences.empty();
        ordered_json list = ordered_json::array();
        for (const ImageDifference& d : differences) {
            // "textBytes" is added when at least one side has a text, and a side without one gets
            // null.
            ordered_json difference{{"where", d.where}, {"change", d.change}};
            // A text's exact bytes, whatever --charset showed.
            if (d.textBytesA || d.textBytesB) {
                difference["textBytes"] = ordered_json{{"a", d.textBytesA ? ordered_json(*d.textBytesA) : nullptr},
                                                       {"b", d.textBytesB ? ordered_json(*d.textBytesB) : nullptr}};
            }
            list.push_back(difference);
        }
        j["differences"] = list;
        WriteJson(j, out);
        return found;
    }
    const std::string nameA = ShownName(DisplayName(pathA)), nameB = ShownName(DisplayName(pathB));
    if (differences.empty()) {
        out << fmt::format("{} and {}: the same image of {} bytes\n", nameA, nameB, a.size());
    } else {
        for (const ImageDifference& d : differences) out << fmt::format("{}: {}\n", d.where, d.change);
        out << fmt::format("{} difference{} from {} to {}\n", differences.size(), differences.size() == 1 ? "" : "s",
                           nameA, nameB);
    }
    // Runs after either message above, so images that are the same still have these texts
    // reported, once for each name. The pairs hold pointers because an initializer list of vectors
    // would copy them.
    for (const auto& [name, outside] : {std::pair{nameA, &outsideA}, std::pair{nameB, &outsideB}}) {
        for (const std::string& entry : *outside) {
            out << fmt::format("{}: {}: its text lies outside the image, which is unsound (`qtrc verify` tells more)\n",
                               name, entry);
        }
    }
    return found;
}

bool UseColor(const std::string& mode, const Terminal& terminal) {
    // An explicit mode wins over everything known about the terminal: "always" colours even output
    // sent to a pipe. Only "auto" goes on to the test below, where a terminal, no NO_COLOR and no
    // dumb terminal are all needed.
    if (mode == "always") return true;
    if (mode == "never") return false;
    return terminal.outIsTerminal && !terminal.noColorSet && !terminal.dumbTerminal;
}

namespace {

// RunCommands checks the first argument against this list before CLI11 sees it. A subcommand that
// is registered there but absent here would be refused as no such command.
const char* const kCommandNames[] = {"compile", "dump", "lint", "explain", "cache", "verify", "decompile", "diff", "lsp"};

// The names of --disable and --enable values, split at commas; an empty
// name ("a,", ",") is kept so that it is refused, as in a directive.
std::vector<std::string> SplitNames(const std::vector<std::string>& values) {
    std::vector<std::string> names;
    for (const std::string& value : values) {
        size_t begin = 0;
        // "a,,b" gives "a", "" and "b", and "a," gives "a" and "". An empty value gives one empty
        // name, since the piece after the last comma is added even when nothing is in it.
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
    // Empty names are looked for in both options before any name is looked up. The message quotes
    // the values as they were given, such as 'a,' 'b' for two uses, because the split list no
    // longer shows where the stray comma was.
    for (const auto* names : {&disable, &enable}) {
        if (std::find(names->begin(), names->end(), "") == names->end()) continue;
        const std::vector<std::string>& given = names == &disable ? givenDisable : givenEnable;
        std::string values;
        for (const std::string& v : given) values += (values.empty() ? "'" : " '") + ShownName(v) + "'";
        Fail(err, names == &disable ? "--disable" : "--enable", "usage",
             "an empty check name in " + values + " (names are separated by commas, with none empty)");
        return false;
    }
    // All names are checked before *disabled is changed, so a false return leaves the set as the
    // caller passed it. Comparing the pointer with &disable tells which option the name came from.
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
    // Runs second whatever the order on the command line, so `--enable CHECK --disable all` leaves
    // that check on as well.
    for (const std::string& name : enable) {
        if (name == "all") disabled->clear();
        else disabled->erase(name);
    }
    return true;
}

// The name nearest to a mistyped one, letter case aside, for a
// did-you-mean; "" when none is near.
std::string Nearest(const std::string& typed, const std::vector<std::string>& names) {
    // Only the typed name is put in lower case, and only its ASCII letters, so a candidate with
    // capitals would count each of them as a difference.
    std::string lower = typed, best;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // One more than the greatest distance accepted, as the test below is a strict less-than. Four
    // typed characters allow 2 edits, since max(2, 1) + 1 is 3; twelve allow 4. Among equally near
    // names the first in the list is kept.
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

// A parse failure as one line, "qtrc: WHAT: what happened: why", in our
// words rather than the parser's.
std::string UsageError(CLI::App& app, const CLI::ParseError& e) {
    CLI::App* command = nullptr;
    // get_subcommands gives the subcommands that were parsed, at most one here. The pointer stays
    // null when the parse failed before any command was reached.
    for (CLI::App* sub : app.get_subcommands()) command = sub;
    const std::string help = command != nullptr ? "qtrc " + command->get_name() + " --help" : "qtrc --help";
    const std::string message = e.what();
    // CLI11 puts the option's name before ": " in messages about an option. When there is no ": ",
    // name is the whole message.
    const std::string name = message.substr(0, message.find(": "));
    const int kind = e.get_exit_code();
    if (kind == static_cast<int>(CLI::ExitCodes::ExtrasError)) {
        // What the program took before any command is no command's.
        const std::vector<std::string> before = app.remaining(false);
        const std::vector<std::string> extras = before.empty() ? app.remaining(true) : before;
        const std::string first = extras.empty() ? std::string("?") : extras.front();
        // A lone "-" names standard input, so it is treated as a surplus argument and not as an
        // option.
        if (first.size() > 1 && first[0] == '-') {
            // In `qtrc --hex dump FILE` the option stands before the command. It may well be an
            // option of dump, so the message speaks of its place and offers no other spelling.
            if (command == nullptr || !before.empty()) {
                return fmt::format("qtrc: {}: not an option here: options follow the command ({})", ShownName(first),
                                   help);
            }
            // The candidates get their dashes back, since they are compared with the option as it
            // was typed.
            std::vector<std::string> options;
            for (const CLI::Option* option : command->get_options()) {
                for (const std::string& l : option->get_lnames()) options.push_back("--" + l);
                for (const std::string& n : option->get_snames()) options.push_back("-" + n);
            }
            // A value joined by '=' is cut off before the comparison: "--fromat=json" is looked up
            // as "--fromat", which is near enough to suggest "--format". With the value left on,
            // its length would count as edits.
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
        // A repeated option and one without its value arrive as the same kind of error, and only
        // CLI11's wording tells them apart. If that wording changed, a repeated option would be
        // reported as having no value.
        if (message.find("At Most") != std::string::npos) {
            return fmt::format("qtrc: {}: usage: given more than once: it takes one value ({})", ShownName(name), help);
        }
        return fmt::format("qtrc: {}: usage: no value given ({})", ShownName(name), help);
    }
    if (kind == static_cast<int>(CLI::ExitCodes::RequiredError)) {
        if (command == nullptr) {
            return "qtrc: a command is needed: one of compile, dump, lint, explain, cache, verify, decompile, diff "
                   "(qtrc --help)";
        }
        return fmt::format("qtrc: {}: usage: {} ({})", command->get_name(), ShownName(message), help);
    }
    // Splits "OPTION: reason" so that it takes the shape of Fail's lines; the 2 skips the colon
    // and the space. "--max-findings: takes a whole number..." becomes "qtrc: --max-findings:
    // usage: takes a whole number...".
    if (message.size() > 1 && message[0] == '-' && message.find(": ") != std::string::npos) {
        return fmt::format("qtrc: {}: usage: {} ({})", ShownName(name), ShownName(message.substr(name.size() + 2)),
                           help);
    }
    return fmt::format("qtrc: usage: {} ({})", ShownName(message), help);
}

int RunCommands(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    CLI::App app{"qtrc: compile, inspect and check printer description files", "qtrc"};
    app.set_version_flag("--version", std::string("qtrc ") + QTRC_VERSION);
    // Exactly one subcommand. The shared option variables below and the chain of parsed() tests at
    // the end both depend on it.
    app.require_subcommand(1, 1);
    // On Windows too, a name that begins with a slash is a file, not a
    // /option (the subcommands take this over from here).
    app.allow_windows_style_options(false);
    const std::vector<std::string> formats{"text", "json"};

    // CLI11 keeps references to these and writes to them during the parse, so they must live until
    // it is over. The values given here are the defaults when an option is left out.
    std::string input, output, format = "text", color = "auto";
    std::vector<std::string> inputs;
    bool hex = false, verify = false, clean = false, noCache = false;

    // Every command that shows texts of an image or description.
    std::string charsetName = "cp932";
    auto addCharset = [&charsetName](CLI::App* command) {
        // transform replaces what was typed with the listed spelling, so "UTF-8" reaches
        // ParseCharset as "utf-8". A plain check would accept the name but leave its letter case
        // as typed.
        command->add_option("--charset", charsetName,
                            "how texts are shown: cp932 (the default: as the driver shows them), utf-8, or bytes "
                            "(\\xNN for every byte outside ASCII); what does not decode stays \\xNN")
            ->transform(CLI::IsMember({"cp932", "utf-8", "bytes"}, CLI::ignore_case));
    };

    CLI::App* compile = app.add_subcommand("compile", "compile a description into its image");
    compile->add_option("DESC", input, "description file (- for standard input)")->required();
    // Kept so that count() can later tell a missing -o from one given with an empty name; the
    // string alone is empty in both cases.
    CLI::Option* compileOutput =
        compile->add_option("-o,--output", output,
                            "image file to write, - for standard output (never a terminal); without it, the cache "
                            "file beside DESC");
    CLI::App* dump = app.add_subcommand("dump", "show an image's header and items (a description is compiled first)");
    dump->add_option("FILE", inputs, "descriptions, compiled images or cache files (- for standard input)")->required();
    dump->add_option("--format", format, "text or json")->check(CLI::IsMember(formats));
    dump->add_flag("--hex", hex, "add an annotated hexdump");
    addCharset(dump);
    dump->add_flag("--no-cache", noCache,
                   "compile a description without reading or writing its cache file, so each value shows its line");
    CLI::App* lint = app.add_subcommand("lint", "report what the compiler does silently to a description");
    LintOptions lintOptions;
    std::vector<std::string> disable, enable;
    // Not marked as required, unlike dump's FILE, so that `qtrc lint --list-checks` parses without
    // a file.
    lint->add_option("DESC", inputs, "description files (- for standard input)");
    lint->add_option("--format", format,
                     "text, json or sarif (SARIF 2.1.0); with --list-checks also markdown (the check reference)")
        ->check(CLI::IsMember({"text", "json", "sarif", "markdown"}));
    lint->add_option("--color", color, "auto (on a terminal, unless NO_COLOR is set or TERM is dumb), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    addCharset(lint);
    // One value per --disable or --enable, or they would take the files after them.
    lint->add_option("--disable", disable, "checks not to run: CHECK[,CHECK...], or all")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // TakeAll gathers repeated uses instead of refusing them: `--enable a --enable b,c` gives two
    // values, which SplitNames later turns into three names.
    lint->add_option("--enable", enable, "checks to run even though --disable names them: CHECK[,CHECK...], or all")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    lint->add_flag("--werror", lintOptions.settings.warningsAsErrors, "report warnings as errors");
    lint->add_flag("-q,--quiet", lintOptions.quiet, "findings only, without the count after them");
    // The validator sees the text before it is turned into a number, so "-1" and "1.5" are refused
    // with this message rather than the library's. An empty string returned from it means that the
    // value is accepted.
    lint->add_option("--max-findings", lintOptions.maxFindings,
                     "text: show N findings of each check per file, the rest as one line 'and N more like this' "
                     "(default 3; 0 shows all)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                return digits ? std::string() : "takes a whole number, 0 or more, not '" + text + "'";
            },
            "N"));
    lint->add_flag("--list-checks", lintOptions.listChecks, "list every check with its severity and what it finds");
    std::string checkName;
    CLI::App* explain = app.add_subcommand("explain", "explain a lint check: what it means, an example, the fix");
    explain->add_option("CHECK", checkName, "a check's name (qtrc lint --list-checks lists them)")->required();
    CLI::App* cache = app.add_subcommand("cache", "show the state of the cache file beside a description");
    cache->add_option("DESC", input, "description file (- for standard input, which has no cache file)")->required();
    cache->add_flag("--verify", verify, "compare the cache file with a fresh compile");
    cache->add_flag("--clean", clean, "remove the cache file");
    addCharset(cache);
    // The pointer is named check because verify is already the flag of `qtrc cache --verify`.
    CLI::App* check = app.add_subcommand("verify", "check an image or cache file for structural soundness");
    check->add_option("IMAGE", inputs, "compiled images or cache files (- for standard input)")->required();
    check->add_option("--format", format, "text or json")->check(CLI::IsMember(formats));
    CLI::App* decompile = app.add_subcommand(
        "decompile", "print a description that compiles to the same image, byte for byte (exit 1 when none can)");
    decompile->add_option("FILE", inputs, "compiled images, cache files or descriptions (- for standard input)")
        ->required();
    decompile->add_option("--format", format, "text (the descriptions) or json")->check(CLI::IsMember(formats));
    std::string other;
    CLI::App* diff = app.add_subcommand("diff", "name what differs between two images (exit 1 when they differ)");
    diff->add_option("A", input, "compiled image, cache file or description (- for standard input)")->required();
    diff->add_option("B", other, "compiled image, cache file or description (- for standard input)")->required();
    diff->add_option("--format", format, "text or json")->check(CLI::IsMember(formats));
    addCharset(diff);
    CLI::App* lsp = app.add_subcommand("lsp", "run the language server on standard input and output (docs/qtrc.md)");

    // Drops the program's name. The test for empty args keeps the start of the range from passing
    // its end.
    std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (rest.empty()) {
        err << app.help() << '\n'
            << "qtrc: a command is needed: one of compile, dump, lint, explain, cache, verify, decompile, diff, lsp\n";
        return kExitUsage;
    }
    // A mistyped command is answered here, so "dmup" gets "did you mean 'dump'?". Left to the
    // parser, it would count as an unexpected argument. Words that begin with '-' go through, so
    // that --help and --version still work.
    if (!rest[0].empty() && rest[0][0] != '-' &&
        std::none_of(std::begin(kCommandNames), std::end(kCommandNames), [&](const char* c) { return rest[0] == c; })) {
        std::vector<std::string> commands(std::begin(kCommandNames), std::end(kCommandNames));
        const std::string nearest = Nearest(rest[0], commands);
        err << "qtrc: " << ShownName(rest[0]) << ": no such command: "
            << (nearest.empty() ? "" : "did you mean '" + nearest + "'? ")
            << "the commands are compile, dump, lint, explain, cache, verify, decompile, diff and lsp (qtrc --help)\n";
        return kExitUsage;
    }
    // CLI11's parse takes a vector with the last argument first, as it consumes it from the back.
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
    // Compile reads an empty output name as "no -o given" and would write the cache file, so `-o
    // ""` has to be stopped here.
    if (compileOutput->count() > 0 && output.empty()) {
        return Fail(err, "-o", "usage", "the output name is empty: name a file, or - for standard output");
    }
    Charset charset = Charset::Cp932;
    // addCharset has already limited the name to the three accepted ones, so the result of
    // ParseCharset is not looked at.
    ParseCharset(charsetName, &charset);
    if (compile->parsed()) return Compile(input, output, terminal, out, err);
    if (dump->parsed()) return Dump(inputs, DumpOptions{format, hex, noCache, charset}, out, err);
    if (lint->parsed()) {
        // ChosenChecks has written its failure line by the time it gives false. It runs only for
        // lint, the one command with these two options.
        if (!ChosenChecks(disable, enable, &lintOptions.settings.disabled, err)) return kExitUsage;
        lintOptions.format = format;
        lintOptions.color = UseColor(color, terminal);
        lintOptions.onTerminal = terminal.outIsTerminal;
        lintOptions.charset = charset;
        return Lint(inputs, lintOptions, out, err);
    }
    if (explain->parsed()) return Explain(checkName, out, err);
    if (cache->parsed()) return Cache(input, verify, clean, charset, out, err);
    if (decompile->parsed()) return Decompile(inputs, format, out, err);
    if (lsp->parsed()) return RunLanguageServer(err);
    if (diff->parsed()) return Diff(input, other, format, charset, out, err);
    // verify is the only command not asked about above, and a parse that succeeded has exactly one
    // command. A new command needs its own test before this line, or it would run as verify.
    return Verify(inputs, format, out, err);
}

}  // namespace

int RunQtrc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    int code;
    try {
        code = RunCommands(args, out, err, terminal);
    } catch (const std::exception& e) {
        // A library's exception that no check caught: still one line and a code.
        err << "qtrc: internal error: " << ShownName(e.what()) << '\n';
        // Returns at once, so the exit code tells of the exception whatever became of the output.
        return kExitFailed;
    } catch (...) {
        err << "qtrc: internal error\n";
        return kExitFailed;
    }
    // Output may still be in the buffer, so a full disk or a closed pipe may not show before this
    // flush. A failure here replaces the command's own code, even kExitFine.
    out.flush();
    if (!out) {
        // The stream's buffer tells the reason through errno when asked again.
        errno = 0;
        // Asked of the buffer directly, because out is already in a failed state and would not try
        // again. errno is cleared first so that an older error is not reported; if it stays 0, the
        // message says "write error".
        if (out.rdbuf() != nullptr) out.rdbuf()->pubsync();
        // The reader closed the pipe (`| head`): it wanted no more, so
        // nothing to tell, as text tools do; the exit code still says it.
        if (errno == EPIPE) return kExitFailed;
        err << "qtrc: standard output: cannot be written: " << (errno != 0 ? strerror(errno) : "write error") << '\n';
        return kExitFailed;
    }
    return code;
}

