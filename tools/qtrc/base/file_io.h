// qtrc's own file access: every failure comes back as a value with the
// system's reason, never as an exception or a silent empty file.
//
// Names are bytes as the user gave them; on Windows they are UTF-8 (the
// program takes its arguments as UTF-16 and converts them) and files are
// opened by their wide names.
#pragma once

#include <cstdint>
#include <functional>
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
// "<stdin>" for "-", the name itself otherwise: how messages name an input.
std::string DisplayName(const std::string& name);

// Reads a whole file (or standard input for "-"). Refuses folders and
// devices; reads a FIFO without waiting for a writer that never comes.
IoFailure ReadInput(const std::string& name, Bytes* bytes);

// Asked about a file's first bytes: whether the rest is to be read.
using WantRest = std::function<bool(const Bytes& head)>;

// Reads as ReadInput does, but the first HEAD bytes (all of a shorter
// file) first: when WANTREST says no to them, nothing more is read and
// *bytes holds them alone, so a huge file that is refused by its first
// bytes costs only those. Otherwise the reading goes on where the head
// ended (standard input cannot be read again) and *bytes holds it all.
IoFailure ReadInputHeadFirst(const std::string& name, size_t head, const WantRest& wantRest, Bytes* bytes);

// A file's bytes to be looked at in place, unchanged. A plain file is
// mapped read-only, so only the pages looked at are read: a huge file
// costs what is touched of it. Standard input, and whatever the system
// cannot map (a FIFO, an empty file, a view too large for the address
// space), is read whole into `read`, as ReadInput reads it.
struct InputBytes {
    const unsigned char* data = nullptr;
    size_t size = 0;
    Bytes read;                // the bytes when they were read, not mapped
    void* mapping = nullptr;   // the view to release; null when read
};

// Opens NAME as ReadInput would, refusing what it refuses with the same
// reasons. ReleaseInput gives the mapping back. A file another program
// cuts shorter while it is mapped ends the run with one line saying so and
// exit code 2, natively; Windows lets no program cut a mapped file.
IoFailure MapInput(const std::string& name, InputBytes* input);
void ReleaseInput(InputBytes* input);

// Writes a whole file: into a new file beside it that then replaces it,
// so a failed write never leaves the old file half overwritten. The new
// file is this run's own: created under a name no file or link has yet. A device,
// FIFO or open descriptor (/dev/fd/N, /proc/self/fd/N) is written in
// place; a symbolic link gets its target written, the link kept. A
// terminal is refused: the bytes are binary.
IoFailure WriteOutputFile(const std::string& name, const Bytes& bytes);

// A folder of the system's temporary one that only this user can write
// in, NAME and, on POSIX, the user's id ("qtrc-pages-1000"), made when it
// is not there yet; "" when it cannot be made or is not such a folder
// (another user's, a link, open to others). Files written there cannot
// be met by anyone else's links.
std::string PrivateTemporaryFolder(const std::string& name);

// The name leads to this process's standard output (/dev/stdout,
// /proc/self/fd/1, or the very file or pipe it goes to): written as "-".
bool IsStandardOutput(const std::string& name);

// The name is a symbolic link (or other reparse point), or a file with
// more than one name: what it holds is not only this name's.
// `what` says which, for people.
bool IsLinked(const std::string& name, std::string* what);

// Changes whenever the file is written or its times set; "" when it does
// not exist. Two stamps compare equal only if nothing touched the file.
std::string ChangeStamp(const std::string& name);

// The two names open the same file (hard links and other spellings
// included); "-" is standard input's file. False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// A plain file: not a folder, device, FIFO or socket; exists.
bool IsRegularFile(const std::string& name);

// The name lies in a folder that holds no files of the user's (a device
// folder such as /dev), or is standard input: no cache file goes there.
bool HasNoCacheFolder(const std::string& name);

// Why a call just failed, from errno (POSIX) or GetLastError (Windows).
std::string LastSystemError();

// Removes a plain file; a failure says why. A file that is not there
// (another run removed it first) is removed.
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

// Why BYTES cannot be written as the file NAME, by trying without
// changing it: opening it, then writing BYTES into a new file beside it
// as WriteOutputFile would (a full disk fails here with the system's
// reason) and removing that again. "" when all of it succeeds now.
std::string WhyNotWritable(const std::string& name, const Bytes& bytes);
