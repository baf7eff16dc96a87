// qtrc diff: what differs between two images, named as people name it:
// a header field (`PPM: 16 -> 24`), an entry's field
// (`InputSlot[1].Name: "Manual" -> "Manual feed"`), an entry added or
// removed. Where the contents agree but the bytes do not, the layout
// fields that differ are named, or else the first differing byte.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text_decode.h"

using Bytes = std::vector<unsigned char>;

struct ImageDifference {
    std::string where;   // "PPM", "InputSlot[1].Name", "InputSlot[2]"
    std::string change;  // "16 -> 24", "added: \"Tray 3\" 7"
    // A text's exact bytes in A and in B, in hexadecimal, where the
    // difference is a text's or an entry with a text came or went.
    std::optional<std::string> textBytesA = std::nullopt, textBytesB = std::nullopt;
};

// Empty exactly when the two images are the same bytes. Texts are shown
// decoded by `charset`.
std::vector<ImageDifference> DiffImages(const Bytes& before, const Bytes& after, Charset charset = Charset::Cp932);
