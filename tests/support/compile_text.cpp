/*
 * Compiles a string by handing its bytes and length to CompileInMemory.
 */
#include "compile_text.h"

#include "compile_in_memory.h"

Bytes CompileText(const std::string& text) { return CompileInMemory(text.data(), text.size()); }
