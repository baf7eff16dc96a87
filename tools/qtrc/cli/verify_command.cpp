// qtrc verify: whether images are sound, as text or JSON.
#include "command_parts.h"

#include <algorithm>
#include <memory>
#include <span>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_table.h"
#include "text_out.h"
#include "verify.h"
#include "messages.h"

namespace {

// One image: its problems as text, or its document. The exit code of the file alone.
// IMAGE is the whole file, mapped when it can be: verify looks at the
// bytes its header leads to, so a huge file costs no more than those.
int VerifyBytes(const std::string& name, std::span<const unsigned char> image, const FileTurn& turn,
                std::ostream& out, std::ostream& err) {
    // Its kind is told from the first bytes as from the whole file.
    InputFacts facts = ClassifyInput(Bytes(image.begin(), image.begin() + std::min(image.size(), kClassifiedHead)));
    if (facts.kind == InputKind::Empty) return Fail(err, name, _("not a compiled image"), _("the file is empty"));
    if (facts.kind == InputKind::Description || facts.kind == InputKind::Utf16Text) {
        return Fail(err, name, _("not a compiled image"),
                    _("it is text, a description: use `qtrc lint` or `qtrc dump`"));
    }
    std::vector<ImageProblem> problems = VerifyImage(image);
    const std::string shown = ShownName(DisplayName(name));
    if (turn.json != nullptr) {
        ordered_json list = ordered_json::array();
        for (const ImageProblem& p : problems) {
            list.push_back(ordered_json{{"offset", p.offset}, {"where", p.where}, {"message", p.message}});
        }
        ordered_json j;
        j["schema"] = "qtrc-verify/1";
        PutName(j, "file", DisplayName(name));
        j["length"] = image.size();
        j["sound"] = problems.empty();
        j["problems"] = list;
        JsonDocument(*turn.json, j);
    } else if (problems.empty()) {
        out << Localized("{}: a sound image of {} bytes\n", shown, image.size());
    } else {
        for (const ImageProblem& p : problems) {
            out << Localized("{}: at 0x{:04x}: {}: {}\n", shown, p.offset, p.where, p.message);
        }
        // With several files every line names its file, the count too.
        out << (turn.several ? shown + ": " : "")
            << LocalizedPlural("{} problem\n", "{} problems\n", problems.size(), problems.size());
    }
    return problems.empty() ? kExitFine : kExitProblems;
}

int VerifyOne(const std::string& name, const FileTurn& turn, std::ostream& out, std::ostream& err) {
    InputBytes input;
    if (IoFailure failure = MapInput(name, &input); failure.failed) return Fail(err, name, failure);
    const int code = VerifyBytes(name, {input.data, input.size}, turn, out, err);
    ReleaseInput(&input);
    return code;
}

int Verify(const std::vector<std::string>& names, const std::string& format, std::ostream& out, std::ostream& err) {
    return ForEachFile(names, "qtrc-verify/1", format == "json", out, err,
                       [&](const std::string& name, const FileTurn& turn, std::ostream& failure) {
                           return OutcomeOf(VerifyOne(name, turn, out, failure));
                       });
}

// ---- its options and its run ------------------------------------------------

struct VerifyGiven {
    std::vector<std::string> inputs;
    std::string format = "text";
};

int RunVerify(const VerifyGiven& given, const Terminal&, std::ostream& out, std::ostream& err) {
    return Verify(given.inputs, given.format, out, err);
}

}  // namespace

CommandRun SetUpVerify(CLI::App* command) {
    auto given = std::make_shared<VerifyGiven>();
    command->add_option("IMAGE", given->inputs, _("compiled images or cache files (- for standard input)"))->required();
    AddTextOrJsonFormat(command, &given->format, _("text or json"));
    return [given](const Terminal& terminal, std::ostream& out, std::ostream& err) {
        return RunVerify(*given, terminal, out, err);
    };
}
