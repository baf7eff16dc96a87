/*
 * Builds the printer description texts that the benchmark writes to disk and compiles, each
 * returned as one string. RealisticLines makes a list of lines that either gets plain line ends or
 * has blank lines spread through it; the other two texts are built on their own, one from long
 * list entries and one from comment lines. Nothing here keeps state between calls or reads a clock
 * or random source, so equal arguments give equal bytes and runs stay comparable.
 */
#include "descriptions.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Paper {
    const char* name;
    int width, height;  // tenths of a millimetre
};

// Order matters: the compatible forms in RealisticLines take the first ten entries, A3 to
// Statement, so the table must keep at least ten.
const Paper kPapers[] = {
    {"A3", 2970, 4200},          {"A4", 2100, 2970},          {"A5", 1480, 2100},
    {"A6", 1050, 1480},          {"B4", 2570, 3640},          {"B5", 1820, 2570},
    {"Letter", 2159, 2794},      {"Legal", 2159, 3556},       {"Executive", 1842, 2667},
    {"Statement", 1397, 2159},   {"Folio", 2159, 3302},       {"Tabloid", 2794, 4318},
    {"Postcard", 1000, 1480},    {"Double postcard", 2000, 1480}, {"Envelope DL", 1100, 2200},
    {"Envelope C5", 1620, 2290}, {"Envelope C6", 1140, 1620}, {"Envelope Monarch", 984, 1905},
    {"Envelope #10", 1048, 2413}, {"Custom", 2159, 3556},
};

// Declared apart from its definition because GCC takes no attribute after the parameter list of a
// definition. With it the compiler checks each call's arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    // vsnprintf cuts a longer line at 511 characters without an error; the form lines made here
    // stay far below that. The return copies the text into a string, so the local array may go.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// The realistic description's lines, without line ends.
std::vector<std::string> RealisticLines() {
    std::vector<std::string> lines = {
        "; Workgroup Laser WL-40: description for the printer driver.",
        "; Lines that begin with no keyword, such as these, are comments.",
        ";",
        "*Version 3",
        "*FriendlyName \"Workgroup Laser WL-40\"",
        "*PrinterName \"WL-40\"",
        "*PrivateID 0x4C40",
        "*PPM 40",
        "*Flags 0x0003",
        "*PresetFlags 0x0010",
        "*DefaultLocalTime 540",
        "",
        "; Memory, in megabytes: installed and the most the board takes.",
        "*DefaultMemorySize 64 128 0 0 0 0 0",
        "*MemorySize 64 128 0 0 0 0 0",
        "*MemorySize 128 256 0 0 0 0 0",
        "*MemorySize 256 512 0 0 0 0 0",
        "*MemorySize 512 1024 0 0 0 0 0",
        "",
        "; Features",
        "*SupportFeature \"Duplex printing\" 0x0001",
        "*SupportFeature \"Toner save\" 0x0002",
        "*SupportFeature \"Secure print\" 0x0004",
        "*SupportFeature \"Job accounting\" 0x0008",
        "",
        "; Resolutions",
        "*Resolution 1 \"1200 dpi\" 1200",
        "*Resolution 2 \"600 dpi\" 600",
        "*Resolution 3 \"300 dpi\" 300",
        "*DefaultResolution 2",
        "",
        "; Paper sources and options",
        "*DefaultInputSlot \"Auto select\" 0",
        "*InputSlot \"Auto select\" 0",
        "*InputSlot \"Tray 1\" 1",
        "*InputSlot \"Tray 2\" 2",
        "*InputSlot \"Tray 3 (option)\" 3",
        "*InputSlot \"Manual feed\" 4",
        "*InputSlot \"Envelope feeder\" 5",
        "*InputDevice \"Tray 3 (500 sheets)\" 0x0010",
        "*InputDevice \"Envelope feeder\" 0x0020",
        "*InputDevice \"High capacity feeder\" 0x0040",
        "*OptionDevice \"Duplex unit\" 0x0100",
        "*OptionDevice \"Hard disk\" 0x0200",
        "*OptionDevice \"Network card\" 0x0400",
        "*OptionDevice \"Memory 256 MB\" 0x0800",
        "*FormDevice \"Finisher\" 0x1000",
        "*FormDevice \"Mailbox\" 0x2000",
        "",
        "; Forms, in tenths of a millimetre: width, height; margins left, top, right, bottom.",
        "*MaxForm 2970 4318",
        "*MinForm 760 1270",
        "*DefaultForm \"A4\" 2100 2970 42 42 42 42",
    };
    for (const Paper& p : kPapers) {
        lines.push_back(Format("*FormPort \"%s\" %d %d 42 42 42 42", p.name, p.width, p.height));
    }
    // Landscape swaps the two sides: A4 is 2100 2970 in the loop above and 2970 2100 here.
    for (const Paper& p : kPapers) {
        lines.push_back(Format("*FormLand \"%s\" %d %d 42 42 42 42", p.name, p.height, p.width));
    }
    lines.push_back("; Forms that older applications ask for by their old names.");
    for (int i = 0; i < 10; ++i) {
        const Paper& p = kPapers[i];
        lines.push_back(Format("*FormPortCompatible \"%s\" %d %d 50 50 50 50", p.name, p.width, p.height));
        lines.push_back(Format("*FormLandCompatible \"%s\" %d %d 50 50 50 50", p.name, p.height, p.width));
    }
    lines.push_back("");
    lines.push_back("*Application \"Status monitor\" 0x8000");
    lines.push_back("*Application \"Print manager\" 0x4000");
    lines.push_back("*Application \"Font manager\" 0x2000");
    return lines;
}

