// Choosing, explaining and reporting lint's checks: the check table and
// the reference made from it, --disable/--enable/--werror, the in-file
// directives, grouping, caret ranges, the SARIF log and the whole JSON and
// SARIF documents.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compile_bytes.h"
#include "lint.h"
#include "lint_sarif.h"
#include "qtrc_doc.h"
#include "qtrc_test_support.h"

namespace {

using nlohmann::json;

// An empty part is found in any text, at position 0. The tables below rely on this: a row with ""
// for a piece of output asks nothing of that stream.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds the long inputs of the grouping tests, one copy after another; n of 0 or less gives an
// empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Every example in the table is linted, and its check is among what lint
// says: an example that no longer shows its check is a wrong reference.
TEST(CheckTable, EveryExampleShowsItsCheck) {
    // Gathers the names seen so far. insert().second is false when the name is already there, so
    // two rows of one name fail here, where FindCheck could give back only one of them.
    std::set<std::string> names;
    for (const CheckInfo& check : kLintChecks) {
        EXPECT_TRUE(names.insert(check.name).second) << "twice: " << check.name;
        // The example goes to LintBytes directly, without a file or a command line, so no option
        // changes a severity. Copying from begin() to end() keeps a zero byte inside an example,
        // which the zero-byte check's row needs.
        LintReport report = LintBytes(Bytes(check.example.begin(), check.example.end()));
        bool shown = std::any_of(report.diagnostics.begin(), report.diagnostics.end(),
                                 [&](const Diagnostic& d) { return InfoOf(d.check).name == std::string(check.name); });
        EXPECT_TRUE(shown) << check.name << ": its example does not show it";
        // An example may give findings of other checks too. They only have to be in the table; the
        // severity is compared for the row's own check alone, as the others are compared on their
        // own rows.
        for (const Diagnostic& d : report.diagnostics) {
            const std::string name = InfoOf(d.check).name;
            EXPECT_NE(FindCheck(name), nullptr) << "a finding of a check not in the table: " << name;
            if (name == check.name) {
                EXPECT_EQ(d.severity, check.severity) << check.name;
            }
        }
    }
}

// The length comes from sizeof, so kQtrcDoc has to be visible here as an array of known size; with
// a pointer, this would give the pointer's size and cut the text to a few bytes.
std::string Doc() { return std::string(reinterpret_cast<const char*>(kQtrcDoc), sizeof kQtrcDoc); }

// Compares the Markdown list as the command prints it with the same stretch of the doc built into
// the program. A change to a check's row therefore fails here until the doc is generated again.
TEST(CheckTable, DocsReferenceIsPrintedFromTheTable) {
    QtrcRun run = RunQtrc({"lint", "--list-checks", "--format", "markdown"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string doc = Doc();
    // The first printed line marks where the reference starts in the doc. From there as many bytes
    // are taken as were printed; substr stops at the doc's end, so a doc cut short gives a shorter
    // text and not an exception.
    size_t begin = doc.find(run.out.substr(0, run.out.find('\n')));
    ASSERT_NE(begin, std::string::npos) << "docs/qtrc.md has no generated check reference";
    const std::string inDoc = doc.substr(begin, run.out.size());
    if (inDoc != run.out) {
        // Finds the first byte that differs, to show just that line of both texts instead of the
        // whole reference. inDoc is never longer than run.out, so its size is bound enough for
        // both.
        size_t at = 0;
        while (at < inDoc.size() && inDoc[at] == run.out[at]) ++at;
        // When the difference is in the first line, rfind finds no line break and gives npos;
        // adding 1 wraps it to 0, the start of the text.
        size_t line = inDoc.rfind('\n', at) + 1;
        // ADD_FAILURE does not end the test, so the links below are still checked when the
        // reference is out of date.
        ADD_FAILURE() << "docs/qtrc.md's check reference differs from the check table: run "
                         "`bash scripts/update-check-reference.sh` and commit docs/qtrc.md\n  the doc:   "
                      << inDoc.substr(line, inDoc.find('\n', at) - line) << "\n  the table: "
                      << run.out.substr(line, run.out.find('\n', at) - line);
    }
    // Every docs link a finding carries leads to a heading of the doc.
    for (const CheckInfo& check : kLintChecks) {
        // rfind with position 0 asks whether the link starts with the prefix, which is 13
        // characters long; substr(13) is then the anchor. The prefix is asserted first because
        // substr throws on a link shorter than that. The line breaks around the heading make it
        // match a whole line, not the start of a longer heading.
        std::string link = CheckDocsLink(check.name);
        ASSERT_EQ(link.rfind("docs/qtrc.md#", 0), 0u) << link;
        EXPECT_TRUE(Has(doc, "\n### " + link.substr(13) + "\n")) << link;
    }
}

// How people call list and explain, the wrong ways too.
TEST(CheckTable, ListAndExplainFromTheCommandLine) {
    // One command line and what it must give. Only parts of the output are compared, so a row can
    // pin the telling words without the rest of the message.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;  // a part of standard output
        std::string err;  // a part of standard error
    };
    // The first row's part runs over a line break, from the end of one check's entry into the
    // start of the next, so it pins their order and layout as well. No d.txt is written by this
    // test: the rows that name it expect a complaint about the options, which must come before any
    // about the file. Names are matched by exact case for checks ('ALL' is refused) but not for
    // formats ('JSON' is taken).
    const Case cases[] = {
        {{"lint", "--list-checks"}, 0, "  warning  a number that does not fit 32 bits wraps around\nfraction-dropped ", ""},
        {{"explain", "fraction-dropped"}, 0, "Shown by:\n    *PPM 1.5\nwhich lint reports as:\n    1:7: warning: fraction dropped", ""},
        {{"explain", "zero-byte"}, 0, "    *Version 1\\x00 junk\n", ""},
        {{"explain", "empty-file"}, 0, "Shown by an empty file.\n", ""},
        {{"explain", "unknown-keywrod"}, 2, "", "qtrc: unknown-keywrod: cannot be explained: no such check: did you mean 'unknown-keyword'?"},
        {{"explain", "Unknown-Keyword"}, 2, "", "did you mean 'unknown-keyword'?"},
        {{"explain", "frobnicate"}, 2, "", "no such check (qtrc lint --list-checks lists them)"},
        {{"explain"}, 2, "", "CHECK is required"},
        {{"lint", "--list-checks", "d.txt"}, 2, "", "--list-checks takes no files"},
        {{"lint", "--list-checks", "--format", "sarif"}, 2, "", "not sarif"},
        {{"lint"}, 2, "", "a description file is needed"},
        {{"lint", "--format", "markdown", "d.txt"}, 2, "", "only with --list-checks"},
        {{"lint", "--disable", "fraction-droped", "d.txt"}, 2, "", "did you mean 'fraction-dropped'?"},
        {{"lint", "--disable", "ALL", "d.txt"}, 2, "", "no such check: did you mean 'all'?"},
        {{"lint", "--list-checks", "--format", "JSON"}, 0, "\"checks\"", ""},  // names in any case, as --charset
        {{"lint", "--enable", "nonsense", "d.txt"}, 2, "", "cannot be given to --enable: no such check"},
        {{"lint", "--disable", "", "d.txt"}, 2, "", "an empty check name"},
        {{"lint", "--max-findings", "-1", "d.txt"}, 2, "", "takes a whole number, 0 or more, not '-1'"},
        {{"lint", "--max-findings", "many", "d.txt"}, 2, "", "takes a whole number, 0 or more, not 'many'"},
    };
    // The rows have no names, so each message prints the arguments to tell which one failed.
    for (const Case& c : cases) {
        QtrcRun run = RunQtrc(c.args);
        EXPECT_EQ(run.code, c.code) << testing::PrintToString(c.args) << run.err;
        EXPECT_TRUE(Has(run.out, c.out)) << testing::PrintToString(c.args) << "\n" << run.out;
        EXPECT_TRUE(Has(run.err, c.err)) << testing::PrintToString(c.args) << "\n" << run.err;
    }
    // The same list as JSON, which must keep the table's order: entry i is compared with row i
    // below, so the sizes are asserted equal before anything is indexed.
    QtrcRun list = RunQtrc({"lint", "--list-checks", "--format", "json"});
    json checks = json::parse(list.out)["checks"];
    ASSERT_EQ(checks.size(), kLintChecks.size());
    EXPECT_EQ(checks[0]["docs"], CheckDocsLink(kLintChecks[0].name));
    // Examples with their line ends as line ends; other control bytes shown.
    for (size_t i = 0; i < kLintChecks.size(); ++i) {
        const std::string example(kLintChecks[i].example);
        // Bytes from 0x80 up fail this test whether char is signed (they are negative, below 0x20)
        // or unsigned (they are above 0x7E). A tab counts as not plain too.
        const bool plain = std::all_of(example.begin(), example.end(),
                                       [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); });
        // An example with other bytes is written with escapes in the JSON, so it cannot equal the
        // row's bytes and is left out here; the zero-byte example after the loop stands for that
        // case.
        if (plain) {
            EXPECT_EQ(checks[i]["example"], example) << kLintChecks[i].name;
        }
    }
    // FindCheck points into kLintChecks, so taking away data() gives the row's index. The doubled
    // backslash makes the expected text hold the four characters \x00, not a zero byte.
    EXPECT_EQ(checks[FindCheck("zero-byte") - kLintChecks.data()]["example"], "*Version 1\\x00 junk\n");
}

// The checks each run reports, in JSON: "check severity line".
std::vector<std::string> Findings(const QtrcRun& run) {
    // For a run with --format json and a single file: several files give an array, where a lookup
    // by name throws. A document without diagnostics, as of a file that failed, gives an empty
    // list, so callers compare the exit code as well to tell it from a file with no findings.
    std::vector<std::string> got;
    json j = json::parse(run.out);
    for (const json& d : j["diagnostics"]) {
        got.push_back(d["check"].get<std::string>() + " " + d["severity"].get<std::string>() + " " +
                      std::to_string(d["line"].get<int>()));
    }
    return got;
}

// Each row runs lint on the same file and compares both the findings left and the exit code, as
// the code depends on what is left after the options are applied.
TEST(ChoosingChecks, DisableEnableWerror) {
    TestFolder folder;
    // One finding on each line: a dropped fraction, a keyword in the wrong case, and a default
    // that matches no entry. The first two are warnings and the third is a note, so the rows can
    // show that the severities are treated differently.
    const std::string path = folder.Write("d.txt", "*PPM 1.5\n*resolution 1\n*DefaultResolution 3\n");
    using List = std::vector<std::string>;
    struct Case {
        List options;
        List findings;
        int code;
    };
    // What the rows pin: names may be joined by commas or given in several options; --enable wins
    // over --disable even when it comes first, and alone it does not narrow the run to its check;
    // --werror raises warnings and leaves notes. The exit code is 1 while a warning or an error is
    // left, and 0 when only notes are.
    const Case cases[] = {
        {{}, {"fraction-dropped warning 1", "unknown-keyword warning 2", "default-unmatched note 3"}, 1},
        {{"--disable", "fraction-dropped,unknown-keyword"}, {"default-unmatched note 3"}, 0},
        {{"--disable", "fraction-dropped", "--disable", "unknown-keyword"}, {"default-unmatched note 3"}, 0},
        {{"--disable", "all"}, {}, 0},
        {{"--disable", "all", "--enable", "unknown-keyword"}, {"unknown-keyword warning 2"}, 1},
        {{"--enable", "unknown-keyword", "--disable", "unknown-keyword"}, {"fraction-dropped warning 1",
                                                                           "unknown-keyword warning 2",
                                                                           "default-unmatched note 3"}, 1},
        {{"--werror"}, {"fraction-dropped error 1", "unknown-keyword error 2", "default-unmatched note 3"}, 1},
        {{"--werror", "--disable", "fraction-dropped,unknown-keyword"}, {"default-unmatched note 3"}, 0},
    };
    for (const Case& c : cases) {
        // The options are put after the file name, so this also shows that lint takes them there.
        List args{"lint", "--format", "json", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        QtrcRun run = RunQtrc(args);
        EXPECT_EQ(run.code, c.code) << testing::PrintToString(c.options) << run.err;
        EXPECT_EQ(Findings(run), c.findings) << testing::PrintToString(c.options);
    }
    // The count follows --werror; --quiet leaves it out.
    EXPECT_TRUE(Has(RunQtrc({"lint", path, "--werror"}).out, "\n2 errors, 0 warnings, 1 note\n"));
    // --quiet drops the count line only: the findings are still printed, and the exit code is
    // still 1 because of the two warnings.
    QtrcRun quiet = RunQtrc({"lint", "-q", path});
    EXPECT_TRUE(Has(quiet.out, "[default-unmatched]")) << quiet.out;
    EXPECT_FALSE(Has(quiet.out, "warnings")) << quiet.out;
    EXPECT_EQ(quiet.code, 1);
}

// `; qtrc: disable=` silences the next statement, `disable-file=` the file.
TEST(ChoosingChecks, DirectivesInTheFile) {
    // says has a default, so a row can end after its findings when the message does not matter.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> findings;  // "check line"
        std::string says = "";              // a part of the first finding's message
    };
    const Case cases[] = {
        {"next_statement_only", "; qtrc: disable=fraction-dropped\n*PPM 1.5\n*Version 1.5\n",
         {"fraction-dropped 3"}},
        {"an_unknown_keyword", "; qtrc: disable=unknown-keyword\n*VendorMode 1\n*VendorMode 2\n",
         {"unknown-keyword 3"}},
        {"a_keyword_without_its_star", "; qtrc: disable=missing-star\nVersion 2\nVersion 3\n", {"missing-star 3"}},
        {"over_comments_and_blank_lines", "; qtrc: disable=fraction-dropped\n\n; why\nnote text\n*PPM 1.5\n", {}},
        {"only_the_checks_it_names", "; qtrc: disable=number-junk\n*PPM 1.5\n", {"fraction-dropped 2"}},
        {"several_names_and_blanks", "*PPM 1\n; qtrc: disable = fraction-dropped , repeated-statement\n*PPM 1.5\n",
         {}},
        {"all", "; qtrc: disable=all\n*PPM 1.5\n*Version 1.5\n", {"fraction-dropped 3"}},
        {"stacked_directives", "*PPM 1\n; qtrc: disable=fraction-dropped\n; qtrc: disable=repeated-statement\n"
                               "*PPM 1.5\n*PPM 2.5\n",
         {"repeated-statement 5", "fraction-dropped 5"}},
        {"a_statement_over_lines", "; qtrc: disable=unclosed-quote,percent-in-quotes\n*FriendlyName \"a\n50%\n"
                                   "*PPM 1\nb\"\n",
         {}},
        {"file_from_its_end", "*PPM 1.5\n*Version 2.5\n; qtrc: disable-file=fraction-dropped\n", {}},
        {"crlf", "; qtrc: disable=fraction-dropped\r\n*PPM 1.5\r\n", {}},
        // The byte order mark the reader steps over: the first line's directive is read after it.
        {"after_a_byte_order_mark", "\xEF\xBB\xBF; qtrc: disable=fraction-dropped\n*PPM 1.5\n",
         {"byte-order-mark 1"}},
        {"unknown_check", "; qtrc: disable=fraction-dropd\n*PPM 1.5\n", {"bad-directive 1", "fraction-dropped 2"},
         "'fraction-dropd' is no check; did you mean 'fraction-dropped'?"},
        {"unknown_word", "; qtrc: ignore=fraction-dropped\n*PPM 1\n", {"bad-directive 1"}, "'ignore' is no directive"},
        {"read_as_values", "*PPM\n; qtrc: disable=missing-value\n*Version 1\n", {"missing-value 1", "bad-directive 2"}},
        {"inside_a_text", "*FriendlyName \"a\n; qtrc: disable=fraction-dropped\nb\"\n*PPM 1.5\n",
         {"bad-directive 2", "fraction-dropped 4"}},
        {"nothing_follows", "*PPM 1.5\n; qtrc: disable=fraction-dropped\n; the end\n",
         {"fraction-dropped 1", "bad-directive 2"}},
        {"bad_directive_silenced", "; qtrc: disable-file=bad-directive\n; qtrc: disable=nothing\n*PPM 1\n", {}},
    };
    for (const Case& c : cases) {
        // Linted straight from bytes, so line ends, the byte order mark and the rest arrive just
        // as the row writes them and no command-line choice of checks takes part.
        LintReport report = LintBytes(Bytes(c.text.begin(), c.text.end()));
        std::vector<std::string> got;
        for (const Diagnostic& d : report.diagnostics) {
            got.push_back(std::string(InfoOf(d.check).name) + " " + std::to_string(d.line));
        }
        EXPECT_EQ(got, c.findings) << c.name;
        // The comparison above does not end the test when it fails, so an empty list can get here;
        // without this guard the first finding would be read from an empty vector.
        if (!c.says.empty() && !report.diagnostics.empty()) {
            EXPECT_TRUE(Has(report.diagnostics[0].message, c.says)) << c.name << ": " << report.diagnostics[0].message;
        }
    }
    // The compiler skips a directive line as the comment it is.
    const std::string with = "; qtrc: disable-file=all\n*PPM 1\n", without = "*PPM 1\n";
    // The images must be equal byte for byte, so a directive may change what lint says but never
    // what is compiled.
    EXPECT_EQ(CompileBytes(Bytes(with.begin(), with.end())), CompileBytes(Bytes(without.begin(), without.end())));
}

// Text output: the first findings of a check, then one line for the rest;
// JSON keeps every one.
TEST(ChoosingChecks, RepeatedFindingsAreGrouped) {
    TestFolder folder;
    const std::string thirty = folder.Write("t.txt", Repeat("*InputSlot \"T\" 1\n", 46) + "*PPM 1.5\n");
    QtrcRun shown = RunQtrc({"lint", thirty});
    EXPECT_EQ(shown.code, 1);
    size_t lines = static_cast<size_t>(std::count(shown.out.begin(), shown.out.end(), '\n'));
    // Each finding takes three lines: the message, the source line and the caret line. So 9 for
    // the three shown, 1 for the rest of them, 3 for the fraction and 1 for the count make 14.
    EXPECT_EQ(lines, 3u * 3 + 1 + 3 + 1) << shown.out;  // 3 shown, the rest, fraction-dropped, the count
    EXPECT_TRUE(Has(shown.out, ":19:1: warning: *InputSlot statement dropped")) << shown.out;
    EXPECT_FALSE(Has(shown.out, ":20:1:")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "\n  ... and 27 more like this [list-overflow]\n")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "t.txt:47:7: warning: fraction dropped")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "\n0 errors, 31 warnings, 0 notes\n")) << shown.out;

    QtrcRun one = RunQtrc({"lint", thirty, "--max-findings", "1"});
    EXPECT_TRUE(Has(one.out, "and 29 more like this [list-overflow]")) << one.out;
    QtrcRun all = RunQtrc({"lint", thirty, "--max-findings", "0"});
    EXPECT_TRUE(Has(all.out, ":46:1: warning: *InputSlot")) << all.out;
    EXPECT_FALSE(Has(all.out, "more like this")) << all.out;
    EXPECT_EQ(json::parse(RunQtrc({"lint", thirty, "--format", "json"}).out)["diagnostics"].size(), 31u);

    // 1266 statements less the 16 that fit are 1250 warnings, of which 3 are shown and 1247 summed
    // up. Both numbers are printed with a blank between the thousands, which smaller counts do not
    // show.
    QtrcRun many = RunQtrc({"lint", folder.Write("m.txt", Repeat("*InputSlot \"T\" 1\n", 1266))});
    EXPECT_TRUE(Has(many.out, "and 1 247 more like this [list-overflow]\n0 errors, 1 250 warnings, 0 notes\n"))
        << many.out;

    // A finding's further places are grouped the same way: here 1 000
    // statements a text takes with it, and where it closes (the text is
    // cut as well).
    const std::string quote =
        folder.Write("q.txt", "*FriendlyName \"Office\n" + Repeat("*PPM 16\n", 1000) + "\"\n*Version 1\n");
    QtrcRun places = RunQtrc({"lint", quote});
    EXPECT_EQ(std::count(places.out.begin(), places.out.end(), '\n'), 3 + 3 * 3 + 1 + 3 + 1) << places.out;
    EXPECT_TRUE(Has(places.out, ":4:1: note: this *PPM statement is part of the text")) << places.out;
    EXPECT_TRUE(Has(places.out, "\n  ... and 998 more places of this finding\n")) << places.out;
    EXPECT_TRUE(Has(places.out, "\n0 errors, 2 warnings, 0 notes\n"))
        << places.out;
    // The closing place is the last of the 1001, so it shows up only when the limit is lifted;
    // JSON below carries them all without being asked.
    QtrcRun everyPlace = RunQtrc({"lint", quote, "--max-findings", "0"});
    EXPECT_TRUE(Has(everyPlace.out, ":1002:1: note: the quoted value closes here")) << everyPlace.out;
    const json quoteJson = json::parse(RunQtrc({"lint", quote, "--format", "json"}).out);
    EXPECT_EQ(quoteJson["diagnostics"][0]["related"].size(), 1001u);
}

