// Settings: what the client sends and what the server asks of it.
#include "lsp_settings.h"

#include <fmt/format.h>

#include "lint.h"
#include "lsp_messages.h"
#include "lsp_session.h"
#include "messages.h"

void ApplySettings(LspServer& s, const json& settings) {
    const json* section = Member(settings, "qtrc");
    const json& q = section != nullptr && section->is_object() ? *section : settings;
    if (!q.is_object()) return;
    const Charset charsetBefore = s.settings.charset;
    const std::set<std::string> disabledBefore = s.settings.disabled;
    const std::string* charset = StringMember(q, "charset");
    if (charset != nullptr) {
        Charset chosen;
        if ((*charset == "cp932" || *charset == "utf-8") && ParseCharset(*charset, &chosen)) {
            s.settings.charset = chosen;
        } else {
            Log(s, 2, Localized("qtrc.charset: '{}' is neither cp932 nor utf-8; it stays {}", *charset,
                                  CharsetName(s.settings.charset)));
        }
    }
    const json* disable = nullptr;
    if (const json* lint = Member(q, "lint")) disable = Member(*lint, "disable");
    if (disable == nullptr) disable = Member(q, "lint.disable");
    if (disable != nullptr && disable->is_array()) {
        s.settings.disabled.clear();
        for (const json& name : *disable) {
            if (!name.is_string()) continue;
            const std::string& n = name.get_ref<const std::string&>();
            if (n == "all") {
                for (const CheckInfo& c : kLintChecks) s.settings.disabled.insert(c.name);
            } else if (FindCheck(n) != nullptr) {
                s.settings.disabled.insert(n);
            } else {
                Log(s, 2, Localized("qtrc.lint.disable: '{}' is no check", n));
            }
        }
    }
    const json* hover = Member(q, "hover");
    const json* imagePage = hover != nullptr ? Member(*hover, "imagePage") : Member(q, "hover.imagePage");
    if (imagePage != nullptr && imagePage->is_boolean()) s.settings.pageLinks = imagePage->get<bool>();
    // Settings that change nothing (a client sends them at each start and
    // at every change of any setting) leave the findings as they are.
    if (s.settings.charset == charsetBefore && s.settings.disabled == disabledBefore) return;
    for (auto& [uri, doc] : s.documents) {
        doc.fresh = false;
        if (!s.pullDiagnostics) s.toPublish.insert(uri);
    }
    // A client that pulls shows what it pulled: findings pushed beside them
    // would show twice and go stale. It is asked to pull again instead.
    if (s.pullDiagnostics && s.canRefreshDiagnostics && !s.documents.empty()) {
        Request(s, "workspace/diagnostic/refresh", nullptr);
    }
}

void AskConfiguration(LspServer& s) {
    if (!s.canAskConfiguration) return;
    Request(s, "workspace/configuration", {{"items", json::array({json{{"section", "qtrc"}}})}});
}

void DidChangeConfiguration(LspServer& s, const json& params) {
    const json* settings = Member(params, "settings");
    const bool given = settings != nullptr && (Member(*settings, "qtrc") != nullptr || Member(*settings, "charset"));
    if (given) return ApplySettings(s, *settings);
    return AskConfiguration(s);
}

void TakeConfiguration(LspServer& s, const json& response) {
    const json* result = Member(response, "result");
    if (result != nullptr && result->is_array() && !result->empty()) ApplySettings(s, (*result)[0]);
}
