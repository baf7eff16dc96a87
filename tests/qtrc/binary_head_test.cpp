// Huge binary files given to qtrc: refused from their first bytes, the
// rest never read. A sparse file of 2 GiB that begins with a gzip header
// or with random bytes is refused by every command that takes a
// description or an image, with the same line and exit code as a small
// one, and the qtrc program (run as a child, natively) stays small.
// `verify` checks binary data as a damaged image instead: it tells the
// same problems as it would having read the file whole, and stays as small.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_run.h"
#include "file_io.h"
#include "qtrc_test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32

namespace fs = std::filesystem;

constexpr off_t kHuge = off_t{2} << 30;

// A file of kHuge bytes, HEAD at its start and holes after it; false
// when the file system gives it blocks (it cannot make sparse files).
bool MakeSparse(const std::string& name, const std::string& head) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool made = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                      ftruncate(fd, kHuge) == 0;
    struct stat st {};
    const bool sparse = made && fstat(fd, &st) == 0 && st.st_blocks * 512 < kHuge / 16;
    close(fd);
    return sparse;
}

// Should the file be read whole after all, the child fails at 1 GiB
// instead of taking 2 or 4. A sanitizer's shadow memory needs more
// address space than that: there the peak alone tells.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QTRC_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QTRC_TEST_SANITIZED 1
#endif
void BoundedMemory() {
#ifndef QTRC_TEST_SANITIZED
    struct rlimit limit {rlim_t{1} << 30, rlim_t{1} << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
}

// verify maps the file, which takes its size in address space but not
// in memory; reading it whole still fails before it has taken 2 GiB.
void BoundedMemoryBesideTheFile() {
#ifndef QTRC_TEST_SANITIZED
    struct rlimit limit {static_cast<rlim_t>(kHuge) + (rlim_t{1} << 30), static_cast<rlim_t>(kHuge) + (rlim_t{1} << 30)};
    setrlimit(RLIMIT_AS, &limit);
#endif
}

std::string RandomBytes(size_t n) {
    std::string bytes(n, '\0');
    uint32_t seed = 2463534242u;  // xorshift: the same bytes each run
    for (char& c : bytes) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

TEST(HugeBinaryInput, RefusedFromItsFirstBytes) {
    TestFolder folder;
    struct Input {
        const char* file;
        std::string head;
        const char* holds;
        std::vector<std::string> verified;  // lines of verify's text, after the file's name
    };
    const Input inputs[] = {
        {"big.txt.gz", std::string("\x1F\x8B\x08\x08\x3C\x5A\x01\x66\0\x03" "d.txt\0", 16), "gzip-compressed data",
         {": at 0x0000: ImageLength: ImageLength 134777631 differs from the file's 2147483648 bytes\n",
          ": at 0x0008: FriendlyNameOffset: 0x2e640300 lies outside the items of the image\n",
          ": at 0x00a4: ApplicationOffset: 0x0000 lies outside the items of the image\n20 problems\n"}},
        // Its header leads to entries a gigabyte into the file, in its holes.
        {"noise.txt", RandomBytes(4096), "binary data",
         {": at 0x0000: ImageLength: ImageLength 2004587563 differs from the file's 2147483648 bytes\n",
          ": at 0x0055: DefaultInputSlot text: byte at 0x0055 after the text's terminator is 0xea, not 0: "
          "padding not cleared, or a zero byte inside the text\n",
          ": at 0x3e51f4e8: DefaultInputSlot: TextOffset 0x0000; the text must follow at 0x3e51f4f0\n26 problems\n"}},
    };
    const std::string image = folder.Path("op.img");
    ASSERT_EQ(RunQtrc({"compile", folder.Write("op.txt", kOfficePrinter), "-o", image}).code, 0);
    struct rusage self {};
    getrusage(RUSAGE_SELF, &self);
    // A forked child starts as large as this program; reading the file
    // whole would add 2 GiB.
    const long small = self.ru_maxrss + 64 * 1024;

    for (const Input& in : inputs) {
        const std::string name = folder.Path(in.file);
        if (!MakeSparse(name, in.head)) GTEST_SKIP() << "this file system makes no sparse files";
        const std::string noDescription = "qtrc: " + name + ": not a description: it holds " + in.holds + "\n";
        const std::string neither = "qtrc: " + name + ": neither a description nor an image: it holds " + in.holds + "\n";
        const std::string fromStdin = "qtrc: <stdin>: not a description: it holds " + std::string(in.holds) + "\n";
        struct Case {
            std::vector<std::string> args;
            std::string err;
            bool fromInput = false;  // standard input is the file
        };
        const Case cases[] = {
            {{"lint", name}, noDescription},
            {{"lint", "-"}, fromStdin, true},
            {{"compile", name}, noDescription},
            {{"compile", name, "-o", folder.Path("out.img")}, noDescription},
            {{"compile", "-", "-o", folder.Path("out.img")}, fromStdin, true},
            {{"cache", name}, noDescription},
            {{"dump", name}, neither},
            {{"dump", "-"}, "qtrc: <stdin>: neither a description nor an image: it holds " + std::string(in.holds) + "\n",
             true},
            {{"decompile", name}, neither},
            {{"diff", name, image}, neither},
            {{"diff", image, name}, neither},
            {{"diff", name, name}, neither + neither},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.args));
            const ChildRun run = RunChild(folder, c.args, ChildSetup{c.fromInput ? name : "", "stderr", BoundedMemory});
            EXPECT_EQ(run.code, 2);
            EXPECT_EQ(run.err, c.err);
            EXPECT_LT(run.peakKilobytes, small);
        }
        // verify: the problems of the whole file, told as from a small one.
        for (const char* format : {"text", "json"}) {
            SCOPED_TRACE(format);
            const ChildRun run = RunChild(folder, {"verify", name, "--format", format},
                                          ChildSetup{"", "stderr", BoundedMemoryBesideTheFile});
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.err, "");
            EXPECT_LT(run.peakKilobytes, small);
        }
        const QtrcRun verified = RunQtrc({"verify", name});
        EXPECT_EQ(verified.code, 1);
        for (const std::string& line : in.verified) {
            EXPECT_NE(("\n" + verified.out).find("\n" + name + line), std::string::npos) << line << verified.out;
        }
        const QtrcRun document = RunQtrc({"verify", name, "--format", "json"});
        EXPECT_NE(document.out.find("\"length\": 2147483648,\n  \"sound\": false,"), std::string::npos) << document.out;
        EXPECT_FALSE(fs::exists(folder.Path("out.img")));
        EXPECT_FALSE(fs::exists(fs::path(name).replace_extension("QTC")));
        fs::remove(name);
    }
}

// A mapped input that another program cuts shorter: reading past its new
// end ends the run with one line and exit code 2, not a bus error. Here
// the child maps the file, cuts it itself and reads where it was.
TEST(HugeBinaryInput, AMappedFileCutShorterIsOneLineAndCode2) {
    TestFolder folder;
    const std::string path = folder.Write("cut.img", std::string(1 << 16, 'x'));
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeEnds[1], 2);
        InputBytes input;
        if (MapInput(path, &input).failed || input.mapping == nullptr) _exit(100);
        if (truncate(path.c_str(), 0) != 0) _exit(101);
        volatile unsigned char last = input.data[input.size - 1];
        (void)last;
        _exit(102);
    }
    close(pipeEnds[1]);
    std::string err;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(err, "qtrc: " + path + ": cannot be read: another program cut it shorter while it was read\n");
}

#endif

}  // namespace
