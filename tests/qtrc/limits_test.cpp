// Output at its edges: JSON with nothing in a list, several files with
// one that fails among them, a name that is no UTF-8 in a failure
// document, every field of the check list, and the times qtrc cache
// prints.
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lint.h"
#include "qtrc_test_support.h"

namespace {

using ordered_json = nlohmann::ordered_json;

#ifdef _WIN32
constexpr bool kWindowsNames = true;  // UTF-16: every name converts
#else
constexpr bool kWindowsNames = false;
#endif

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
    for (const auto& [from, to] : names) {
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
}

std::string HexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) hex += {kDigits[c >> 4], kDigits[c & 15]};
    return hex;
}

// The layout every JSON document of qtrc's has, however it was written
// (streamed or built whole): two blanks of indent, `[]` and `{}` when empty.
std::string AsLaidOut(const std::string& out) { return ordered_json::parse(out).dump(2) + "\n"; }

// lint's documents byte for byte: a clean file's empty list of findings,
// a finding without related places, and a file that cannot be read in
// the middle of several, its name no UTF-8 (kept as bytes in fileBytes,
// and not repeated in its error).
TEST(LimitsJson, LintDocumentsWithEmptyListsAndAFailureAmongThem) {
    TestFolder folder;
    const std::string clean = folder.Write("clean.txt", kOfficePrinter);
    const std::string fraction = folder.Write("fraction.txt", "*PPM 1.5\n");
    const std::string cleanDocument = R"({
  "schema": "qtrc-lint/1",
  "file": "@CLEAN@",
  "diagnostics": [],
  "errors": 0,
  "warnings": 0,
  "notes": 0
})";
    const std::string fractionDocument = R"({
  "schema": "qtrc-lint/1",
  "file": "@FRACTION@",
  "diagnostics": [
    {
      "line": 1,
      "column": 7,
      "offset": 6,
      "severity": "warning",
      "check": "fraction-dropped",
      "message": "fraction dropped: 1.5 reads as 1",
      "endColumn": 9,
      "docs": "docs/qtrc.md#fraction-dropped"
    }
  ],
  "errors": 0,
  "warnings": 1,
  "notes": 0
})";
    std::vector<std::pair<std::string, std::string>> names = {{"@CLEAN@", clean}, {"@FRACTION@", fraction}};
    QtrcRun alone = RunQtrc({"lint", "--format", "json", clean});
    EXPECT_EQ(alone.code, 0) << alone.err;
    EXPECT_EQ(alone.out, Replaced(cleanDocument, names) + "\n");
    QtrcRun one = RunQtrc({"lint", "--format", "json", fraction});
    EXPECT_EQ(one.out, Replaced(fractionDocument, names) + "\n");

    // Indented as members of the array; the failure's document among them.
    auto inArray = [](const std::string& document) {
        std::string indented = "  ";
        for (char c : document) indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
        return indented;
    };
    std::string missing = folder.Path("missing.txt");
    std::string failure = R"({
  "schema": "qtrc-lint/1",
  "file": "@MISSING@",
  "error": "cannot be read: @REASON@"
})";
    if (!kWindowsNames) {
        missing = folder.Path("sjis-\x83\x5c-missing.txt");
        failure = R"({
  "schema": "qtrc-lint/1",
  "file": "@MISSING@",
  "fileBytes": "@MISSINGBYTES@",
  "error": "cannot be read: @REASON@"
})";
    }
    QtrcRun several = RunQtrc({"lint", "--format", "json", clean, missing, fraction});
    EXPECT_EQ(several.code, 2);
    ASSERT_EQ(Count(several.err, "\n"), 1u) << several.err;
    const std::string reason = several.err.substr(several.err.rfind(": ") + 2, several.err.size() - several.err.rfind(": ") - 3);
    names.insert(names.end(), {{"@MISSINGBYTES@", HexOf(missing)},
                               {"@MISSING@", Replaced(missing, {{"\x83\x5c", "\\\\x83\\\\"}})},
                               {"@REASON@", reason}});
    const std::string expected =
        "[\n" + inArray(cleanDocument) + ",\n" + inArray(failure) + ",\n" + inArray(fractionDocument) + "\n]\n";
    EXPECT_EQ(several.out, Replaced(expected, names));
    EXPECT_EQ(several.err, "qtrc: " + Replaced(missing, {{"\x83\x5c", "\\x83\\"}}) + ": cannot be read: " + reason + "\n");
}