// The count line names all three severities whatever they are; a clean
// file prints nothing into a pipe (scripts read its silence) but says so
// on a terminal.
TEST(ChoosingChecks, CountLineAndCleanFiles) {
    // Here the whole output is compared, not a part, since the point of the rows is what is not
    // printed.
    TestFolder folder;
    const std::string clean = folder.Write("c.txt", "*Version 1\n");
    // The only entry's first value is 1 and the default asks for 3, which gives a note and nothing
    // worse. This file therefore has a count line and still ends with exit code 0.
    const std::string notes = folder.Write("n.txt", "*Resolution 1 \"600 dpi\" 600\n*DefaultResolution 3\n");
    const Terminal terminal{true, false, false};
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool onTerminal;
        std::string out;  // the whole output
    } cases[] = {
        {"clean_into_a_pipe", {"lint", clean}, false, ""},
        {"clean_on_a_terminal", {"lint", clean}, true, clean + ": no findings\n"},
        {"clean_quiet_on_a_terminal", {"lint", "-q", clean}, true, ""},
        {"notes_only", {"lint", "--max-findings", "1", notes}, false,
         notes + ":2:1: note: *DefaultResolution 3 matches no *Resolution entry (their first values: 1) "
                 "[default-unmatched]\n  *DefaultResolution 3\n  ^~~~~~~~~~~~~~~~~~\n0 errors, 0 warnings, 1 note\n"},
    };
    // A default Terminal stands for output into a pipe. All rows end with 0, as neither a clean
    // file nor a note is a failure.
    for (const auto& c : cases) {
        QtrcRun run = RunQtrc(c.args, c.onTerminal ? terminal : Terminal{});
        EXPECT_EQ(run.code, 0) << c.name << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
    }
    // JSON on a terminal is the document alone.
    QtrcRun document = RunQtrc({"lint", "--format", "json", clean}, terminal);
    // The document has to end the output, so the "no findings" line that text output gives on a
    // terminal must not follow it.
    const std::string end = "\n  \"notes\": 0\n}\n";
    // The min keeps the start at 0 when the output is shorter than the expected end. Without it
    // the subtraction would wrap round and substr would throw instead of the comparison showing
    // what came out.
    EXPECT_EQ(document.out.substr(document.out.size() - std::min(document.out.size(), end.size())), end);
}

