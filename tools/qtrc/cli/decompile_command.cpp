// qtrc decompile: for each image, a description that compiles to it.
#include "command_parts.h"

#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_table.h"
#include "decompile.h"
#include "text_out.h"
#include "messages.h"

namespace {

// A description's text in JSON: valid UTF-8 and line ends as they are,
// every other byte as \xNN (its exact bytes go alongside).
std::string TextForJson(const std::string& text) {
    std::string shown;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        shown += ShownName(text.substr(begin, end - begin)) + "\n";
    }
    return shown + ShownName(text.substr(begin));
}

// One file: its text, or its document. The exit code of the file alone.
// `first`: no text was written yet.
int DecompileOne(const std::string& path, const FileTurn& turn, bool onTerminal, bool* first, std::ostream& out,
                 std::ostream& err) {
    Bytes image;
    std::string origin;
    bool compiled = false;
    if (!ImageOfAnyInput(path, &image, &origin, err, &compiled)) return kExitFailed;
    Decompiled result;
    {
        // The description's comment lines are English, as a description
        // is code page 932 text whatever the language.
        const EnglishMessages english;
        result = DecompileImage(image, "from " + origin);
    }
    // What is told on standard error is in the user's language.
    const std::vector<DecompileProblem> told =
        result.problems.empty() || MessagesAreEnglish() ? result.problems : DecompileImage(image, "").problems;
    for (const DecompileProblem& p : told) {
        err << Localized("qtrc: {}: no description gives this image: {}: {}\n", ShownName(DisplayName(path)),
                           p.where, p.message);
    }
    if (turn.json != nullptr) {
        ordered_json j;
        j["schema"] = "qtrc-decompile/1";
        j.update(InputJson(path, compiled, image.size()));
        j["exact"] = result.problems.empty();
        ordered_json problems = ordered_json::array();
        for (const DecompileProblem& p : result.problems) {
            problems.push_back(ordered_json{{"where", p.where}, {"message", p.message}});
        }
        j["problems"] = problems;
        j["text"] = TextForJson(result.text);
        j["textBytes"] = HexBytes(result.text);
        JsonDocument(*turn.json, j);
    } else {
        if (!*first) out << '\n';
        *first = false;
        // On a terminal a text's control bytes would act (ESC begins an
        // escape sequence, BEL rings): all but the line feed and the tab
        // are shown escaped there.
        const std::string shown = onTerminal ? ControlBytesEscaped(result.text, "\n\t") : result.text;
        out << shown;
        if (shown.size() != result.text.size()) {
            err << Localized("qtrc: {}: control bytes of its texts are shown as \\xNN on the terminal; "
                               "written to a file, the description holds them as they are\n",
                               ShownName(DisplayName(path)));
        }
    }
    return result.problems.empty() ? kExitFine : kExitProblems;
}

// Each text stands alone: it begins with its comment line naming where it
// came from, and a blank line (which the compiler skips) sets it off from
// the one before. Cut at those comment lines, each part compiles to its image.
int Decompile(const std::vector<std::string>& paths, const std::string& format, bool onTerminal, std::ostream& out,
              std::ostream& err) {
    bool first = true;
    return ForEachFile(paths, "qtrc-decompile/1", format == "json", out, err,
                       [&](const std::string& path, const FileTurn& turn, std::ostream& failure) {
                           return OutcomeOf(DecompileOne(path, turn, onTerminal, &first, out, failure));
                       });
}

// ---- its options and its run ------------------------------------------------

struct DecompileGiven {
    std::vector<std::string> inputs;
    std::string format = "text";
};

int RunDecompile(const DecompileGiven& given, const Terminal& terminal, std::ostream& out, std::ostream& err) {
    return Decompile(given.inputs, given.format, terminal.outIsTerminal, out, err);
}

}  // namespace

CommandRun SetUpDecompile(CLI::App* command) {
    auto given = std::make_shared<DecompileGiven>();
    command->add_option("FILE", given->inputs, _("compiled images, cache files or descriptions (- for standard input)"))
        ->required();
    AddTextOrJsonFormat(command, &given->format, _("text (the descriptions) or json"));
    return [given](const Terminal& terminal, std::ostream& out, std::ostream& err) {
        return RunDecompile(*given, terminal, out, err);
    };
}
