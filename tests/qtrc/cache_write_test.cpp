// qtrc compile DESC without -o: the cache file is written by the
// library's own code, which tells no reason when it fails. What qtrc says
// must be true: a full disk in the words -o uses for it, a description
// that changed during the compile as that, and two runs at once, both of
// which end with a fresh cache file, as no failure. Native only: the
// library's failures come from the stand-in, or from a file size limit
// on the qtrc program run as a child.
#include <cerrno>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_run.h"
#include "file_io.h"
#include "file_io_calls.h"
#include "qtrc_test_support.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>

#include "standin_control.h"
#endif

namespace {

#ifndef _WIN32

namespace fs = std::filesystem;

struct LibraryWriteCase {
    const char* call;  // of qtrc's own write path, failing as the library's write did; null: none
    int error;
    std::string reason;  // after "cannot be written: "
};

// The library's WriteFile fails (writing half, as a full disk does).
// qtrc tells the reason its own write of the image beside the cache file
// meets, in the words -o uses for it; with none, what the write left.
TEST(CacheWrite, AFailedLibraryWriteSaysWhy) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const std::string cache = folder.Path("op.QTC");
    const LibraryWriteCase cases[] = {
        {"write", ENOSPC, strerror(ENOSPC)},
        {"fsync", EIO, strerror(EIO)},
        {nullptr, 0, "LoadQTRInfo's write left 140 of its 280 bytes"},
    };
    for (const LibraryWriteCase& c : cases) {
        SCOPED_TRACE(c.call == nullptr ? "none" : c.call);
        fs::remove(cache);
        ResetFileCallFaultsForTest();
        StandinFailNthCall(StandinCall::WriteFile, 1);
        if (c.call != nullptr) {
            ASSERT_TRUE(FailNthFileCallForTest(c.call, 1, static_cast<unsigned long>(c.error)));
        }
        const QtrcRun run = RunQtrc({"compile", description});
        StandinResetFaults();
        ResetFileCallFaultsForTest();
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, "qtrc: " + cache + ": cannot be written: " + c.reason + "\n");
        EXPECT_EQ(run.out, "");
        if (c.call == nullptr) continue;
        // -o meets the same fault in the same words.
        ASSERT_TRUE(FailNthFileCallForTest(c.call, 1, static_cast<unsigned long>(c.error)));
        const std::string image = folder.Path("op.img");
        const QtrcRun to = RunQtrc({"compile", description, "-o", image});
        ResetFileCallFaultsForTest();
        EXPECT_EQ(to.err, "qtrc: " + image + ": cannot be written: " + c.reason + "\n");
    }
    // Nothing of qtrc's own is left beside it.
    for (const auto& entry : fs::directory_iterator(folder.Folder())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".qtrc-", 0), std::string::npos) << entry.path();
    }
}

// A real limit of the system: files of the qtrc program may not grow
// past 200 bytes, less than the image and more than the failure line
// (SIGXFSZ ignored, so a write fails with EFBIG). The cache file and -o
// fail alike, in the system's words.
TEST(CacheWrite, AFileSizeLimitIsTheSameReasonWithAndWithoutOutput) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const std::string image = folder.Path("op.img");
    const ChildSetup limited{"", "stderr", [] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
    }};
    const ChildRun cache = RunChild(folder, {"compile", description}, limited);
    const ChildRun to = RunChild(folder, {"compile", description, "-o", image}, limited);
    EXPECT_EQ(cache.code, 2);
    EXPECT_EQ(to.code, 2);
    const std::string reason = std::string(": cannot be written: ") + strerror(EFBIG) + "\n";
    EXPECT_EQ(cache.err, "qtrc: " + folder.Path("op.QTC") + reason);
    EXPECT_EQ(to.err, "qtrc: " + image + reason);
}

// Two versions of a description replace each other while it is compiled
// again and again: each run either wrote this text's image or says the
// description changed during the compile; never that the write failed.
TEST(CacheWrite, ADescriptionChangedDuringTheCompileIsToldSo) {
    TestFolder folder;
    const std::string comments = [] {
        std::string lines;
        for (int i = 0; i < 20000; ++i) lines += "; a comment that makes the text longer to read and compile\n";
        return lines;
    }();
    const std::string versions[] = {"*Version 2\n*FriendlyName \"A\"\n" + comments,
                                    "*Version 2\n*FriendlyName \"Bee\"\n" + comments};
    const std::string description = folder.Write("op.txt", versions[0]);
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        for (unsigned n = 1; !stop; ++n) {
            folder.Write("op.tmp", versions[n % 2]);
            fs::rename(folder.Folder() / "op.tmp", folder.Folder() / "op.txt");
        }
    });
    const std::string changed = "qtrc: " + description + ": changed during the compile: its cache file " +
                                folder.Path("op.QTC") + " was written";
    int told = 0;
    for (int round = 0; round < 300 && told < 3; ++round) {
        const ChildRun run = RunChild(folder, {"compile", description});
        SCOPED_TRACE(run.err);
        if (run.code == 0) {
            EXPECT_EQ(run.err, "");
            continue;
        }
        const bool toldSo = run.code == 2 && run.err.rfind(changed, 0) == 0;
        EXPECT_TRUE(toldSo);
        if (!toldSo) break;
        ++told;
    }
    stop = true;
    writer.join();
    EXPECT_GT(told, 0) << "no change fell into a compile";
}

// Two runs of one description at once, round after round: both succeed,
// and the cache file ends fresh (one run removing what the other wrote,
// or finding it removed, is no failure).
TEST(CacheWrite, TwoRunsAtOnceBothSucceed) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const ChildSetup first{"", "stderr1", nullptr}, second{"", "stderr2", nullptr};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const pid_t a = StartChild(folder, {"compile", description}, first);
        const pid_t b = StartChild(folder, {"compile", description}, second);
        const ChildRun ranA = WaitChild(folder, a, first), ranB = WaitChild(folder, b, second);
        EXPECT_EQ(ranA.code, 0) << ranA.err;
        EXPECT_EQ(ranB.code, 0) << ranB.err;
        EXPECT_EQ(ranA.err + ranB.err, "");
    }
    // What the other run removed first is gone, as it was meant to be.
    EXPECT_FALSE(RemoveFile(folder.Path("gone.QTC")).failed);
    EXPECT_EQ(RemoveFile(folder.Folder().string()).reason, "it is a folder");
    const QtrcRun state = RunQtrc({"cache", description, "--verify"});
    EXPECT_EQ(state.code, 0) << state.out;
    EXPECT_NE(state.out.find("  fresh: LoadQTRInfo takes it\n  verify: identical to a fresh compile\n"),
              std::string::npos)
        << state.out;
}

#endif

}  // namespace
