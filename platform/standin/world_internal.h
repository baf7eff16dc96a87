// The simulated Windows' state, shared by the world's own sources.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "standin_internal.h"
#include "world_control.h"

struct WorldValue {
    std::string name;
    DWORD type;
    std::string bytes;
};

struct WorldKey {
    std::string path;  // as first given, with its root's short name in front
    bool denied = false;
    std::map<std::string, WorldValue> values;  // by folded name
};

struct WorldFile {
    std::string path;
};

struct WorldState {
    bool versionQuerySucceeds;
    DWORD platformId, majorVersion, minorVersion;
    std::vector<DWORD> versionQuerySizes;
    std::string systemDirectory;
    UINT codePage;

    std::map<std::string, WorldKey> keys;  // by folded full path
    std::vector<WorldKeyOpen> keyOpens;
    std::vector<WorldKeyCreation> keyCreations;

    UINT driveTypes[26];
    std::map<std::string, WorldFile> files;  // by folded full path
    std::vector<std::string> driveQueries;
    std::vector<WorldSearch> searches;
    std::string currentDirectory;

    std::vector<int> answers;
    std::function<void(int)> boxHook;
    std::vector<WorldMessageBox> boxes;

    bool processCreationFails;
    std::vector<WorldProcess> processes;
    std::vector<DWORD> sleeps;

    std::vector<WorldPrinter> printers;
    std::function<void(int)> enumHook;
    int enumCalls;
    std::vector<std::string> spoolerCalls;
    int extraListedRecords;

    UINT errorMode;
    // The ordered log of every call, kept from the first WorldReset on
    // (tests of the description compiler never start it).
    bool logging;
    std::vector<std::string> calls;
    int blocksNumbered;
};

WorldState& World();

// Appends a line to the ordered log, with " -> 0" when the call failed.
void WorldLog(const std::string& line, bool succeeded = true);
std::string WorldHex(DWORD value);
std::string WorldQuoted(const char* text);

// Lower-case ASCII letters, passing over the trail bytes of double-byte
// characters, which may fall in the letter range.
std::string WorldFold(const std::string& text);
bool WorldIsLeadByte(unsigned char c);
// A file or folder path as the world keys it: folded, no trailing backslash.
std::string WorldPathKey(const std::string& path);
bool WorldFileExists(const std::string& path);
bool WorldFolderExists(const std::string& path);