// The range under the caret covers what the finding is about, in the
// printed line (a byte shown as \xNN is four characters wide).
TEST(CaretRange, CoversTheTokenOrValue) {
    // Each row gives two measures of one range: the width printed under the line, and the end
    // column in JSON, which counts bytes and is one past the last byte covered.
    struct Case {
        const char* name;
        std::string text;
        std::string shown;  // the line and the caret line as printed
        int endColumn;      // in JSON; 0: none
    };
    // For keyword, 11 characters from column 1 give a caret, 10 tildes and end column 12. The
    // bytes 15 and 16 of escaped_bytes end at 17 but print 8 wide; those of wide_character end at
    // 17 too but print 2 wide. A tab is printed as one blank. The long text covers columns 12 to
    // 133 with its quotes, so it ends at 134, while the tildes stop with the line at column 100:
    // 11 blanks, the caret and 88 tildes.
    const Case cases[] = {
        {"keyword", "*resolution 1\n", "  *resolution 1\n  ^" + std::string(10, '~') + "\n", 12},
        {"letters_after_digits", "*PPM 12ab\n", "  *PPM 12ab\n         ^~\n", 10},
        {"fraction", "*PPM 1.5\n", "  *PPM 1.5\n        ^~\n", 9},
        {"escaped_bytes", "*FriendlyName \x80\x80 \"N\"\n",
         "  *FriendlyName \\x80\\x80 \"N\"\n                ^~~~~~~~\n", 17},
        // A character of code page 932, shown decoded and two columns wide.
        {"wide_character", "*FriendlyName \x83\x4A \"N\"\n",
         "  *FriendlyName \xE3\x82\xAB \"N\"\n                ^~\n", 17},
        {"tab_before", "\t*PPM 1.5\n", "   *PPM 1.5\n         ^~\n", 10},
        // Clipped with the line at the window's edge.
        {"text_cut_in_a_long_line", "*InputSlot \"" + std::string(120, 't') + "\" 1\n",
         "...\n  " + std::string(11, ' ') + "^" + std::string(88, '~') + "\n", 134},
        {"place_only", "*FriendlyName Office\n", "  *FriendlyName Office\n               ^\n", 0},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        std::string path = folder.Write(std::string(c.name) + ".txt", c.text);
        QtrcRun text = RunQtrc({"lint", path});
        EXPECT_TRUE(Has(text.out, c.shown)) << c.name << "\n" << text.out;
        // Only the first finding is looked at, so a row's text must give the one it is about
        // first.
        json d = json::parse(RunQtrc({"lint", path, "--format", "json"}).out)["diagnostics"][0];
        // A finding that has a place but no range leaves the member out altogether; it is not
        // written as 0.
        if (c.endColumn == 0) EXPECT_FALSE(d.contains("endColumn")) << c.name;
        else EXPECT_EQ(d["endColumn"], c.endColumn) << c.name;
    }
}

