// qtrc lsp's entry points (lsp_server.h): the bytes from the client taken
// as messages that wait their turn (a cancellation marks a request that
// still waits), each handed to its method, the diagnostics published once
// for all the edits that came together.
#include "lsp_server.h"

#include <exception>

#include "lsp_documents.h"
#include "lsp_messages.h"
#include "lsp_session.h"
#include "messages.h"

namespace {

using State = LspServer::State;

// A $/cancelRequest marks the request it names, when that one still
// waits: it is answered RequestCancelled in its turn, once. A request
// already answered, or one not (yet) read, is left as it is.
void CancelWaiting(LspServer& s, const json& message) {
    const std::string* method = StringMember(message, "method");
    if (method == nullptr || *method != "$/cancelRequest" || Member(message, "id") != nullptr) return;
    const json* params = Member(message, "params");
    const json* id = params ? Member(*params, "id") : nullptr;
    if (id == nullptr) return;
    for (Incoming& in : s.waiting) {
        const json* waitingId = Member(in.message, "id");
        if (waitingId != nullptr && *waitingId == *id && Member(in.message, "method") != nullptr) in.cancelled = true;
    }
}

// The whole messages in the input join the waiting ones; cancellations
// take effect at once, on every request still waiting.
void TakeInput(LspServer& s) {
    for (;;) {
        std::string body;
        Framing f = NextBody(s.framing, &body);
        if (f == Framing::NeedMore) break;
        if (f == Framing::Broken) {
            s.waiting.push_back(Incoming{nullptr, s.framing.error, s.framing.why});
            continue;
        }
        Incoming in = ParseMessage(body);
        CancelWaiting(s, in.message);
        s.waiting.push_back(std::move(in));
    }
}

void HandleNext(LspServer& s) {
    Incoming in = std::move(s.waiting.front());
    s.waiting.pop_front();
    if (in.error != 0) return RespondError(s, nullptr, in.error, in.why);
    try {
        HandleMessage(s, in.message, in.cancelled);
        if (in.notUtf8) WarnNotUtf8(s, in.message);
    } catch (const std::exception& e) {
        // No fault of one message takes the server down.
        RespondError(s, IdOf(in.message), kInternalError, std::string(_("internal error: ")) + e.what());
    }
}

// Diagnostics once for all the edits that came together: when no message
// waits any more.
void PublishChanged(LspServer& s) {
    if (s.state == State::Running) {
        for (const std::string& uri : s.toPublish) Publish(s, uri);
    }
    s.toPublish.clear();
}

}  // namespace

std::shared_ptr<LspServer> MakeLspServer() { return std::make_shared<LspServer>(); }

void LspTake(LspServer& server, const char* data, size_t size, std::string* out) {
    if (server.state == State::Ended) return;
    server.out = out;
    try {
        server.framing.input.append(data, size);
        TakeInput(server);
    } catch (const std::exception&) {
        // Out of memory for a message: it is dropped, the server goes on.
        server.framing.input.clear();
        RespondError(server, nullptr, kInternalError, _("internal error: the input was dropped"));
    }
    server.out = nullptr;
}

bool LspWaiting(const LspServer& server) { return server.state != State::Ended && !server.waiting.empty(); }

bool LspHandleNext(LspServer& server, std::string* out) {
    if (!LspWaiting(server)) return server.state != State::Ended;
    server.out = out;
    try {
        HandleNext(server);
        if (server.state == State::Ended) server.waiting.clear();
        if (server.waiting.empty()) PublishChanged(server);
    } catch (const std::exception&) {
        server.waiting.clear();
        RespondError(server, nullptr, kInternalError, _("internal error: the input was dropped"));
    }
    server.out = nullptr;
    return server.state != State::Ended;
}

bool LspReceive(LspServer& server, const char* data, size_t size, std::string* out) {
    LspTake(server, data, size, out);
    while (LspWaiting(server)) LspHandleNext(server, out);
    return server.state != State::Ended;
}

void LspEndOfInput(LspServer& server, std::string* out) {
    (void)out;
    server.state = State::Ended;
}

int LspExitCode(const LspServer& server) { return server.shutDown ? 0 : 1; }