// A text of exactly length characters: label, then filler.
std::string Text(const std::string& label, size_t length) {
    std::string text = label;
    // The filler starts at "a" whatever the label's length: "Slot 1 " has 7 characters, so a
    // length of 79 adds 72 more. A label already long enough gets none and is cut by the substr
    // below.
    for (size_t i = 0; text.size() < length; ++i) text += "abcdefghij"[i % 10];
    return text.substr(0, length);
}

}  // namespace

std::string RealisticDescription() {
    std::string text;
    for (const std::string& line : RealisticLines()) text += line + "\r\n";
    return text;
}

// Lines end in a bare line feed here, where RealisticDescription writes carriage return and line
// feed. The loops give 16 entries to each of four keywords, 32 to each of seven and 64 to
// *Application.
std::string MaximalDescription() {
    std::string text = "; Every list full, every text as long as it may be.\n";
    text += "*Version 99\n";
    text += "*FriendlyName \"" + Text("Friendly name ", 127) + "\"\n";
    text += "*PrinterName \"" + Text("Printer name ", 127) + "\"\n";
    text += "*PrivateID 0x7FFFFFFF\n*PPM 120\n*Flags 0xFFFFFFFF\n*PresetFlags 0xFFFF\n*DefaultLocalTime 540\n";
    text += "*DefaultMemorySize 1 2 3 4 5 6 7\n*DefaultResolution 1\n";
    text += "*DefaultInputSlot \"" + Text("Default slot ", 79) + "\" 1\n";
    text += "*DefaultForm \"" + Text("Default form ", 79) + "\" 2100 2970 42 42 42 42\n";
    text += "*MaxForm 2970 4318\n*MinForm 760 1270\n";
    for (int i = 0; i < 16; ++i) {
        std::string n = std::to_string(i + 1);
        text += "*MemorySize " + n + " 2 3 4 5 6 7\n";
        // The decimal digits of n are put behind 0x as they stand, so entry 10 carries 0x10, which
        // is 16. The values still differ from entry to entry.
        text += "*SupportFeature \"" + Text("Feature " + n + " ", 79) + "\" 0x" + n + "\n";
        text += "*Resolution " + n + " \"" + Text("Resolution " + n + " ", 79) + "\" 600\n";
        text += "*InputSlot \"" + Text("Slot " + n + " ", 79) + "\" " + n + "\n";
    }
    for (int i = 0; i < 32; ++i) {
        std::string n = std::to_string(i + 1);
        text += "*InputDevice \"" + Text("Input device " + n + " ", 79) + "\" 0x" + n + "\n";
        text += "*OptionDevice \"" + Text("Option device " + n + " ", 79) + "\" 0x" + n + "\n";
        text += "*FormDevice \"" + Text("Form device " + n + " ", 79) + "\" 0x" + n + "\n";
        const char* forms[] = {"*FormPort", "*FormLand", "*FormPortCompatible", "*FormLandCompatible"};
        for (const char* keyword : forms) {
            // keyword + 1 skips the asterisk, so the quoted name starts with "FormPort 1 " and the
            // like.
            text += std::string(keyword) + " \"" + Text(std::string(keyword + 1) + " " + n + " ", 79) +
                    "\" 2100 2970 42 42 42 42\n";
        }
    }
    for (int i = 0; i < 64; ++i) {
        std::string n = std::to_string(i + 1);
        text += "*Application \"" + Text("Application " + n + " ", 79) + "\" 0x" + n + "\n";
    }
    return text;
}