TEST(Sarif, NamesAsUris) {
    // Relative names stay relative and absolute ones become file: URIs. Bytes outside plain ASCII
    // are percent-encoded one by one in capital hex digits, whether or not they are UTF-8. A
    // backslash separates folders only on Windows; elsewhere it is part of the name and becomes
    // %5C. The colon in C:x is encoded because a URI starting with "C:" would be read as having a
    // scheme.
    const std::pair<const char*, const char*> cases[] = {
        {"d.txt", "d.txt"},
        {"dir/a b.txt", "dir/a%20b.txt"},
        {"../up#1.txt", "../up%231.txt"},
        {"\xC3\xA9t.txt", "%C3%A9t.txt"},
#ifdef _WIN32
        {"dir\\x.txt", "dir/x.txt"},
        {"C:\\d\\x.txt", "file:///C:/d/x.txt"},
        {"\\\\server\\share\\x.txt", "file://server/share/x.txt"},
#else
        {"/tmp/x/d e.txt", "file:///tmp/x/d%20e.txt"},
        {"sjis-\x83\x5C.txt", "sjis-%83%5C.txt"},  // a code page 932 character, not a folder
        {"C:x", "C%3Ax"},                              // not a scheme
#endif
    };
    for (const auto& [name, uri] : cases) EXPECT_EQ(NameAsUri(name), uri) << name;
}

