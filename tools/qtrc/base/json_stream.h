// JSON written as it is produced, for documents too big to build in
// memory first (lint's findings). The layout is nlohmann's dump(2): two
// blanks of indent, `"key": value`, `[]` and `{}` when empty, UTF-8 kept
// as it is, bytes that are not UTF-8 as U+FFFD.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

struct JsonStream {
    static constexpr int kMaxDepth = 16;
    std::ostream* out = nullptr;
    int depth = 0;
    bool empty[kMaxDepth] = {};  // the open container has no member yet
    bool afterKey = false;       // a key was written; its value comes next
};

JsonStream JsonTo(std::ostream& out);
void JsonBeginObject(JsonStream& j);
void JsonEndObject(JsonStream& j);
void JsonBeginArray(JsonStream& j);
void JsonEndArray(JsonStream& j);
void JsonKey(JsonStream& j, std::string_view key);
void JsonString(JsonStream& j, std::string_view text);
void JsonNumber(JsonStream& j, int64_t n);
void JsonBool(JsonStream& j, bool b);
// A value already laid out as dump(2) lays it out at the top (a document
// built whole); its lines are indented to where it goes.
void JsonLaidOut(JsonStream& j, std::string_view value);

// A member: key and value at once.
inline void JsonField(JsonStream& j, std::string_view key, std::string_view text) {
    JsonKey(j, key);
    JsonString(j, text);
}
inline void JsonField(JsonStream& j, std::string_view key, const char* text) {
    JsonField(j, key, std::string_view(text));
}
inline void JsonField(JsonStream& j, std::string_view key, int64_t n) {
    JsonKey(j, key);
    JsonNumber(j, n);
}
inline void JsonFieldBool(JsonStream& j, std::string_view key, bool b) {
    JsonKey(j, key);
    JsonBool(j, b);
}
