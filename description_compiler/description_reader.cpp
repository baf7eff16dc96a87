// The description text reader.
//
// The reader works on bytes, with no code page: bytes 128-255 are
// ordinary characters. Everything but ReadLine works on the current line
// in LineBuffer through LinePos; ReadLine alone touches the file's view.
// Its odd rules (a character lost after 160, a colon dropped from tokens,
// a quote left over between numbers) are part of the description format:
// files in the field depend on them, so they are kept exactly.
#include "description_reader.h"

#include "compile_observer.h"

#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The offset of the first line end (CR or LF) in the n bytes at p; n
// when there is none. Each ends a line on its own, so the nearer wins.
size_t LineEndIn(const unsigned char* p, size_t n) {
    const void* lf = memchr(p, '\n', n);
    size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - p) : n;
    const void* cr = memchr(p, '\r', end);
    return cr != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - p) : end;
}

// A line of nothing but blanks before its end. A line starting with a
// zero byte ends there, so it is blank too.
bool IsBlankLine(const char* line) {
    while (IsBlank(*line)) ++line;
    return *line == 0;
}

// Numbers may stand in quotes: one quote before a number is passed over,
// and the closing one is left for the next number to pass over.
void SkipBlanksAndQuote(DescriptionReader* r) {
    SkipBlanks(r);
    if (*r->LinePos == '"') {
        ++r->LinePos;
        SkipBlanks(r);
    }
}

// Copies from LinePos until a quote, a percent sign or the end of the
// line; returns the character it stopped on.
char CopyQuotedPart(char* out, int32_t capacity, int32_t* count, DescriptionReader* r) {
    for (;;) {
        char c = *r->LinePos;
        if (c == '"' || c == '%' || c == 0) {
            QTR_OBSERVE(QuotedPartEnd(r));
            return c;
        }
        if (*count < capacity) out[*count - 1] = c;
        ++*count;
        ++r->LinePos;
    }
}

}  // namespace

int32_t ReadLine(DescriptionReader* r) {
    r->LinePos = r->LineBuffer;
    r->LineBuffer[0] = 0;
    if (r->EndOfFile) return 1;
    size_t n = 0;
    while (r->BytesLeft > 0) {
        // A line is at most 160 characters and the byte that ends it: a
        // line end, or a 161st character, which ends the line and is lost.
        const unsigned char* start = r->FilePos;
        size_t window = r->BytesLeft > kLineCapacity ? kLineCapacity + 1 : static_cast<size_t>(r->BytesLeft);
        // Leading blanks are looked at one by one: a blank line mostly ends
        // right after them (the second half of CR LF at once), and a
        // search would cost more than it saves.
        size_t length = 0;
        while (length < window && IsBlank(static_cast<char>(start[length]))) ++length;
        if (length < window && !IsLineEnd(start[length])) length += LineEndIn(start + length, window - length);
        if (length == window) {
            if (window <= static_cast<size_t>(kLineCapacity)) {
                // The data ends inside the line: it stays in the buffer,
                // undelivered.
                memcpy(r->LineBuffer, start, window);
                n = window;
                r->FilePos = start + window;
                r->BytesLeft = 0;
                break;
            }
            length = kLineCapacity;
        }
        memcpy(r->LineBuffer, start, length);
        r->LineBuffer[length] = 0;
        QTR_OBSERVE(LineCollected(r, start, length, false));
        r->FilePos = start + length + 1;
        r->BytesLeft -= static_cast<int32_t>(length + 1);
        if (!IsBlankLine(r->LineBuffer)) return 0;
        // Blank lines are dropped, however many.
    }
    r->LineBuffer[n] = 0;
    r->EndOfFile = 1;
    QTR_OBSERVE(LineCollected(r, r->FilePos - n, n, true));
    return 1;
}

void SkipBlanks(DescriptionReader* r) {
    // At the end of the data ReadLine leaves an empty line, which stops
    // the loop: it never repeats without consuming.
    for (;;) {
        if (*r->LinePos == 0) ReadLine(r);
        if (!IsBlank(*r->LinePos)) return;
        ++r->LinePos;
    }
}

void ReadToken(char* out, int32_t size, DescriptionReader* r) {
    SkipBlanks(r);
    int32_t stored = 0;
    for (int32_t examined = 0; examined < size - 1; ++examined) {
        char c = *r->LinePos;
        if (c == 0 || IsBlank(c)) break;
        ++r->LinePos;
        if (c == ':') continue;  // "*Resolution:" names "*Resolution"
        out[stored++] = c;
        if (c == ';') break;
    }
    out[stored] = 0;
}