// A log a code-scanning view takes: the members SARIF 2.1.0 requires, a
// rule for every check, results of every file in one run.
TEST(Sarif, OneRunForSeveralFiles) {
    // Three files for three cases: one with a warning and a note, one whose name has a blank and
    // whose finding has a further place, and one with no findings, which must add nothing to the
    // results.
    TestFolder folder;
    const std::string a = folder.Write("a.txt", "*PPM 1.5\n*DefaultResolution 3\n");
    const std::string b = folder.Write("b b.txt", "*PrinterName \"OP-1\n*PPM 16\n");
    const std::string clean = folder.Write("c.txt", "*PPM 1\n");
    QtrcRun run = RunQtrc({"lint", "--format", "sarif", "--werror", a, b, clean});
    EXPECT_EQ(run.code, 1) << run.err;
    json log = json::parse(run.out);
    EXPECT_EQ(log["version"], "2.1.0");
    EXPECT_TRUE(log["$schema"].get<std::string>().find("sarif") != std::string::npos);
    // Asserted before runs[0] is taken, as the rest of the test reads from that one run.
    ASSERT_EQ(log["runs"].size(), 1u);
    const json& run0 = log["runs"][0];
    const json& driver = run0["tool"]["driver"];
    EXPECT_EQ(driver["name"], "qtrc");
    EXPECT_EQ(driver["version"], QTRC_VERSION);
    ASSERT_EQ(driver["rules"].size(), kLintChecks.size());
    // Rule i has to be row i of the table, because results point to their rule by index as well as
    // by name.
    for (size_t i = 0; i < kLintChecks.size(); ++i) {
        const json& rule = driver["rules"][i];
        EXPECT_EQ(rule["id"], kLintChecks[i].name);
        EXPECT_EQ(rule["shortDescription"]["text"], kLintChecks[i].summary);
        EXPECT_EQ(rule["fullDescription"]["text"], kLintChecks[i].explanation);
        EXPECT_TRUE(Has(rule["help"]["text"].get<std::string>(), kLintChecks[i].fix));
        // The docs link is relative, so it is carried among the rule's properties.
        EXPECT_EQ(rule["properties"]["docs"], CheckDocsLink(kLintChecks[i].name));
        EXPECT_FALSE(rule.contains("helpUri"));  // it must be absolute
    }
    // Findings do not make the run a failed one: the exit code is 1 here, and the log still says
    // that lint did its work.
    EXPECT_EQ(run0["invocations"][0]["executionSuccessful"], true);
    std::vector<std::string> got;
    for (const json& r : run0["results"]) {
        const json& location = r["locations"][0]["physicalLocation"];
        // A lookup on a const json does not add missing members and must not be made for one that
        // is absent. The optional endColumn and relatedLocations are therefore asked for with
        // contains() first.
        const json& region = location["region"];
        EXPECT_EQ(driver["rules"][r["ruleIndex"].get<size_t>()]["id"], r["ruleId"]);
        EXPECT_TRUE(r["message"]["text"].is_string());
        // Folds each result into one line, "rule level uri:line:start-end", with nothing after the
        // dash when there is no end, so that a failure shows all results side by side.
        got.push_back(r["ruleId"].get<std::string>() + " " + r["level"].get<std::string>() + " " +
                      location["artifactLocation"]["uri"].get<std::string>() + ":" +
                      std::to_string(region["startLine"].get<int>()) + ":" +
                      std::to_string(region["startColumn"].get<int>()) + "-" +
                      (region.contains("endColumn") ? std::to_string(region["endColumn"].get<int>()) : "") +
                      (r.contains("relatedLocations") ? " related " + r["relatedLocations"].dump() : ""));
    }
    const std::string uriA = NameAsUri(a), uriB = NameAsUri(b);
    // --werror turns the two warnings into errors and leaves the note. The quoted text in the
    // second file never closes, so it has one related place and no closing one. dump() of this
    // json type writes members in alphabetical order, so the expected text starts with id whatever
    // order the log itself has; MachineOutput below checks that order.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "fraction-dropped error " + uriA + ":1:7-9",
                       "default-unmatched note " + uriA + ":2:1-19",
                       "unclosed-quote error " + uriB + ":1:14-15 related "
                           R"([{"id":0,"message":{"text":"this *PPM statement is part of the text of the *PrinterName )"
                           R"(statement on line 1"},"physicalLocation":{"artifactLocation":{"uri":")" + uriB +
                           R"("},"region":{"startColumn":1,"startLine":2}}}])",
                   }));
    // The expected lines above use NameAsUri themselves and would agree with it in any case; this
    // pins that the blank in the file name is really encoded.
    EXPECT_TRUE(Has(uriB, "b%20b.txt"));
    EXPECT_EQ(run0["columnKind"], "unicodeCodePoints");

    // A file that cannot be linted is told in the log too.
    QtrcRun missing = RunQtrc({"lint", "--format", "sarif", a, folder.Path("missing.txt")});
    // The missing file makes the exit code 2, but the file before it keeps its two results in the
    // same log, and the failure is a notification rather than a result.
    EXPECT_EQ(missing.code, 2);
    json failed = json::parse(missing.out)["runs"][0];
    EXPECT_EQ(failed["invocations"][0]["executionSuccessful"], false);
    EXPECT_EQ(failed["invocations"][0]["toolExecutionNotifications"][0]["level"], "error");
    EXPECT_EQ(failed["results"].size(), 2u);

    // So is an empty file: linted (its empty-file finding), but it gives
    // no image, and lint ends with exit 2.
    QtrcRun empty = RunQtrc({"lint", "--format", "sarif", folder.Write("e.txt", "")});
    EXPECT_EQ(empty.code, 2);
    EXPECT_TRUE(Has(empty.err, "e.txt: no image: the file is empty")) << empty.err;
    json emptyRun = json::parse(empty.out)["runs"][0];
    EXPECT_EQ(emptyRun["invocations"][0]["executionSuccessful"], false);
    const json& notification = emptyRun["invocations"][0]["toolExecutionNotifications"][0];
    EXPECT_TRUE(Has(notification["message"]["text"].get<std::string>(), "no image: the file is empty"));
    EXPECT_EQ(notification["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
              NameAsUri(folder.Path("e.txt")));
    EXPECT_EQ(emptyRun["results"][0]["ruleId"], "empty-file");
}

