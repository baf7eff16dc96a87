// qtrc fmt: descriptions in one shape, rewritten in place (or standard
// input to standard output), only ever with a text the guard passed.
#include "command_parts.h"

#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_table.h"
#include "format.h"
#include "text_out.h"

namespace {

struct FmtGiven {
    std::vector<std::string> inputs;
    bool check = false;
    bool diff = false;
};

void WriteBytes(std::ostream& out, const Bytes& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The statements left as they are, as notes on err.
void TellLeftAsIs(const std::string& shown, const FormatOutcome& outcome, std::ostream& err) {
    for (const LeftAsIs& left : outcome.leftAsIs) {
        std::string line = fmt::format("{}:{}: left as it is: {}", shown, left.line, left.reason);
        if (!left.check.empty()) line += fmt::format(" (lint: {}: {})", left.check, left.finding);
        err << line << "\n";
    }
}

FileOutcome FormatOne(const std::string& name, const FmtGiven& given, std::ostream& out, std::ostream& err) {
    const bool standard = IsStandardInput(name);
    const std::string shown = ShownName(DisplayName(name));
    // Taken before the text is read: a file changed meanwhile is not overwritten.
    const std::string stamp = standard ? "" : ChangeStamp(name);
    Bytes text;
    InputFacts facts;
    if (IoFailure failure = ReadClassifiedInput(name, &text, &facts); failure.failed) {
        return OutcomeOf(Fail(err, name, failure));
    }
    if (facts.kind != InputKind::Empty && IsNoDescription(facts)) {
        return OutcomeOf(Fail(err, name, "not formatted", NotADescription(name, text, facts)));
    }
    const FormatOutcome outcome = FormatDescription(text);
    TellLeftAsIs(shown, outcome, err);
    if (outcome.refused) {
        if (!outcome.rejected.empty()) {
            err << UnifiedDiff(text, outcome.rejected, DisplayName(name), DisplayName(name) + " (refused)");
        }
        std::string where = outcome.failureLine > 0 ? fmt::format(" (line {})", outcome.failureLine) : "";
        return OutcomeOf(Fail(err, name, "not formatted",
                              fmt::format("the guard's {} check failed{}: {}; nothing was written",
                                          GuardCheckName(outcome.failed), where, outcome.failure)));
    }
    if (given.diff && outcome.changed) {
        out << UnifiedDiff(text, outcome.formatted, DisplayName(name), DisplayName(name) + " (formatted)");
    }
    if (given.check) {
        if (outcome.changed && !given.diff) out << fmt::format("{}: would be reformatted\n", shown);
        return FileOutcome{outcome.changed ? kExitProblems : kExitFine, true};
    }
    if (given.diff) return FileOutcome{kExitFine, true};
    if (standard) {
        WriteBytes(out, outcome.formatted);
        return FileOutcome{kExitFine, true};
    }
    if (!outcome.changed) return FileOutcome{kExitFine, true};
    if (ChangeStamp(name) != stamp) {
        return OutcomeOf(
            Fail(err, name, "not formatted", "it changed while it was being formatted; nothing was written"));
    }
    if (IoFailure failure = WriteOutputFile(name, outcome.formatted); failure.failed) {
        return OutcomeOf(Fail(err, name, failure));
    }
    out << fmt::format("{}: formatted\n", shown);
    return FileOutcome{kExitFine, true};
}

int RunFmt(const FmtGiven& given, std::ostream& out, std::ostream& err) {
    if (!StandardInputAtMostOnce(given.inputs, err)) return kExitUsage;
    return ForEachFile(given.inputs, "qtrc-fmt/1", false, out, err,
                       [&](const std::string& name, const FileTurn&, std::ostream& failure) {
                           return FormatOne(name, given, out, failure);
                       });
}

}  // namespace

CommandRun SetUpFmt(CLI::App* command) {
    auto given = std::make_shared<FmtGiven>();
    command->add_option("FILE", given->inputs, "description files (- reads standard input, writes standard output)")
        ->required();
    command->add_flag("--check", given->check, "write nothing; name each file that would change, exit 1 if any");
    command->add_flag("--diff", given->diff, "write nothing; print what would change as a unified diff");
    return [given](const Terminal&, std::ostream& out, std::ostream& err) { return RunFmt(*given, out, err); };
}
