// The description text reader: cuts a mapped description file into lines
// and reads keyword tokens, quoted texts and numbers from them.
#pragma once

#include <cstdint>

constexpr int kLineCapacity = 160;   // characters of one line
constexpr int kKeywordTokenSize = 80;  // token buffer: 79 characters and a zero

struct DescriptionReader {
    int32_t BytesLeft;              // file bytes not yet consumed
    const unsigned char* FilePos;   // next byte to consume, in the view
    char LineBuffer[kLineCapacity + 1];
    char* LinePos;                  // cursor in LineBuffer
    int32_t EndOfFile;              // 1 once the data is exhausted
    const void* ViewBase;           // the mapped view, for unmapping
};

struct KeywordRow {
    const char* Keyword;  // null ends the table
    int32_t Id;           // above 0
};

// The bytes that begin a table's keywords. Most lines of a description
// begin with no keyword, and their first byte tells so at once.
struct KeywordLeadBytes {
    uint32_t Bits[8];
    constexpr bool Has(unsigned char c) const { return (Bits[c >> 5] >> (c & 31)) & 1; }
};

constexpr KeywordLeadBytes LeadBytesOf(const KeywordRow* table) {
    KeywordLeadBytes lead{};
    for (; table->Keyword != nullptr; ++table) {
        auto c = static_cast<unsigned char>(table->Keyword[0]);
        lead.Bits[c >> 5] |= uint32_t{1} << (c & 31);
    }
    return lead;
}

// 0: a line is ready; 1: end of the data.
int32_t ReadLine(DescriptionReader* reader);
void SkipBlanks(DescriptionReader* reader);
void ReadToken(char* out, int32_t size, DescriptionReader* reader);
int32_t FindKeyword(const char* token, const KeywordRow* table);
// The id of the line's keyword token; 0 for no keyword; -1 at the end.
// leadBytes, when given, are LeadBytesOf(table).
int32_t NextKeyword(const KeywordRow* table, DescriptionReader* reader, const KeywordLeadBytes* leadBytes = nullptr);
// Stores at most capacity - 1 characters and a zero; returns the stored
// characters plus one.
int32_t ReadQuoted(char* out, int32_t capacity, DescriptionReader* reader);
int32_t ReadDecimal(DescriptionReader* reader);
uint32_t ReadHex(DescriptionReader* reader);
int32_t SameString(const char* a, const char* b);

// Steps over a UTF-8 byte order mark at the start of the data.
void SkipByteOrderMark(DescriptionReader* reader);
