// LoadQTRInfo against the floor of the machine it runs on.
//
// Each case runs beside its floor: the least work any implementation
// must do for the same result, done by hand with plain system calls.
//   cache hit: the two-call protocol (length, then copy) on a realistic
//     description whose cache file is fresh; floor, per call: the
//     description's time read, the cache file opened, read into memory
//     and closed.
//   compile: one call whose cache file is missing, so it compiles and
//     writes the cache file; floor: the description mapped, every line
//     end found with memchr, and a new file of the image's size written.
//     Before each call, untimed, the cache file (or the floor's file) is
//     deleted.
// Where a case is far from its floor, parts of it run too, to show where
// the time goes:
//   cache_hit/.../calls: the file operations the cache-hit road makes
//     (three opens and closes per call, two times read, one size read,
//     the image read), by hand with plain system calls;
//   compile/.../view: the description mapped and unmapped through the
//     platform layer;
//   compile/.../in_memory: the compile over the view's bytes, no files.
// Repetitions are interleaved at random, so a case and its floor see the
// same machine; the summary gives the median of the per-repetition
// ratios, the bytes per second of both and the heap peak of one call.
//
// The program links the compiler's objects, the very ones the shared
// library is made of, so that it can time the parts as well.
//
// The Windows build (scripts/bench.sh --wine) runs the same cases on the
// DLL itself, loaded from beside the program, and the parts on the
// compiler's objects linked in here. The program has the DLL's own
// memchr, memcpy and kin in place of the C runtime's, so that the parts
// run the DLL's code and the floors find line ends as its reader does.
// Its floors are the same work done with Win32 calls. Its figures are
// for information: the targets are the native build's.
//
// Usage: qtr_bench [--work=FOLDER] [benchmark flags]. Unless told
// otherwise it runs 9 repetitions of at least 0.5 s, interleaved at
// random. scripts/bench.sh builds and runs it.
#include <benchmark/benchmark.h>

#ifndef _WIN32
#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QTR32V1.h"
#include "descriptions.h"
#include "heap_meter.h"
#include "image_cache.h"
#include "win32.h"

namespace {

constexpr size_t kCommentBytes = 100u * 1000u * 1000u;
constexpr int kBlankLines = 100000;
#ifdef _WIN32
constexpr bool kTargetsJudged = false;  // figures for information only
#else
constexpr bool kTargetsJudged = true;
#endif

struct Description {
    std::string path;
    std::string cachePath;
    size_t bytes = 0;
    uint32_t imageLength = 0;
};

std::string workFolder;
std::string floorOutput;  // the file the compile floors write

bool WriteWholeFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// File chores around the measurements, none of them timed. ChangedTime
// is the status change time: a cache file's last-write time is its
// description's, whether it was rewritten or not.
#ifdef _WIN32

uint64_t Ticks(const FILETIME& t) { return uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; }

bool SetModified(const std::string& path, time_t when) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint64_t ticks = (static_cast<uint64_t>(when) + 11644473600u) * 10000000u;  // 100 ns since 1601
    FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    bool ok = SetFileTime(file, nullptr, &t, &t);
    CloseHandle(file);
    return ok;
}

int64_t ChangedTime(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    FILE_BASIC_INFO info{};
    GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info);
    CloseHandle(file);
    return info.ChangeTime.QuadPart;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

void Pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

#else

