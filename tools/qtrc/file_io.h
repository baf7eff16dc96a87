// qtrc's own file access: every failure comes back as a value with the
// system's reason, never as an exception or a silent empty file.
//
// Names are bytes as the user gave them; on Windows they are UTF-8 (the
// program takes its arguments as UTF-16 and converts them) and files are
// opened by their wide names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct IoFailure {
    bool failed = false;
    std::string what;    // "cannot be read", "cannot be written", ...
    std::string reason;  // the system's reason, or why qtrc refuses
};

// The name standard input goes by: "-".
bool IsStandardInput(const std::string& name);

// Reads a whole file (or standard input for "-"). Refuses folders and
// devices; reads a FIFO without waiting for a writer that never comes.
IoFailure ReadInput(const std::string& name, Bytes* bytes);

// Writes a whole file: into a new file beside it that then replaces it,
// so a failed write never leaves the old file half overwritten. A device
// or FIFO is written in place.
IoFailure WriteOutputFile(const std::string& name, const Bytes& bytes);

// The two names open the same file (hard links and other spellings
// included). False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// A plain file: not a folder, device, FIFO or socket; exists.
bool IsRegularFile(const std::string& name);

// The name lies in a folder that holds no files of the user's (a device
// folder such as /dev), or is standard input: no cache file goes there.
bool HasNoCacheFolder(const std::string& name);

// Why a call just failed, from errno (POSIX) or GetLastError (Windows).
std::string LastSystemError();

// Removes a plain file; a failure says why.
IoFailure RemoveFile(const std::string& name);

// Whether the name exists at all, and whether it is a folder.
bool Exists(const std::string& name);
bool IsFolder(const std::string& name);

// The name as LoadQTRInfo takes it (the ANSI code page on Windows).
// False when the name has no exact form there: a best-fit spelling could
// name another file.
bool LibraryName(const std::string& name, std::string* ansi);

// A name the library made (a cache file's) as qtrc's own file calls take it.
std::string NameFromLibrary(const std::string& ansi);

// Why the file cannot be written, by trying (without changing it).
std::string WhyNotWritable(const std::string& name);
