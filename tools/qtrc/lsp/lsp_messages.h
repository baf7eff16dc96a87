// qtrc lsp's messages: JSON-RPC 2.0's envelope (requests, notifications,
// responses and errors, the server's own requests) and the members of
// their params. Internal to qtrc lsp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

using nlohmann::json;

struct LspServer;

// JSON-RPC's and the protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;

// A member of an object; null when j is no object or has none.
const json* Member(const json& j, const char* key);
const std::string* StringMember(const json& j, const char* key);
// A member that is an integer from 0, taken up to UINT32_MAX.
bool UnsignedMember(const json& j, const char* key, uint32_t* value);

// Appends the framed message to the server's output.
void Send(LspServer& s, const json& message);
// The same for a message already written as JSON text.
void SendBody(LspServer& s, const std::string& body);
// A JSON string as Send writes it (UTF-8 as it is, bytes that are no
// UTF-8 as U+FFFD), for messages written as text.
void AppendJsonString(std::string& out, std::string_view text);
void Respond(LspServer& s, const json& id, json result);
void RespondError(LspServer& s, const json& id, int code, const std::string& message);
void Notify(LspServer& s, const char* method, json params);
// A message for the client's log: what the server ignored and why.
void Log(LspServer& s, int type, const std::string& message);
// A request of the server's own; the client's answer needs nothing back.
void Request(LspServer& s, const char* method, json params);

// The document a request's or notification's params name.
const std::string* DocumentUri(const json& params);

// The id a request carries, for an error about it: null when it has none usable.
json IdOf(const json& message);

// A message read, or what was wrong with the bytes where one should be.
struct Incoming {
    json message;
    int error = 0;
    std::string why;
    bool notUtf8 = false;  // bytes that are no UTF-8 were read as U+FFFD
    bool cancelled = false;  // a request the client cancelled while it waited
};
Incoming ParseMessage(const std::string& body);

// Checks the envelope and hands the message to its method (lsp_methods.h);
// cancelled: a request the client cancelled, answered so and not run.
void HandleMessage(LspServer& s, const json& message, bool cancelled);

// Tells the client, once per opening of the document, that it sent a
// document's text in bytes that are no UTF-8.
void WarnNotUtf8(LspServer& s, const json& message);
