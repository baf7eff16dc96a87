// qtrc lsp's methods: a table of the requests and one of the
// notifications, a row each, with their handlers. Internal to qtrc lsp.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

struct LspServer;

void HandleRequest(LspServer& s, const std::string& method, const nlohmann::json& id, const nlohmann::json& params);
void HandleNotification(LspServer& s, const std::string& method, const nlohmann::json& params);
// A client's answer to a request of the server.
void HandleResponse(LspServer& s, const nlohmann::json& message);