// Columns in characters, as the run declares: a code page 932 character
// before the finding counts once, though it takes two bytes; a range
// covers at least the character its byte belongs to.
TEST(Sarif, ColumnsCountCharacters) {
    // Each file is linted twice, as cp932 and as plain bytes, so the same finding gives two pairs
    // of columns and only the way of counting differs.
    TestFolder folder;
    // *InputSlot "カセット" 1.5: the fraction at byte 24, character 20.
    const std::string fraction = folder.Write("f.txt", "*InputSlot \"\x83\x4A\x83\x5A\x83\x62\x83\x67\" 1.5\n");
    // Byte 161, the one a long line loses, is the second of カ (character 160).
    const std::string trail = folder.Write("t.txt", "*Version 1" + std::string(149, ' ') + "\x83\x4A\n");
    const struct {
        std::string path;
        const char* charset;
        const char* check;
        int start;
        int end;
    } cases[] = {
        {fraction, "cp932", "fraction-dropped", 20, 22},
        {fraction, "bytes", "fraction-dropped", 24, 26},
        {trail, "cp932", "line-too-long", 160, 161},
        {trail, "bytes", "line-too-long", 161, 162},
    };
    for (const auto& c : cases) {
        QtrcRun run = RunQtrc({"lint", "--format", "sarif", "--charset", c.charset, c.path});
        const json log = json::parse(run.out);
        const json& result = log["runs"][0]["results"][0];
        EXPECT_EQ(result["ruleId"], c.check) << c.charset;
        const json& region = result["locations"][0]["physicalLocation"]["region"];
        EXPECT_EQ(region["startColumn"], c.start) << c.check << " " << c.charset;
        // value() gives 0 for a missing endColumn, so a lost range shows as a wrong number and not
        // as an exception.
        EXPECT_EQ(region.value("endColumn", 0), c.end) << c.check << " " << c.charset;
    }
}

