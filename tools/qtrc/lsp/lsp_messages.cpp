// The JSON-RPC envelope: members of a message, the messages the server
// sends, and a message's checks before its method sees it.
#include "lsp_messages.h"

#include <algorithm>

#include <fmt/format.h>

#include "lsp_methods.h"
#include "lsp_session.h"
#include "text_out.h"
#include "messages.h"

// The pointer aims into `j` itself, so it holds only while `j` lives and is not changed. Null
// covers both a value that is no object and an absent key, which lets callers chain lookups
// without testing the type first.
const json* Member(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

const std::string* StringMember(const json& j, const char* key) {
    const json* m = Member(j, key);
    return m != nullptr && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

// `*value` is written only on success, so a caller's default survives a missing, negative or
// non-integer member. A number written 3.0 parses as floating point and is refused.
bool UnsignedMember(const json& j, const char* key, uint32_t* value) {
    const json* m = Member(j, key);
    if (m == nullptr || !m->is_number_integer()) return false;
    // The clamp comes before the narrowing to int64_t: an unsigned value above INT64_MAX would
    // otherwise turn negative and be refused below. 4294967296 gives 4294967295, and -1 takes the
    // signed branch and fails.
    const int64_t v = m->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(m->get<uint64_t>(), UINT32_MAX))
                                              : m->get<int64_t>();
    if (v < 0) return false;
    *value = static_cast<uint32_t>(std::min<int64_t>(v, UINT32_MAX));
    return true;
}

// With the `replace` handler, `dump` writes U+FFFD for broken UTF-8; its default handler would
// throw.
void Send(LspServer& s, const json& message) { SendBody(s, message.dump(-1, ' ', false, json::error_handler_t::replace)); }

// The length counts bytes, not characters, and must match the body exactly, since the reader finds
// the next header by it.
void SendBody(LspServer& s, const std::string& body) {
    *s.out += fmt::format("Content-Length: {}\r\n\r\n", body.size());
    *s.out += body;
}

// Appends after whatever `out` holds, quotes included. `begin` marks where this string starts, so
// that the fallback for broken UTF-8 can drop its own part and leave earlier text alone.
void AppendJsonString(std::string& out, std::string_view text) {
    const size_t begin = out.size();
    out += '"';
    for (size_t i = 0; i < text.size();) {
        // A run of bytes that stand for themselves goes in at once.
        size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x20 &&
               static_cast<unsigned char>(text[run]) < 0x80 && text[run] != '"' && text[run] != '\\') {
            ++run;
        }
        out.append(text, i, run - i);
        i = run;
        // The run may have reached the end of the text; there is then no byte left to escape, only
        // the closing quote to write.
        if (i == text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const CodePoint p = CodePointAt(text, i);
            // The length tells a bad byte from a genuine U+FFFD in the text, which takes three
            // bytes in UTF-8 and is copied below like any other character.
            if (p.value == 0xFFFD && p.length == 1) {
                // Not UTF-8: the JSON library's own replacement, whatever
                // its rules for a broken sequence are.
                out.resize(begin);
                // This converts the whole text again, not just the rest, and brings its own
                // quotes, hence the return past the closing one.
                out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
                return;
            }
            out.append(text, i, p.length);
            i += p.length;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += fmt::format("\\u{:04x}", c);
        }
        ++i;
    }
    out += '"';
}

// Messages are built member by member: an initializer list would copy
// the (possibly long) result.
void Respond(LspServer& s, const json& id, json result) {
    json message = json::object();
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["result"] = std::move(result);
    Send(s, message);
}

