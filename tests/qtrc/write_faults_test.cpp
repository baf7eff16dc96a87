// qtrc compile -o OUT when a system call of the write fails: each call of
// the write path (file_io_calls.h) made to fail in turn, into an OUT that
// exists and one that does not. What a user sees: exit 2 and one line
// with that call's reason, OUT as it was (or still absent), and no new
// file left beside it. A failure the write gets past (a name already
// taken, an interrupted write) leaves OUT written.
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "file_io.h"
#include "file_io_calls.h"
#include "qtrc_test_support.h"

#ifdef _WIN32
#include "win32.h"
#endif

namespace {

struct PlantedFault {
    const char* call = nullptr;  // its row's name; null: none
    int nth = 0;
    unsigned long error = 0;
};

struct WriteFaultCase {
    PlantedFault fault;
    PlantedFault alsoFault;  // planted at the same time
    bool written;            // OUT is written all the same
    bool temporaryLeft;      // the new file stays: its removal failed as well
};

#ifdef _WIN32
const WriteFaultCase kWriteFaults[] = {
    {{"CreateFileW", 1, ERROR_ACCESS_DENIED}, {}, false, false},
    {{"CreateFileW", 1, ERROR_FILE_EXISTS}, {}, true, false},  // the next name
    {{"WriteFile", 1, ERROR_DISK_FULL}, {}, false, false},
    {{"FlushFileBuffers", 1, ERROR_WRITE_FAULT}, {}, false, false},
    // After the flush the bytes are on the disk; Windows' close tells
    // nothing more of them.
    {{"CloseHandle", 1, ERROR_INVALID_HANDLE}, {}, true, false},
    {{"MoveFileExW", 1, ERROR_SHARING_VIOLATION}, {}, false, false},
    // The write's reason is told, not the removal's.
    {{"WriteFile", 1, ERROR_DISK_FULL}, {"DeleteFileW", 1, ERROR_ACCESS_DENIED}, false, true},
};
#else
const WriteFaultCase kWriteFaults[] = {
    {{"open", 1, EACCES}, {}, false, false},
    {{"open", 1, EEXIST}, {}, true, false},  // the next name
    {{"write", 1, ENOSPC}, {}, false, false},
    {{"write", 1, EINTR}, {}, true, false},  // written again
    {{"fsync", 1, EIO}, {}, false, false},
    {{"close", 1, EDQUOT}, {}, false, false},
    {{"rename", 1, EXDEV}, {}, false, false},
    // The write's reason is told, not the removal's.
    {{"write", 1, ENOSPC}, {"unlink", 1, EPERM}, false, true},
};
#endif

std::string ReasonOf(unsigned long error) {
#ifdef _WIN32
    SetLastError(static_cast<DWORD>(error));
#else
    errno = static_cast<int>(error);
#endif
    return LastSystemError();
}

void Plant(const PlantedFault& fault) {
    if (fault.call == nullptr) return;
    ASSERT_TRUE(FailNthFileCallForTest(fault.call, fault.nth, fault.error)) << fault.call;
}

// The new files left in the folder, removed.
int TemporariesLeft(const std::filesystem::path& folder) {
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".tmp") continue;
        std::filesystem::remove(entry.path());
        ++left;
    }
    return left;
}

TEST(OutputFile, EachCallOfTheWriteFailingInTurn) {
    TestFolder folder;
    const std::string description = folder.Write("op.txt", kOfficePrinter);
    const std::string image = RunQtrc({"compile", description, "-o", "-"}).out;
    ASSERT_EQ(image.size(), 280u);
    const std::string out = folder.Path("out.img");
    const std::string old = "the old image";

    std::set<std::string> planted;
    for (const WriteFaultCase& c : kWriteFaults) {
        planted.insert(c.fault.call);
        if (c.alsoFault.call != nullptr) planted.insert(c.alsoFault.call);
        for (bool existed : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.fault.call << " fails (" << ReasonOf(c.fault.error) << ")"
                                            << (c.alsoFault.call ? std::string(", and ") + c.alsoFault.call : "")
                                            << (existed ? ", OUT exists" : ", no OUT yet"));
            std::filesystem::remove(out);
            if (existed) folder.Write("out.img", old);
            ResetFileCallFaultsForTest();
            Plant(c.fault);
            Plant(c.alsoFault);
            QtrcRun run = RunQtrc({"compile", description, "-o", out});
            const int calls = FileCallCountForTest(c.fault.call);
            ResetFileCallFaultsForTest();

            EXPECT_GE(calls, c.fault.nth) << "the call was not made through its row";
            if (c.written) {
                EXPECT_EQ(run.code, 0) << run.err;
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(ReadBytes(out), image);
            } else {
                EXPECT_EQ(run.code, 2);
                EXPECT_EQ(run.err, "qtrc: " + out + ": cannot be written: " + ReasonOf(c.fault.error) + "\n");
                EXPECT_EQ(run.out, "");
                if (existed) {
                    EXPECT_EQ(ReadBytes(out), old);
                } else {
                    EXPECT_FALSE(std::filesystem::exists(out));
                }
            }
            EXPECT_EQ(TemporariesLeft(folder.Folder()), c.temporaryLeft ? 1 : 0);
        }
    }
    // Every call of the write path has its case.
    for (size_t i = 0; FileCallName(i) != nullptr; ++i) EXPECT_TRUE(planted.count(FileCallName(i))) << FileCallName(i);
}

}  // namespace