// The whole documents, byte for byte, as scripts and code-scanning views
// read them: a finding with further places, one with a range, a note, a
// second file whose name needs percent-encoding, a file that fails.
// Written out by hand, so that a member dropped, renamed, moved or
// mis-indented shows.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
    // Each pair is replaced until its mark is gone, so a replacement must not contain its own mark
    // or the loop would not end. Pairs are worked through in order, and text put in by one is
    // searched for the marks of those after it.
    for (const auto& [from, to] : names) {
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
}

// A JSON string as a JSON text, as the test writes it by itself.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    // Escapes only the quote, the backslash and the line break, so the table's texts may hold no
    // other control characters. A line break is written as two characters and skips the plain
    // append; the other two get a backslash and are then appended as they are.
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

TEST(MachineOutput, WholeDocuments) {
    TestFolder folder;
    const std::string a = folder.Write("a.txt", "*FriendlyName \"Office\n*PPM 16\n\"\n*PPM 1.5\n*DefaultResolution 3\n");
    const std::string b = folder.Write("b b.txt", "*PPM 12ab\n");
    // The length 16 is given because the text holds zero bytes, and a string made from the pointer
    // alone would end at the first of them.
    const std::string picture = folder.Write("p.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    const std::vector<std::pair<std::string, std::string>> names = {
        {"@A@", a}, {"@B@", b}, {"@PICTURE@", picture}, {"@UB@", NameAsUri(b)}, {"@VERSION@", QTRC_VERSION}};

    // The literal needs the delimiter doc: one message ends in a parenthesis right before its
    // closing quote, which would end a plain raw string there.
    const std::string documentA = R"doc({
  "schema": "qtrc-lint/1",
  "file": "@A@",
  "diagnostics": [
    {
      "line": 1,
      "column": 15,
      "offset": 14,
      "severity": "warning",
      "check": "unclosed-quote",
      "message": "this quoted value does not close on its line: it runs on to line 3 and takes 1 statement with it",
      "endColumn": 16,
      "docs": "docs/qtrc.md#unclosed-quote",
      "related": [
        {
          "line": 2,
          "column": 1,
          "offset": 22,
          "message": "this *PPM statement is part of the text of the *FriendlyName statement on line 1"
        },
        {
          "line": 3,
          "column": 1,
          "offset": 30,
          "message": "the quoted value closes here"
        }
      ]
    },
    {
      "line": 4,
      "column": 7,
      "offset": 38,
      "severity": "warning",
      "check": "fraction-dropped",
      "message": "fraction dropped: 1.5 reads as 1",
      "endColumn": 9,
      "docs": "docs/qtrc.md#fraction-dropped"
    },
    {
      "line": 5,
      "column": 1,
      "offset": 41,
      "severity": "note",
      "check": "default-unmatched",
      "message": "*DefaultResolution 3 matches no *Resolution entry (there is none)",
      "endColumn": 19,
      "docs": "docs/qtrc.md#default-unmatched"
    }
  ],
  "errors": 0,
  "warnings": 2,
  "notes": 1
})doc";
    QtrcRun one = RunQtrc({"lint", "--format", "json", a});
    EXPECT_EQ(one.code, 1) << one.err;
    EXPECT_EQ(one.out, Replaced(documentA + "\n", names));

    // The documents stand in the order of the command line. The file that fails has an error in
    // place of its findings and counts, and its exit code 2 takes precedence over the 1 that the
    // other file's warning would give.
    const std::string several = R"([
  {
    "schema": "qtrc-lint/1",
    "file": "@B@",
    "diagnostics": [
      {
        "line": 1,
        "column": 8,
        "offset": 7,
        "severity": "warning",
        "check": "number-junk",
        "message": "the number runs into 'ab': 12ab reads as 12",
        "endColumn": 10,
        "docs": "docs/qtrc.md#number-junk"
      }
    ],
    "errors": 0,
    "warnings": 1,
    "notes": 0
  },
  {
    "schema": "qtrc-lint/1",
    "file": "@PICTURE@",
    "error": "not a description: it holds a PNG picture"
  }
]
)";
    QtrcRun two = RunQtrc({"lint", "--format", "json", b, picture});
    EXPECT_EQ(two.code, 2);
    EXPECT_EQ(two.out, Replaced(several, names));

    // The rules are the check table, each in this form.
    std::string rules;
    // Built from the table, so a new check needs no change here. Each rule's text starts with a
    // line break, and the comma goes before it, which puts the comma at the end of the rule
    // before.
    for (const CheckInfo& c : kLintChecks) {
        rules += std::string(rules.empty() ? "" : ",") + R"(
            {
              "id": ")" + c.name + R"(",
              "shortDescription": {
                "text": )" + Quoted(c.summary) + R"(
              },
              "fullDescription": {
                "text": )" + Quoted(c.explanation) + R"(
              },
              "help": {
                "text": )" + Quoted(std::string(c.explanation) + " Fix: " + c.fix) + R"(
              },
              "properties": {
                "docs": "docs/qtrc.md#)" + c.name + R"("
              },
              "defaultConfiguration": {
                "level": ")" + SeverityName(c.severity) + R"("
              }
            })";
    }
    // The mark for the rules already stands on a line of its own in the log, so the first rule's
    // leading break would leave an empty line there.
    rules.erase(0, 1);  // the first line break
    // The marks for the two rule indexes have no quotes around them, since ruleIndex is a number.
    // Every mark here needs its pair in the call below, or it stays in the text and the comparison
    // fails.
    const std::string log = R"({
  "$schema": "https://json.schemastore.org/sarif-2.1.0.json",
  "version": "2.1.0",
  "runs": [
    {
      "columnKind": "unicodeCodePoints",
      "tool": {
        "driver": {
          "name": "qtrc",
          "version": "@VERSION@",
          "rules": [
@RULES@
          ]
        }
      },
      "invocations": [
        {
          "executionSuccessful": false,
          "toolExecutionNotifications": [
            {
              "level": "error",
              "message": {
                "text": "not a description: it holds a PNG picture"
              },
              "locations": [
                {
                  "physicalLocation": {
                    "artifactLocation": {
                      "uri": "@UPICTURE@"
                    }
                  }
                }
              ]
            }
          ]
        }
      ],
      "results": [
        {
          "ruleId": "unclosed-quote",
          "ruleIndex": @UQ@,
          "level": "warning",
          "message": {
            "text": "this quoted value does not close on its line: it runs on to line 3 and takes 1 statement with it"
          },
          "locations": [
            {
              "physicalLocation": {
                "artifactLocation": {
                  "uri": "@UA@"
                },
                "region": {
                  "startLine": 1,
                  "startColumn": 15,
                  "endColumn": 16
                }
              }
            }
          ],
          "relatedLocations": [
            {
              "physicalLocation": {
                "artifactLocation": {
                  "uri": "@UA@"
                },
                "region": {
                  "startLine": 2,
                  "startColumn": 1
                }
              },
              "id": 0,
              "message": {
                "text": "this *PPM statement is part of the text of the *FriendlyName statement on line 1"
              }
            },
            {
              "physicalLocation": {
                "artifactLocation": {
                  "uri": "@UA@"
                },
                "region": {
                  "startLine": 3,
                  "startColumn": 1
                }
              },
              "id": 1,
              "message": {
                "text": "the quoted value closes here"
              }
            }
          ]
        },
        {
          "ruleId": "number-junk",
          "ruleIndex": @NJ@,
          "level": "warning",
          "message": {
            "text": "the number runs into 'ab': 12ab reads as 12"
          },
          "locations": [
            {
              "physicalLocation": {
                "artifactLocation": {
                  "uri": "@UB@"
                },
                "region": {
                  "startLine": 1,
                  "startColumn": 8,
                  "endColumn": 10
                }
              }
            }
          ]
        }
      ]
    }
  ]
}
)";
    auto index = [](const char* check) { return std::to_string(FindCheck(check) - kLintChecks.data()); };
    // The same file is written again without its last two lines, so it gives just the unclosed
    // quote in the log. This must come after the JSON run above, which expects all three findings.
    folder.Write("a.txt", "*FriendlyName \"Office\n*PPM 16\n\"\n");
    // The picture stands between the two descriptions to show that linting goes on after a file
    // that fails: the results of the third file are still in the log.
    QtrcRun sarif = RunQtrc({"lint", "--format", "sarif", a, picture, b});
    EXPECT_EQ(sarif.code, 2);
    // The rules go in first, so their text is searched for the other marks as well; no text in the
    // check table may contain one of them.
    EXPECT_EQ(sarif.out, Replaced(log, {{"@RULES@", rules},
                                        {"@UA@", NameAsUri(a)},
                                        {"@UB@", NameAsUri(b)},
                                        {"@UPICTURE@", NameAsUri(picture)},
                                        {"@UQ@", index("unclosed-quote")},
                                        {"@NJ@", index("number-junk")},
                                        {"@VERSION@", QTRC_VERSION}}));
}

}  // namespace