// dump's document of an image whose lists are mostly empty, alone and
// as a member of an array: `[]` for every list with nothing in it, and
// the layout of one document built whole.
TEST(LimitsJson, DumpOfEmptyListsAloneAndAmongOthers) {
    TestFolder folder;
    const std::string description = folder.Write("desk.txt", "*Version 1\n*FriendlyName \"Desk\"\n");
    const std::string image = folder.Path("desk.img");
    ASSERT_EQ(RunQtrc({"compile", description, "-o", image}).code, 0);
    QtrcRun alone = RunQtrc({"dump", "--format", "json", image});
    ASSERT_EQ(alone.code, 0) << alone.err;
    EXPECT_EQ(alone.out, AsLaidOut(alone.out));
    // 17 items, the friendly name alone with an entry; it has no numbers.
    EXPECT_EQ(Count(alone.out, "\n      \"entries\": []\n"), 16u) << alone.out;
    EXPECT_EQ(Count(alone.out, "\n          \"values\": [],\n"), 1u) << alone.out;
    QtrcRun several = RunQtrc({"dump", "--format", "json", image, description});
    ASSERT_EQ(several.code, 0) << several.err;
    EXPECT_EQ(several.out, AsLaidOut(several.out));
    EXPECT_EQ(Count(several.out, "\n        \"entries\": []\n"), 32u) << several.out;
}

// Every check of the table, each field from its row, in this order.
TEST(LimitsJson, CheckListIsTheCheckTable) {
    QtrcRun run = RunQtrc({"lint", "--list-checks", "--format", "json"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, AsLaidOut(run.out));
    const ordered_json list = ordered_json::parse(run.out);
    EXPECT_EQ(list["schema"], "qtrc-checks/1");
    const ordered_json& checks = list["checks"];
    ASSERT_EQ(checks.size(), kLintChecks.size());
    for (size_t i = 0; i < kLintChecks.size(); ++i) {
        const CheckInfo& c = kLintChecks[i];
        const ordered_json& got = checks[i];
        std::vector<std::string> keys;
        for (const auto& [key, value] : got.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"name", "severity", "summary", "explanation", "example", "fix", "docs"}))
            << c.name;
        EXPECT_EQ(got["name"], c.name);
        EXPECT_EQ(got["severity"], SeverityName(c.severity)) << c.name;
        EXPECT_EQ(got["summary"], c.summary) << c.name;
        EXPECT_EQ(got["explanation"], c.explanation) << c.name;
        EXPECT_EQ(got["fix"], c.fix) << c.name;
        EXPECT_EQ(got["docs"], std::string("docs/qtrc.md#") + c.name) << c.name;
        // The example's bytes, a byte that is no text written \xNN.
        std::string example = got["example"];
        for (size_t at; (at = example.find("\\x")) != std::string::npos;) {
            example.replace(at, 4, 1, static_cast<char>(std::stoi(example.substr(at + 2, 2), nullptr, 16)));
        }
        EXPECT_EQ(example, c.example) << c.name;
    }
}

// What qtrc cache says of times: each file's last write in UTC, to the
// tenth of a microsecond. Times set here are whole seconds (some file
// clocks set no finer); one is a leap day, another before 2000.
TEST(LimitsCache, TimesInUtc) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    ASSERT_EQ(RunQtrc({"compile", description}).code, 0);
    const std::string cache = folder.Path("op.QTC");
    using namespace std::chrono;
    auto at = [](int y, unsigned m, unsigned d, int h, int min, int s) {
        return std::chrono::file_clock::from_sys(sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} +
                                                 seconds{s});
    };
    const struct {
        std::filesystem::file_time_type description, cache;
        const char* descriptionShown;
        const char* cacheShown;
        const char* state;
    } cases[] = {
        {at(2024, 2, 29, 23, 59, 58), at(2024, 3, 1, 0, 0, 1), "2024-02-29 23:59:58.0000000 UTC",
         "2024-03-01 00:00:01.0000000 UTC", "fresh"},
        {at(1999, 12, 31, 12, 0, 0), at(1999, 12, 31, 11, 59, 59), "1999-12-31 12:00:00.0000000 UTC",
         "1999-12-31 11:59:59.0000000 UTC", "stale"},
    };
    for (const auto& c : cases) {
        std::filesystem::last_write_time(description, c.description);
        std::filesystem::last_write_time(cache, c.cache);
        QtrcRun run = RunQtrc({"cache", description});
        const std::string lines = "description " + description + ": " + std::to_string(sizeof kOfficePrinter - 1) +
                                  " bytes, written " + c.descriptionShown + "\ncache " + cache +
                                  ": 280 bytes, written " + c.cacheShown + "\n  " + c.state + ": ";
        EXPECT_EQ(run.out.substr(0, lines.size()), lines) << run.out;
    }
    // A file written now: the same shape, the fraction kept.
    folder.Write("op.txt", std::string(kOfficePrinter) + "; edited\n");
    const std::string out = RunQtrc({"cache", description}).out;
    const std::regex shape("description [^\n]*: [0-9]+ bytes, written [0-9]{4}-[0-9]{2}-[0-9]{2} "
                           "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{7} UTC\n");
    EXPECT_TRUE(std::regex_search(out, shape)) << out;
}

}  // namespace
