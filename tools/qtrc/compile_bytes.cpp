#include "compile_bytes.h"

#include "compile_in_memory.h"

std::vector<unsigned char> CompileBytes(const std::vector<unsigned char>& description) {
    // LoadQTRInfo gives no image for an empty file: nothing to map.
    if (description.empty()) return {};
    return CompileInMemory(description.data(), description.size());
}
