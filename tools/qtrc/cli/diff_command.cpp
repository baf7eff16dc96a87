// qtrc diff: what differs between two images, as text or JSON.
#include "command_parts.h"

#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_table.h"
#include "image_diff.h"
#include "image_view.h"
#include "text_out.h"
#include "messages.h"

namespace {

// Compares two inputs as images and tells what differs, as lines of text or as one JSON document.
// RunDiff hands the parsed options to Diff, which gets an image from each input, collects the
// differences and the texts that lie outside either image, and writes both kinds of finding.
// Either kind alone makes the exit code 1; an input that gives no image ends the run with 2 before
// anything is compared.
int Diff(const std::string& pathA, const std::string& pathB, const std::string& format, Charset charset,
         std::ostream& out, std::ostream& err) {
    // The first read uses standard input up, so `-` for both A and B is refused before either is
    // read.
    if (!StandardInputAtMostOnce({pathA, pathB}, err)) return kExitUsage;
    const bool json = format == "json";
    // Made only for JSON and held until the function returns, so it covers the failure texts and
    // the differences made below as well.
    std::optional<EnglishMessages> english;  // as every document for programs (ForEachFile)
    if (json) english.emplace();
    Bytes a, b;
    std::string originA, originB;
    bool compiledA = false, compiledB = false;
    // Both are read, so both failures are told at once.
    std::ostringstream failureA, failureB;
    const bool readA = ImageOfAnyInput(pathA, &a, &originA, failureA, &compiledA);
    const bool readB = ImageOfAnyInput(pathB, &b, &originB, failureB, &compiledB);
    err << failureA.str() << failureB.str();
    if (!readA || !readB) {
        // A document tells one failure: when neither input can be read it names A, while err
        // already has both.
        if (json) WriteJson(readA ? FailedDocument("qtrc-diff/1", pathB, failureB.str())
                                  : FailedDocument("qtrc-diff/1", pathA, failureA.str()), out);
        return kExitFailed;
    }
    std::vector<ImageDifference> differences = DiffImages(a, b, charset);
    // A text outside its image is a fault of that image, whatever the other holds.
    const std::vector<std::string> outsideA = TextsOutside(a), outsideB = TextsOutside(b);
    const int found = differences.empty() && outsideA.empty() && outsideB.empty() ? kExitFine : kExitProblems;
    if (json) {
        ordered_json j;
        j["schema"] = "qtrc-diff/1";
        j["a"] = InputJson(pathA, compiledA, a.size());
        j["b"] = InputJson(pathB, compiledB, b.size());
        if (!outsideA.empty()) j["a"]["textsOutside"] = outsideA;
        if (!outsideB.empty()) j["b"]["textsOutside"] = outsideB;
        // Tells only whether the images match: two equal images with the same text outside them
        // give true here, an empty list, and still exit code 1.
        j["same"] = differences.empty();
        ordered_json list = ordered_json::array();
        for (const ImageDifference& d : differences) {
            ordered_json difference{{"where", d.where}, {"change", d.change}};
            // A text's exact bytes, whatever --charset showed.
            if (d.textBytesA || d.textBytesB) {
                // With bytes on one side only, both keys are still written and the other side is
                // null, which differs from an empty string.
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
        out << Localized("{} and {}: the same image of {} bytes\n", nameA, nameB, a.size());
    } else {
        for (const ImageDifference& d : differences) out << fmt::format("{}: {}\n", d.where, d.change);
        out << LocalizedPlural("{} difference from {} to {}\n", "{} differences from {} to {}\n", differences.size(),
                               differences.size(), nameA, nameB);
    }
    // Told after the "same image" line too, so exit code 1 for equal images has its reason in the
    // output.
    for (const auto& [name, outside] : {std::pair{nameA, &outsideA}, std::pair{nameB, &outsideB}}) {
        for (const std::string& entry : *outside) {
            out << Localized("{}: {}: its text lies outside the image, which is unsound (`qtrc verify` tells more)\n",
                               name, entry);
        }
    }
    return found;
}

// ---- its options and its run ------------------------------------------------

struct DiffGiven {
    std::string input, other, format = "text", charsetName = "cp932";
};

int RunDiff(const DiffGiven& given, const Terminal&, std::ostream& out, std::ostream& err) {
    return Diff(given.input, given.other, given.format, ChosenCharset(given.charsetName), out, err);
}

}  // namespace

// The options write into the record when the command line is parsed, after this function has
// returned. The returned run shares its ownership, so it has to be kept until parsing is done.
CommandRun SetUpDiff(CLI::App* command) {
    auto given = std::make_shared<DiffGiven>();
    command->add_option("A", given->input, _("compiled image, cache file or description (- for standard input)"))
        ->required();
    command->add_option("B", given->other, _("compiled image, cache file or description (- for standard input)"))
        ->required();
    AddTextOrJsonFormat(command, &given->format, _("text or json"));
    AddCharset(command, &given->charsetName);
    return [given](const Terminal& terminal, std::ostream& out, std::ostream& err) {
        return RunDiff(*given, terminal, out, err);
    };
}
