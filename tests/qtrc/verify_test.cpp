// qtrc verify on the worked example, sound and with one fault at a time.
#include <algorithm>
#include <cstring>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "compiled_image.h"
#include "qtrc_test_support.h"
#include "verify.h"

namespace {

// Compiles descriptions with the command line tool, damages the resulting bytes in memory and
// checks what VerifyImage reports. The patched offsets and expected numbers belong to the 280-byte
// image of kOfficePrinter, so a change to that description or to the image layout means working
// them out again. A sound image must give no problem, a damaged one the expected place and
// message, a cut one a single problem. The last test runs the verify command itself on files.
Bytes CompiledExample(const std::string& text) {
    TestFolder folder;  // the test's own folder: only one at a time
    std::string image = folder.Path("op.img");
    // EXPECT, because gtest's ASSERT macros need a function that returns void; after a failed
    // compile the code still goes on to read the image.
    EXPECT_EQ(RunQtrc({"compile", folder.Write("op.txt", text), "-o", image}).code, 0);
    std::string bytes = ReadBytes(image);
    return Bytes(bytes.begin(), bytes.end());
}

// Writes in the host's byte order and at any alignment. The caller must keep at + 4 within the
// image.
void Put32(Bytes& image, uint32_t at, uint32_t value) { memcpy(image.data() + at, &value, 4); }

// A problem matches when its place equals where exactly and its own message contains says.
struct Fault {
    const char* name;
    std::function<void(Bytes&)> apply;
    std::string where;
    std::string says;
    std::string never = "";  // a part no problem may have: a place the fault cannot tell
};

TEST(QtrcVerify, ASoundImageHasNoProblem) {
    EXPECT_TRUE(VerifyImage(CompiledExample(kOfficePrinter)).empty());
    EXPECT_TRUE(VerifyImage(CompiledExample("; nothing\n")).empty());  // the bare header
    std::string forms = "*DefaultMemorySize 1 2 3 4 5 6 7\n*MemorySize 1 2 3 4 5 6 7\n*DefaultForm \"A4\" 1 2 3 4 5 6\n"
                        "*FormPort \"A4\" 1 2 3 4 5 6\n*FormLandCompatible \"\" 1 2 3 4 5 6\n*Application \"x\" 0x1\n";
    EXPECT_TRUE(VerifyImage(CompiledExample(forms)).empty());
}

TEST(QtrcVerify, EachFaultIsFoundWhereItIs) {
    // Where two checks could answer, the fault keeps the other one satisfied. The short file gets
    // length 100 to match its 100 bytes, or it would be told as truncated; the trailing bytes get
    // length 284, so that just the end of the items, 0x0118 (280), is wrong. Offset 248 is a
    // multiple of 4 and inside the image, yet not the 0x00e8 (232) where that item must begin.
    const Fault faults[] = {
        {"short file", [](Bytes& b) { Put32(b, 0, 100); b.resize(100); }, "image", "shorter than the 168-byte header"},
        {"cut short", [](Bytes& b) { b.resize(200); }, "ImageLength", "truncated: the header says 280 bytes, the file has 200"},
        {"length field", [](Bytes& b) { Put32(b, 0, 284); }, "ImageLength", "differs from the file's 280 bytes"},
        {"trailing bytes", [](Bytes& b) { b.resize(284); Put32(b, 0, 284); }, "ImageLength", "the items end at 0x0118"},
        {"reserved", [](Bytes& b) { Put32(b, 36, 1); }, "Reserved", "not 0"},
        {"misaligned offset", [](Bytes& b) { Put32(b, 76, 250); }, "InputSlotOffset", "not a multiple of 4"},
        {"offset outside", [](Bytes& b) { Put32(b, 76, 4000); }, "InputSlotOffset", "outside"},
        {"item order", [](Bytes& b) { Put32(b, 80, 248); }, "DefaultInputSlotOffset", "must begin at 0x00e8"},
        {"count over limit", [](Bytes& b) { Put32(b, 60, 17); }, "ResolutionCount", "at most 16"},
        // The count as given, and no place made up for the item after one
        // whose end is unknown.
        {"count past the end", [](Bytes& b) { Put32(b, 72, 17); }, "InputSlot",
         "17 entries: even the first 16 of 8 bytes run past the end", "must begin at"},
        {"largest count", [](Bytes& b) { Put32(b, 72, 0xFFFFFFFF); }, "InputSlot", "4294967295 entries", "must begin at"},
        {"text offset", [](Bytes& b) { Put32(b, 196, 220); }, "Resolution[0]", "the text must follow at 0x00d8"},
        {"padding", [](Bytes& b) { b[0x10f] = 'x'; }, "InputSlot[0] text", "not 0"},
        {"unterminated text", [](Bytes& b) { b.back() = 'x'; b[b.size() - 2] = 'x'; }, "InputSlot[1] text",
         "not terminated"},
    };
    const Bytes sound = CompiledExample(kOfficePrinter);
    for (const Fault& fault : faults) {
        // A fresh copy for each fault, so that they do not add up.
        Bytes image = sound;
        fault.apply(image);
        std::vector<ImageProblem> problems = VerifyImage(image);
        bool found = false;
        std::string all;
        for (const ImageProblem& p : problems) {
            all += p.where + ": " + p.message + "\n";
            found = found || (p.where == fault.where && p.message.find(fault.says) != std::string::npos);
        }
        EXPECT_TRUE(found) << fault.name << "\n" << all;
        if (!fault.never.empty()) {
            EXPECT_EQ(all.find(fault.never), std::string::npos) << fault.name << "\n" << all;
        }
        // Sorted by offset, so the first problem told comes first in the file.
        EXPECT_TRUE(std::is_sorted(problems.begin(), problems.end(),
                                   [](const ImageProblem& x, const ImageProblem& y) { return x.offset < y.offset; }))
            << fault.name << "\n" << all;
    }
}

// A file cut short is told as that, once: not as every item it no longer holds.
TEST(QtrcVerify, ACutImageIsOneProblem) {
    const Bytes sound = CompiledExample(kOfficePrinter);
    // 12 and 100 end inside the 168-byte header, the others after it. Even 12 bytes still hold the
    // length field at offset 0, which the message quotes.
    for (size_t size : {12u, 100u, 172u, 200u, 240u, 276u}) {
        Bytes image(sound.begin(), sound.begin() + static_cast<long>(size));
        std::vector<ImageProblem> problems = VerifyImage(image);
        ASSERT_EQ(problems.size(), 1u) << size;
        EXPECT_EQ(problems[0].message, fmt::format("truncated: the header says 280 bytes, the file has {}", size));
    }
}

TEST(QtrcVerify, ExitCodes) {
    // Compiled before the folder below exists, since CompiledExample holds a TestFolder of its own
    // until it returns.
    Bytes image = CompiledExample(kOfficePrinter);
    TestFolder folder;
    std::string good = folder.Write("good.img", std::string(image.begin(), image.end()));
    QtrcRun sound = RunQtrc({"verify", good});
    EXPECT_EQ(sound.code, 0);
    EXPECT_TRUE(sound.out.find("a sound image of 280 bytes") != std::string::npos);
    // good.img is already written, so this changes the bad copy alone. Offset 36 is the 0x0024 in
    // the expected output.
    Put32(image, 36, 7);
    QtrcRun bad = RunQtrc({"verify", folder.Write("bad.img", std::string(image.begin(), image.end()))});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.out.find(": at 0x0024: Reserved: Reserved is 0x7, not 0") != std::string::npos) << bad.out;
}

}  // namespace
