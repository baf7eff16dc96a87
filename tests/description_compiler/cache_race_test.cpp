// Calls that meet at one cache file while the description changes.
//
// A call that compiled one version of a description and writes its cache
// file after a newer version arrived must leave a file that is stale for
// the newer version. The cache file therefore carries the description's
// last-write time as read before the compile. The deterministic test
// replays that interleaving step by step; the storm runs it for real,
// with several processes and threads calling LoadQTRInfo while versions
// are renamed into place, times touched and the cache file deleted.
//
// Natively the caller processes are forks of the test program; under
// Wine they are the test program started again, running
// CacheStorm.CallerProcess, which does nothing when not started so.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "QTR32V1.h"
#include "compile_text.h"
#include "image_cache.h"
#include "scratch_folder.h"

#ifdef _WIN32
#include <process.h>
#else
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

constexpr int kVersions = 12;
constexpr int kProcesses = 3;
constexpr int kThreads = 3;  // in each process
constexpr int kRounds = 8;

// Versions of one description. Most have the same image length, so a
// torn image (parts of two versions) would pass the length checks and
// only a comparison of every byte finds it. Every version is long
// enough that its compile takes a while.
std::string VersionText(int version) {
    std::string text = "*Version " + std::to_string(1000 + version) + "\n";
    text += "*FriendlyName \"Storm Printer " + std::to_string(100 + version) + "\"\n";
    if (version % 4 == 3) text += "*InputSlot \"Extra tray\" 9\n";
    for (int i = 0; i < 12; ++i) {
        text += "*InputSlot \"Tray " + std::to_string(i) + " of " + std::to_string(version % 10) + "\" " +
                std::to_string(i) + "\n";
    }
    for (int i = 0; i < 3000; ++i) text += "*Remark \"a statement the compiler passes over\" 12345\n";
    return text;
}

std::vector<Bytes> VersionImages() {
    std::vector<Bytes> images;
    for (int v = 0; v < kVersions; ++v) images.push_back(CompileText(VersionText(v)));
    return images;
}

// What a caller saw that it must never see.
enum CallerFault { kNone = 0, kWrongImage = 1, kTouchedOnFailure = 2 };

// Calls LoadQTRInfo with the two-call protocol until the stop file
// exists (or a bound on the calls is reached); every image must be one
// version's image, byte for byte.
int CallUntilStopped(const std::string& path, const std::string& stopPath, const std::vector<Bytes>& images) {
    int fault = kNone;
    for (int call = 0; call < 200000 && !FileExists(stopPath); ++call) {
        DWORD required = 0;
        LoadQTRInfo(path.c_str(), nullptr, 0, &required);
        if (required == 0) continue;  // no image at this moment: allowed
        Bytes buffer(required, 0xA5);
        DWORD again = 0xDEADBEEF;
        BOOL result = LoadQTRInfo(path.c_str(), buffer.data(), required, &again);
        if (result == 1) {
            bool known = false;
            for (const Bytes& image : images) known = known || image == buffer;
            if (!known) fault |= kWrongImage;
            if (again != 0xDEADBEEF) fault |= kTouchedOnFailure;
        } else if (again == 0xDEADBEEF && buffer != Bytes(required, 0xA5)) {
            fault |= kTouchedOnFailure;  // no image, yet the buffer was written
        }
    }
    return fault;
}

// Threads of this process calling together; the faults they saw, or-ed.
#ifdef _WIN32
struct CallerJob {
    const std::string* path;
    const std::string* stopPath;
    const std::vector<Bytes>* images;
    std::atomic<int>* faults;
};

unsigned __stdcall CallerThread(void* arg) {
    auto* job = static_cast<CallerJob*>(arg);
    *job->faults |= CallUntilStopped(*job->path, *job->stopPath, *job->images);
    return 0;
}
#endif

int CallOnThreads(int threads, const std::string& path, const std::string& stopPath, const std::vector<Bytes>& images) {
    std::atomic<int> faults{0};
#ifdef _WIN32
    CallerJob job{&path, &stopPath, &images, &faults};
    std::vector<HANDLE> handles;
    for (int i = 0; i < threads; ++i) {
        handles.push_back(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, CallerThread, &job, 0, nullptr)));
    }
    for (HANDLE h : handles) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
#else
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&] { faults |= CallUntilStopped(path, stopPath, images); });
    }
    for (std::thread& t : running) t.join();
#endif
    return faults;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // Windows refuses to replace a file that is held open, and nine
    // callers without a pause hold the description open most of the
    // time: try again, as an editor would, for up to ten seconds.
    const DWORD start = GetTickCount();
    do {
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        Sleep(1);
    } while (GetTickCount() - start < 10000);
    return false;
#else
    return rename(from.c_str(), to.c_str()) == 0;
#endif
}

void PauseMilliseconds(int ms) {
#ifdef _WIN32
    Sleep(ms);
#else
    usleep(ms * 1000);
#endif
}

FILETIME Now() {
#ifdef _WIN32
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return now;
#else
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    uint64_t ticks = static_cast<uint64_t>(ns / 100) + 116444736000000000ull;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
#endif
}

Bytes Call(const std::string& path) {
    DWORD required = 0;
    LoadQTRInfo(path.c_str(), nullptr, 0, &required);
    Bytes buffer(required);
    if (required == 0 || LoadQTRInfo(path.c_str(), buffer.data(), required, &required) != 1) return {};
    return buffer;
}

