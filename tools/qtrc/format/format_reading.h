// What an observed compile shows the formatter of a text: its physical
// lines as the reader collected them, the statements the dispatch read
// (their keyword token and values, in bytes of the text) and every quoted
// text as read. format.cpp shapes from it and the guard compares two of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct ReadValue {
    uint32_t begin = 0;  // a text: from its opening quote; a number: its first character
    uint32_t end = 0;    // behind its closing quote, or behind what runs on from the number
    char kind = 'd';     // 'd', 'h' or 't'
    bool found = false;  // a number read from digits; a text opened and closed on its line
};

struct ReadStatement {
    int32_t id = 0;
    uint32_t tokenBegin = 0, tokenEnd = 0;  // its keyword token
    size_t firstLine = 0, lastLine = 0;     // the physical lines it read
    std::vector<ReadValue> values;
};

// A physical line: its content [begin, contentEnd), its line end up to `end`.
struct PhysicalLine {
    uint32_t begin = 0, contentEnd = 0, end = 0;
    bool cut = false;      // longer than the reader's 160 characters
    bool zeroByte = false; // holds a zero byte
    int statement = -1;    // the statement that read it, -1 for none
    bool shared = false;   // two statements read it
};

struct Reading {
    Bytes image;
    uint32_t prefix = 0;  // bytes before the first line (a byte order mark)
    std::vector<PhysicalLine> lines;
    std::vector<ReadStatement> statements;
    std::vector<std::string> texts;  // every quoted text, as read
    uint32_t readTo = 0;  // bytes the reader's lines covered
};

Reading ReadThroughCompiler(const Bytes& bytes);

inline bool IsBlankByte(unsigned char c) { return c == ' ' || c == '\t'; }
