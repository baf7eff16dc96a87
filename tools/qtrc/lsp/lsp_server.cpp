// qtrc lsp's entry points (lsp_server.h): the bytes from the client taken
// as messages, each handed to its method, the diagnostics published once
// for all the edits that came together.
#include "lsp_server.h"

#include <exception>
#include <set>
#include <vector>

#include "lsp_documents.h"
#include "lsp_messages.h"
#include "lsp_session.h"

namespace {

using State = LspServer::State;

void ProcessInput(LspServer& s) {
    std::vector<Incoming> incoming;
    for (;;) {
        std::string body;
        Framing f = NextBody(s.framing, &body);
        if (f == Framing::NeedMore) break;
        if (f == Framing::Broken) {
            incoming.push_back(Incoming{nullptr, s.framing.error, s.framing.why});
            continue;
        }
        incoming.push_back(ParseMessage(body));
    }
    // The requests the client cancelled among the messages waiting.
    std::set<json> cancelled;
    for (const Incoming& in : incoming) {
        const std::string* method = StringMember(in.message, "method");
        if (method == nullptr || *method != "$/cancelRequest") continue;
        const json* params = Member(in.message, "params");
        const json* id = params ? Member(*params, "id") : nullptr;
        if (id != nullptr) cancelled.insert(*id);
    }
    for (const Incoming& in : incoming) {
        if (s.state == State::Ended) break;
        const json& message = in.message;
        if (in.error != 0) {
            RespondError(s, nullptr, in.error, in.why);
            continue;
        }
        try {
            HandleMessage(s, message, cancelled);
            if (in.notUtf8) WarnNotUtf8(s, message);
        } catch (const std::exception& e) {
            // No fault of one message takes the server down.
            RespondError(s, IdOf(message), kInternalError, std::string("internal error: ") + e.what());
        }
    }
    // Diagnostics once for all the edits that came together.
    if (s.state == State::Running) {
        for (const std::string& uri : s.toPublish) Publish(s, uri);
    }
    s.toPublish.clear();
}

}  // namespace

std::shared_ptr<LspServer> MakeLspServer() { return std::make_shared<LspServer>(); }

bool LspReceive(LspServer& server, const char* data, size_t size, std::string* out) {
    if (server.state == State::Ended) return false;
    server.out = out;
    try {
        server.framing.input.append(data, size);
        ProcessInput(server);
    } catch (const std::exception&) {
        // Out of memory for a message: it is dropped, the server goes on.
        server.framing.input.clear();
        RespondError(server, nullptr, kInternalError, "internal error: the input was dropped");
    }
    server.out = nullptr;
    return server.state != State::Ended;
}

void LspEndOfInput(LspServer& server, std::string* out) {
    (void)out;
    server.state = State::Ended;
}

int LspExitCode(const LspServer& server) { return server.shutDown ? 0 : 1; }
