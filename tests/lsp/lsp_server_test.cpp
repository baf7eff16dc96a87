// qtrc lsp in-process, message by message: what waits is handled in its
// turn, a cancellation reaches the requests still waiting however the
// bytes came, and what a request reads is the analysis of the text as it
// is now.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp_server.h"
#include "messages.h"

namespace {

using nlohmann::json;

std::string Framed(const json& message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<std::string> Bodies(const std::string& out) {
    std::vector<std::string> bodies;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find("\r\n\r\n", at);
        const size_t length = std::stoul(out.substr(at + 16, end - at - 16));
        bodies.push_back(out.substr(end + 4, length));
        at = end + 4 + length;
    }
    return bodies;
}

std::vector<json> Messages(const std::string& out) {
    std::vector<json> messages;
    for (const std::string& body : Bodies(out)) messages.push_back(json::parse(body));
    return messages;
}

json Request(int id, const char* method, json params) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json Notification(const char* method, json params) {
    return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

json Cancel(int id) { return Notification("$/cancelRequest", {{"id", id}}); }

const char kUri[] = "file:///d/a.txt";

json Symbols(int id) { return Request(id, "textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}}); }

// A server after initialize with one document open; what it wrote so far
// is dropped.
struct Session {
    std::shared_ptr<LspServer> server = MakeLspServer();
    std::string out;
    std::vector<json> started;  // what initialize and the opening wrote

    explicit Session(const json& capabilities = json::object(), const char* locale = nullptr) {
        json params{{"capabilities", capabilities}};
        if (locale != nullptr) params["locale"] = locale;
        Receive({Request(1, "initialize", params),
                 Notification("textDocument/didOpen",
                              {{"textDocument", {{"uri", kUri}, {"languageId", "qtr"}, {"version", 1}, {"text", "*PPM fast\n"}}}})});
        started = Messages(out);
        out.clear();
    }
    // The messages read, none handled yet.
    void Take(const std::vector<json>& messages) {
        std::string bytes;
        for (const json& m : messages) bytes += Framed(m);
        LspTake(*server, bytes.data(), bytes.size(), &out);
    }
    void HandleAll() {
        while (LspWaiting(*server)) LspHandleNext(*server, &out);
    }
    void Receive(const std::vector<json>& messages) {
        Take(messages);
        HandleAll();
    }
    // Every message written since the last call.
    std::vector<json> Written() {
        std::vector<json> messages = Messages(out);
        out.clear();
        return messages;
    }
};

// For each id, the answers it got: "ok" for a result, the code of an error.
std::map<int, std::vector<std::string>> Answers(const std::vector<json>& messages) {
    std::map<int, std::vector<std::string>> answers;
    for (const json& m : messages) {
        if (!m.contains("id") || m.contains("method")) continue;
        answers[m["id"].get<int>()].push_back(m.contains("error") ? std::to_string(m["error"]["code"].get<int>()) : "ok");
    }
    return answers;
}

using Answered = std::map<int, std::vector<std::string>>;

TEST(LspCancel, EachRequestAnsweredOnceWhenEverItsCancellationComes) {
    struct Case {
        const char* name;
        std::vector<std::vector<json>> reads;  // each read handled whole, but the last of all
        Answered answers;
    };
    const Case cases[] = {
        {"in the read of its request", {{Symbols(7), Cancel(7)}}, {{7, {"-32800"}}}},
        {"in a later read, the request still waiting", {{Symbols(7)}, {Cancel(7)}}, {{7, {"-32800"}}}},
        {"twice", {{Symbols(7)}, {Cancel(7)}, {Cancel(7)}}, {{7, {"-32800"}}}},
        {"of one of two waiting", {{Symbols(7), Symbols(8)}, {Cancel(8)}}, {{7, {"ok"}}, {8, {"-32800"}}}},
        {"before its request: not yet read, not cancelled", {{Cancel(7), Symbols(7)}}, {{7, {"ok"}}}},
        {"of an id never sent", {{Symbols(7)}, {Cancel(9)}}, {{7, {"ok"}}}},
    };
    for (const Case& c : cases) {
        Session session;
        // Every read but the last is taken before anything is handled: the
        // requests wait while the client sends more.
        for (const std::vector<json>& read : c.reads) session.Take(read);
        session.HandleAll();
        EXPECT_EQ(Answers(session.Written()), c.answers) << c.name;
    }
}

TEST(LspCancel, AfterTheAnswerChangesNothing) {
    Session session;
    session.Receive({Symbols(7)});
    EXPECT_EQ(Answers(session.Written()), (Answered{{7, {"ok"}}}));
    session.Receive({Cancel(7)});
    EXPECT_TRUE(session.Written().empty());
}

TEST(LspCancel, EditsThatWaitedTogetherArePublishedOnce) {
    Session session;
    const auto change = [](int version, const char* text) {
        return Notification("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", version}}},
                                                       {"contentChanges", json::array({{{"text", text}}})}});
    };
    session.Take({change(2, "*PPM 1O\n")});
    session.Take({change(3, "*PPM 16\n*Flags 1F\n")});
    session.HandleAll();
    const std::vector<json> written = session.Written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]["method"], "textDocument/publishDiagnostics");
    EXPECT_EQ(written[0]["params"]["version"], 3);
    ASSERT_EQ(written[0]["params"]["diagnostics"].size(), 1u);
    EXPECT_EQ(written[0]["params"]["diagnostics"][0]["code"], "hex-prefix");
}