void RespondError(LspServer& s, const json& id, int code, const std::string& message) {
    Send(s, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", ShownName(message)}}}});
}

void Notify(LspServer& s, const char* method, json params) {
    json message = json::object();
    message["jsonrpc"] = "2.0";
    message["method"] = method;
    message["params"] = std::move(params);
    Send(s, message);
}

void Log(LspServer& s, int type, const std::string& message) {
    Notify(s, "window/logMessage", json{{"type", type}, {"message", ShownName(message)}});
}

void Request(LspServer& s, const char* method, json params) {
    // The counter moves on with each request, so ids do not repeat; being strings with a prefix,
    // they also stand apart from numeric ids.
    json message{{"jsonrpc", "2.0"}, {"id", fmt::format("qtrc-{}", s.nextRequest++)}, {"method", method}};
    // A null `params` is left out altogether, as JSON-RPC allows only an object or an array there.
    if (!params.is_null()) message["params"] = std::move(params);
    Send(s, message);
}

const std::string* DocumentUri(const json& params) {
    const json* document = Member(params, "textDocument");
    return document != nullptr ? StringMember(*document, "uri") : nullptr;
}

// An id of another type, such as 1.5 or an object, counts as none; the `nullptr` returned becomes
// JSON null.
json IdOf(const json& message) {
    const json* id = Member(message, "id");
    if (id != nullptr && (id->is_string() || id->is_number_integer())) return *id;
    return nullptr;
}

namespace {

using State = LspServer::State;

// The body with each byte that is no part of a UTF-8 sequence as U+FFFD;
// false when it had none.
bool RepairUtf8(const std::string& body, std::string* repaired) {
    bool broken = false;
    repaired->clear();
    for (size_t i = 0; i < body.size();) {
        const CodePoint c = CodePointAt(body, i);
        if (c.value == 0xFFFD && c.length == 1) {
            *repaired += "\xEF\xBF\xBD";
            broken = true;
        } else {
            repaired->append(body, i, c.length);
        }
        i += c.length;
    }
    return broken;
}

}  // namespace

Incoming ParseMessage(const std::string& body) {
    json message = json::parse(body, nullptr, false);
    bool notUtf8 = false;
    // The repair is tried only after a failed parse, so a good message costs one pass. If the body
    // was valid UTF-8 all along, the second parse is skipped, as it would fail the same way.
    if (std::string repaired; message.is_discarded() && RepairUtf8(body, &repaired)) {
        message = json::parse(repaired, nullptr, false);
        notUtf8 = !message.is_discarded();
    }
    if (message.is_discarded()) return Incoming{nullptr, kParseError, _("the message is not JSON")};
    return Incoming{std::move(message), 0, {}, notUtf8};
}

void HandleMessage(LspServer& s, const json& message, bool cancelled) {
    if (!message.is_object()) return RespondError(s, nullptr, kInvalidRequest, _("a message is a JSON object"));
    const std::string* version = StringMember(message, "jsonrpc");
    const json* id = Member(message, "id");
    const json* method = Member(message, "method");
    // An absent id is valid, since it marks a notification; an explicit null is not, and is
    // answered with an error.
    const bool idValid = id == nullptr || id->is_string() || id->is_number_integer();
    if (version == nullptr || *version != "2.0" || !idValid || (method != nullptr && !method->is_string())) {
        return RespondError(s, IdOf(message), kInvalidRequest, _("not a JSON-RPC 2.0 message"));
    }
    if (method == nullptr) {
        // Without a method, an id with a result or an error makes this the client's answer to a
        // request sent by `Request`.
        if (id != nullptr && (Member(message, "result") != nullptr || Member(message, "error") != nullptr)) {
            return HandleResponse(s, message);
        }
        return RespondError(s, IdOf(message), kInvalidRequest, _("a request needs a method"));
    }
    const json* params = Member(message, "params");
    // "params": null is no params: clients in the field send it with
    // shutdown and exit.
    if (params != nullptr && params->is_null()) params = nullptr;
    static const json kNoParams = json::object();
    if (params != nullptr && !params->is_object() && !params->is_array()) {
        // A notification must never be answered, so one with bad params is dropped silently.
        if (id != nullptr) RespondError(s, *id, kInvalidParams, _("params is an object or an array"));
        return;
    }
    const std::string& name = method->get_ref<const std::string&>();
    if (id == nullptr) return HandleNotification(s, name, params ? *params : kNoParams);
    // Cancellation counts only in the running state; in any other the request goes on to
    // `HandleRequest`. The envelope checks above come first, so a malformed request gets their
    // error even when cancelled.
    if (cancelled && s.state == State::Running) {
        return RespondError(s, *id, kRequestCancelled, _("cancelled by the client"));
    }
    HandleRequest(s, name, *id, params ? *params : kNoParams);
}

// An editor that sent a document's text in bytes that are no UTF-8 (a
// code page 932 file read as UTF-8, most likely) is told once per opening
// of the document: its findings and positions are off until it is reopened
// in its encoding.
void WarnNotUtf8(LspServer& s, const json& message) {
    const std::string* method = StringMember(message, "method");
    if (method == nullptr || (*method != "textDocument/didOpen" && *method != "textDocument/didChange")) return;
    const json* params = Member(message, "params");
    const std::string* uri = params ? DocumentUri(*params) : nullptr;
    // The insertion is also the test: it fails for a URI already in the set. Nothing here removes
    // one, so a new warning needs the URI erased elsewhere first.
    if (uri == nullptr || !s.warnedNotUtf8.insert(*uri).second) return;
    Notify(s, "window/showMessage",
           json{{"type", 2},
                {"message", Localized("qtrc: {}: the editor sent text that is not UTF-8, and each such byte reads "
                                        "as U+FFFD. If the file is code page 932 (Shift-JIS), reopen it so: in VS "
                                        "Code \"Reopen with Encoding\", in Neovim \":edit ++enc=cp932\".",
                                        ShownName(*uri))}});
}
