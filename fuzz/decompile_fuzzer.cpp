// Arbitrary bytes as a description: the image they compile to must
// decompile, with no problem named, to a description that compiles to
// the very same bytes. And diff finds no difference between an image and
// itself, and some between it and any other image.
#include "compile_text.h"
#include "decompile.h"
#include "fuzz_files.h"
#include "image_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Bytes image = CompileText(text);
    const Decompiled decompiled = DecompileImage(image, "fuzz input");
    if (!decompiled.problems.empty()) Broken("a compiled image was said to be one no description gives");
    const Bytes again = CompileText(decompiled.text);
    if (again != image) Broken("the decompiled description compiles to another image");
    if (!DiffImages(image, again).empty()) Broken("diff found differences between two equal images");
    const Bytes header = CompileText("");
    if ((image != header) == DiffImages(header, image).empty()) Broken("diff missed a difference");
    return 0;
}