// The analysis is kept from request to request, and made again when the
// text or the settings change: what is pulled and what the code actions
// name follow both.
TEST(LspAnalysis, RequestsReadTheTextAsItIsNow) {
    Session session(json{{"textDocument", {{"diagnostic", json::object()}}}});
    const json pull = Request(2, "textDocument/diagnostic", {{"textDocument", {{"uri", kUri}}}});
    const json actions = Request(3, "textDocument/codeAction",
                                 {{"textDocument", {{"uri", kUri}}},
                                  {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                                  {"context", {{"diagnostics", json::array()}}}});
    const auto codes = [&](const std::vector<json>& written) {
        std::vector<std::string> found;
        for (const json& m : written) {
            if (m["id"] == 2) {
                for (const json& d : m["result"]["items"]) found.push_back("pulled " + d["code"].get<std::string>());
            }
            if (m["id"] == 3) {
                for (const json& a : m["result"]) found.push_back("action " + a["diagnostics"][0]["code"].get<std::string>());
            }
        }
        return found;
    };
    session.Receive({pull, actions});
    const std::vector<std::string> before = {"pulled malformed-number", "action malformed-number", "action malformed-number"};
    EXPECT_EQ(codes(session.Written()), before);
    session.Receive({pull, actions});
    EXPECT_EQ(codes(session.Written()), before);
    session.Receive({Notification("textDocument/didChange",
                                  {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                   {"contentChanges", json::array({{{"text", "*Flags 1F\n*PPM x\n"}}})}}),
                     pull, actions});
    // The actions are those of the first line's finding only.
    EXPECT_EQ(codes(session.Written()), (std::vector<std::string>{"pulled hex-prefix", "pulled malformed-number", "action hex-prefix",
                                                                  "action hex-prefix", "action hex-prefix"}));
    session.Receive({Notification("workspace/didChangeConfiguration", {{"settings", {{"qtrc", {{"lint", {{"disable", {"hex-prefix"}}}}}}}}}),
                     pull, actions});
    EXPECT_EQ(codes(session.Written()), std::vector<std::string>{"pulled malformed-number"});
}

// Diagnostics are written as text, not by the JSON library: what it
// writes must be what the library would write for the same values, byte
// for byte, whatever the messages and places hold.
TEST(LspAnalysis, DiagnosticsWrittenAsTheJsonLibraryWritesThem) {
    const char* texts[] = {
        "*FriendlyName \"Office\n*PPM 1O\n\"\n*Flags 1F\n*Resolutoin 1 \"a\" 2\n",
        "*InputSlot \"\x01\\\"x\" x\n*FriendlyName \"\xE2\x82\xAC \xF0\x9F\x98\x80 \xE3\x81\x82\"\n\xEF\xBC\x8APPM 2\n",
        "\xEF\xBB\xBF*PPM fast\r\n*PPM 2 *Version 1\r*Colour\t\"\\\\x\"\n",
        // Messages that quote a quote, a backslash and control bytes.
        "*Co\"l\\o\x01ur 1\n*PPM 1\x7f\n*PPM \x02\n",
    };
    for (const char* units : {"utf-8", "utf-16", "utf-32"}) {
        for (const json& pull : {json::object(), json{{"diagnostic", json::object()}}}) {
            Session session(json{{"general", {{"positionEncodings", {units}}}}, {"textDocument", pull}});
            int id = 10;
            for (const char* text : texts) {
                session.Receive({Notification("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", id}}},
                                                                         {"contentChanges", json::array({{{"text", text}}})}}),
                                 Request(id, "textDocument/diagnostic", {{"textDocument", {{"uri", kUri}}}})});
                ++id;
            }
            std::vector<json> found;
            for (const std::string& body : Bodies(session.out)) {
                const json message = json::parse(body);
                EXPECT_EQ(message.dump(-1, ' ', false, json::error_handler_t::replace), body) << units;
                for (const json& d : message.contains("params") ? message["params"]["diagnostics"] : message["result"]["items"]) {
                    found.push_back(d);
                }
            }
            ASSERT_GE(found.size(), 16u) << units;
            // What the open quote takes with it, faded, with where it runs on
            // and closes; a control byte of the text shown escaped.
            EXPECT_EQ(found[0]["code"], "unclosed-quote");
            EXPECT_EQ(found[0]["tags"], json::array({1}));
            EXPECT_EQ(found[0]["range"]["end"], (json{{"line", 2}, {"character", 1}}));
            EXPECT_EQ(found[0]["relatedInformation"].size(), 2u);
            EXPECT_NE(found[found.size() - 4]["message"].get<std::string>().find("'*Co\"l\\o\\x01ur'"), std::string::npos)
                << found[found.size() - 4];
        }
    }
}