std::string DescriptionWithBlankLines(int blankLines) {
    // The last kind has no line feed, so the memchr scan in the compile floor finds four line ends
    // for every five of these.
    const char* const kinds[] = {"\r\n", "   \r\n", "\t\r\n", " \t \n", "\r"};
    std::vector<std::string> lines = RealisticLines();
    std::string text;
    // Counts the blank lines over the whole text, not per line, so what the division drops is made
    // up later. With 118 lines and 100000 blank ones the targets run 847, 1694, 2542: 847, 847,
    // then 848 are added. At the last line the target equals blankLines exactly.
    int written = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + "\r\n";
        // As even a share of the blank lines behind each line as they divide.
        int target = static_cast<int>(static_cast<int64_t>(blankLines) * static_cast<int64_t>(i + 1) /
                                      static_cast<int64_t>(lines.size()));
        for (; written < target; ++written) text += kinds[written % 5];
    }
    return text;
}

// Returns exactly the number of bytes asked for, ending in a line feed; zero gives an empty
// string.
std::string CommentLines(size_t bytes) {
    static const char kWords[] = "the quick brown fox jumps over the lazy dog while the printer warms up again ";
    std::string text;
    text.reserve(bytes);
    // A fixed seed makes the same line lengths and words on every run. The unsigned arithmetic
    // below wraps at 32 bits by design of the language, so it is well defined.
    uint32_t state = 12345;
    while (text.size() < bytes) {
        state = state * 1103515245u + 12345u;
        // Takes the upper 16 bits of the state. The first state is 3554416254, whose upper half is
        // 54236; modulo 101 that leaves 100, so the first line has 120 characters before its line
        // feed.
        size_t length = 20 + (state >> 16) % 101;  // 20 to 120 characters
        size_t room = bytes - text.size();
        // The 1 is the line feed. With 50 bytes left and a length of 60, the text ends in 49
        // semicolons and a line feed. The loop condition keeps room at 1 or more, so room - 1
        // cannot wrap; at 1 only the line feed is written.
        if (length + 1 > room) {
            // The last line fills what is left exactly.
            text += std::string(room - 1, ';') + "\n";
            break;
        }
        text += "; ";
        // Starts at 2 because the "; " already counts towards length. The state shifts where in
        // the phrase a line begins, and the modulus leaves out the terminating null, so no zero
        // byte gets into the text.
        for (size_t i = 2; i < length; ++i) text += kWords[(i + state) % (sizeof kWords - 1)];
        text += '\n';
    }
    return text;
}
