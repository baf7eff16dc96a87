// qtrc lsp's settings: qtrc.charset, qtrc.lint.disable and
// qtrc.hover.imagePage, from any of
// the shapes clients send them in, and the configuration asked of the
// client. Internal to qtrc lsp.
#pragma once

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "text_decode.h"

struct LspServer;

struct LspSettings {
    Charset charset = Charset::Cp932;
    std::set<std::string> disabled;  // check names
    bool pageLinks = true;           // qtrc.hover.imagePage
};

// {"qtrc": {...}}, the section itself, or dotted names. Documents are
// checked again when the settings change.
void ApplySettings(LspServer& s, const nlohmann::json& settings);
void AskConfiguration(LspServer& s);
// workspace/didChangeConfiguration: the settings it carries, or asked for.
void DidChangeConfiguration(LspServer& s, const nlohmann::json& params);
// The client's answer to workspace/configuration.
void TakeConfiguration(LspServer& s, const nlohmann::json& response);
