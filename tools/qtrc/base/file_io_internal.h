// What the portable part of file_io (file_io.cpp) gives the system's own
// (file_io_posix.cpp, file_io_win32.cpp).
#pragma once

#include <string>

#include "file_io.h"
#include "messages.h"

inline IoFailure Failure(const char* what, std::string reason) { return IoFailure{true, what, std::move(reason)}; }

inline const char kTerminalReason[] = N_("it is a terminal, and an image is binary: redirect it or name a file");

// A name for the new file that is to replace NAME: in NAME's folder (what
// comes up to the last of `separators`), so one rename replaces it; short,
// so a long NAME still leaves room for it; this process's own, `attempt`
// telling its tries apart. The file is created only if no file or link has
// the name yet, so two runs, or what someone put there before, never share
// it.
std::string TemporaryBeside(const std::string& name, const char* separators, unsigned long process, unsigned attempt);
inline constexpr unsigned kTemporaryAttempts = 100;

// Standard input to its end, as it comes (binary on Windows is the
// caller's to set), its first HEAD bytes first and asked about as
// ReadInputHeadFirst asks (WANTREST null: never asked). False when
// reading failed; errno says why.
bool ReadStandardInput(Bytes* bytes, size_t head, const WantRest& wantRest);

// How many bytes to read next into a buffer of CAPACITY, BYTES read so
// far: no more than the head lacks until the head has been asked about.
inline size_t NextReadLength(size_t capacity, size_t have, size_t head, bool asked) {
    return asked || head <= have || head - have >= capacity ? capacity : head - have;
}

// Takes N bytes just read into BYTES; AT_END: the input ended with them.
// Once the head is whole, or the input ended first, WANTREST is asked
// (once) whether to read on. False: reading stops here.
inline bool TakeRead(Bytes* bytes, const unsigned char* data, size_t n, bool atEnd, size_t head,
                     const WantRest& wantRest, bool* asked) {
    bytes->insert(bytes->end(), data, data + n);
    if (!*asked && (bytes->size() >= head || atEnd)) {
        *asked = true;
        if (!wantRest(*bytes)) return false;
    }
    return !atEnd;
}
