// Checks that hold for every compiled image, whatever the description:
// the length is the computed size, a multiple of 4 and at least the
// header; every item lies inside the image, 4-aligned, in item order;
// every text ends inside its room and the room's tail is zero; every
// count is within its limit. Returns null, or what was broken.
#pragma once

#include <cstddef>

const char* ImageInvariantBroken(const unsigned char* image, size_t length);
