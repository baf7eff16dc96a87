// The simulated Windows: its state, the steering calls that are not
// about one area, the ANSI code page and the platform's string calls.
#include <cstdio>
#include <cstring>

#include "world_internal.h"

namespace {

// Keeps the one WorldState that the simulated calls share, puts it into its starting condition and
// steers it. Setters and queries go straight to that state through World(), which builds it on
// first use. Until WorldReset runs, the state answers calls but logs nothing, so a test resets
// first and steers afterwards; a later reset wipes earlier settings. The string calls need no
// state, except that folding and lead-byte tests follow the code page.
void MakeFresh(WorldState& w) {
    // Value-initialising also zeroes what is not named below, such as enumCalls, and empties the
    // containers and hooks.
    w = WorldState{};
    w.versionQuerySucceeds = true;
    w.platformId = VER_PLATFORM_WIN32_NT;
    w.majorVersion = 5;
    w.minorVersion = 1;
    w.systemDirectory = "C:\\WINDOWS\\SYSTEM32";
    w.codePage = 932;
    // The zero left by the line above would mean DRIVE_UNKNOWN, not a missing root.
    for (UINT& type : w.driveTypes) type = DRIVE_NO_ROOT_DIR;
    w.driveTypes['C' - 'A'] = DRIVE_FIXED;
    w.currentDirectory = "C:\\";
    w.processCreationFails = false;
    w.extraListedRecords = 0;
    w.errorMode = 0;
    w.logging = false;
    w.blocksNumbered = 0;
}

}  // namespace

// Never destroyed: handles of the world may still be closed at exit.
WorldState& World() {
    static WorldState& world = *[] {
        auto* w = new WorldState;
        MakeFresh(*w);
        return w;
    }();
    return world;
}

void WorldReset() {
    MakeFresh(World());
    // Must follow MakeFresh, which switches logging off.
    World().logging = true;
}

void WorldLog(const std::string& line, bool succeeded) {
    WorldState& w = World();
    if (w.logging) w.calls.push_back(succeeded ? line : line + " -> 0");
}

std::string WorldHex(DWORD value) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string WorldQuoted(const char* text) { return text == nullptr ? "null" : "\"" + std::string(text) + "\""; }

void StandinLogCall(const char* line) { WorldLog(line); }
int StandinNewBlockNumber() { return ++World().blocksNumbered; }

std::vector<std::string> WorldCalls() { return World().calls; }
void WorldSetErrorMode(UINT mode) { World().errorMode = mode; }
UINT WorldErrorMode() { return World().errorMode; }

void WorldSetVersion(DWORD platformId, DWORD major, DWORD minor) {
    WorldState& w = World();
    // Giving a version also undoes an earlier WorldFailVersionQuery.
    w.versionQuerySucceeds = true;
    w.platformId = platformId;
    w.majorVersion = major;
    w.minorVersion = minor;
}

void WorldFailVersionQuery() { World().versionQuerySucceeds = false; }
std::vector<DWORD> WorldVersionQuerySizes() { return World().versionQuerySizes; }
void WorldSetSystemDirectory(const std::string& path) { World().systemDirectory = path; }
std::string WorldSystemDirectory() { return World().systemDirectory; }
void WorldSetCodePage(UINT codePage) { World().codePage = codePage; }

bool WorldIsLeadByte(unsigned char c) {
    if (World().codePage != 932) return false;
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

std::string WorldFold(const std::string& text) {
    std::string folded = text;
    for (size_t i = 0; i < folded.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(folded[i]);
        if (WorldIsLeadByte(c)) {
            // Skips the trail byte: in 0x83 0x41 the second byte looks like 'A', and folding it
            // would make another character. A lead byte at the very end just ends the loop.
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

extern "C" {

BOOL WINAPI IsDBCSLeadByte(BYTE testChar) { return WorldIsLeadByte(testChar) ? TRUE : FALSE; }

int WINAPI lstrlenA(LPCSTR text) { return text == nullptr ? 0 : static_cast<int>(strlen(text)); }

LPSTR WINAPI lstrcpyA(LPSTR to, LPCSTR from) { return strcpy(to, from); }

LPSTR WINAPI lstrcpynA(LPSTR to, LPCSTR from, int maxLength) {
    // Without room for a terminator nothing is written at all.
    if (maxLength <= 0) return to;
    int i = 0;
    // Stops one short to keep room for the terminator: maxLength 4 turns "ABCDE" into "ABC".
    for (; i < maxLength - 1 && from[i] != 0; ++i) to[i] = from[i];
    to[i] = 0;
    return to;
}

LPSTR WINAPI lstrcatA(LPSTR to, LPCSTR from) { return strcat(to, from); }

// Windows compares linguistically; for the texts compared here (names
// made of letters, digits and blanks) equality is byte equality, and
// letter case counts in both.
int WINAPI lstrcmpA(LPCSTR first, LPCSTR second) {
    int c = strcmp(first, second);
    // strcmp promises only a sign, so the result is narrowed to -1, 0 or 1.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, 1024, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    // vsnprintf returns the length the whole text would have had; a text cut at the limit counts
    // 1023 characters.
    return n < 1024 ? n : 1023;
}

}  // extern "C"
