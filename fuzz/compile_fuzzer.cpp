// Arbitrary bytes as a description: compiled through the real reader,
// dispatch and layout, in memory and through LoadQTRInfo (a compile that
// writes the cache file, then a call that takes it). Every image must
// keep the invariants of the image format; the same bytes always give
// the same image, by every road; no block, view or handle is left.
#include <cstring>

#include "QTR32V1.h"
#include "compile_text.h"
#include "fuzz_files.h"
#include "image_invariants.h"
#include "standin_control.h"

namespace {

Bytes Load(const std::string& path, BOOL* result) {
    DWORD required = 0;
    LoadQTRInfo(path.c_str(), nullptr, 0, &required);
    Bytes image(required);
    *result = required != 0 && LoadQTRInfo(path.c_str(), image.data(), required, &required);
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Bytes image = CompileText(text);
    if (const char* broken = ImageInvariantBroken(image.data(), image.size())) Broken(broken);
    if (CompileText(text) != image) Broken("the same bytes compiled to another image");

    const int handles = StandinOpenHandles(), views = StandinOpenViews(), blocks = StandinLiveBlocks();
    const std::string path = FuzzFolder() + "/description.txt";
    const std::string cache = FuzzFolder() + "/description.QTC";
    unlink(cache.c_str());
    WriteBytes(path, data, size);
    BOOL compiled = 0, cached = 0;
    const Bytes first = Load(path, &compiled);
    const Bytes second = Load(path, &cached);
    if (size == 0) {
        // An empty file cannot be mapped: no image, no cache file.
        if (compiled || cached || access(cache.c_str(), F_OK) == 0) Broken("an empty description gave an image");
    } else {
        if (!compiled || first != image) Broken("the compile through a file differs from the compile in memory");
        if (!cached || second != image) Broken("the image through the cache differs from the compile");
    }
    if (StandinOpenHandles() != handles || StandinOpenViews() != views || StandinLiveBlocks() != blocks) {
        Broken("a handle, view or block was left open");
    }
    return 0;
}
