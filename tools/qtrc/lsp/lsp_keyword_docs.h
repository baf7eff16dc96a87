// What each keyword of the format sets, for the language server's hovers
// and completions. What a statement is and reads (its kind, the kinds of
// its values, the lists a default names) is the format table's
// (kStatements, format_table.h). Internal to qtrc lsp.
#pragma once

#include <cstdint>
#include <string>

#include "format_table.h"

// One keyword of the format: what it sets, for hover and completion.
struct KeywordDoc {
    const char* keyword;  // "*Version"
    const char* what;     // Markdown: what it sets (a list's limit and a name's room left to the item table)
};
// In the order of the keyword list, as kStatements: a keyword's index is
// its place there.
extern const KeywordDoc kKeywordDocs[kKeywordCount];

// The statement of the keyword of that index, as the format table has it.
inline const StatementInfo& StatementAt(int keyword) { return kStatements[keyword]; }
// The index of a keyword id; -1 for none.
int KeywordIndexOf(int32_t id);
// The item the keyword's statements fill; null for a header field's.
const ItemInfo* ItemOf(int keyword);
// Bytes a text value of the keyword's statement keeps.
uint32_t TextRoomOf(int keyword);
// Markdown: what the keyword sets, with the limit of a list and the room
// of a name as the item table gives them.
std::string WhatItSets(int keyword);
// A default: its statement names entries of lists, by their first value.
bool IsDefault(int keyword);
// The entries of the keyword `entry` are among those the default names.
bool DefaultNamesEntriesOf(int def, int entry);