bool SetModified(const std::string& path, time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int64_t ChangedTime(const std::string& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

void Pause(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

#endif

[[noreturn]] void Fail(const std::string& what) {
    fprintf(stderr, "qtr_bench: %s\n", what.c_str());
    exit(1);
}

// The export the cases call: natively the compiler's objects linked into
// this program, the very ones the shared library is made of; on Windows
// the DLL's own entry.
#ifdef _WIN32
LoadQTRInfoFunction dllLoadQTRInfo = nullptr;

// QTR32V1.dll from the program's folder; its heap metered when it can be.
void LoadDll() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length == sizeof path) Fail("cannot find the program's folder");
    std::string dll(path, length);
    dll.erase(dll.find_last_of("\\/") + 1);
    dll += "QTR32V1.dll";
    HMODULE module = LoadLibraryA(dll.c_str());
    if (module == nullptr) Fail("cannot load " + dll);
    dllLoadQTRInfo =
        reinterpret_cast<LoadQTRInfoFunction>(reinterpret_cast<void*>(GetProcAddress(module, "LoadQTRInfo")));
    if (dllLoadQTRInfo == nullptr) Fail(dll + " exports no LoadQTRInfo");
    if (!MeterGlobalBlocksOf(module)) fprintf(stderr, "qtr_bench: the heap of a call is not measured\n");
}
#endif

BOOL CallLoadQTRInfo(LPCSTR path, LPVOID buffer, DWORD bufferLength, LPDWORD requiredLength) {
#ifdef _WIN32
    return dllLoadQTRInfo(path, buffer, bufferLength, requiredLength);
#else
    return LoadQTRInfo(path, buffer, bufferLength, requiredLength);
#endif
}

// Writes a description dated a day ago and compiles it once, which
// writes its cache file. Then checks that the call takes the road of its
// case: a hit leaves the cache file alone, a compile (the cache file
// deleted first) writes it anew.
Description Prepare(const std::string& name, const std::string& text, bool compileEveryTime) {
    Description d;
    d.path = workFolder + "/" + name + ".txt";
    d.cachePath = workFolder + "/" + name + ".QTC";
    d.bytes = text.size();
    if (!WriteWholeFile(d.path, text)) Fail("cannot write " + d.path);
    if (!SetModified(d.path, time(nullptr) - 86400)) Fail("cannot date " + d.path);
    DWORD length = 0;
    if (CallLoadQTRInfo(d.path.c_str(), nullptr, 0, &length) != 0 || length < 168) Fail("no image for " + d.path);
    d.imageLength = length;
    int64_t before = ChangedTime(d.cachePath);
    Pause(50);  // beyond the file system's clock tick
    if (compileEveryTime) RemoveFile(d.cachePath);
    if (CallLoadQTRInfo(d.path.c_str(), nullptr, 0, &length) != 0 || length != d.imageLength) Fail("no image again");
    int64_t after = ChangedTime(d.cachePath);
    bool written = Exists(d.cachePath) && before != after;
    if (written != compileEveryTime) Fail(d.path + (written ? ": cache file rewritten" : ": cache file not written"));
    return d;
}

// One call of a case, floor or part; false when it did not give what it
// should. The buffer holds the image's length.
using Once = bool (*)(const Description*, unsigned char* buffer);
// What is done before and after each call, untimed; either may be null.
struct Hooks {
    void (*before)(const Description*);
    void (*after)(const Description*);
};

void DeleteCacheFile(const Description* d) { RemoveFile(d->cachePath); }
void DeleteFloorFile(const Description*) { RemoveFile(floorOutput); }

// Cache hit: length, then copy, into a buffer the caller keeps.
bool CacheHitOnce(const Description* d, unsigned char* buffer) {
    DWORD length = 0;
    CallLoadQTRInfo(d->path.c_str(), nullptr, 0, &length);
    return length == d->imageLength && CallLoadQTRInfo(d->path.c_str(), buffer, length, &length) == 1;
}

bool CompileOnce(const Description* d, unsigned char*) {
    DWORD length = 0;
    return CallLoadQTRInfo(d->path.c_str(), nullptr, 0, &length) == 0 && length == d->imageLength;
}

// The floors and the cache hit's calls part: plain system calls.
#ifdef _WIN32

HANDLE OpenToRead(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Reads the whole of an open file into a new block, frees it and closes.
bool ReadAndClose(HANDLE file, DWORD size) {
    auto* block = static_cast<unsigned char*>(malloc(size));
    DWORD got = 0;
    BOOL read = ReadFile(file, block, size, &got, nullptr);
    CloseHandle(file);
    benchmark::DoNotOptimize(block);
    free(block);
    return read && got == size;
}

// An open file's last-write time and size: two calls where fstat is one.
// (GetFileInformationByHandle gives both at once, with the volume's
// serial number, but under Wine it costs some fifty times as much.)
bool TimeAndSize(HANDLE file, FILETIME* lastWrite, DWORD* size) {
    if (!GetFileTime(file, nullptr, nullptr, lastWrite)) return false;
    *size = GetFileSize(file, nullptr);
    return *size != INVALID_FILE_SIZE;
}

bool CacheHitFloorOnce(const Description* d, unsigned char*) {
    for (int call = 0; call < 2; ++call) {
        WIN32_FILE_ATTRIBUTE_DATA description{};
        FILETIME cacheTime{};
        DWORD size = 0;
        HANDLE file = INVALID_HANDLE_VALUE;
        if (!GetFileAttributesExA(d->path.c_str(), GetFileExInfoStandard, &description) ||
            (file = OpenToRead(d->cachePath)) == INVALID_HANDLE_VALUE || !TimeAndSize(file, &cacheTime, &size)) {
            return false;
        }
        benchmark::DoNotOptimize(Ticks(description.ftLastWriteTime) <= Ticks(cacheTime));
        if (!ReadAndClose(file, size)) return false;
    }
    return true;
}

bool CacheHitCallsOnce(const Description* d, unsigned char*) {
    for (int call = 0; call < 2; ++call) {
        // Both files opened, their times read, both closed; then the
        // cache file opened again, its size read, its bytes read.
        HANDLE description = OpenToRead(d->path);
        HANDLE cache = OpenToRead(d->cachePath);
        FILETIME descriptionTime{}, cacheTime{};
        bool ok = description != INVALID_HANDLE_VALUE && cache != INVALID_HANDLE_VALUE &&
                  GetFileTime(description, nullptr, nullptr, &descriptionTime) &&
                  GetFileTime(cache, nullptr, nullptr, &cacheTime);
        benchmark::DoNotOptimize(Ticks(descriptionTime) <= Ticks(cacheTime));
        if (description != INVALID_HANDLE_VALUE) CloseHandle(description);
        if (cache != INVALID_HANDLE_VALUE) CloseHandle(cache);
        HANDLE file = ok ? OpenToRead(d->cachePath) : INVALID_HANDLE_VALUE;
        DWORD size = file != INVALID_HANDLE_VALUE ? GetFileSize(file, nullptr) : INVALID_FILE_SIZE;
        if (size == INVALID_FILE_SIZE) return false;
        if (!ReadAndClose(file, size)) return false;
    }
    return true;
}

bool CompileFloorOnce(const Description* d, unsigned char* image) {
    HANDLE file = OpenToRead(d->path);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view == nullptr) return false;
    const char* p = static_cast<const char*>(view);
    const char* end = p + size;
    size_t lines = 0;
    while ((p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
        ++p;
        ++lines;
    }
    benchmark::DoNotOptimize(lines);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
    HANDLE out = CreateFileA(floorOutput.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    bool written = WriteFile(out, image, d->imageLength, &wrote, nullptr) && wrote == d->imageLength;
    CloseHandle(out);
    return written;
}

#else

// Reads the whole of an open file into a new block, frees it and closes.
bool ReadAndClose(int fd, size_t size) {
    auto* block = static_cast<unsigned char*>(malloc(size));
    ssize_t got = read(fd, block, size);
    close(fd);
    benchmark::DoNotOptimize(block);
    free(block);
    return got == static_cast<ssize_t>(size);
}

bool CacheHitFloorOnce(const Description* d, unsigned char*) {
    for (int call = 0; call < 2; ++call) {
        struct stat description{}, cache{};
        int fd = -1;
        if (stat(d->path.c_str(), &description) != 0 || (fd = open(d->cachePath.c_str(), O_RDONLY | O_CLOEXEC)) < 0 ||
            fstat(fd, &cache) != 0) {
            return false;
        }
        benchmark::DoNotOptimize(description.st_mtim.tv_nsec <= cache.st_mtim.tv_nsec);
        if (!ReadAndClose(fd, static_cast<size_t>(cache.st_size))) return false;
    }
    return true;
}

bool CacheHitCallsOnce(const Description* d, unsigned char*) {
    for (int call = 0; call < 2; ++call) {
        // Both files opened, their times read, both closed; then the
        // cache file opened again, its size read, its bytes read.
        int description = open(d->path.c_str(), O_RDONLY | O_CLOEXEC);
        int cache = open(d->cachePath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat descriptionStat{}, cacheStat{};
        bool ok = description >= 0 && cache >= 0 && fstat(description, &descriptionStat) == 0 &&
                  fstat(cache, &cacheStat) == 0;
        benchmark::DoNotOptimize(descriptionStat.st_mtim.tv_nsec <= cacheStat.st_mtim.tv_nsec);
        if (description >= 0) close(description);
        if (cache >= 0) close(cache);
        int fd = ok ? open(d->cachePath.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0 || fstat(fd, &cacheStat) != 0) return false;
        if (!ReadAndClose(fd, static_cast<size_t>(cacheStat.st_size))) return false;
    }
    return true;
}

bool CompileFloorOnce(const Description* d, unsigned char* image) {
    int fd = open(d->path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) return false;
    const char* p = static_cast<const char*>(view);
    const char* end = p + st.st_size;
    size_t lines = 0;
    while ((p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
        ++p;
        ++lines;
    }
    benchmark::DoNotOptimize(lines);
    munmap(view, static_cast<size_t>(st.st_size));
    close(fd);
    int out = open(floorOutput.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) return false;
    bool written = write(out, image, d->imageLength) == static_cast<ssize_t>(d->imageLength);
    close(out);
    return written;
}

#endif

bool ViewOnce(const Description* d, unsigned char*) {
    const void* view = nullptr;
    const unsigned char* position = nullptr;
    uint32_t size = 0;
    if (!MapFileReadOnly(d->path.c_str(), &view, &position, &size) || size != d->bytes) return false;
    UnmapViewOfFile(view);
    return true;
}

// The view the in-memory compile reads, made and released around each
// call as a compile makes and releases its own.
const void* heldView = nullptr;

void MapHeldView(const Description* d) {
    const unsigned char* position = nullptr;
    uint32_t size = 0;
    if (!MapFileReadOnly(d->path.c_str(), &heldView, &position, &size)) Fail("cannot map " + d->path);
}

void UnmapHeldView(const Description*) {
    UnmapViewOfFile(heldView);
    heldView = nullptr;
}

// The library's compile over a view held outside the call.
bool InMemoryOnce(const Description* d, unsigned char*) {
    unsigned char* image =
        CompileDescriptionBytes(static_cast<const unsigned char*>(heldView), static_cast<uint32_t>(d->bytes), nullptr);
    bool ok = image != nullptr && ImageLengthOf(image) == d->imageLength;
    if (image != nullptr) GlobalFree(image);
    return ok;
}

// Times the calls, then meters the heap of one more call, untimed.
void Measure(benchmark::State& state, Once once, Hooks hooks, const Description* d, int64_t bytesPerCall) {
    std::vector<unsigned char> buffer(d->imageLength, 0);
    auto untimed = [&state, d](void (*hook)(const Description*)) {
        if (hook == nullptr) return;
        state.PauseTiming();
        hook(d);
        state.ResumeTiming();
    };
    for (auto _ : state) {
        untimed(hooks.before);
        bool ok = once(d, buffer.data());
        untimed(hooks.after);
        if (!ok) {
            state.SkipWithError("the call did not give the image");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    if (hooks.before != nullptr) hooks.before(d);
    StartHeapMeter();
    once(d, buffer.data());
    HeapFigures heap = StopHeapMeter();
    if (hooks.after != nullptr) hooks.after(d);
    state.counters["heap_peak"] = static_cast<double>(heap.PeakBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytesPerCall);
}

struct Sample {
    double seconds = 0;  // per iteration
    int64_t peakHeap = -1;
};

// Keeps every repetition for the summary; shows the console the
// aggregates when there are repetitions, else the runs themselves.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<int64_t, Sample>> samples;

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            Sample& s = samples[run.run_name.function_name][run.repetition_index];
            s.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto heap = run.counters.find("heap_peak");
            if (heap != run.counters.end()) s.peakHeap = static_cast<int64_t>(heap->second.value);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Duration(double seconds) {
    char text[32];
    if (seconds < 1e-3) snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    else if (seconds < 1) snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string Rate(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1e9) snprintf(text, sizeof text, "%.2f GB/s", bytesPerSecond / 1e9);
    else snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
    return text;
}

struct Goal {
    std::string caseName;
    double bytesPerCall;  // for the rate
    double target;        // ratio; 0: none
    double viewBytes;     // the mapping a call holds
    std::vector<std::string> parts;
};

// Median of a / b over the repetitions both have, with the medians of a
// and b; false when they share none.
bool Paired(const std::map<int64_t, Sample>& a, const std::map<int64_t, Sample>& b, double* ratio, double* timeA,
            double* timeB, int64_t* peakA) {
    std::vector<double> ratios, as, bs;
    *peakA = -1;
    for (const auto& [repetition, sample] : a) {
        auto other = b.find(repetition);
        if (other == b.end()) continue;
        ratios.push_back(sample.seconds / other->second.seconds);
        as.push_back(sample.seconds);
        bs.push_back(other->second.seconds);
        *peakA = std::max(*peakA, sample.peakHeap);
    }
    if (ratios.empty()) return false;
    *ratio = Median(ratios);
    *timeA = Median(as);
    *timeB = Median(bs);
    return true;
}

// The summary: per case the medians and the median of ratios, and each
// part's time as a share of the floor. Returns the number of cases that
// miss their target.
int PrintSummary(const SummaryReporter& reporter, const std::vector<Goal>& goals) {
    printf("\n%-34s %10s %10s %11s %11s %7s %6s %10s %10s\n", "case", "time", "floor", "rate", "floor rate",
           "ratio", "target", "heap/call", "view/call");
    int misses = 0;
    for (const Goal& g : goals) {
        auto found = reporter.samples.find(g.caseName);
        auto floorFound = reporter.samples.find(g.caseName + "/floor");
        if (found == reporter.samples.end() || floorFound == reporter.samples.end()) continue;
        double ratio, time, floor;
        int64_t peak;
        if (!Paired(found->second, floorFound->second, &ratio, &time, &floor, &peak)) continue;
        char target[16] = "-";
        if (g.target > 0) snprintf(target, sizeof target, "%.1f", g.target);
        char heap[24] = "-";
        if (peak >= 0) snprintf(heap, sizeof heap, "%.1f KB", static_cast<double>(peak) / 1024);
        char view[24];
        snprintf(view, sizeof view, "%.1f KB", g.viewBytes / 1024);
        bool miss = kTargetsJudged && g.target > 0 && ratio > g.target;
        misses += miss;
        printf("%-34s %10s %10s %11s %11s %7.2f %6s %10s %10s%s\n", g.caseName.c_str(), Duration(time).c_str(),
               Duration(floor).c_str(), Rate(g.bytesPerCall / time).c_str(), Rate(g.bytesPerCall / floor).c_str(),
               ratio, target, heap, view, miss ? "  MISSES" : "");
        for (const std::string& part : g.parts) {
            auto partFound = reporter.samples.find(g.caseName + "/" + part);
            if (partFound == reporter.samples.end()) continue;
            if (!Paired(partFound->second, floorFound->second, &ratio, &time, &floor, &peak)) continue;
            printf("  part: %-26s %10s %10s %11s %11s %7.2f\n", part.c_str(), Duration(time).c_str(), "", "", "",
                   ratio);
        }
    }
    printf("\nratio: median over the repetitions of (time / floor time), each repetition's\n"
           "case or part paired with its floor. heap/call: peak heap in use during one\n"
           "call, the view aside; view/call: the bytes of the file a call views (the\n"
           "cache file for a hit, the description for a compile).\n");
#ifdef _WIN32
    printf("\nWindows build: the figures are for information; the targets are judged on\n"
           "the native build only. The cases call QTR32V1.dll; the floors are the same\n"
           "work with Win32 calls; the parts run the compiler's code linked in here.\n"
           "This program uses the DLL's own memchr and memcpy, floors included.\n"
           "heap/call: the DLL's GlobalAlloc blocks at their requested size (\"-\": not\n"
           "measured).\n");
#endif
    return misses;
}

// The work folder, made in base (or where temporary files go) and
// removed at the end with what is in it; the system, for the context.
#ifdef _WIN32

std::string MakeWorkFolder(std::string base) {
    if (base.empty()) {
        char temp[MAX_PATH + 1];
        DWORD length = GetTempPathA(sizeof temp, temp);
        if (length == 0 || length > MAX_PATH) Fail("no folder for temporary files");
        base.assign(temp, length);
    }
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    for (int n = 0; n < 100; ++n) {
        std::string folder = base + "\\qtr-bench-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    Fail("cannot make a folder in " + base + ": error " + std::to_string(GetLastError()));
}

void RemoveWorkFolder(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                DeleteFileA((folder + "\\" + entry.cFileName).c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string SystemName() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    std::string name = "Windows " + std::to_string(version.dwMajorVersion) + "." +
                       std::to_string(version.dwMinorVersion) + " build " + std::to_string(version.dwBuildNumber);
    // Wine tells its version through ntdll.
    using WineVersion = const char*(CDECL*)();
    auto wine = reinterpret_cast<WineVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
    if (wine != nullptr) name += std::string(", Wine ") + wine();
    return name;
}

#else

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

std::string MakeWorkFolder(std::string base) {
    const char* tmp = getenv("TMPDIR");
    if (base.empty()) base = tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
    std::string pattern = base + "/qtr-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a folder in " + base + ": " + strerror(errno));
    return pattern;
}

void RemoveWorkFolder(const std::string& folder) { nftw(folder.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

std::string SystemName() {
    utsname machine{};
    uname(&machine);
    return std::string(machine.sysname) + " " + machine.release;
}

#endif

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string work;
    for (auto it = args.begin() + 1; it != args.end();) {
        if (strncmp(*it, "--work=", 7) == 0) {
            work = *it + 7;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    // Each default unless given: repetitions, interleaved, 0.5 s each.
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.5";
    for (char* flag : {repetitions, interleave, minTime}) {
        size_t name = strcspn(flag, "=");
        bool given = std::any_of(args.begin() + 1, args.end(), [&](const char* arg) {
            return strncmp(arg, flag, name) == 0 && (arg[name] == '=' || arg[name] == 0);
        });
        if (!given) args.insert(args.begin() + 1, flag);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

#ifdef _WIN32
    LoadDll();
#endif
    // A folder of our own for the descriptions and their cache files.
    workFolder = MakeWorkFolder(work);
    floorOutput = workFolder + "/floor.out";

    fprintf(stderr, "qtr_bench: writing the descriptions to %s\n", workFolder.c_str());
    static const Description hit = Prepare("realistic-cached", RealisticDescription(), false);
    static const Description realistic = Prepare("realistic", RealisticDescription(), true);
    static const Description maximal = Prepare("maximal", MaximalDescription(), true);
    static const Description blanks = Prepare("blank-lines", DescriptionWithBlankLines(kBlankLines), true);
    static const Description comments = Prepare("comments-100MB", CommentLines(kCommentBytes), true);

    auto add = [](const std::string& name, Once once, Hooks hooks, const Description* d, int64_t bytesPerCall) {
        benchmark::RegisterBenchmark(name.c_str(), Measure, once, hooks, d, bytesPerCall)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    };
    // A hit hands out the image twice, and its floor reads it twice.
    const int64_t hitBytes = 2 * int64_t{hit.imageLength};
    add("cache_hit/realistic", CacheHitOnce, {}, &hit, hitBytes);
    add("cache_hit/realistic/floor", CacheHitFloorOnce, {}, &hit, hitBytes);
    add("cache_hit/realistic/calls", CacheHitCallsOnce, {}, &hit, hitBytes);
    const std::pair<const char*, const Description*> compiles[] = {
        {"compile/realistic", &realistic},
        {"compile/maximal", &maximal},
        {"compile/blank_lines_100k", &blanks},
        {"compile/comments_100MB", &comments},
    };
    for (const auto& [name, d] : compiles) {
        add(name, CompileOnce, {DeleteCacheFile, nullptr}, d, static_cast<int64_t>(d->bytes));
        add(std::string(name) + "/floor", CompileFloorOnce, {DeleteFloorFile, nullptr}, d, static_cast<int64_t>(d->bytes));
    }
    const int64_t commentBytes = static_cast<int64_t>(comments.bytes);
    add("compile/comments_100MB/view", ViewOnce, {}, &comments, commentBytes);
    add("compile/comments_100MB/in_memory", InMemoryOnce, {MapHeldView, UnmapHeldView}, &comments, commentBytes);

    benchmark::AddCustomContext("kernel", SystemName());
    benchmark::AddCustomContext("compiler", __VERSION__);
    benchmark::AddCustomContext("work folder", workFolder);
    auto describe = [](const Description& d) {
        return std::to_string(d.bytes) + " bytes, image " + std::to_string(d.imageLength) + " bytes";
    };
    benchmark::AddCustomContext("realistic description", describe(realistic));
    benchmark::AddCustomContext("maximal description", describe(maximal));

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto bytes = [](const Description& d) { return static_cast<double>(d.bytes); };
    std::vector<Goal> goals = {
        {"cache_hit/realistic", static_cast<double>(hitBytes), 1.5, static_cast<double>(hit.imageLength), {"calls"}},
        {"compile/realistic", bytes(realistic), 2.0, bytes(realistic), {}},
        {"compile/maximal", bytes(maximal), 0, bytes(maximal), {}},
        {"compile/blank_lines_100k", bytes(blanks), 0, bytes(blanks), {}},
        {"compile/comments_100MB", bytes(comments), 3.0, bytes(comments), {"view", "in_memory"}},
    };
    int misses = PrintSummary(reporter, goals);
    benchmark::Shutdown();
    RemoveWorkFolder(workFolder);
    return misses > 0 ? 2 : 0;
}
