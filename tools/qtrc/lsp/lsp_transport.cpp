// The transport: Content-Length framing, and the server on the process's
// standard input and output.
#include "lsp_transport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "lsp_messages.h"
#include "lsp_server.h"
#include "messages.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

// A header block longer than this is no header: the stream is out of step.
constexpr size_t kMaxHeader = 8192;
// A message longer than this is skipped unread.
constexpr size_t kMaxMessage = size_t{512} << 20;

}  // namespace

Framing NextBody(LspFraming& f, std::string* body) {
    if (f.skipping > 0) {
        const size_t n = std::min(f.skipping, f.input.size());
        f.input.erase(0, n);
        f.skipping -= n;
        if (f.skipping > 0) return Framing::NeedMore;
    }
    if (f.bodyLength > 0) {
        // The header is read: wait for the whole body, without looking at it.
        if (f.input.size() < f.bodyLength) return Framing::NeedMore;
        *body = f.input.substr(0, f.bodyLength);
        f.input.erase(0, f.bodyLength);
        f.bodyLength = 0;
        return Framing::Message;
    }
    const size_t headerEnd = std::string_view(f.input).substr(0, kMaxHeader + 4).find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        if (f.input.size() <= kMaxHeader) return Framing::NeedMore;
        f.input.clear();
        f.error = kParseError;
        f.why = _("no message header end (CR LF CR LF) in the input: input dropped");
        return Framing::Broken;
    }
    bool found = false, valid = true;
    size_t length = 0;
    for (size_t at = 0; at < headerEnd;) {
        size_t end = f.input.find("\r\n", at);
        if (end == std::string::npos || end > headerEnd) end = headerEnd;
        std::string line = f.input.substr(at, end - at);
        at = end + 2;
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon == std::string::npos ? line.size() : colon);
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (name != "content-length" || colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        valid = !value.empty() && value.size() <= 12 && value.find_first_not_of("0123456789") == std::string::npos;
        found = true;
        if (valid) length = std::stoull(value);
    }
    if (!found || !valid) {
        f.input.erase(0, headerEnd + 4);
        f.error = kParseError;
        f.why = _("a message header without a valid Content-Length: message dropped");
        return Framing::Broken;
    }
    if (length > kMaxMessage) {
        f.input.erase(0, headerEnd + 4);
        f.skipping = length;
        f.error = kInvalidRequest;
        f.why = Localized("a message of {} bytes is more than the server takes ({}): skipped", length, kMaxMessage);
        return Framing::Broken;
    }
    f.input.erase(0, headerEnd + 4);
    if (length == 0) {
        body->clear();
        return Framing::Message;
    }
    f.bodyLength = length;
    return NextBody(f, body);
}

namespace {

// True when the client has sent bytes that are not read yet: read before
// the next waiting message is handled, so that a cancellation in them
// reaches the requests still waiting.
bool InputWaiting() {
#ifdef _WIN32
    DWORD available = 0;
    // A pipe, as editors start the server; for anything else the next read
    // comes when nothing waits, and a cancellation reaches only the requests
    // read with it. (Under Wine a Unix pipe is no named pipe: so there.)
    return PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &available, nullptr) && available > 0;
#else
    pollfd input{0, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0;
#endif
}

// Writes what the server sent; false when the client is gone.
bool WriteOut(const std::string& out, std::ostream& err) {
    for (size_t done = 0; done < out.size();) {
#ifdef _WIN32
        const int w = _write(1, out.data() + done, static_cast<unsigned>(std::min<size_t>(out.size() - done, 1 << 20)));
#else
        const ssize_t w = write(1, out.data() + done, out.size() - done);
        if (w < 0 && errno == EINTR) continue;
#endif
        if (w <= 0) {
            err << _("qtrc: lsp: standard output: cannot be written: the client is gone\n");
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

int RunLanguageServer(std::ostream& err) {
#ifdef _WIN32
    // Lengths count bytes: no CR LF translation either way.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::shared_ptr<LspServer> server = MakeLspServer();
    std::string out;
    char buffer[65536];
    bool inputEnded = false;
    bool justRead = false;
    for (;;) {
        // Messages wait while more input has come: it is read first (one
        // read between two messages handled, so a client that keeps
        // sending still gets answers). At the end of the input what waits
        // is still handled.
        if (!inputEnded && (!LspWaiting(*server) || (!justRead && InputWaiting()))) {
            justRead = true;
#ifdef _WIN32
            const int n = _read(0, buffer, sizeof buffer);
#else
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
#endif
            if (n < 0) {
                // A folder, a closed descriptor: no client can reach the server.
                err << _("qtrc: lsp: standard input: cannot be read: ") << SystemErrorText(errno) << '\n';
                return 2;
            }
            if (n == 0) {
                inputEnded = true;
            } else {
                out.clear();
                LspTake(*server, buffer, static_cast<size_t>(n), &out);
                if (!WriteOut(out, err)) return 1;
            }
            continue;
        }
        if (!LspWaiting(*server)) {
            LspEndOfInput(*server, &out);
            break;
        }
        out.clear();
        justRead = false;
        const bool running = LspHandleNext(*server, &out);
        if (!WriteOut(out, err)) return 1;
        if (!running) break;
    }
    return LspExitCode(*server);
}
