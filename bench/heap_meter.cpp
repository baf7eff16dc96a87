// Natively, the allocator's entry points, wrapped. The program's
// definitions take the place of the C library's for every shared library
// it loads; the real work is done by the C library's own exported entry
// points. Metering is for one thread: the benchmarks run on one.
//
// Views are left out: MapViewOfFile and UnmapViewOfFile are wrapped too,
// and what they allocate or free is not counted. (The platform stand-in
// keeps small views on the heap, large ones in mapped memory.)
//
// On Windows, the GlobalAlloc and GlobalFree entries of a DLL's import
// table, pointed at counting wrappers (MeterGlobalBlocksOf).
#include "heap_meter.h"

namespace {

bool metering = false;
int64_t inUse = 0;
int64_t peak = 0;
int64_t allocations = 0;

void CountAllocation(int64_t bytes) {
    inUse += bytes;
    ++allocations;
    if (inUse > peak) peak = inUse;
}

// Whether this build can count at all.
bool HeapMeterWorks();

}  // namespace

void StartHeapMeter() {
    inUse = 0;
    peak = 0;
    allocations = 0;
    metering = true;
}

HeapFigures StopHeapMeter() {
    metering = false;
    return HeapMeterWorks() ? HeapFigures{peak, allocations} : HeapFigures{-1, -1};
}

#ifdef _WIN32

#include <cstring>

#include "win32.h"

namespace {

bool wrapped = false;  // a DLL's entries point at the wrappers

bool HeapMeterWorks() { return wrapped; }

HGLOBAL WINAPI CountingGlobalAlloc(UINT flags, SIZE_T bytes) {
    HGLOBAL block = GlobalAlloc(flags, bytes);
    if (metering && block != nullptr) CountAllocation(static_cast<int64_t>(GlobalSize(block)));
    return block;
}

HGLOBAL WINAPI CountingGlobalFree(HGLOBAL block) {
    if (metering && block != nullptr) inUse -= static_cast<int64_t>(GlobalSize(block));
    return GlobalFree(block);
}

}  // namespace

bool MeterGlobalBlocksOf(void* module) {
    auto* base = static_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    int replaced = 0;
    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name != 0;
         ++dll) {
        if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "KERNEL32.dll") != 0) continue;
        if (dll->OriginalFirstThunk == 0) return false;  // the names are needed
        auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* address = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++address) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const char* function = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData)->Name;
            void* wrapper = strcmp(function, "GlobalAlloc") == 0  ? reinterpret_cast<void*>(CountingGlobalAlloc)
                            : strcmp(function, "GlobalFree") == 0 ? reinterpret_cast<void*>(CountingGlobalFree)
                                                                  : nullptr;
            if (wrapper == nullptr) continue;
            DWORD was = 0;
            if (!VirtualProtect(&address->u1.Function, sizeof address->u1.Function, PAGE_READWRITE, &was)) return false;
            address->u1.Function = reinterpret_cast<ULONG_PTR>(wrapper);
            VirtualProtect(&address->u1.Function, sizeof address->u1.Function, was, &was);
            ++replaced;
        }
    }
    wrapped = replaced == 2;
    return wrapped;
}

#else  // the C library's allocator

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <malloc.h>

#include "win32.h"

// A sanitizer brings an allocator of its own, which this must not replace:
// there the meter counts nothing and reports -1.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_METER_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define HEAP_METER_OFF 1
#endif
#endif

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

int inView = 0;  // inside MapViewOfFile or UnmapViewOfFile

bool HeapMeterWorks() {
#ifdef HEAP_METER_OFF
    return false;
#else
    return true;
#endif
}

[[maybe_unused]] void Count(void* block) {
    if (!metering || inView > 0 || block == nullptr) return;
    CountAllocation(static_cast<int64_t>(malloc_usable_size(block)));
}

[[maybe_unused]] void Uncount(void* block) {
    if (!metering || inView > 0 || block == nullptr) return;
    inUse -= static_cast<int64_t>(malloc_usable_size(block));
}

}  // namespace

#ifndef HEAP_METER_OFF

extern "C" {

void* malloc(size_t size) noexcept {
    void* block = __libc_malloc(size);
    Count(block);
    return block;
}

void* calloc(size_t count, size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    Count(block);
    return block;
}

void* realloc(void* block, size_t size) noexcept {
    int64_t before = block != nullptr ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (metering && inView == 0 && (moved != nullptr || size == 0)) {
        inUse -= before;
        Count(moved);
    }
    return moved;
}

void free(void* block) noexcept {
    Uncount(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    Count(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"

#endif  // HEAP_METER_OFF

// The platform's view calls, passed on to the stand-in's.
extern "C" {

LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    using Function = LPVOID(WINAPI*)(HANDLE, DWORD, DWORD, DWORD, SIZE_T);
    static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "MapViewOfFile"));
    ++inView;
    LPVOID view = next(mapping, access, offsetHigh, offsetLow, bytes);
    --inView;
    return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID view) {
    using Function = BOOL(WINAPI*)(LPCVOID);
    static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "UnmapViewOfFile"));
    ++inView;
    BOOL result = next(view);
    --inView;
    return result;
}

}  // extern "C"

#endif  // _WIN32