int32_t SameString(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b ? 1 : 0;
}

int32_t FindKeyword(const char* token, const KeywordRow* table) {
    // Most lines that begin with no keyword differ from every row in the
    // first byte, so that byte is compared on its own first.
    const char first = token[0];
    for (const KeywordRow* row = table; row->Keyword != nullptr; ++row) {
        if (row->Keyword[0] == first && SameString(row->Keyword, token)) return row->Id;
    }
    return 0;
}

int32_t NextKeyword(const KeywordRow* table, DescriptionReader* r, const KeywordLeadBytes* leadBytes) {
    if (*r->LinePos == 0 && ReadLine(r) == 1) return -1;
    char token[kKeywordTokenSize];
    ReadToken(token, kKeywordTokenSize, r);
    bool mayBeKeyword = leadBytes == nullptr || leadBytes->Has(static_cast<unsigned char>(token[0]));
    int32_t id = mayBeKeyword ? FindKeyword(token, table) : 0;
    QTR_OBSERVE(KeywordRead(r, token, id));
    return id;
}

int32_t ReadQuoted(char* out, int32_t capacity, DescriptionReader* r) {
    // The opening quote is looked for on the current line only.
    char* open = r->LinePos;
    while (*open != '"' && *open != 0) ++open;
    QTR_OBSERVE(QuotedOpen(r, open));
    int32_t count = 1;
    if (*open == '"') {
        r->LinePos = open + 1;
        char stop = CopyQuotedPart(out, capacity, &count, r);
        // A percent sign drops the rest of its physical line; a value
        // goes on over further lines, each but the last followed by a
        // line feed. Blank lines add nothing: ReadLine skips them.
        if (stop != '"' && ReadLine(r) == 0) {
            while (CopyQuotedPart(out, capacity, &count, r) != '"') {
                if (count < capacity) out[count - 1] = '\n';
                ++count;
                if (ReadLine(r) == 1) break;
            }
        }
    }
    QTR_OBSERVE(QuotedEnd(r, count, capacity));
    // Characters past the capacity were read but not kept.
    if (count > capacity) count = capacity;
    out[count - 1] = 0;
    return count;
}

int32_t ReadDecimal(DescriptionReader* r) {
    QTR_OBSERVE(NumberBegin(r, false));
    SkipBlanksAndQuote(r);
    bool negative = false;
    if (*r->LinePos == '-') {
        negative = true;
        ++r->LinePos;
    }
    if (!IsDigit(*r->LinePos)) {
        QTR_OBSERVE(NumberEnd(r, false, 0));
        return 0;
    }
    uint32_t value = 0;  // unsigned: wraps around, as the format says
    while (IsDigit(*r->LinePos)) value = value * 10u + static_cast<uint32_t>(*r->LinePos++ - '0');
    // A fraction is skipped and never changes the value.
    if (*r->LinePos == '.') {
        QTR_OBSERVE(NumberFraction(r));
        do ++r->LinePos;
        while (*r->LinePos != 0 && !IsBlank(*r->LinePos) && *r->LinePos != '"');
    }
    QTR_OBSERVE(NumberEnd(r, true, negative ? 0u - value : value));
    return static_cast<int32_t>(negative ? 0u - value : value);
}

uint32_t ReadHex(DescriptionReader* r) {
    QTR_OBSERVE(NumberBegin(r, true));
    SkipBlanksAndQuote(r);
    if (*r->LinePos != '0') {  // the leading 0 is required
        QTR_OBSERVE(NumberEnd(r, false, 0));
        return 0;
    }
    ++r->LinePos;
    if (*r->LinePos == 'x' || *r->LinePos == 'X') ++r->LinePos;
    uint32_t value = 0;
    for (int d; (d = HexDigitValue(*r->LinePos)) >= 0; ++r->LinePos) value = value * 16u + static_cast<uint32_t>(d);
    QTR_OBSERVE(NumberEnd(r, true, value));
    return value;
}

void SkipByteOrderMark(DescriptionReader* r) {
    const unsigned char* p = r->FilePos;
    if (r->BytesLeft >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        r->FilePos += 3;
        r->BytesLeft -= 3;
        QTR_OBSERVE(ByteOrderMark(r));
    }
}
