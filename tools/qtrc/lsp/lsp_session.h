// The language server's state from message to message: the transport's,
// what the client can do, the settings and the open documents. Internal
// to qtrc lsp.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>

#include "lsp_document.h"
#include "lsp_messages.h"
#include "lsp_settings.h"
#include "lsp_transport.h"

struct LspServer {
    enum class State { Waiting, Running, ShutDown, Ended } state = State::Waiting;
    LspFraming framing;
    std::deque<Incoming> waiting;  // messages read, in order, not yet handled
    LspSettings settings;
    PositionUnits units = PositionUnits::Utf16;
    bool pullDiagnostics = false;  // the client asks for them; none are pushed
    bool canAskConfiguration = false;
    bool canRefreshDiagnostics = false;  // a pulling client takes a nudge to pull again
    int nextRequest = 1;
    std::map<std::string, LspDocument> documents;
    std::set<std::string> toPublish;
    std::set<std::string> warnedNotUtf8;  // open documents whose text came in other bytes
    std::string* out = nullptr;
    bool shutDown = false;
};

inline LspContext ContextOf(const LspServer& s) { return LspContext{s.settings.charset, s.units, s.settings.pageLinks}; }
