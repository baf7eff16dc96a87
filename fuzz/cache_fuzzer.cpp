// Arbitrary bytes as a fresh cache file beside a valid description. A
// file longer than the header whose length field equals its size is
// handed out unchanged; anything else gives the description's compiled
// image and is replaced by it. The caller's buffer and length are
// written only as the export promises; nothing is left open.
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "QTR32V1.h"
#include "compile_text.h"
#include "fuzz_files.h"
#include "standin_control.h"

namespace {

const char kDescription[] =
    "*Version 7\n*FriendlyName \"Fuzz Printer\"\n*InputSlot \"Tray 1\" 1\n*Resolution 600 \"600 dpi\" 600\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Bytes compiled = CompileText(kDescription);
    const std::string path = FuzzFolder() + "/model.txt";
    const std::string cache = FuzzFolder() + "/model.QTC";
    static const bool written = [&] {
        WriteBytes(path, reinterpret_cast<const uint8_t*>(kDescription), sizeof kDescription - 1);
        return true;
    }();
    (void)written;

    WriteBytes(cache, data, size);
    // As fresh as the description: only its contents decide.
    struct stat description {};
    stat(path.c_str(), &description);
    struct timespec times[2] = {description.st_mtim, description.st_mtim};
    utimensat(AT_FDCWD, cache.c_str(), times, 0);

    uint32_t lengthField = 0;
    if (size >= 4) memcpy(&lengthField, data, 4);
    const bool taken = size > 168 && lengthField == size;
    const Bytes expected = taken ? Bytes(data, data + size) : compiled;

    const int handles = StandinOpenHandles(), views = StandinOpenViews(), blocks = StandinLiveBlocks();
    DWORD required = 0xFFFFFFFF;
    if (LoadQTRInfo(path.c_str(), nullptr, 0, &required) != 0) Broken("a null buffer gave result 1");
    if (required != expected.size()) Broken("the length reported is not the expected image's");
    Bytes buffer(expected.size() + 1, 0x5A);
    DWORD again = 0xFFFFFFFF;
    // One byte too long: nothing copied, the length reported.
    if (LoadQTRInfo(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), &again) != 0 ||
        again != expected.size() || buffer != Bytes(expected.size() + 1, 0x5A)) {
        Broken("a buffer of the wrong length was used");
    }
    again = 0xFFFFFFFF;
    if (LoadQTRInfo(path.c_str(), buffer.data(), static_cast<DWORD>(expected.size()), &again) != 1 ||
        again != 0xFFFFFFFF || !std::equal(expected.begin(), expected.end(), buffer.begin())) {
        Broken("the exact buffer did not get the expected image");
    }
    if (StandinOpenHandles() != handles || StandinOpenViews() != views || StandinLiveBlocks() != blocks) {
        Broken("a handle, view or block was left open");
    }
    return 0;
}
