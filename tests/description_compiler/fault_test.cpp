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

// A cache file takes its description's time as it was before the text
// was read. Without that time none is written: with the time of its
// writing it could look fresh beside a later version of the description.
TEST(FaultInjectionOnce, CompileWithoutTheDescriptionsTimeWritesNoCacheFile) {
    ScratchFolder folder;
    const std::string path = folder.Write("model.txt", kDescription);
    const Bytes expected = CompileText(kDescription);
    StandinFailNthCall(StandinCall::GetFileTime, 1);  // no cache file yet: the compile's own read
    Outcome o = CallWithExactBuffer(path, expected.size());
    StandinResetFaults();
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.buffer, expected);
    EXPECT_FALSE(FileExists(CachePathOf(path)));
}

// The compile takes its reader's block before it maps the description:
// a compile that cannot have that block touches no file.
TEST(FaultInjectionOnce, CompileWithoutItsReaderOpensNoFile) {
    ScratchFolder folder;
    const std::string path = folder.Write("model.txt", kDescription);
    StandinResetFaults();  // counts from here
    StandinFailNthCall(StandinCall::GlobalAlloc, 1);
    unsigned char* image = CompileDescription(path.c_str());
    const int opens = StandinCallCount(StandinCall::CreateFileA);
    StandinResetFaults();
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(opens, 0);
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
// cannot fault a reader. A small view, views of several huge pages, and
// one made in the memory that a larger one left behind are made
// differently, so each is held to it, with contents of its own.
TEST(Standin, ViewOutlivesHandlesAndShrinking) {
    const std::pair<uint32_t, char> views[] = {{10000u, 'v'}, {3u << 20, 'w'}, {5u << 20, 'x'}, {4u << 20, 'y'}};
    for (auto [length, fill] : views) {
        SCOPED_TRACE(length);
        ScratchFolder folder;
        const std::string path = folder.Write("data.txt", std::string(length, fill));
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
        EXPECT_EQ(sum, size_t{length} * static_cast<unsigned char>(fill));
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

namespace {

// Bad input of the kinds a caller or a broken disk gives: each ends in
// the result the failure handling describes, with nothing left open.
TEST(BadInput, CachePathThatIsADirectoryStillGivesTheImage) {
    ScratchFolder folder;
    const std::string path = folder.Write("model.txt", kDescription);
    ASSERT_TRUE(CreateDirectoryA(CachePathOf(path).c_str(), nullptr));
    const int handles = StandinOpenHandles(), blocks = StandinLiveBlocks();
    for (int call = 0; call < 2; ++call) {
        Outcome o = CallWithExactBuffer(path, CompileText(kDescription).size());
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.buffer, CompileText(kDescription));
    }
    EXPECT_EQ(GetFileAttributesA(CachePathOf(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(StandinOpenHandles(), handles);
    EXPECT_EQ(StandinLiveBlocks(), blocks);
    RemoveDirectoryA(CachePathOf(path).c_str());
}

// Paths past the platform's limit: the description is still read where
// the system can open it, and nothing is written beyond a name buffer.
TEST(BadInput, PathsPastThePathLimit) {
    ScratchFolder folder;
    const std::string inner(150, 'd');  // a file name alone may not exceed 255
    const std::string innerPath = folder.Name() + "/" + inner;
    ASSERT_TRUE(CreateDirectoryA(innerPath.c_str(), nullptr));
    for (size_t length : {259u, 260u, 261u, 300u}) {
        SCOPED_TRACE(length);
        const std::string name(length - innerPath.size() - 1 - 4, 'p');
        const std::string path = folder.Write(inner + "/" + name + ".txt", kDescription);
        ASSERT_EQ(path.size(), length);
        Outcome o = CallWithExactBuffer(path, CompileText(kDescription).size());
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.buffer, CompileText(kDescription));
        // A cache name of more than 259 characters is never made.
        EXPECT_EQ(FileExists(CachePathOf(path)), CachePathOf(path).size() < 260);
        DeleteFileA(path.c_str());
        DeleteFileA(CachePathOf(path).c_str());
    }
    RemoveDirectoryA(innerPath.c_str());
}

// Random bytes as a description: always an image, the same one through
// the file, the cache and the compile in memory.
TEST(BadInput, RandomBytesCompileToTheSameImageByEveryRoad) {
    ScratchFolder folder;
    uint32_t state = 12345;
    for (int round = 0; round < 200; ++round) {
        std::string text(1 + round * 7, '\0');
        for (char& c : text) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(round % 2 ? state >> 24 : " *\"\r\n0x9AIn"[(state >> 24) % 12]);
        }
        const Bytes expected = CompileText(text);
        const std::string path = folder.Write("random.txt", text);
        DeleteFileA(CachePathOf(path).c_str());
        for (const char* road : {"compile", "cache"}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << road);
            Outcome o = CallWithExactBuffer(path, expected.size());
            ASSERT_EQ(o.result, 1);
            ASSERT_EQ(o.buffer, expected);
        }
    }
}

}  // namespace
