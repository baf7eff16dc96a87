// qtrc fmt: descriptions in one shape, rewritten in place (or standard
// input to standard output), only ever with a text the guard passed.
#include "command_parts.h"

#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_table.h"
#include "format.h"
#include "messages.h"
#include "text_out.h"

namespace {

// check and diff both leave files untouched and may be given together: the diff is then printed
// and the exit code still tells whether anything would change.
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
        if (left.check.empty()) {
            err << Localized("{}:{}: left as it is: {}", shown, left.line, left.reason) << "\n";
        } else {
            err << Localized("{}:{}: left as it is: {} (lint: {}: {})", shown, left.line, left.reason, left.check,
                             left.finding)
                << "\n";
        }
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
    // Empty input is not turned away here, whatever IsNoDescription says of it: it goes on to the
    // formatter like other text.
    if (facts.kind != InputKind::Empty && IsNoDescription(facts)) {
        return OutcomeOf(Fail(err, name, _("not formatted"), NotADescription(name, text, facts)));
    }
    const FormatOutcome outcome = FormatDescription(text);
    // Told before the refusal is looked at, so the notes appear whether or not the new text is
    // accepted.
    TellLeftAsIs(shown, outcome, err);
    // A refusal ends the run for this input in each mode, before out gets anything. The rejected
    // text is shown as a diff on err, so output piped onward never carries it.
    if (outcome.refused) {
        if (!outcome.rejected.empty()) {
            // The headers' names stay English: patch and other tools read them.
            err << UnifiedDiff(text, outcome.rejected, DisplayName(name), DisplayName(name) + " (refused)");
        }
        const char* check = GuardCheckName(outcome.failed);
        return OutcomeOf(Fail(err, name, _("not formatted"),
                              outcome.failureLine > 0
                                  ? Localized("the guard's {} check failed (line {}): {}; nothing was written", check,
                                              outcome.failureLine, outcome.failure)
                                  : Localized("the guard's {} check failed: {}; nothing was written", check,
                                              outcome.failure)));
    }
    // Comes before the check branch so that --check --diff prints the diff as well as setting the
    // exit code.
    if (given.diff && outcome.changed) {
        // The headers' names stay English: patch and other tools read them.
        out << UnifiedDiff(text, outcome.formatted, DisplayName(name), DisplayName(name) + " (formatted)");
    }
    if (given.check) {
        // With --diff the diff's headers already name the file, so this line would only get mixed
        // into the patch.
        if (outcome.changed && !given.diff) out << Localized("{}: would be reformatted", shown) << "\n";
        return FileOutcome{outcome.changed ? kExitProblems : kExitFine, true};
    }
    // Without --check a difference is no problem: --diff alone ends with kExitFine even when it
    // printed changes.
    if (given.diff) return FileOutcome{kExitFine, true};
    // Written even when nothing changed: the reader of a pipe needs the whole text, not just news
    // of a change.
    if (standard) {
        WriteBytes(out, outcome.formatted);
        return FileOutcome{kExitFine, true};
    }
    // A file already in shape is not rewritten and gets no message.
    if (!outcome.changed) return FileOutcome{kExitFine, true};
    // Compared right before the write, against the stamp taken before the read, so an edit made
    // while formatting ran is kept and the file is reported as failed.
    if (ChangeStamp(name) != stamp) {
        return OutcomeOf(
            Fail(err, name, _("not formatted"), _("it changed while it was being formatted; nothing was written")));
    }
    if (IoFailure failure = WriteOutputFile(name, outcome.formatted); failure.failed) {
        return OutcomeOf(Fail(err, name, failure));
    }
    out << Localized("{}: formatted", shown) << "\n";
    return FileOutcome{kExitFine, true};
}

int RunFmt(const FmtGiven& given, std::ostream& out, std::ostream& err) {
    if (!StandardInputAtMostOnce(given.inputs, err)) return kExitUsage;
    // The false is where lint passes whether its format is json: fmt has text output only.
    return ForEachFile(given.inputs, "qtrc-fmt/1", false, out, err,
                       [&](const std::string& name, const FileTurn&, std::ostream& failure) {
                           return FormatOne(name, given, out, failure);
                       });
}

}  // namespace

CommandRun SetUpFmt(CLI::App* command) {
    // The options below are bound to the fields of this object and filled at parsing, after this
    // function returns; the lambda's copy keeps them alive for the run.
    auto given = std::make_shared<FmtGiven>();
    command->add_option("FILE", given->inputs, _("description files (- reads standard input, writes standard output)"))
        ->required();
    command->add_flag("--check", given->check, _("write nothing; name each file that would change, exit 1 if any"));
    command->add_flag("--diff", given->diff, _("write nothing; print what would change as a unified diff"));
    return [given](const Terminal&, std::ostream& out, std::ostream& err) { return RunFmt(*given, out, err); };
}
