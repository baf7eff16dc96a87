// The decompile round trip: description text -> image -> decompiled
// description -> the very same image.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "decompile.h"
#include "image_diff.h"

inline testing::AssertionResult DecompilesToTheSameImage(const std::string& text) {
    const Bytes image = CompileDescriptionText(text);
    const Decompiled decompiled = DecompileImage(image, "a test");
    // One problem is enough to fail, before the second compile; only the first is shown.
    if (!decompiled.problems.empty()) {
        return testing::AssertionFailure() << "no description found: " << decompiled.problems[0].where << ": "
                                           << decompiled.problems[0].message;
    }
    const Bytes again = CompileDescriptionText(decompiled.text);
    if (again != image) {
        // Taking the first entry relies on DiffImages listing at least one for unequal images.
        const std::vector<ImageDifference> differences = DiffImages(image, again);
        return testing::AssertionFailure() << "compiles to another image: " << differences[0].where << ": "
                                           << differences[0].change << "\n--- decompiled:\n" << decompiled.text;
    }
    return testing::AssertionSuccess();
}
