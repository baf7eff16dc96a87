// qtrc lint: the lint report of each file, as text for people or JSON.
#include "command_parts.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <set>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "QTR32V1.h"
#include "command_table.h"
#include "text_out.h"
#include "win32.h"
#include "lint.h"
#include "json_stream.h"
#include "lint_characters.h"
#include "lint_sarif.h"
#include "messages.h"

namespace {

struct LintOptions {
    std::string format = "text";  // text, json, sarif; markdown with listChecks
    bool color = false;
    bool onTerminal = false;      // standard output is a terminal: a clean file says so
    Charset charset = Charset::Cp932;
    LintSettings settings;
    bool quiet = false;           // findings only, no count
    size_t maxFindings = 3;       // text: of each check, per file; the rest as one line (0: all)
    bool listChecks = false;
};

// A long line is shown as a window around the caret.
constexpr size_t kShownLineWidth = 100;

// *rangeEnd: just behind the range under the caret, moved like *caret.
std::string ClippedLine(const std::string& raw, size_t* caret, size_t* rangeEnd, Charset charset) {
    std::string line = PrintableLine(raw, caret, charset);
    PrintableLine(raw, rangeEnd, charset);
    if (line.size() <= kShownLineWidth) return line;
    size_t begin = *caret > kShownLineWidth / 2 ? *caret - kShownLineWidth / 2 : 0;
    // Never begin inside an escape (\xNN).
    size_t back = line.rfind('\\', begin);
    if (back != std::string::npos && begin - back < 4 && line.compare(back, 2, "\\x") == 0) begin = back;
    // Nor inside a decoded character.
    while (begin > 0 && (static_cast<unsigned char>(line[begin]) & 0xC0) == 0x80) --begin;
    size_t stop = std::min(line.size(), begin + kShownLineWidth);
    while (stop < line.size() && stop > begin && (static_cast<unsigned char>(line[stop]) & 0xC0) == 0x80) --stop;
    std::string shown = line.substr(begin, stop - begin);
    size_t end = begin + shown.size();
    *rangeEnd = std::min(*rangeEnd, end);
    if (begin > 0) {
        shown = "..." + shown;
        *caret = *caret - begin + 3;
        *rangeEnd = *rangeEnd - begin + 3;
    }
    if (end < line.size()) shown += "...";
    return shown;
}

// A name in JSON: valid UTF-8 as it is; otherwise escaped, with its exact
// bytes alongside in NAMEBytes.
void NameField(JsonStream& j, const std::string& key, const std::string& name) {
    std::string shown = ShownName(name);
    JsonField(j, key, shown);
    if (shown != name) JsonField(j, key + "Bytes", HexBytes(name));
}

// One file's document, each finding written as lint hands it over, its
// related places one by one (their array begun with the first).
LintCounts LintJson(JsonStream& j, const std::string& name, const Bytes& bytes, const LintOptions& options) {
    JsonBeginObject(j);
    JsonField(j, "schema", "qtrc-lint/1");
    NameField(j, "file", DisplayName(name));
    JsonKey(j, "diagnostics");
    JsonBeginArray(j);
    bool places = false;
    const LintCounts counts = LintBytesTo(
        bytes, options.charset, options.settings, SourceText(bytes),
        LintTaker{
            .finding =
                [&](const Diagnostic& d) {
                    JsonBeginObject(j);
                    JsonField(j, "line", d.line);
                    JsonField(j, "column", d.column);
                    JsonField(j, "offset", d.offset);
                    JsonField(j, "severity", SeverityName(d.severity));
                    JsonField(j, "check", InfoOf(d.check).name);
                    JsonField(j, "message", ShownName(d.message));
                    if (d.length > 0) JsonField(j, "endColumn", int64_t{d.column} + d.length);
                    JsonField(j, "docs", CheckDocsLink(InfoOf(d.check).name));
                    places = false;
                },
            .place =
                [&](const RelatedPlace& r) {
                    if (!places) {
                        JsonKey(j, "related");
                        JsonBeginArray(j);
                        places = true;
                    }
                    JsonBeginObject(j);
                    JsonField(j, "line", r.line);
                    JsonField(j, "column", r.column);
                    JsonField(j, "offset", r.offset);
                    JsonField(j, "message", ShownName(r.message));
                    JsonEndObject(j);
                },
            .done =
                [&] {
                    if (places) JsonEndArray(j);
                    JsonEndObject(j);
                },
        });
    JsonEndArray(j);
    JsonField(j, "errors", counts.errors);
    JsonField(j, "warnings", counts.warnings);
    JsonField(j, "notes", counts.notes);
    JsonEndObject(j);
    return counts;
}

// 29823 as "29 823": long counts read at a glance.
std::string Grouped(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

// Text output as lint hands the findings over: the first findings of a
// check are shown, each with its first places and the count of the rest;
// after a check's last one shown, the count of its others, which `total`
// holds from a pass before.
struct TextOutput {
    const std::string& name;
    const SourceText& source;
    const LintOptions& options;
    std::ostream& out;
    std::vector<size_t> total = std::vector<size_t>(kLintChecks.size());  // findings of each check
    std::vector<size_t> shownOf = std::vector<size_t>(kLintChecks.size());
    bool showing = false;  // the finding handed over is shown
    Check check = Check::UnknownKeyword;
    size_t places = 0;     // its places so far
};

size_t CheckIndex(Check check) { return static_cast<size_t>(check); }

void TextPlace(const TextOutput& o, uint32_t line, uint32_t column, uint32_t length, Severity severity,
               const std::string& message, const std::string& check) {
    const bool color = o.options.color;
    auto paint = [color](const char* code, const std::string& text) {
        return color ? fmt::format("\x1b[{}m{}\x1b[0m", code, text) : text;
    };
    std::ostream& out = o.out;
    const char* colour = severity == Severity::Error ? "1;31" : severity == Severity::Warning ? "1;35" : "1;36";
    out << paint("1", fmt::format("{}:{}:{}:", ShownName(DisplayName(o.name)), line, column)) << ' '
        << paint(colour, std::string(SeverityName(severity)) + ":") << ' ' << paint("1", ShownName(message));
    if (!check.empty()) out << " [" << check << "]";
    out << '\n';
    const std::string raw = o.source.Line(line);
    size_t caret = column - 1;
    size_t end = std::min<size_t>(caret + length, raw.size());
    std::string shown = ClippedLine(raw, &caret, &end, o.options.charset);
    // The caret under its character: wide characters take two columns.
    const size_t columns = caret <= shown.size() ? DisplayWidth(shown.substr(0, caret))
                                                 : DisplayWidth(shown) + (caret - shown.size());
    const size_t width = end > caret ? DisplayWidth(shown.substr(caret, end - caret)) : 1;
    std::string range(std::max<size_t>(width, 1), '~');
    range[0] = '^';
    out << "  " << shown << "\n  " << std::string(columns, ' ') << paint("1;32", range) << '\n';
}

void TextFinding(TextOutput& o, const Diagnostic& d) {
    const size_t most = o.options.maxFindings;
    size_t& shown = o.shownOf[CheckIndex(d.check)];
    o.check = d.check;
    o.places = 0;
    o.showing = most == 0 || shown < most;
    if (!o.showing) return;
    ++shown;
    TextPlace(o, d.line, d.column, d.length, d.severity, d.message, InfoOf(d.check).name);
}

// A finding's further places are shown like its check's findings.
void TextRelated(TextOutput& o, const RelatedPlace& r) {
    if (!o.showing) return;
    ++o.places;
    const size_t most = o.options.maxFindings;
    if (most == 0 || o.places <= most) TextPlace(o, r.line, r.column, 0, Severity::Note, r.message, "");
}

void TextDone(const TextOutput& o) {
    if (!o.showing) return;
    const size_t most = o.options.maxFindings;
    if (most > 0 && o.places > most) {
        o.out << Localized("  ... and {} more places of this finding\n", Grouped(o.places - most));
    }
    const size_t shown = o.shownOf[CheckIndex(o.check)], total = o.total[CheckIndex(o.check)];
    if (shown == most && total > shown) {
        o.out << Localized("  ... and {} more like this [{}]\n", Grouped(total - shown), InfoOf(o.check).name);
    }
}

// At most this many findings and places are kept for text output between
// its passes; with more (a large --max-findings), lint runs again.
constexpr size_t kMostKept = 10000;

LintCounts LintText(const std::string& name, const Bytes& bytes, const LintOptions& options, std::ostream& out) {
    const SourceText source(bytes);
    TextOutput o{name, source, options, out};
    const LintTaker printing{
        .finding = [&](const Diagnostic& d) { TextFinding(o, d); },
        .place = [&](const RelatedPlace& r) { TextRelated(o, r); },
        .done = [&] { TextDone(o); },
    };
    const size_t most = options.maxFindings;
    LintCounts counts;
    if (most == 0) {
        // Everything shown, no check's rest counted: printed as handed over.
        counts = LintBytesTo(bytes, options.charset, options.settings, source, printing);
    } else {
        // The first pass counts each check's findings and keeps what is
        // shown: the first findings of each check, the first places of
        // each. Should that be too much to keep, a second pass prints.
        std::vector<Diagnostic> kept;
        std::vector<size_t> placesOf;  // of each kept finding, all of them
        std::vector<size_t> keptOf(kLintChecks.size());
        size_t keptItems = 0;
        bool keeping = false, tooMany = false;
        counts = LintBytesTo(bytes, options.charset, options.settings, source,
                             LintTaker{
                                 .finding =
                                     [&](const Diagnostic& d) {
                                         const size_t c = CheckIndex(d.check);
                                         ++o.total[c];
                                         keeping = !tooMany && keptOf[c] < most;
                                         if (!keeping) return;
                                         ++keptOf[c];
                                         kept.push_back(d);
                                         placesOf.push_back(0);
                                         ++keptItems;
                                     },
                                 .place =
                                     [&](const RelatedPlace& r) {
                                         if (!keeping) return;
                                         if (placesOf.back()++ < most) {
                                             kept.back().related.push_back(r);
                                             ++keptItems;
                                         }
                                     },
                                 .done =
                                     [&] {
                                         if (keeping && keptItems > kMostKept) {
                                             tooMany = true;
                                             kept = {};
                                             placesOf = {};
                                         }
                                     },
                             });
        if (!tooMany) {
            for (size_t k = 0; k < kept.size(); ++k) {
                TextFinding(o, kept[k]);
                for (const RelatedPlace& r : kept[k].related) TextRelated(o, r);
                o.places = placesOf[k];
                TextDone(o);
            }
        } else {
            LintBytesTo(bytes, options.charset, options.settings, source, printing);
        }
    }
    if (options.quiet) return counts;
    // A clean file says so on a terminal only: scripts get no output.
    if (counts.errors + counts.warnings + counts.notes == 0) {
        if (options.onTerminal) out << Localized("{}: no findings\n", ShownName(DisplayName(name)));
        return counts;
    }
    const auto n = [](int count) { return static_cast<unsigned long>(count); };
    out << LocalizedPlural("{} error", "{} errors", n(counts.errors), Grouped(n(counts.errors))) << _(", ")
        << LocalizedPlural("{} warning", "{} warnings", n(counts.warnings), Grouped(n(counts.warnings))) << _(", ")
        << LocalizedPlural("{} note", "{} notes", n(counts.notes), Grouped(n(counts.notes))) << '\n';
    return counts;
}

// One file read for lint: its bytes, or why it cannot be linted.
struct LintInput {
    Bytes bytes;
    std::string failure;  // not empty: not linted (told on standard error)
    bool empty = false;   // linted, but it gives no image
};

// Reads and classifies a file; a failure is told on err at once.
LintInput ReadLintInput(const std::string& name, std::ostream& err) {
    LintInput input;
    InputFacts facts;
    if (IoFailure failure = ReadClassifiedInput(name, &input.bytes, &facts); failure.failed) {
        input.failure = failure.what + ": " + failure.reason;
        Fail(err, name, failure);
        return input;
    }
    if (IsNoDescription(facts)) {
        std::string reason = NotADescription(name, input.bytes, facts);
        input.failure = _("not a description: ") + reason;
        Fail(err, name, _("not a description"), reason);
        input.bytes = Bytes();
        return input;
    }
    input.empty = facts.kind == InputKind::Empty;
    return input;
}

// The exit code of one file alone.
int ExitOf(const LintInput& input, const LintCounts& counts) {
    if (!input.failure.empty() || input.empty) return kExitFailed;
    return counts.errors + counts.warnings > 0 ? kExitProblems : kExitFine;
}

// One file: its findings as text, or its document.
FileOutcome LintOne(const std::string& name, const LintOptions& options, const FileTurn& turn, std::ostream& out,
                    std::ostream& err) {
    LintInput input = ReadLintInput(name, err);
    if (!input.failure.empty()) return FileOutcome{kExitFailed, false};
    LintCounts counts;
    if (turn.json != nullptr) {
        counts = LintJson(*turn.json, name, input.bytes, options);
    } else {
        counts = LintText(name, input.bytes, options, out);
    }
    // An empty file is linted (lint says why), but it gives no image.
    if (input.empty) Fail(err, name, _("no image"), _(kEmptyReason));
    return FileOutcome{ExitOf(input, counts), true};
}

// One SARIF log for all the files. Its invocation, which names every file
// that fails, comes before the results: the files are read first, so
// the loop of the other formats, which does each file in turn, is not its.
int LintSarif(const std::vector<std::string>& names, const LintOptions& options, std::ostream& out,
              std::ostream& err) {
    JsonStream j = JsonTo(out);
    std::vector<LintInput> inputs;
    std::vector<SarifNotification> notifications;
    for (const std::string& name : names) {
        inputs.push_back(ReadLintInput(name, err));
        const LintInput& input = inputs.back();
        if (!input.failure.empty()) notifications.push_back({name, input.failure});
        else if (input.empty) notifications.push_back({name, std::string(_("no image: ")) + _(kEmptyReason)});
    }
    SarifBegin(j, notifications);
    int worst = kExitFine;
    for (size_t i = 0; i < names.size(); ++i) {
        LintInput& input = inputs[i];
        LintCounts counts;
        if (input.failure.empty()) {
            counts = SarifResults(j, names[i], input.bytes, options.charset, options.settings);
            input.bytes = Bytes();
        }
        if (input.empty) Fail(err, names[i], _("no image"), _(kEmptyReason));
        worst = std::max(worst, ExitOf(input, counts));
    }
    SarifEnd(j);
    return worst;
}

// An example in JSON: line ends as they are (JSON escapes them), every
// other byte as ShownName shows it.
std::string ExampleText(std::string_view example) {
    std::string out;
    for (size_t from = 0;;) {
        size_t end = example.find('\n', from);
        if (end == std::string_view::npos) return out + ShownName(std::string(example.substr(from)));
        out += ShownName(std::string(example.substr(from, end - from))) + "\n";
        from = end + 1;
    }
}

// Text for Markdown: a '*' or '|' outside `code` would be taken as markup.
std::string MarkdownText(const std::string& text) {
    std::string out;
    bool code = false;
    for (char c : text) {
        if (c == '`') code = !code;
        if (!code && (c == '*' || c == '|' || c == '_')) out += '\\';
        out += c;
    }
    return out;
}

const char* const kReferenceBegin =
    "<!-- check reference: printed by `qtrc lint --list-checks --format markdown` from the check table; "
    "scripts/update-check-reference.sh puts it here -->";
const char* const kReferenceEnd = "<!-- end of the check reference -->";

void CheckReference(std::ostream& out) {
    out << kReferenceBegin << "\n\n| check | severity | finds |\n|---|---|---|\n";
    for (const CheckInfo& c : kLintChecks) {
        out << fmt::format("| [`{}`](#{}) | {} | {} |\n", c.name, c.name, SeverityName(c.severity),
                           MarkdownText(_(c.summary)));
    }
    for (const CheckInfo& c : kLintChecks) {
        std::string example = ExampleShown(c.example);
        out << fmt::format("\n### {}\n\n**{}**: {}\n\n", c.name, SeverityName(c.severity),
                           MarkdownText(_(c.explanation)));
        if (example.empty()) out << _("Shown by an empty file.\n\n");
        else out << _("Shown by:\n\n```\n") << example << (example.back() == '\n' ? "" : "\n") << "```\n\n";
        if (example != c.example) out << _("(`\\xNN` in the example stands for the byte NN.)\n\n");
        out << Localized("Fix: {} Format rule: [{}](description-format.md#{}).\n", MarkdownText(_(c.fix)),
                           c.ruleTitle, c.ruleAnchor);
    }
    out << '\n' << kReferenceEnd << '\n';
}

int ListChecks(const std::string& format, std::ostream& out) {
    if (format == "markdown") {
        CheckReference(out);
        return kExitFine;
    }
    if (format == "json") {
        ordered_json list = ordered_json::array();
        for (const CheckInfo& c : kLintChecks) {
            list.push_back(ordered_json{{"name", c.name},
                                        {"severity", SeverityName(c.severity)},
                                        {"summary", c.summary},
                                        {"explanation", c.explanation},
                                        {"example", ExampleText(c.example)},
                                        {"fix", c.fix},
                                        {"docs", CheckDocsLink(c.name)}});
        }
        out << ordered_json{{"schema", "qtrc-checks/1"}, {"checks", list}}.dump(2) << '\n';
        return kExitFine;
    }
    size_t width = 0;
    for (const CheckInfo& c : kLintChecks) width = std::max(width, std::strlen(c.name));
    for (const CheckInfo& c : kLintChecks) {
        out << fmt::format("{:<{}}  {:<7}  {}\n", c.name, width, SeverityName(c.severity), _(c.summary));
    }
    return kExitFine;
}

int Lint(const std::vector<std::string>& names, const LintOptions& options, std::ostream& out, std::ostream& err) {
    if (options.listChecks) {
        if (!names.empty()) return Fail(err, names[0], _("not linted"), _("--list-checks takes no files"));
        if (options.format == "sarif") {
            return Fail(err, "--list-checks", _("usage"), _("lists checks as text, json or markdown, not sarif"));
        }
        return ListChecks(options.format, out);
    }
    if (names.empty()) {
        err << _("qtrc: lint: a description file is needed (or --list-checks); qtrc lint --help\n");
        return kExitUsage;
    }
    if (options.format == "markdown") {
        return Fail(err, "--format markdown", _("usage"), _("only with --list-checks: lint's findings are text, json or sarif"));
    }
    if (options.format == "sarif") {
        const EnglishMessages english;  // as every document for programs (ForEachFile)
        if (!StandardInputAtMostOnce(names, err)) return kExitUsage;
        return LintSarif(names, options, out, err);
    }
    // Each file is linted, written and let go before the next: the output
    // is written as it is produced, never held whole.
    return ForEachFile(names, "qtrc-lint/1", options.format == "json", out, err,
                       [&](const std::string& name, const FileTurn& turn, std::ostream& failure) {
                           return LintOne(name, options, turn, out, failure);
                       });
}

// ---- its options and its run ------------------------------------------------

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
        Fail(err, names == &disable ? "--disable" : "--enable", _("usage"),
             Localized("an empty check name in {} (names are separated by commas, with none empty)", values));
        return false;
    }
    for (const auto* names : {&disable, &enable}) {
        for (const std::string& name : *names) {
            const char* option = names == &disable ? "--disable" : "--enable";
            if (name != "all" && FindCheck(name) == nullptr) {
                Fail(err, name, Localized("cannot be given to {}", option), UnknownCheck(name));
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

struct LintGiven {
    std::vector<std::string> inputs, disable, enable;
    std::string format = "text", color = "auto", charsetName = "cp932";
    LintOptions options;  // what the flags set directly; the rest is made from the words above
};

int RunLint(const LintGiven& given, const Terminal& terminal, std::ostream& out, std::ostream& err) {
    LintOptions options = given.options;
    if (!ChosenChecks(given.disable, given.enable, &options.settings.disabled, err)) return kExitUsage;
    options.format = given.format;
    options.color = UseColor(given.color, terminal);
    options.onTerminal = terminal.outIsTerminal;
    options.charset = ChosenCharset(given.charsetName);
    return Lint(given.inputs, options, out, err);
}

}  // namespace

CommandRun SetUpLint(CLI::App* command) {
    auto given = std::make_shared<LintGiven>();
    LintOptions& options = given->options;
    command->add_option("DESC", given->inputs, _("description files (- for standard input)"));
    command->add_option("--format", given->format,
                        _("text, json or sarif (SARIF 2.1.0); with --list-checks also markdown (the check reference)"))
        ->transform(CLI::IsMember({"text", "json", "sarif", "markdown"}, CLI::ignore_case));
    command->add_option("--color", given->color,
                        _("auto (on a terminal, unless NO_COLOR is set or TERM is dumb), always or never"))
        ->transform(CLI::IsMember({"auto", "always", "never"}, CLI::ignore_case));
    AddCharset(command, &given->charsetName);
    // One value per --disable or --enable, or they would take the files after them.
    command->add_option("--disable", given->disable, _("checks not to run: CHECK[,CHECK...], or all"))
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_option("--enable", given->enable,
                        _("checks to run even though --disable names them: CHECK[,CHECK...], or all"))
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_flag("--werror", options.settings.warningsAsErrors, _("report warnings as errors"));
    command->add_flag("-q,--quiet", options.quiet, _("findings only, without the count after them"));
    command->add_option("--max-findings", options.maxFindings,
                        _("text: show N findings of each check per file, the rest as one line 'and N more like this' "
                        "(default 3; 0 shows all)"))
        ->check(CLI::Validator(
            [](const std::string& text) {
                bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                return digits ? std::string() : Localized("takes a whole number, 0 or more, not '{}'", text);
            },
            "N"));
    command->add_flag("--list-checks", options.listChecks, _("list every check with its severity and what it finds"));
    return [given](const Terminal& terminal, std::ostream& out, std::ostream& err) {
        return RunLint(*given, terminal, out, err);
    };
}
