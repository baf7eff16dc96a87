/*
 * Turns a sequence of calls into indented JSON text on a stream, keeping only the nesting state in
 * memory. Values and keys alike first pass through BeforeValue, which reads depth, empty and
 * afterKey to choose the comma, line break and indent, while Open and Close move the depth. The
 * caller keeps the order: each begin is matched by its end, and in an object each key is followed
 * by one value.
 */
#include "json_stream.h"

#include "text_out.h"

namespace {

void Indent(JsonStream& j) {
    static const char kBlanks[] = "                                ";
    int n = 2 * j.depth;
    while (n > 0) {
        int step = n < 32 ? n : 32;
        j.out->write(kBlanks, step);
        n -= step;
    }
}

// Before any value: the comma and line break that separate it from the
// one before, unless it follows its key.
void BeforeValue(JsonStream& j) {
    // JsonKey has already placed the separator and indent, so the value stays on the key's line.
    if (j.afterKey) {
        j.afterKey = false;
        return;
    }
    if (j.depth == 0) return;
    *j.out << (j.empty[j.depth - 1] ? "\n" : ",\n");
    j.empty[j.depth - 1] = false;
    Indent(j);
}

void Open(JsonStream& j, char bracket) {
    BeforeValue(j);
    j.out->put(bracket);
    // The slot may still hold the state of an earlier container at this depth. BeforeValue must
    // run first, as it needs the outer container's slot.
    if (j.depth < JsonStream::kMaxDepth) j.empty[j.depth] = true;
    ++j.depth;
}

void Close(JsonStream& j, char bracket) {
    // With the depth lowered first, empty[depth] belongs to the container being closed, and its
    // bracket lines up with the line that opened it.
    --j.depth;
    if (!j.empty[j.depth]) {
        j.out->put('\n');
        Indent(j);
    }
    j.out->put(bracket);
}

// Runs of bytes that need no escape go out as they are.
void Quoted(JsonStream& j, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::ostream& out = *j.out;
    out.put('"');
    size_t plain = 0;  // where the run not yet written begins
    for (size_t i = 0; i < text.size();) {
        // Unsigned, since bytes from 0x80 up could otherwise be negative and pass for control
        // characters.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (size_t n = Utf8SequenceAt(text, i); n > 0) {
                i += n;
                continue;
            }
        }
        out.write(text.data() + plain, static_cast<std::streamsize>(i - plain));
        // Zeros fill the rest, so the array ends as a C string after whichever escape is stored.
        char escape[8] = {'\\', 0};
        switch (c) {
        case '"': escape[1] = '"'; break;
        case '\\': escape[1] = '\\'; break;
        case '\b': escape[1] = 'b'; break;
        case '\f': escape[1] = 'f'; break;
        case '\n': escape[1] = 'n'; break;
        case '\r': escape[1] = 'r'; break;
        case '\t': escape[1] = 't'; break;
        default:
            if (c < 0x20) {
                escape[1] = 'u';
                escape[2] = '0';
                escape[3] = '0';
                escape[4] = kHex[c >> 4];
                escape[5] = kHex[c & 15];
            } else {
                // No UTF-8: the replacement character.
                escape[0] = '\xEF';
                escape[1] = '\xBF';
                escape[2] = '\xBD';
            }
        }
        out << escape;
        ++i;
        plain = i;
    }
    out.write(text.data() + plain, static_cast<std::streamsize>(text.size() - plain));
    out.put('"');
}

}  // namespace

JsonStream JsonTo(std::ostream& out) {
    JsonStream j;
    j.out = &out;
    return j;
}

void JsonBeginObject(JsonStream& j) { Open(j, '{'); }
void JsonEndObject(JsonStream& j) { Close(j, '}'); }
void JsonBeginArray(JsonStream& j) { Open(j, '['); }
void JsonEndArray(JsonStream& j) { Close(j, ']'); }

void JsonKey(JsonStream& j, std::string_view key) {
    BeforeValue(j);
    Quoted(j, key);
    *j.out << ": ";
    j.afterKey = true;
}

void JsonString(JsonStream& j, std::string_view text) {
    BeforeValue(j);
    Quoted(j, text);
}

void JsonNumber(JsonStream& j, int64_t n) {
    BeforeValue(j);
    char digits[24];
    int at = sizeof digits;
    const bool negative = n < 0;
    // Negated as unsigned, because the magnitude of the smallest int64_t does not fit the signed
    // type.
    uint64_t u = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // Digits fill from the back: -42 stores 2, 4, then the sign, and the last three bytes are
    // written. The test comes last so that 0 still yields a digit.
    do {
        digits[--at] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative) digits[--at] = '-';
    j.out->write(digits + at, static_cast<std::streamsize>(sizeof digits - static_cast<size_t>(at)));
}

void JsonBool(JsonStream& j, bool b) {
    BeforeValue(j);
    *j.out << (b ? "true" : "false");
}

void JsonLaidOut(JsonStream& j, std::string_view value) {
    BeforeValue(j);
    // A line break is never inside a string: strings hold it as \n.
    for (size_t from = 0;;) {
        const size_t end = value.find('\n', from);
        j.out->write(value.data() + from, static_cast<std::streamsize>(
                                              (end == std::string_view::npos ? value.size() : end) - from));
        if (end == std::string_view::npos) return;
        j.out->put('\n');
        // Adds to the indent the line already has: one with two blanks gets four at depth 1. A
        // value ending in a line break would leave a line of blanks.
        Indent(j);
        from = end + 1;
    }
}
