// What each keyword of the format sets, for the language server's hovers
// and completions. Internal to qtrc lsp.
#pragma once

#include <cstdint>
#include <string>

#include "format_table.h"

// One keyword of the format: what it sets, for hover and completion.
struct KeywordDoc {
    const char* keyword;  // "*Version"
    const char* values;   // value kinds in order: d, h, n, t
    const char* what;     // Markdown: what it sets (a list's limit and a name's room left to the item table)
    enum Kind { Scalar, Name, Block, List } kind;
    const char* list;     // a default's list(s), a list's own name; "" for none
};
// In the order of the keyword list: a keyword's index is its place there.
extern const KeywordDoc kKeywordDocs[kKeywordCount];

// The index into kKeywordDocs of a keyword id; -1 for none.
int KeywordIndexOf(int32_t id);
// The item the keyword's statements fill; null for a header field's.
const ItemInfo* ItemOf(int keyword);
// Bytes a text value of the keyword's statement keeps.
uint32_t TextRoomOf(int keyword);
// Markdown: what the keyword sets, with the limit of a list and the room
// of a name as the item table gives them.
std::string WhatItSets(int keyword);