// The interleaving that the last-write time guards against, one step at
// a time: the compile of version A ends and its cache file is written
// only after version B arrived.
TEST(CacheRace, CacheWrittenAfterANewerVersionIsStale) {
    ScratchFolder folder;
    const std::string path = folder.Write("model.txt", VersionText(1));
    SetLastWriteTime(path, AddSeconds(Now(), -60));

    FILETIME timeOfA{};
    unsigned char* imageOfA = CompileDescription(path.c_str(), &timeOfA);
    ASSERT_NE(imageOfA, nullptr);
    ASSERT_NE(timeOfA.dwHighDateTime, 0u);

    folder.Write("model.txt", VersionText(2));  // B arrives: written now
    WriteCacheFile(path.c_str(), imageOfA, &timeOfA);
    GlobalFree(imageOfA);

    FILETIME cacheTime = LastWriteTime(CachePathOf(path));
    EXPECT_EQ(CompareFileTime(&cacheTime, &timeOfA), 0);
    EXPECT_EQ(Call(path), CompileText(VersionText(2)));
    // ...and the cache file now holds B, fresh for B.
    EXPECT_EQ(ReadWholeFile(CachePathOf(path)), CompileText(VersionText(2)));
    EXPECT_EQ(Call(path), CompileText(VersionText(2)));
}

// Whatever time the description has, a compile gives its cache file that
// very time; an edit that keeps the size and lands a moment later is
// never hidden behind the time of the cache file's writing.
TEST(CacheRace, CacheFileTakesTheDescriptionsTime) {
    ScratchFolder folder;
    const std::string path = folder.Write("model.txt", VersionText(3));
    for (int64_t offset : {-86400 * 365, -5, 0, 3600}) {
        SCOPED_TRACE(offset);
        FILETIME when = AddSeconds(Now(), offset);
        ASSERT_TRUE(SetLastWriteTime(path, when));
        DeleteFileA(CachePathOf(path).c_str());
        EXPECT_EQ(Call(path), CompileText(VersionText(3)));
        FILETIME cacheTime = LastWriteTime(CachePathOf(path));
        EXPECT_EQ(CompareFileTime(&cacheTime, &when), 0);
    }
}

const char kCallerFolderVariable[] = "QTR_STORM_FOLDER";

// Started by the storm (under Wine) as one of the caller processes.
TEST(CacheStorm, CallerProcess) {
    const char* folder = getenv(kCallerFolderVariable);
    if (folder == nullptr) GTEST_SKIP() << "runs only as a caller process of CacheStorm.ManyCallersOneDescription";
    std::string base = folder;
    EXPECT_EQ(CallOnThreads(kThreads, base + "/model.txt", base + "/stop", VersionImages()), kNone);
}

TEST(CacheStorm, ManyCallersOneDescription) {
    ScratchFolder folder;
    const std::vector<Bytes> images = VersionImages();
    const std::string path = folder.Write("model.txt", VersionText(0));
    const std::string next = folder.Path("model.new");
    const std::string stop = folder.Path("stop");

    // The caller processes start before any thread of this one.
#ifdef _WIN32
    SetEnvironmentVariableA(kCallerFolderVariable, folder.Name().c_str());
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::vector<PROCESS_INFORMATION> children;
    for (int i = 0; i < kProcesses; ++i) {
        std::string line = std::string("\"") + program + "\" --gtest_filter=CacheStorm.CallerProcess";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &child));
        children.push_back(child);
    }
    SetEnvironmentVariableA(kCallerFolderVariable, nullptr);
#else
    fflush(nullptr);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(CallOnThreads(kThreads, path, stop, images));
        children.push_back(child);
    }
#endif
    std::atomic<int> localFaults{0};
#ifdef _WIN32
    // Under Wine the caller processes carry the load alone.
#else
    std::thread local([&] { localFaults |= CallOnThreads(kThreads, path, stop, images); });
#endif

    // Each round changes the description many times and ends on a version
    // of its own; after a short pause, while the callers go on, a call of
    // this process must give that version's image.
    int version = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int step = 0; step < 20; ++step) {
            version = (version + 1) % kVersions;
            switch (step % 5) {
            case 3:
                SetLastWriteTime(path, Now());
                break;
            case 4:
                DeleteFileA(CachePathOf(path).c_str());
                break;
            default:
                folder.Write("model.new", VersionText(version));
                EXPECT_TRUE(ReplaceFile(next, path));
            }
            PauseMilliseconds(1 + step % 3);
        }
        folder.Write("model.new", VersionText(version));
        EXPECT_TRUE(ReplaceFile(next, path));  // no ASSERT: the callers must be stopped first
        PauseMilliseconds(30);
        SCOPED_TRACE(testing::Message() << "round " << round << ", final version " << version);
        // No caller holds the description for writing, so there is an image.
        EXPECT_EQ(Call(path), images[version]);
    }
    folder.Write("stop", "");

#ifdef _WIN32
    for (PROCESS_INFORMATION& child : children) {
        EXPECT_EQ(WaitForSingleObject(child.hProcess, 120000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(child.hProcess, &code);
        EXPECT_EQ(code, 0u) << "a caller process saw a wrong image or a touched buffer";
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }
#else
    local.join();
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kNone) << "1: a wrong or torn image; 2: a buffer or length touched";
    }
#endif
    EXPECT_EQ(localFaults, kNone);
    // Once the storm is over, the next call gives the final version.
    EXPECT_EQ(Call(path), images[version]);
}

}  // namespace
