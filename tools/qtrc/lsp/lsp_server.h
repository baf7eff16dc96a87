// qtrc lsp: a language server for description files over standard input
// and output (JSON-RPC with Content-Length framing). It lints the bytes
// the editor's text becomes in the description's code page, with the
// same code as `qtrc lint`. docs/qtrc.md says what it offers.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

struct LspServer;

std::shared_ptr<LspServer> MakeLspServer();

// Takes bytes from the client, in any pieces; appends the framed
// messages the server sends to *out. False once the server has ended
// (after `exit`).
bool LspReceive(LspServer& server, const char* data, size_t size, std::string* out);

// LspReceive in steps, for a loop that reads what came in between two
// messages: LspTake reads the whole messages in the bytes, which wait
// their turn (a cancellation in them marks the request it names, if that
// one still waits); LspHandleNext handles the next waiting message and,
// when none waits any more, publishes the diagnostics of what changed.
void LspTake(LspServer& server, const char* data, size_t size, std::string* out);
bool LspWaiting(const LspServer& server);
bool LspHandleNext(LspServer& server, std::string* out);
// The client closed its end: the server ends.
void LspEndOfInput(LspServer& server, std::string* out);
// 0 after shutdown then exit, 1 when the server ended without a shutdown.
int LspExitCode(const LspServer& server);

// The server on the process's standard input and output.
int RunLanguageServer(std::ostream& err);