// Each server speaks the language its client's initialize names, when
// there is a catalog for it, else the environment's; one server's choice
// never stays for the next. The pseudo-locale qps, built beside the
// program, wraps every message in ⟦ ⟧; no environment names it.
TEST(LspLanguage, EachServerSpeaksItsClientsLocale) {
    SetUpMessages(nullptr);
    struct Case {
        const char* locale;
        bool wrapped;
        bool logged;  // a log line says the locale has no catalog
    };
    // English last: the tests after this one read English messages.
    const Case cases[] = {{"qps", true, false}, {"fr-FR", false, true}, {"qps", true, false}, {nullptr, false, false},
                          {"qps", true, false}, {"en-US", false, false}};
    for (const Case& c : cases) {
        const std::string name = c.locale ? c.locale : "no locale";
        Session session(json::object(), c.locale);
        session.Receive({Notification("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                                                 {"contentChanges", json::array({{{"text", "*PPM fast\n*Thing 1\n"}}})}})});
        std::vector<std::string> codes;
        for (const json& m : session.Written()) {
            if (m.value("method", "") != "textDocument/publishDiagnostics") continue;
            for (const json& d : m["params"]["diagnostics"]) {
                codes.push_back(d["code"].get<std::string>() + " " + d["source"].get<std::string>());
                EXPECT_EQ(d["message"].get<std::string>().rfind("\xE2\x9F\xA6", 0) == 0, c.wrapped) << name << ": " << d;
            }
        }
        EXPECT_EQ(codes, (std::vector<std::string>{"malformed-number qtrc", "unknown-keyword qtrc"})) << name;
        bool logged = false;
        for (const json& m : session.started) logged = logged || m.value("method", "") == "window/logMessage";
        EXPECT_EQ(logged, c.logged) << name;
    }
}

}  // namespace
