// Errors, handles, memory blocks, modules, and the test controls.
#include "standin_internal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <mutex>
#include <unordered_set>

namespace {

// Implements the error, handle, memory block and module calls over malloc and dlopen, and counts
// what is open so tests can find leaks. Movable blocks are registered in one set under one mutex,
// and membership in that set is how the Global calls tell a record from a plain address.
// GlobalAlloc and GlobalLock ask StandinFailCall first, so a test can arm a failure by its call
// number. The Global calls that log write to the world's log. The last error is kept per thread;
// the counters are shared by all threads.
thread_local DWORD lastError = ERROR_SUCCESS;

std::atomic<int> openHandles{0};
std::atomic<int> openViews{0};
std::atomic<int> liveBlocks{0};
// Counts locks, not blocks: one block locked twice adds 2.
std::atomic<int> lockedBlocks{0};
// Bytes held by memory blocks, as the allocator gives them out.
std::atomic<size_t> blockBytes{0};
std::atomic<size_t> peakBlockBytes{0};

// Adds or removes what the allocator really reserved, which may exceed the size asked for. The
// size is read from the live pointer, so on release this must run before free.
void CountBlockBytes(void* data, bool added) {
    if (data == nullptr) return;
    size_t bytes = malloc_usable_size(data);
    if (!added) {
        blockBytes -= bytes;
        return;
    }
    size_t now = blockBytes += bytes;
    size_t peak = peakBlockBytes;
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one at least as high. With a peak of 100, a new total of 160 stores 160, and a
    // total of 90 stores nothing.
    while (now > peak && !peakBlockBytes.compare_exchange_weak(peak, now)) {
    }
}

constexpr int kCalls = static_cast<int>(StandinCall::Count);
// Both arrays are indexed by the enum's value and start at zero, which means nothing is armed.
std::atomic<int> callCounts[kCalls];
std::atomic<int> failAt[kCalls];

// A movable block: the handle is this record; the data moves nowhere, but
// GlobalLock is needed to reach it, as on Windows.
struct MovableBlock {
    void* data;  // null for a block of 0 bytes, which cannot be locked
    SIZE_T size;
    int locks;
    int number;  // in the world's log of calls
};

void LogBlockCall(const char* call, int number, bool succeeded) {
    char line[64];
    snprintf(line, sizeof line, "%s block %d%s", call, number, succeeded ? "" : " -> 0");
    StandinLogCall(line);
}

std::mutex blockLock;
std::unordered_set<const void*> movableBlocks;

// Null means the handle is not a registered record and is treated as a fixed block's address. The
// set is searched by address alone, so h is not read before it is known to be a record. The lock
// is released on return.
MovableBlock* AsMovable(HGLOBAL h) {
    std::lock_guard<std::mutex> guard(blockLock);
    return movableBlocks.count(h) ? static_cast<MovableBlock*>(h) : nullptr;
}

HGLOBAL AllocateBlock(UINT flags, SIZE_T bytes) {
    if (StandinFailCall(StandinCall::GlobalAlloc)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* data = nullptr;
    // A fixed block of 0 bytes still gets 1 byte, so it has an address; a movable one keeps null
    // data.
    if (bytes != 0 || !(flags & GMEM_MOVEABLE)) {
        data = (flags & GMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
        if (data == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Windows promises nothing of a block without GMEM_ZEROINIT: fill
        // it, so code that forgets the flag does not read zeros by luck.
        if (!(flags & GMEM_ZEROINIT)) memset(data, 0xA5, bytes);
    }
    ++liveBlocks;
    CountBlockBytes(data, true);
    if (!(flags & GMEM_MOVEABLE)) return data;
    auto* block = new MovableBlock{data, bytes, 0, StandinNewBlockNumber()};
    std::lock_guard<std::mutex> guard(blockLock);
    movableBlocks.insert(block);
    return block;
}

}  // namespace

HANDLE StandinNewHandle(StandinHandleHeader* object) {
    ++openHandles;
    return object;
}

// Counts the call even when nothing is armed. With n = 2 the first call passes, the second fails
// and the third passes again, as the count has moved beyond n.
bool StandinFailCall(StandinCall call) {
    int i = static_cast<int>(call);
    int n = ++callCounts[i];
    return failAt[i] != 0 && n == failAt[i];
}

void StandinCountView(int delta) { openViews += delta; }

const char* StandinCallName(StandinCall call) {
    // Built from the same list as the enum, so the order matches and the value serves as the
    // index.
    static const char* const names[] = {
#define STANDIN_CALL_NAME(name) #name,
        STANDIN_CALLS(STANDIN_CALL_NAME)
#undef STANDIN_CALL_NAME
    };
    int i = static_cast<int>(call);
    return i >= 0 && i < kCalls ? names[i] : nullptr;
}

extern "C" {

void StandinFailNthCall(StandinCall call, int n) {
    int i = static_cast<int>(call);
    callCounts[i] = 0;
    failAt[i] = n;
}

void StandinResetFaults(void) {
    for (int i = 0; i < kCalls; ++i) {
        callCounts[i] = 0;
        failAt[i] = 0;
    }
}

int StandinCallCount(StandinCall call) { return callCounts[static_cast<int>(call)]; }
int StandinOpenHandles(void) { return openHandles; }
int StandinOpenViews(void) { return openViews; }
int StandinLiveBlocks(void) { return liveBlocks; }
int StandinLockedBlocks(void) { return lockedBlocks; }
size_t StandinPeakBlockBytes(void) { return peakBlockBytes; }
// Restarts from the bytes held now, not from 0, because blocks still live count towards the next
// peak.
void StandinResetPeakBlockBytes(void) { peakBlockBytes = blockBytes.load(); }

DWORD WINAPI GetLastError(void) { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }

BOOL WINAPI CloseHandle(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The cast relies on the handle being the header pointer that StandinNewHandle returned. The
    // object is not touched after destroy.
    auto* object = static_cast<StandinHandleHeader*>(h);
    object->destroy(object);
    --openHandles;
    return TRUE;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    HGLOBAL block = AllocateBlock(flags, bytes);
    char line[96];
    // The longest text here is 54 characters, so n stays inside the buffer and leaves room for the
    // suffix. A fixed block gets no suffix, as it has no number.
    int n = snprintf(line, sizeof line, "GlobalAlloc flags=0x%X size=%zu", flags, static_cast<size_t>(bytes));
    if (block == nullptr) {
        snprintf(line + n, sizeof line - n, " -> 0");
    } else if (MovableBlock* movable = AsMovable(block)) {
        snprintf(line + n, sizeof line - n, " -> block %d", movable->number);
    }
    StandinLogCall(line);
    return block;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
    if (h == nullptr) return nullptr;
    if (MovableBlock* block = AsMovable(h)) {
        LogBlockCall("GlobalFree", block->number, true);
        {
            // Unregister before freeing: once the record is deleted, its address may be given out
            // again as a fixed block, which must not be found in the set.
            std::lock_guard<std::mutex> guard(blockLock);
            movableBlocks.erase(block);
        }
        CountBlockBytes(block->data, false);
        free(block->data);
        delete block;
    } else {
        CountBlockBytes(h, false);
        free(h);
    }
    --liveBlocks;
    return nullptr;
}

LPVOID WINAPI GlobalLock(HGLOBAL h) {
    MovableBlock* block = AsMovable(h);
    // Asked before the kind of block matters, so locks of fixed blocks also count towards the Nth
    // call.
    if (StandinFailCall(StandinCall::GlobalLock)) {
        SetLastError(ERROR_INVALID_HANDLE);
        if (block != nullptr) LogBlockCall("GlobalLock", block->number, false);
        return nullptr;
    }
    if (block == nullptr) return h;  // a fixed block is its own address
    if (block->data == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);  // discarded: 0 bytes
        LogBlockCall("GlobalLock", block->number, false);
        return nullptr;
    }
    LogBlockCall("GlobalLock", block->number, true);
    ++block->locks;
    ++lockedBlocks;
    return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL h) {
    MovableBlock* block = AsMovable(h);
    if (block != nullptr) LogBlockCall("GlobalUnlock", block->number, block->locks > 0);
    if (block == nullptr || block->locks == 0) return FALSE;
    --block->locks;
    --lockedBlocks;
    // TRUE means locks remain. After two locks the first unlock returns TRUE and the second FALSE,
    // so FALSE alone does not mean failure; the log marks only an unlock without a lock with "->
    // 0".
    return block->locks > 0;
}

SIZE_T WINAPI GlobalSize(HGLOBAL h) {
    MovableBlock* block = AsMovable(h);
    return block ? block->size : 0;
}

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    // RTLD_NOW resolves the module's functions at load, so an unresolved one fails here and not at
    // its first call. RTLD_LOCAL keeps its symbols out of modules loaded later.
    void* module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    // Exports by ordinal have no counterpart in a shared object.
    if (reinterpret_cast<ULONG_PTR>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) { return dlclose(module) == 0; }

}  // extern "C"
