// qtrc decompile: an image turned back into a description that compiles
// to the very same bytes. The texts a description can hold and the way
// the compiler lays out an image decide what can come back; whatever no
// description can give is named as a problem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct DecompileProblem {
    std::string where;  // a header field or an entry: "InputSlotOffset", "InputSlot[1].Name"
    std::string message;
};

struct Decompiled {
    std::string text;  // the description; with problems, the nearest one
    std::vector<DecompileProblem> problems;  // empty: text compiles to the image
};

// origin is said in the comment line on top ("the compiled image a.img").
Decompiled DecompileImage(const Bytes& image, const std::string& origin);

// Description text compiled in memory by the compiler's own code: the
// image LoadQTRInfo gives for a file of it (empty only when memory runs out).
Bytes CompileDescriptionText(const std::string& text);
