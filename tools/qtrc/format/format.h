// qtrc fmt's core: one shape for every description, and the guard that
// proves a formatted text compiles to the very image its original does.
// Everything the formatter knows of a text it learns from an observed
// compile: where the reader collected its lines, which statements the
// dispatch read and where their keyword, numbers and texts stood. It has
// no reader of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Which of the guard's checks a formatted text failed.
enum class GuardCheck {
    None,
    NoImage,      // the original gives no image to compare with
    Image,        // the two compile to different images
    Comments,     // the lines outside statements differ (a comment lost, moved or changed)
    Texts,        // a quoted text reads differently
    LineEnds,     // a line end is not the file's
    Idempotent,   // formatting the result again changes it
};
const char* GuardCheckName(GuardCheck check);

// A statement (or line) the formatter leaves as it is, and why.
struct LeftAsIs {
    uint32_t offset = 0;  // its first byte in the original
    uint32_t line = 0;    // from 1
    std::string reason;
    std::string check;    // lint's check for it, "" when lint has none
    std::string finding;  // that finding's message
};

struct FormatOutcome {
    // True: the guard refused the shaped text; `formatted` is the original
    // and nothing may be written.
    bool refused = false;
    GuardCheck failed = GuardCheck::None;
    std::string failure;    // what differed, for people
    uint32_t failureLine = 0;  // in the shaped text, from 1 (0: not a line)
    Bytes rejected;         // the shaped text the guard refused (for the diff)

    // Always a text that passed the guard (the original when refused).
    Bytes formatted;
    bool changed = false;
    std::vector<LeftAsIs> leftAsIs;
};

// Formats a whole description. The guard runs inside: a caller never
// gets shaped bytes that did not pass it.
FormatOutcome FormatDescription(const Bytes& original);

// Formats only the statements and lines that touch bytes [begin, end) of
// the original (a statement whole, though the range holds only a part of
// it; an empty range: the line that holds it); the rest stays byte for
// byte. A range re-spaces statements and comments only: its blank lines
// and every line end stay as they are (those are the whole file's). A
// range from 0 to the end or beyond is the whole document's format. The guard runs over the whole
// document, and for its last check the result formatted whole must come
// to what the original does.
FormatOutcome FormatDescriptionRange(const Bytes& original, uint32_t begin, uint32_t end);

// The lines that differ between two texts, as replacements: lines
// [firstLine, firstLine + lineCount) of `from` (from 0; an insertion has
// lineCount 0) become `replacement`, whole lines with their line ends.
// beginOffset and endOffset are the bytes of `from` replaced. Lines are
// cut after each LF, CR LF or lone CR.
struct LineEdit {
    uint32_t firstLine = 0;
    uint32_t lineCount = 0;
    uint32_t beginOffset = 0;
    uint32_t endOffset = 0;
    Bytes replacement;
};
std::vector<LineEdit> MinimalEdits(const Bytes& from, const Bytes& to);

// A unified diff (three lines of context) from `from` to `to`, named
// fromName and toName; "" when they are equal. Bytes are written as they
// are; a line without a line end is followed by the usual note.
std::string UnifiedDiff(const Bytes& from, const Bytes& to, const std::string& fromName, const std::string& toName);

// For the guard's own tests: called on the shaped bytes before the guard
// sees them, to plant a fault the guard must refuse. Empty: none.
using ShapedBytesFault = std::function<void(Bytes* shaped)>;
void SetShapedBytesFaultForTests(ShapedBytesFault fault);
