// Characters as lint sees them: the blanks that part words, full-width
// forms typed in place of ASCII, characters an editor hides, and
// distances between names and texts for a did-you-mean.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string s);

// Levenshtein distance between two sequences (bytes, or characters).
template <typename Sequence>
size_t Distance(const Sequence& a, const Sequence& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// A full-width form that an input method types in place of an ASCII
// character the format needs, in code page 932 or in UTF-8.
struct FullWidthForm {
    size_t length;  // bytes; 0: none here
    char ascii;
    uint32_t codePoint;
};
FullWidthForm FullWidthAt(const char* p);

// A character an editor shows as a blank, or not at all, that the reader
// does not take for one: only spaces and tabs part words.
struct HiddenCharacter {
    size_t length;  // bytes; 0: none here
    const char* name;
};
HiddenCharacter HiddenAt(const char* p);

// The byte length of the character at p, as code page 932 or UTF-8
// count it, so a scan never lands inside a character.
size_t CharacterLength(const char* p);
// Texts as characters (a double-byte character is one), for distances.
std::vector<uint32_t> Characters(const std::string& text);
size_t CharacterDistance(const std::string& a, const std::string& b);
