// qtrc fmt: the shape on input and golden pairs, the guard over every
// description the tree holds, the guard's refusals of planted faults,
// range formatting and its edits, and the command as users run it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compile_bytes.h"
#include "example_descriptions.h"
#include "fmt_files.h"
#include "format.h"
#include "qtrc_test_support.h"

#ifndef _WIN32
#include <csignal>

#include "child_run.h"
#endif

namespace {

// B and S copy byte for byte through iterators and decode nothing, so zero bytes and Shift JIS or
// UTF-8 sequences come through unchanged, and S(B(s)) equals s.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An unknown name marks the test as failed but does not stop it: the caller goes on with empty
// bytes, so a missing golden shows up both here and in the caller's comparison.
Bytes FixtureBytes(const std::string& name) {
    for (const FmtFile& f : kFmtFiles) {
        if (name == f.Name) return Bytes(f.Bytes, f.Bytes + f.Size);
    }
    ADD_FAILURE() << "no fixture " << name;
    return {};
}

// What every format must keep, checked from outside the formatter: the
// result compiles to the same image and formatting it again changes
// nothing. None of the texts given here may be refused: each has a shape.
void ExpectKept(const std::string& name, const Bytes& original) {
    // On a refusal one more rule is still checked before leaving: the outcome has to hand back the
    // original bytes. The image and second-pass checks below only make sense for a text that was
    // accepted.
    const FormatOutcome outcome = FormatDescription(original);
    EXPECT_FALSE(outcome.refused) << name << ": " << outcome.failure;
    if (outcome.refused) {
        EXPECT_EQ(outcome.formatted, original) << name;
        return;
    }
    // The changed flag has to agree with the bytes in both directions: set when they differ, clear
    // when they are equal.
    EXPECT_EQ(outcome.changed, outcome.formatted != original) << name;
    EXPECT_EQ(CompileBytes(outcome.formatted), CompileBytes(original)) << name;
    const FormatOutcome again = FormatDescription(outcome.formatted);
    EXPECT_FALSE(again.refused) << name;
    EXPECT_FALSE(again.changed) << name << "\n" << UnifiedDiff(outcome.formatted, again.formatted, "once", "twice");
}

// ---- the shape: input and golden pairs -------------------------------------

TEST(FmtShape, EachInputGivesItsGoldenAndEachGoldenStays) {
    // Counted so that the test cannot pass on an empty loop: if the table lost its inputs or the
    // folder prefix changed, no pair would be compared and the count check at the end would fail.
    size_t pairs = 0;
    for (const FmtFile& f : kFmtFiles) {
        const std::string name = f.Name;
        const std::string suffix = ".in.txt";
        // rfind with position 0 is a prefix test. The length is compared before the subtraction
        // because sizes are unsigned: a name shorter than the suffix would wrap around to a huge
        // position.
        if (name.rfind("tests/qtrc/fmt/", 0) != 0 || name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        ++pairs;
        // For example, tests/qtrc/fmt/left-as-is.in.txt is paired with
        // tests/qtrc/fmt/left-as-is.golden.txt. A missing partner is reported by FixtureBytes.
        const std::string golden = name.substr(0, name.size() - suffix.size()) + ".golden.txt";
        const Bytes in(f.Bytes, f.Bytes + f.Size), expected = FixtureBytes(golden);
        const FormatOutcome outcome = FormatDescription(in);
        ASSERT_FALSE(outcome.refused) << name << ": " << outcome.failure;
        EXPECT_EQ(S(outcome.formatted), S(expected)) << name << "\n"
                                                     << UnifiedDiff(expected, outcome.formatted, golden, "formatted");
        // The golden is formatted as an input of its own, since a golden that still changes would
        // mean the expected shape is not a resting point of the formatter.
        const FormatOutcome again = FormatDescription(expected);
        EXPECT_FALSE(again.refused) << golden;
        EXPECT_FALSE(again.changed) << golden << " is not stable";
    }
    EXPECT_GE(pairs, 6u);
}

// Why each statement is left as it is, and lint's word for it where lint has one.
TEST(FmtShape, WhatIsLeftAsItIsIsToldWithLintsFinding) {
    const FormatOutcome outcome = FormatDescription(FixtureBytes("tests/qtrc/fmt/left-as-is.in.txt"));
    ASSERT_FALSE(outcome.refused);
    struct Want {
        uint32_t line;
        const char* reason;
        const char* check;
    };
    // Compared by position, so the order in which the formatter reports statements matters too. An
    // empty check means that no lint name is compared for that row.
    const Want wants[] = {
        {2, "a quoted text runs on over lines", ""},
        {4, "a number followed by letters", "number-junk"},
        {5, "the reader passes over something between its values", ""},
        {6, "its line is longer than the reader's 160 characters, which cuts it", "line-too-long"},
        {7, "its line is longer than the reader's 160 characters, which cuts it", "line-too-long"},
        {8, "its values run on over lines", ""},
        {10, "the last line has no line end, and with one the compiler would read it", "missing-line-end"},
    };
    // This must stop the test on a mismatch, because the loop below indexes leftAsIs by the length
    // of wants.
    ASSERT_EQ(outcome.leftAsIs.size(), std::size(wants));
    for (size_t i = 0; i < std::size(wants); ++i) {
        EXPECT_EQ(outcome.leftAsIs[i].line, wants[i].line) << i;
        EXPECT_EQ(outcome.leftAsIs[i].reason, wants[i].reason) << i;
        if (*wants[i].check != 0) {
            EXPECT_EQ(outcome.leftAsIs[i].check, wants[i].check) << i;
        }
    }
}

// Hexadecimal spelling: 0x and capitals, the number of digits kept, and
// every spelling the reader takes reads the same after.
TEST(FmtShape, HexadecimalSpellings) {
    // A number without 0x is still read as hexadecimal, not octal: 010 becomes 0x10, its leading
    // zero giving way to the prefix. Zeros after a written 0x are kept, as in 0x00FF, and a bare
    // 0x gains the digit 0.
    const struct {
        const char* written;
        const char* shaped;
    } rows[] = {{"0x4c58", "0x4C58"}, {"0X2a", "0x2A"}, {"010", "0x10"}, {"0", "0x0"},
                {"0x00ff", "0x00FF"}, {"0x", "0x0"},  {"0123456789", "0x123456789"}};
    for (const auto& row : rows) {
        // The rest of the text is already in shape, so the spelling of the number is the one thing
        // that may differ in the result.
        const Bytes in = B(std::string("*Version 3\n*PrivateID ") + row.written + "\n");
        const FormatOutcome outcome = FormatDescription(in);
        ASSERT_FALSE(outcome.refused) << row.written << ": " << outcome.failure;
        EXPECT_EQ(S(outcome.formatted), std::string("*Version 3\n*PrivateID ") + row.shaped + "\n") << row.written;
    }
}

// ---- the guard over every description the tree holds -------------------------

TEST(FmtGuard, KeepsEveryExampleFixtureAndCorpusFile) {
    for (size_t i = 0; i < kExampleDescriptionCount; ++i) {
        const ExampleDescription& e = kExampleDescriptions[i];
        const Bytes bytes(e.Bytes, e.Bytes + e.Size);
        ExpectKept(e.Name, bytes);
        EXPECT_FALSE(FormatDescription(bytes).refused) << e.Name;
    }
    for (const FmtFile& f : kFmtFiles) ExpectKept(f.Name, Bytes(f.Bytes, f.Bytes + f.Size));
}

// Texts the reader would take differently once moved: a long line's lost
// character, a line end after an open quote, a zero byte, a colon in a token.
TEST(FmtGuard, KeepsTextsAtTheReadersEdges) {
    // The entry with a zero byte appends it as a char to a std::string. Inside a plain literal the
    // conversion to std::string would end at that byte, and the junk after it would not be tested.
    const std::string edges[] = {
        "*Version 3\n*FriendlyName \"" + std::string(150, 'a') + "\"     \n",
        "*Version 3\n  *PPM 4" + std::string(160, ' ') + "*PPM 5\n",
        "*Version 3\n*FriendlyName \"open\n*PPM  5\n",
        std::string("*Version 3\n*PPM 4") + '\0' + "junk  \n  *PPM  6\n",
        "*Version:3\n*PPM\t\t7\n",
        "*Version 3\n*Resolution 1\n*PPM 8\n",
        "*Version 3\r\r\n*PPM  9\n\r",
        "*Version 3\n*FriendlyName \"50% off\"  \n  next\"\n",
        "\n\n\n",
        "\xEF\xBB\xBF \r\n\r\n",
        "*Version 3\n*PPM \"5\" \"6\"\n",
        "*Version 3\n*PPM -5.9x   \n",
        // A byte order mark after blank lines is none: it stays off the start.
        "\n\n\xEF\xBB\xBF; not at the start\n*Version 3\n",
        // A last line the compiler would read once it had a line end.
        "*Version 3\n*Friendly \n*Version:  y",
        // A text open to the end: what follows the last line end is not in it.
        "*Version  3\n*FriendlyName  \"two\n  lines   \n*PPM  40",
    };
    // The text doubles as its own name in failure messages, so a failing edge is shown in full.
    for (const std::string& text : edges) ExpectKept(text, B(text));
}

// ---- the guard's refusals ---------------------------------------------------

struct PlantedFault {
    const char* name;
    const char* text;
    // Edits the shaped bytes before the guard looks at them, standing in for a formatter that went
    // wrong. Its search strings must therefore match the shaped text, not the text above.
    ShapedBytesFault fault;
    // The check that has to report the fault. A refusal by another check fails the test as well.
    GuardCheck caughtBy;
};

// Changes the first occurrence only. The ASSERT needs a void function and leaves just this
// function: when the search text is missing, the bytes stay as they are and the test is marked as
// failed.
void Replace(Bytes* b, const std::string& from, const std::string& to) {
    std::string s = S(*b);
    const size_t at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
    *b = B(s);
}

// 0x5C is also the backslash, and here it is the second byte of a two-byte character, once in the
// quoted text and twice in the comment. Code that treats it as an escape or a separator would
// damage those characters. Two entries of Faults keep pointers into this string, so it has to
// outlive them.
const std::string kSjisText = "; \x95\x5C\x83\x5C comment  \n*Version  3\n*FriendlyName  \"\x95\x5C\x81\x5B\"\n*PPM  40\n";

// Each fault aims at one check. Dropping a comment leaves the compiled values alone, so Comments
// has to notice it, while cutting 0x4C58 to 0x4C5 changes a value and shows in the image. The last
// fault puts back two blanks, which alter neither, so only a second formatting pass reveals them.
std::vector<PlantedFault> Faults() {
    return {
        {"a comment dropped", "; keep me\n*Version  3\n",
         [](Bytes* b) { Replace(b, "; keep me\n", ""); }, GuardCheck::Comments},
        {"a 0x5C trail byte in a text touched", kSjisText.c_str(),
         [](Bytes* b) { Replace(b, "\"\x95\x5C\x81", "\"\x95\x81"); }, GuardCheck::Image},
        {"a 0x5C trail byte in a comment touched", kSjisText.c_str(),
         [](Bytes* b) { Replace(b, "\x83\x5C", "\x83/"); }, GuardCheck::Comments},
        {"CR LF turned into LF", "*Version  3\r\n*PPM  40\r\n", [](Bytes* b) { Replace(b, "3\r\n", "3\n"); },
         GuardCheck::LineEnds},
        {"a statement moved across an open quote", "*Version 3\n*PPM  40\n*FriendlyName \"a\nb\"\n",
         [](Bytes* b) {
             // Searched with one blank although the source has two, because the shaping has
             // already run. The line is taken out here and put back after the opening quote, where
             // it becomes part of the quoted text.
             Replace(b, "*PPM 40\n", "");
             Replace(b, "\"a\n", "\"a\n*PPM 40\n");
         },
         GuardCheck::Image},
        {"a hexadecimal digit lost", "*Version 3\n*PrivateID 0x4c58\n",
         [](Bytes* b) { Replace(b, "0x4C58", "0x4C5"); }, GuardCheck::Image},
        {"a text's blank dropped", "*Version 3\n*FriendlyName  \"A  B\"\n*PrivateID 0x1\n",
         [](Bytes* b) { Replace(b, "A  B", "A B"); }, GuardCheck::Image},
        {"blanks left that the next run takes", "*Version  3\n",
         [](Bytes* b) { Replace(b, "*Version 3", "*Version  3"); }, GuardCheck::Idempotent},
    };
}

class FmtRefusal : public testing::TestWithParam<size_t> {
protected:
    // The fault is shared by the whole process. Clearing it here also covers a test body that an
    // ASSERT ended early; otherwise later tests would format with the fault still planted.
    void TearDown() override { SetShapedBytesFaultForTests(nullptr); }
};

TEST_P(FmtRefusal, EachPlantedFaultIsRefusedAndNothingWritten) {
    const PlantedFault fault = Faults()[GetParam()];
    const Bytes original = B(fault.text);
    // Stays set for both halves of the test: the direct call below and the command run after it
    // have to meet the same fault.
    SetShapedBytesFaultForTests(fault.fault);
    const FormatOutcome outcome = FormatDescription(original);
    EXPECT_TRUE(outcome.refused) << fault.name;
    EXPECT_EQ(outcome.failed, fault.caughtBy) << fault.name << ": " << GuardCheckName(outcome.failed);
    // A refusal returns the original as the formatted text and keeps the refused text apart in
    // rejected, so a caller that writes out formatted cannot write the damaged one.
    EXPECT_EQ(outcome.formatted, original);
    EXPECT_FALSE(outcome.changed);
    EXPECT_FALSE(outcome.rejected.empty());

    // Through the command: the file stays as it was, exit 2 names it and
    // shows the refused text's diff.
    TestFolder folder;
    const std::string path = folder.Write("desc.txt", fault.text);
    const QtrcRun run = RunQtrc({"fmt", path});
    EXPECT_EQ(run.code, kExitFailed) << fault.name;
    EXPECT_NE(run.err.find(path + ": not formatted: the guard's " + GuardCheckName(fault.caughtBy)), std::string::npos)
        << run.err;
    // The refused text's diff, when it differs from the original.
    EXPECT_EQ(run.err.find("+++ ") != std::string::npos, outcome.rejected != original) << run.err;
    EXPECT_EQ(ReadBytes(path), fault.text);
    EXPECT_EQ(run.out, "");
}

// The upper bound is exclusive and has to equal the number of entries in Faults, now 8. A ninth
// entry would not run until it is raised, and with fewer entries GetParam would index past the
// end.
INSTANTIATE_TEST_SUITE_P(Faults, FmtRefusal, testing::Range<size_t>(0, 8), [](const auto& info) {
    std::string name = Faults()[info.param].name;
    for (char& c : name) {
        // GoogleTest takes only letters, digits and underscores in parameter names, so "CR LF
        // turned into LF" becomes CR_LF_turned_into_LF. Names must stay distinct after this. The
        // cast is needed because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

// ---- a range, and the edits an editor applies ----------------------------------

TEST(FmtRange, OnlyTheRangesStatementsChangeAndTheEditsAreTheirLines) {
    const std::string text = "*Version  3\n*PPM   40\n\n\n*PrivateID 0x1a\n*Flags  0x2\n";
    const Bytes original = B(text);
    const uint32_t from = static_cast<uint32_t>(text.find("*PrivateID"));
    // The range covers only the first three bytes of the statement, yet the statement is formatted
    // whole. The doubled blanks in *Version, *PPM and *Flags have to stay, as those lines lie
    // outside it.
    const FormatOutcome outcome = FormatDescriptionRange(original, from, from + 3);
    ASSERT_FALSE(outcome.refused) << outcome.failure;
    EXPECT_EQ(S(outcome.formatted), "*Version  3\n*PPM   40\n\n\n*PrivateID 0x1A\n*Flags  0x2\n");

    const std::vector<LineEdit> edits = MinimalEdits(original, outcome.formatted);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].firstLine, 4u);
    EXPECT_EQ(edits[0].lineCount, 1u);
    EXPECT_EQ(S(edits[0].replacement), "*PrivateID 0x1A\n");
    EXPECT_EQ(edits[0].beginOffset, from);

    // The edits of a whole format, applied from the last, give its text.
    const FormatOutcome whole = FormatDescription(original);
    Bytes applied = original;
    const std::vector<LineEdit> all = MinimalEdits(original, whole.formatted);
    // Offsets refer to the original text. Going backwards keeps those of the edits still to come
    // valid; applied from the front, the first edit that shortens the text would shift every later
    // one.
    for (auto e = all.rbegin(); e != all.rend(); ++e) {
        applied.erase(applied.begin() + e->beginOffset, applied.begin() + e->endOffset);
        applied.insert(applied.begin() + e->beginOffset, e->replacement.begin(), e->replacement.end());
    }
    EXPECT_EQ(S(applied), S(whole.formatted));
    EXPECT_EQ(all.size(), 2u);  // *Version and *PPM; a blank line less, *PrivateID and *Flags
}

// Every line of every fixture and corpus file formatted on its own: never
// refused, the image kept, and the lines outside the range byte for byte.
TEST(FmtRange, EachLineOfEveryFileOnItsOwn) {
    for (const FmtFile& f : kFmtFiles) {
        const Bytes original(f.Bytes, f.Bytes + f.Size);
        const Bytes image = CompileBytes(original);
        // Without an image there is nothing to compare the formatted text with, so such a file is
        // skipped.
        if (image.empty()) continue;
        uint32_t begin = 0;
        // Runs one step past the last byte so that a final line without a line end also gets its
        // turn. For "a\nb" the ranges are 0 to 1 and 2 to 3; a text that ends in a line end gets
        // an empty range at its end.
        for (uint32_t p = 0; p <= original.size(); ++p) {
            if (p < original.size() && original[p] != '\n') continue;
            const FormatOutcome outcome = FormatDescriptionRange(original, begin, p);
            EXPECT_FALSE(outcome.refused) << f.Name << " at " << begin << ": " << outcome.failure;
            EXPECT_EQ(CompileBytes(outcome.formatted), image) << f.Name << " at " << begin;
            // The length is tested first because std::equal reads begin bytes from the formatted
            // text. The part before the range can be compared at equal offsets, as nothing ahead
            // of it may move.
            EXPECT_TRUE(outcome.formatted.size() >= begin &&
                        std::equal(original.begin(), original.begin() + begin, outcome.formatted.begin()))
                << f.Name << ": a line before the range changed";
            begin = p + 1;
        }
    }
}

// The guard runs over the whole document for a range too.
TEST(FmtRange, TheGuardRefusesARangeOverTheWholeDocument) {
    // The comment lies before the range, which starts at *PPM, so a guard that looked only at the
    // range would miss its loss.
    const std::string text = "; a comment\n*Version  3\n*PPM   40\n";
    SetShapedBytesFaultForTests([](Bytes* b) { Replace(b, "; a comment\n", ""); });
    const FormatOutcome outcome = FormatDescriptionRange(B(text), static_cast<uint32_t>(text.find("*PPM")),
                                                         static_cast<uint32_t>(text.size()));
    // Cleared by hand directly after the call, since this test has no TearDown to do it.
    SetShapedBytesFaultForTests(nullptr);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.failed, GuardCheck::Comments);
    EXPECT_EQ(S(outcome.formatted), text);
}

TEST(FmtDiff, UnifiedDiffHunksAndContext) {
    std::string from, to;
    for (int i = 1; i <= 20; ++i) {
        from += "line " + std::to_string(i) + "\n";
        to += (i == 2 || i == 18 ? "LINE " : "line ") + std::to_string(i) + "\n";
    }
    EXPECT_EQ(UnifiedDiff(B(from), B(to), "a", "b"),
              "--- a\n+++ b\n"
              "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+LINE 2\n line 3\n line 4\n line 5\n"
              "@@ -15,6 +15,6 @@\n line 15\n line 16\n line 17\n-line 18\n+LINE 18\n line 19\n line 20\n");
    EXPECT_EQ(UnifiedDiff(B("x"), B("x\n"), "a", "b"),
              "--- a\n+++ b\n@@ -1,1 +1,1 @@\n-x\n\\ No newline at end of file\n+x\n");
    EXPECT_EQ(UnifiedDiff(B(from), B(from), "a", "b"), "");
}

// ---- the command -------------------------------------------------------------

TEST(FmtCommand, CheckDiffInPlaceAndStandardInput) {
    TestFolder folder;
    const std::string messy = "*Version  3\n*PPM   40\n", tidy = "*Version 3\n*PPM 40\n";
    const std::string a = folder.Write("a.txt", messy), b = folder.Write("b.txt", tidy);

    // The steps depend on their order: --check and --diff must both see the untidy file and leave
    // it alone before the plain run rewrites it. The tidy file is not mentioned in the output of
    // either run that includes it.
    QtrcRun check = RunQtrc({"fmt", "--check", a, b});
    EXPECT_EQ(check.code, kExitProblems);
    EXPECT_EQ(check.out, a + ": would be reformatted\n");
    EXPECT_EQ(ReadBytes(a), messy);

    QtrcRun diff = RunQtrc({"fmt", "--diff", a});
    // Unlike --check, --diff reports success even when there is something to change.
    EXPECT_EQ(diff.code, kExitFine);
    EXPECT_EQ(diff.out, "--- " + a + "\n+++ " + a + " (formatted)\n@@ -1,2 +1,2 @@\n-*Version  3\n-*PPM   40\n"
                        "+*Version 3\n+*PPM 40\n");
    EXPECT_EQ(ReadBytes(a), messy);

    QtrcRun write = RunQtrc({"fmt", a, b});
    EXPECT_EQ(write.code, kExitFine) << write.err;
    EXPECT_EQ(write.out, a + ": formatted\n");
    EXPECT_EQ(ReadBytes(a), tidy);
    EXPECT_EQ(RunQtrc({"fmt", "--check", a}).code, kExitFine);
}

TEST(FmtCommand, WhatIsNoDescriptionIsRefusedAndNeverRewritten) {
    TestFolder folder;
    const Bytes image = CompileBytes(B(kOfficePrinter));
    const std::string qtc = folder.Write("OFFICE.QTC", S(image));
    // The length is passed explicitly because the literal holds zero bytes: 8 bytes of PNG
    // signature, 4 of chunk length and 4 of chunk type make 16.
    const std::string png = folder.Write("p.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const std::string empty = folder.Write("empty.txt", "");
    std::filesystem::create_directory(folder.Folder() / "dir");
    const struct {
        std::string name;
        int code;
        std::string err;
    } rows[] = {
        {qtc, kExitFailed, qtc + ": not formatted: "},
        {png, kExitFailed, png + ": not formatted: "},
        {folder.Path("dir"), kExitFailed, folder.Path("dir") + ": "},
        {folder.Path("missing.txt"), kExitFailed, folder.Path("missing.txt") + ": "},
        {empty, kExitFine, ""},
    };
    for (const auto& row : rows) {
        const QtrcRun run = RunQtrc({"fmt", row.name});
        EXPECT_EQ(run.code, row.code) << row.name << run.err;
        // The message has to begin with the program's name and the path. For the empty file no
        // message is demanded, so only its exit code counts.
        EXPECT_EQ(run.err.rfind("qtrc: " + row.err, 0) == 0 || row.err.empty(), true) << run.err;
    }
    EXPECT_EQ(ReadBytes(qtc), S(image));
    EXPECT_EQ(ReadBytes(empty), "");
}

#ifndef _WIN32
TEST(FmtCommand, ALinkKeepsBeingALinkAndANonAsciiNameIsNamed) {
    TestFolder folder;
    const std::string target = folder.Write("\xe8\xa1\xa8.txt", "*Version  3\n");
    const std::string link = folder.Path("link.txt");
    // The link's target is a bare file name, which is resolved from the folder of the link, where
    // the target was written.
    std::filesystem::create_symlink(TestFolder::FsPath("\xe8\xa1\xa8.txt"), TestFolder::FsPath(link));
    const QtrcRun run = RunQtrc({"fmt", link});
    EXPECT_EQ(run.code, kExitFine) << run.err;
    // Replacing the file at the given path, rather than the one it leads to, would leave a plain
    // file here and the target untidy.
    EXPECT_TRUE(std::filesystem::is_symlink(TestFolder::FsPath(link)));
    EXPECT_EQ(ReadBytes(target), "*Version 3\n");
    const QtrcRun check = RunQtrc({"fmt", "--check", folder.Write("\xe8\xa1\xa8 2.txt", "*PPM  4\n")});
    EXPECT_NE(check.out.find("\xe8\xa1\xa8 2.txt: would be reformatted"), std::string::npos) << check.out;
}

// The real program: a closed pipe, a full disk as standard output, two
// runs at once on one file.
TEST(FmtCommand, AsAProgramOnPipesAFullDiskAndTwoRunsAtOnce) {
    TestFolder folder;
    std::string big;
    // The formatted text is about 200 KB, well over the 64 KiB a Linux pipe holds by default, so
    // it cannot all wait in the pipe while the reader leaves.
    for (int i = 0; i < 20000; ++i) big += "*PPM   " + std::to_string(i) + "\n";
    const std::string input = folder.Write("big.txt", "*Version  3\n" + big);
    // Expects the qtrc program in the same folder as the running test binary, which is found
    // through Linux's /proc.
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qtrc").string();

    // A reader that goes away after one byte: qtrc ends, by the signal or
    // with a failure line, and never hangs.
    const std::string script = folder.Write("pipe.sh", "'" + program + "' fmt - < '" + input +
                                                           "' | head -c1 > /dev/null; echo ${PIPESTATUS[0]}\n");
    FILE* shell = popen(("bash '" + script + "'").c_str(), "r");
    ASSERT_NE(shell, nullptr);
    char status[16] = {};
    ASSERT_NE(fgets(status, sizeof status, shell), nullptr);
    pclose(shell);
    const int pipeCode = atoi(status);
    // A shell reports a program ended by a signal as 128 plus its number, which is 141 for
    // SIGPIPE.
    EXPECT_TRUE(pipeCode == kExitFailed || pipeCode == 128 + SIGPIPE || pipeCode == kExitFine) << status;

    // Every write to /dev/full fails as on a full disk. Errors go to a file so that the message
    // can be read afterwards.
    const std::string full = "'" + program + "' fmt - < '" + input + "' > /dev/full 2> '" + folder.Path("err") + "'";
    const int fullCode = system(full.c_str());
    EXPECT_EQ(WEXITSTATUS(fullCode), kExitFailed);
    EXPECT_NE(ReadBytes(folder.Path("err")).find("qtrc: "), std::string::npos);

    ChildSetup quiet;
    const pid_t one = StartChild(folder, {"fmt", input}, quiet);
    ChildSetup other;
    // The second run gets an error file of its own, as both run in the same folder and would
    // otherwise write to one file.
    other.errName = "stderr2";
    const pid_t two = StartChild(folder, {"fmt", input}, other);
    const ChildRun first = WaitChild(folder, one, quiet), second = WaitChild(folder, two, other);
    EXPECT_TRUE(first.code == kExitFine || first.code == kExitFailed) << first.err;
    EXPECT_TRUE(second.code == kExitFine || second.code == kExitFailed) << second.err;
    // Either run may report failure after meeting the other, but the file has to end up complete
    // and tidy: a cut or mixed text fails here, and so does one that neither run rewrote. The runs
    // before this one read it only as standard input, so it was still untidy when the two started.
    EXPECT_EQ(ReadBytes(input), "*Version 3\n" + [&] {
        std::string tidy;
        for (int i = 0; i < 20000; ++i) tidy += "*PPM " + std::to_string(i) + "\n";
        return tidy;
    }());
}
#endif

}  // namespace
