// Failures of the platform, injected through the stand-in (native only):
// whatever fails, the caller's buffer and length stay untouched or the
// right image comes, and nothing is left open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "QTR32V1.h"
#include "compile_text.h"
#include "image_cache.h"
#include "scratch_folder.h"
#include "standin_control.h"

namespace {

const char kDescription[] = "*Version 2\n*FriendlyName \"Office Printer\"\n*InputSlot \"Tray 1\" 1\n";

struct Outcome {
    BOOL result;
    DWORD required;
    Bytes buffer;
};

Outcome CallWithExactBuffer(const std::string& path, size_t length) {
    Outcome o{0, 777, Bytes(length, 0xCC)};
    o.result = LoadQTRInfo(path.c_str(), o.buffer.data(), static_cast<DWORD>(length), &o.required);
    return o;
}

std::string CallName(StandinCall call) { return StandinCallName(call); }

class FaultInjection : public ::testing::TestWithParam<StandinCall> {
protected:
    void TearDown() override { StandinResetFaults(); }
};

// Fails the Nth call of one kind, N = 1, 2, ... until the call no longer
// reaches an Nth call, for a compile and for a cache hit.
TEST_P(FaultInjection, EveryFailureIsCleanAndNoBadCacheSurvives) {
    ScratchFolder folder;
    const std::string path = folder.Write("model.txt", kDescription);
    const Bytes expected = CompileText(kDescription);
    const int handles = StandinOpenHandles(), views = StandinOpenViews(), blocks = StandinLiveBlocks();

    for (bool cached : {false, true}) {
        for (int n = 1;; ++n) {
            DeleteFileA(CachePathOf(path).c_str());
            if (cached) {
                ASSERT_EQ(CallWithExactBuffer(path, expected.size()).result, 1);
            }
            StandinFailNthCall(GetParam(), n);
            Outcome o = CallWithExactBuffer(path, expected.size());
            bool reached = StandinCallCount(GetParam()) >= n;
            StandinResetFaults();

            SCOPED_TRACE(testing::Message() << (cached ? "cache hit" : "compile") << ", failing call " << n);
            if (o.result == 1) {
                EXPECT_EQ(o.buffer, expected);
            } else {
                EXPECT_EQ(o.required, 777u);
                EXPECT_EQ(o.buffer, Bytes(expected.size(), 0xCC));
            }
            EXPECT_EQ(StandinOpenHandles(), handles);
            EXPECT_EQ(StandinOpenViews(), views);
            EXPECT_EQ(StandinLiveBlocks(), blocks);
            // Whatever cache file was left, the next call gives the image.
            EXPECT_EQ(CallWithExactBuffer(path, expected.size()).buffer, expected);
            if (!reached) break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Standin, FaultInjection,
                         ::testing::Values(StandinCall::GlobalAlloc, StandinCall::CreateFileA,
                                           StandinCall::GetFileSize, StandinCall::GetFileTime,
                                           StandinCall::CreateFileMappingA, StandinCall::MapViewOfFile,
                                           StandinCall::WriteFile, StandinCall::SetFileTime),
                         [](const auto& info) { return CallName(info.param); });

TEST(Standin, NonRegularFilesFailAtOnce) {
    ScratchFolder folder;
    std::string fifo = folder.Path("pipe.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), folder.Name()}) {
        DWORD required = 777;
        EXPECT_EQ(LoadQTRInfo(path.c_str(), nullptr, 0, &required), 0) << path;
        EXPECT_EQ(required, 777u);
    }
}

// A view stays readable, and keeps its file from being rewritten, after
// the handles are closed; a file shrunk under it by another program
// cannot fault a reader. Small views and views of several huge pages
// are made differently, so both are held to it.
TEST(Standin, ViewOutlivesHandlesAndShrinking) {
    for (uint32_t length : {10000u, 5u << 20}) {
        SCOPED_TRACE(length);
        ScratchFolder folder;
        const std::string path = folder.Write("data.txt", std::string(length, 'v'));
        const void* view = nullptr;
        const unsigned char* position = nullptr;
        uint32_t size = 0;
        const int handles = StandinOpenHandles();
        ASSERT_EQ(MapFileReadOnly(path.c_str(), &view, &position, &size), 1);
        EXPECT_EQ(size, length);
        EXPECT_EQ(StandinOpenHandles(), handles);

        HANDLE writer =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(truncate(path.c_str(), 0), 0);  // a program that takes no notice of locks
        size_t sum = 0;
        for (uint32_t i = 0; i < size; ++i) sum += position[i];
        EXPECT_EQ(sum, size_t{length} * 'v');
        UnmapViewOfFile(view);

        writer = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(writer, INVALID_HANDLE_VALUE);
        CloseHandle(writer);
    }
}

TEST(Standin, LongDescriptionPathCompilesWithoutCache) {
    ScratchFolder folder;
    const std::string name(250, 'd');  // with the folder, the cache name exceeds 260 bytes
    const std::string path = folder.Write(name, kDescription);
    Outcome o = CallWithExactBuffer(path, CompileText(kDescription).size());
    EXPECT_EQ(o.result, 1);
    EXPECT_FALSE(FileExists(path + ".QTC"));
}

}  // namespace
