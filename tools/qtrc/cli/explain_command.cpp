// qtrc explain: one lint check, what it means, an example and the fix.
#include "command_parts.h"

#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command_table.h"
#include "lint.h"
#include "text_out.h"
#include "messages.h"

namespace {

// Each line of the text, the indent before it.
std::string Indented(const std::string& text, const char* indent) {
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // The last line may lack its newline: taking the end of the text as its end puts from one
        // past the size, which ends the loop. So "a\nb" and "a\nb\n" both give two lines, each
        // closed by a newline, and empty text gives nothing.
        if (end == std::string::npos) end = text.size();
        out += indent + text.substr(from, end - from) + "\n";
        from = end + 1;
    }
    return out;
}

int Explain(const std::string& name, std::ostream& out, std::ostream& err) {
    const CheckInfo* c = FindCheck(name);
    if (c == nullptr) return Fail(err, name, _("cannot be explained"), UnknownCheck(name));
    out << fmt::format("{} ({}): {}\n\n", c->name, SeverityName(c->severity), _(c->summary));
    out << _(c->explanation) << "\n\n";
    // For reading only: this form can differ from the raw bytes, so the lint run below takes
    // c->example itself.
    std::string example = ExampleShown(c->example);
    if (example.empty()) {
        out << _("Shown by an empty file.\n");
    } else {
        out << _("Shown by:\n") << Indented(example, "    ");
    }
    // What lint says about the example, found afresh: the example is real.
    LintReport report = LintBytes(Bytes(c->example.begin(), c->example.end()));
    for (const Diagnostic& d : report.diagnostics) {
        // The example may set off other checks too; only this one's first finding is shown. The
        // string_view makes this compare the names' text, not pointers.
        if (InfoOf(d.check).name != std::string_view(c->name)) continue;
        out << Localized("which lint reports as:\n    {}:{}: {}: {}\n", d.line, d.column, SeverityName(d.severity),
                           ShownName(d.message));
        break;
    }
    out << Localized("\nFix: {}\nFormat rule: {} (docs/description-format.md#{})\nReference: {}\n", _(c->fix),
                       c->ruleTitle, c->ruleAnchor, CheckDocsLink(c->name));
    return kExitFine;
}

}  // namespace

CommandRun SetUpExplain(CLI::App* command) {
    // Shared with the returned run: parsing fills this string after this function has returned,
    // and the lambda's copy keeps it alive.
    auto checkName = std::make_shared<std::string>();
    command->add_option("CHECK", *checkName, _("a check's name (qtrc lint --list-checks lists them)"))->required();
    return [checkName](const Terminal&, std::ostream& out, std::ostream& err) { return Explain(*checkName, out, err); };
}
