#include "lsp_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <set>

#include <fmt/format.h>

#include "lsp_document.h"
#include "text_out.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// JSON-RPC's and the protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;

// A header block longer than this is no header: the stream is out of step.
constexpr size_t kMaxHeader = 8192;
// A message longer than this is skipped unread.
constexpr size_t kMaxMessage = size_t{512} << 20;
// Descriptions are small; a document this large is not compiled.
constexpr size_t kMaxDocumentBytes = size_t{16} << 20;

}  // namespace

struct LspServer {
    enum class State { Waiting, Running, ShutDown, Ended } state = State::Waiting;
    std::string input;
    size_t skipping = 0;  // bytes of an oversized message still to drop
    size_t bodyLength = 0;  // of the message whose header was read; 0: none
    int framingError = 0;   // what NextBody found wrong, told in its turn
    std::string framingMessage;
    Charset charset = Charset::Cp932;
    std::set<std::string> disabled;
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

namespace {

using State = LspServer::State;

const json* Member(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

const std::string* StringMember(const json& j, const char* key) {
    const json* m = Member(j, key);
    return m != nullptr && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

bool UnsignedMember(const json& j, const char* key, uint32_t* value) {
    const json* m = Member(j, key);
    if (m == nullptr || !m->is_number_integer()) return false;
    const int64_t v = m->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(m->get<uint64_t>(), UINT32_MAX))
                                              : m->get<int64_t>();
    if (v < 0) return false;
    *value = static_cast<uint32_t>(std::min<int64_t>(v, UINT32_MAX));
    return true;
}

void Send(LspServer& s, const json& message) {
    std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    *s.out += fmt::format("Content-Length: {}\r\n\r\n", body.size());
    *s.out += body;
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

// A message for the client's log: what the server ignored and why.
void Log(LspServer& s, int type, const std::string& message) {
    Notify(s, "window/logMessage", json{{"type", type}, {"message", ShownName(message)}});
}

// ---- settings ----------------------------------------------------------

// A request of the server's own; the client's answer needs nothing back.
void Request(LspServer& s, const char* method, json params) {
    json message{{"jsonrpc", "2.0"}, {"id", fmt::format("qtrc-{}", s.nextRequest++)}, {"method", method}};
    if (!params.is_null()) message["params"] = std::move(params);
    Send(s, message);
}

// qtrc.charset and qtrc.lint.disable, from any of the shapes clients send:
// {"qtrc": {...}}, the section itself, or dotted names.
void ApplySettings(LspServer& s, const json& settings) {
    const json* section = Member(settings, "qtrc");
    const json& q = section != nullptr && section->is_object() ? *section : settings;
    if (!q.is_object()) return;
    const Charset charsetBefore = s.charset;
    const std::set<std::string> disabledBefore = s.disabled;
    const std::string* charset = StringMember(q, "charset");
    if (charset != nullptr) {
        Charset chosen;
        if ((*charset == "cp932" || *charset == "utf-8") && ParseCharset(*charset, &chosen)) {
            s.charset = chosen;
        } else {
            Log(s, 2, fmt::format("qtrc.charset: '{}' is neither cp932 nor utf-8; it stays {}", *charset,
                                  CharsetName(s.charset)));
        }
    }
    const json* disable = nullptr;
    if (const json* lint = Member(q, "lint")) disable = Member(*lint, "disable");
    if (disable == nullptr) disable = Member(q, "lint.disable");
    if (disable != nullptr && disable->is_array()) {
        s.disabled.clear();
        for (const json& name : *disable) {
            if (!name.is_string()) continue;
            const std::string& n = name.get_ref<const std::string&>();
            if (n == "all") {
                for (const CheckInfo& c : kLintChecks) s.disabled.insert(c.name);
            } else if (FindCheck(n) != nullptr) {
                s.disabled.insert(n);
            } else {
                Log(s, 2, fmt::format("qtrc.lint.disable: '{}' is no check", n));
            }
        }
    }
    // Settings that change nothing (a client sends them at each start and
    // at every change of any setting) leave the findings as they are.
    if (s.charset == charsetBefore && s.disabled == disabledBefore) return;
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

// ---- documents and diagnostics ------------------------------------------

void Analyse(LspServer& s, LspDocument& doc) {
    if (doc.fresh) return;
    doc.fresh = true;
    doc.imageFresh = false;
    doc.unencodable.clear();
    std::vector<LengthChange> changes;
    doc.bytes = EncodeText(doc.text, s.charset, &doc.unencodable, &changes);
    doc.tooLarge = doc.bytes.size() > kMaxDocumentBytes;
    doc.statements = doc.tooLarge ? std::vector<StatementLine>{} : ReadStatements(doc.bytes, changes, doc.starts);
    LintSettings settings;
    settings.disabled = s.disabled;
    doc.report = doc.tooLarge ? LintReport{} : LintBytes(doc.bytes, s.charset, settings);
}

// A place the lint report names (line and column in the description's
// bytes) in the client's units.
json PositionOfPlace(const LspServer& s, const LspDocument& doc, uint32_t line, uint32_t byteColumn, uint32_t offset) {
    const uint32_t index = line > 0 ? line - 1 : 0;
    // Lint's columns do not count a byte order mark; a finding about the
    // mark itself is at the editor's first character.
    if (offset < 3 && doc.text.compare(0, 3, "\xEF\xBB\xBF") == 0) return json{{"line", 0}, {"character", 0}};
    if (index >= doc.starts.size()) {
        TextPosition end = PositionOfOffset(doc.text, doc.starts, doc.text.size(), s.units);
        return json{{"line", end.line}, {"character", end.character}};
    }
    const size_t begin = doc.starts[index];
    const size_t end = LineEndOf(doc.text, doc.starts, index);
    std::string_view text(doc.text.data() + begin, end - begin);
    return json{{"line", index}, {"character", UnitsOfByteColumn(text, byteColumn, s.charset, s.units, index == 0)}};
}

// One of lint's findings as the protocol has it.
json LspDiagnostic(const LspServer& s, const LspDocument& doc, const Diagnostic& d) {
    json start = PositionOfPlace(s, doc, d.line, d.column, d.offset);
    json end = start;
    if (d.length > 0) {
        const SourceText::Position p = doc.report.source.PositionOf(d.offset + d.length);
        end = PositionOfPlace(s, doc, p.line, p.column, d.offset + d.length);
    }
    json item{{"severity", d.severity == Severity::Error ? 1 : d.severity == Severity::Warning ? 2 : 3},
              {"source", "qtrc"},
              {"code", InfoOf(d.check).name},
              {"message", ShownName(d.message)}};
    // Fades what the compiler never reads as statements, as lint marks it:
    // the rest of a skipped line, or everything an open quote takes with
    // it, up to the end of the line of its last related place.
    if (d.unread != Unread::Nothing) {
        uint32_t line = start["line"].get<uint32_t>();
        if (d.unread == Unread::ToLastRelatedLine && !d.related.empty()) {
            const RelatedPlace& last = *std::max_element(
                d.related.begin(), d.related.end(),
                [](const RelatedPlace& a, const RelatedPlace& b) { return a.offset < b.offset; });
            line = PositionOfPlace(s, doc, last.line, last.column, last.offset)["line"].get<uint32_t>();
        }
        if (line < doc.starts.size()) {
            TextPosition p = PositionOfOffset(doc.text, doc.starts, LineEndOf(doc.text, doc.starts, line), s.units);
            if (p.line > start["line"].get<uint32_t>() || p.character > start["character"].get<uint32_t>()) {
                end = json{{"line", p.line}, {"character", p.character}};
            }
        }
        item["tags"] = json::array({1});
    }
    item["range"]["start"] = std::move(start);
    item["range"]["end"] = std::move(end);
    if (!d.related.empty()) {
        json related = json::array();
        for (const RelatedPlace& r : d.related) {
            json at = PositionOfPlace(s, doc, r.line, r.column, r.offset);
            related.push_back(json{{"location", {{"uri", doc.uri}, {"range", {{"start", at}, {"end", at}}}}},
                                   {"message", ShownName(r.message)}});
        }
        item["relatedInformation"] = related;
    }
    return item;
}

json LspDiagnostics(LspServer& s, LspDocument& doc) {
    Analyse(s, doc);
    json list = json::array();
    if (doc.tooLarge) {
        list.push_back(json{{"range", RangeOf(doc, 0, 0, s.units)},
                            {"severity", 3},
                            {"source", "qtrc"},
                            {"code", "not-checked"},
                            {"message", fmt::format("the description is {} bytes, more than the {} the server checks: "
                                                    "run qtrc lint on it",
                                                    doc.bytes.size(), kMaxDocumentBytes)}});
        return list;
    }
    for (const Unencodable& u : doc.unencodable) {
        std::string character;
        AppendUtf8(character, u.codePoint);
        const size_t length = CodePointAt(doc.text, u.textOffset).length;
        list.push_back(json{
            {"range", RangeOf(doc, u.textOffset, u.textOffset + length, s.units)},
            {"severity", 1},
            {"source", "qtrc"},
            {"code", "not-in-code-page"},
            {"message",
             u.codePoint == 0xFFFD
                 // The editor's mark for bytes it could not read: the file
                 // is in another encoding than the editor took.
                 ? std::string("'\xEF\xBF\xBD' (U+FFFD) stands for bytes the editor could not read as text: reopen "
                               "the file in its encoding (code page 932: Shift-JIS); the driver would get '?' here")
                 : fmt::format("'{}' (U+{:04X}) has no code in code page 932: the driver gets '?' (byte 3F) in its "
                               "place; if the description is UTF-8, set qtrc.charset to utf-8",
                               character, u.codePoint)}});
    }
    for (const Diagnostic& d : doc.report.diagnostics) list.push_back(LspDiagnostic(s, doc, d));
    return list;
}

void Publish(LspServer& s, const std::string& uri) {
    auto it = s.documents.find(uri);
    if (it == s.documents.end()) {
        Notify(s, "textDocument/publishDiagnostics", json{{"uri", uri}, {"diagnostics", json::array()}});
        return;
    }
    json params = json::object();
    params["uri"] = uri;
    params["diagnostics"] = LspDiagnostics(s, it->second);
    params["version"] = it->second.version;
    Notify(s, "textDocument/publishDiagnostics", std::move(params));
}

void SetText(LspServer& s, LspDocument& doc, std::string text, std::vector<uint32_t> starts) {
    doc.text = std::move(text);
    doc.starts = std::move(starts);
    doc.fresh = false;
    if (!s.pullDiagnostics) s.toPublish.insert(doc.uri);
}

const std::string* DocumentUri(const json& params) {
    const json* document = Member(params, "textDocument");
    return document != nullptr ? StringMember(*document, "uri") : nullptr;
}

void DidOpen(LspServer& s, const json& params) {
    const json* document = Member(params, "textDocument");
    const std::string* uri = document ? StringMember(*document, "uri") : nullptr;
    const std::string* text = document ? StringMember(*document, "text") : nullptr;
    if (uri == nullptr || text == nullptr) return Log(s, 2, "didOpen without a document's uri and text: ignored");
    LspDocument& doc = s.documents[*uri];
    doc.uri = *uri;
    const json* version = Member(*document, "version");
    doc.version = version != nullptr && version->is_number_integer() ? version->get<int64_t>() : 0;
    SetText(s, doc, *text, LineStarts(*text));
}

// Edits apply in order; a range outside the text is taken as reaching
// to the text's end, as the protocol asks of positions past a line.
void DidChange(LspServer& s, const json& params) {
    const std::string* uri = DocumentUri(params);
    auto it = uri != nullptr ? s.documents.find(*uri) : s.documents.end();
    if (it == s.documents.end()) {
        return Log(s, 2, fmt::format("didChange for {}, which is not open: ignored", uri ? *uri : "no document"));
    }
    LspDocument& doc = it->second;
    const json* changes = Member(params, "contentChanges");
    if (changes == nullptr || !changes->is_array()) return Log(s, 2, "didChange without contentChanges: ignored");
    std::string text = std::move(doc.text);
    std::vector<uint32_t> starts = std::move(doc.starts);
    for (const json& change : *changes) {
        const std::string* newText = StringMember(change, "text");
        if (newText == nullptr) continue;
        const json* range = Member(change, "range");
        if (range == nullptr) {
            text = *newText;
        } else {
            const json* start = Member(*range, "start");
            const json* end = Member(*range, "end");
            TextPosition a{}, b{};
            if (start == nullptr || end == nullptr || !UnsignedMember(*start, "line", &a.line) ||
                !UnsignedMember(*start, "character", &a.character) || !UnsignedMember(*end, "line", &b.line) ||
                !UnsignedMember(*end, "character", &b.character)) {
                Log(s, 2, "didChange with a malformed range: that change is ignored");
                continue;
            }
            size_t from = OffsetOf(text, starts, a, s.units), to = OffsetOf(text, starts, b, s.units);
            if (to < from) std::swap(from, to);
            text.replace(from, to - from, *newText);
        }
        starts = LineStarts(text);
    }
    const json* document = Member(params, "textDocument");
    const json* version = document ? Member(*document, "version") : nullptr;
    if (version != nullptr && version->is_number_integer()) doc.version = version->get<int64_t>();
    SetText(s, doc, std::move(text), std::move(starts));
}

void DidClose(LspServer& s, const json& params) {
    const std::string* uri = DocumentUri(params);
    if (uri == nullptr || s.documents.erase(*uri) == 0) return;
    s.toPublish.erase(*uri);
    s.warnedNotUtf8.erase(*uri);
    // Closing clears the document's findings in the editor.
    if (!s.pullDiagnostics) Notify(s, "textDocument/publishDiagnostics", json{{"uri", *uri}, {"diagnostics", json::array()}});
}

// ---- code actions --------------------------------------------------------

size_t TextOffset(const LspServer& s, const LspDocument& doc, const json& position) {
    TextPosition p{position["line"].get<uint32_t>(), position["character"].get<uint32_t>()};
    return OffsetOf(doc.text, doc.starts, p, s.units);
}

json Edit(const LspServer& s, const LspDocument& doc, size_t begin, size_t end, const std::string& text) {
    return json{{"range", RangeOf(doc, begin, end, s.units)}, {"newText", text}};
}

// A place in the bytes lint read as an offset in the editor's text, by
// way of the line and column a finding's own place takes.
size_t TextOffsetOfByte(const LspServer& s, const LspDocument& doc, uint32_t offset) {
    const SourceText::Position p = doc.report.source.PositionOf(offset);
    return TextOffset(s, doc, PositionOfPlace(s, doc, p.line, p.column, offset));
}

// The edit lint made where its check fired, in the editor's text: its
// range in the client's units, its bytes decoded (lint makes a fix only of
// bytes that show as text).
json FixEdit(const LspServer& s, const LspDocument& doc, const LintFix& fix) {
    return Edit(s, doc, TextOffsetOfByte(s, doc, fix.begin), TextOffsetOfByte(s, doc, fix.end),
                ShownText(fix.replacement, s.charset));
}

json Action(const std::string& title, const json& diagnostic, const std::string& uri, json edit, bool preferred) {
    json action{{"title", title},
                {"kind", "quickfix"},
                {"diagnostics", json::array({diagnostic})},
                {"edit", {{"changes", {{uri, json::array({std::move(edit)})}}}}}};
    if (preferred) action["isPreferred"] = true;
    return action;
}

json CodeActions(const LspServer& s, LspDocument& doc, const json& params) {
    json actions = json::array();
    const json* range = Member(params, "range");
    uint32_t first = 0, last = UINT32_MAX;
    if (range != nullptr) {
        const json* start = Member(*range, "start");
        const json* end = Member(*range, "end");
        if (start) UnsignedMember(*start, "line", &first);
        if (end) UnsignedMember(*end, "line", &last);
    }
    for (const Diagnostic& d : doc.report.diagnostics) {
        json diagnostic = LspDiagnostic(s, doc, d);
        const uint32_t line = diagnostic["range"]["start"]["line"].get<uint32_t>();
        if (line < first || line > last) continue;
        const std::string name = InfoOf(d.check).name;
        if (d.fix) actions.push_back(Action(d.fix->title, diagnostic, doc.uri, FixEdit(s, doc, *d.fix), true));
        // The directives: before the statement the finding is in, or for the file.
        uint32_t statementLine = line;
        for (const StatementLine& st : doc.statements) {
            if (st.line <= line) statementLine = st.line;
        }
        if (statementLine < doc.starts.size()) {
            const size_t at = doc.starts[statementLine];
            size_t indent = at;
            while (indent < doc.text.size() && (doc.text[indent] == ' ' || doc.text[indent] == '\t')) ++indent;
            actions.push_back(Action(fmt::format("Disable {} for the next statement", name), diagnostic, doc.uri,
                                     Edit(s, doc, at, at, doc.text.substr(at, indent - at) + "; qtrc: disable=" + name + "\n"),
                                     false));
        }
        const size_t top = doc.text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        actions.push_back(Action(fmt::format("Disable {} for this file", name), diagnostic, doc.uri,
                                 Edit(s, doc, top, top, "; qtrc: disable-file=" + name + "\n"), false));
    }
    return actions;
}

// ---- requests -----------------------------------------------------------

json Capabilities(const LspServer& s) {
    json capabilities{
        {"positionEncoding", PositionUnitsName(s.units)},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}},
        {"semanticTokensProvider", {{"legend", {{"tokenTypes", SemanticTokenTypes()}, {"tokenModifiers", json::array()}}},
                                    {"full", true}}},
        {"inlayHintProvider", true},
        {"completionProvider", {{"triggerCharacters", json::array({"*", "=", ",", "\""})}}},
    };
    if (s.pullDiagnostics) {
        capabilities["diagnosticProvider"] = {{"interFileDependencies", false}, {"workspaceDiagnostics", false}};
    }
    return capabilities;
}

json Initialize(LspServer& s, const json& params) {
    const json* capabilities = Member(params, "capabilities");
    const json* general = capabilities ? Member(*capabilities, "general") : nullptr;
    const json* encodings = general ? Member(*general, "positionEncodings") : nullptr;
    s.units = PositionUnits::Utf16;
    if (encodings != nullptr && encodings->is_array()) {
        // The client's order is its preference.
        for (const json& e : *encodings) {
            if (!e.is_string()) continue;
            const std::string& name = e.get_ref<const std::string&>();
            if (name == "utf-8") s.units = PositionUnits::Utf8;
            else if (name == "utf-32") s.units = PositionUnits::Utf32;
            else if (name == "utf-16") s.units = PositionUnits::Utf16;
            else continue;
            break;
        }
    }
    const json* textDocument = capabilities ? Member(*capabilities, "textDocument") : nullptr;
    s.pullDiagnostics = textDocument != nullptr && Member(*textDocument, "diagnostic") != nullptr;
    const json* workspace = capabilities ? Member(*capabilities, "workspace") : nullptr;
    const json* configuration = workspace ? Member(*workspace, "configuration") : nullptr;
    s.canAskConfiguration = configuration != nullptr && configuration->is_boolean() && configuration->get<bool>();
    const json* diagnostics = workspace ? Member(*workspace, "diagnostics") : nullptr;
    const json* refresh = diagnostics ? Member(*diagnostics, "refreshSupport") : nullptr;
    s.canRefreshDiagnostics = refresh != nullptr && refresh->is_boolean() && refresh->get<bool>();
    if (const json* options = Member(params, "initializationOptions")) ApplySettings(s, *options);
    return json{{"capabilities", Capabilities(s)}, {"serverInfo", {{"name", "qtrc"}, {"version", QTRC_VERSION}}}};
}

// The open document and the offset a position request names; an error
// answered when there is none.
LspDocument* PositionTarget(LspServer& s, const json& id, const json& params, size_t* offset) {
    const std::string* uri = DocumentUri(params);
    const json* position = Member(params, "position");
    TextPosition p{};
    if (uri == nullptr || position == nullptr || !UnsignedMember(*position, "line", &p.line) ||
        !UnsignedMember(*position, "character", &p.character)) {
        RespondError(s, id, kInvalidParams, "expected textDocument.uri and position {line, character}");
        return nullptr;
    }
    auto it = s.documents.find(*uri);
    if (it == s.documents.end()) {
        RespondError(s, id, kInvalidParams, fmt::format("{} is not open", *uri));
        return nullptr;
    }
    Analyse(s, it->second);
    *offset = OffsetOf(it->second.text, it->second.starts, p, s.units);
    return &it->second;
}

void HandleRequest(LspServer& s, const std::string& method, const json& id, const json& params) {
    if (method == "initialize") {
        if (s.state != State::Waiting) return RespondError(s, id, kInvalidRequest, "initialize was already sent");
        json result = Initialize(s, params);
        s.state = State::Running;
        return Respond(s, id, result);
    }
    if (s.state == State::Waiting) return RespondError(s, id, kServerNotInitialized, "initialize comes first");
    if (s.state == State::ShutDown) {
        return RespondError(s, id, kInvalidRequest, fmt::format("{}: the server is shut down; only exit is left", method));
    }
    if (method == "shutdown") {
        s.state = State::ShutDown;
        s.shutDown = true;
        return Respond(s, id, nullptr);
    }
    const LspContext context{s.charset, s.units};
    size_t offset = 0;
    if (method == "textDocument/hover") {
        if (LspDocument* doc = PositionTarget(s, id, params, &offset)) Respond(s, id, HoverAt(*doc, offset, context));
        return;
    }
    if (method == "textDocument/completion") {
        if (LspDocument* doc = PositionTarget(s, id, params, &offset)) Respond(s, id, CompletionAt(*doc, offset, context));
        return;
    }
    if (method == "textDocument/definition") {
        if (LspDocument* doc = PositionTarget(s, id, params, &offset)) Respond(s, id, DefinitionAt(*doc, offset, context));
        return;
    }
    if (method == "textDocument/references") {
        if (LspDocument* doc = PositionTarget(s, id, params, &offset)) {
            const json* reference = Member(params, "context");
            const json* include = reference ? Member(*reference, "includeDeclaration") : nullptr;
            Respond(s, id, ReferencesAt(*doc, offset, include && include->is_boolean() && include->get<bool>(), context));
        }
        return;
    }
    if (method == "textDocument/documentSymbol" || method == "textDocument/diagnostic" ||
        method == "textDocument/codeAction" || method == "textDocument/semanticTokens/full" ||
        method == "textDocument/inlayHint") {
        const std::string* uri = DocumentUri(params);
        if (uri == nullptr) return RespondError(s, id, kInvalidParams, "expected textDocument.uri");
        auto it = s.documents.find(*uri);
        if (it == s.documents.end()) return RespondError(s, id, kInvalidParams, fmt::format("{} is not open", *uri));
        if (method == "textDocument/diagnostic") {
            return Respond(s, id, json{{"kind", "full"}, {"items", LspDiagnostics(s, it->second)}});
        }
        Analyse(s, it->second);
        if (method == "textDocument/codeAction") return Respond(s, id, CodeActions(s, it->second, params));
        if (method == "textDocument/semanticTokens/full") return Respond(s, id, SemanticTokens(it->second, context));
        if (method == "textDocument/inlayHint") return Respond(s, id, InlayHints(it->second, context));
        return Respond(s, id, DocumentSymbols(it->second, context));
    }
    RespondError(s, id, kMethodNotFound, fmt::format("{}: no such method", method));
}

void HandleNotification(LspServer& s, const std::string& method, const json& params) {
    if (method == "exit") {
        s.state = State::Ended;
        return;
    }
    if (s.state != State::Running) return;  // before initialize and after shutdown: dropped
    if (method == "initialized") return AskConfiguration(s);
    if (method == "textDocument/didOpen") return DidOpen(s, params);
    if (method == "textDocument/didChange") return DidChange(s, params);
    if (method == "textDocument/didClose") return DidClose(s, params);
    if (method == "workspace/didChangeConfiguration") {
        const json* settings = Member(params, "settings");
        const bool given = settings != nullptr && (Member(*settings, "qtrc") != nullptr || Member(*settings, "charset"));
        if (given) return ApplySettings(s, *settings);
        return AskConfiguration(s);
    }
    // didSave changes nothing: the open document's text is what counts.
    // Every other notification ($/cancelRequest included) needs nothing.
}

// A client's answer to a request of the server: the configuration.
void HandleResponse(LspServer& s, const json& message) {
    const json* result = Member(message, "result");
    if (result != nullptr && result->is_array() && !result->empty()) ApplySettings(s, (*result)[0]);
}

// The id a request carries, for an error about it: null when it has none usable.
json IdOf(const json& message) {
    const json* id = Member(message, "id");
    if (id != nullptr && (id->is_string() || id->is_number_integer())) return *id;
    return nullptr;
}

void HandleMessage(LspServer& s, const json& message, const std::set<json>& cancelled) {
    if (!message.is_object()) return RespondError(s, nullptr, kInvalidRequest, "a message is a JSON object");
    const std::string* version = StringMember(message, "jsonrpc");
    const json* id = Member(message, "id");
    const json* method = Member(message, "method");
    const bool idValid = id == nullptr || id->is_string() || id->is_number_integer();
    if (version == nullptr || *version != "2.0" || !idValid || (method != nullptr && !method->is_string())) {
        return RespondError(s, IdOf(message), kInvalidRequest, "not a JSON-RPC 2.0 message");
    }
    if (method == nullptr) {
        if (id != nullptr && (Member(message, "result") != nullptr || Member(message, "error") != nullptr)) {
            return HandleResponse(s, message);
        }
        return RespondError(s, IdOf(message), kInvalidRequest, "a request needs a method");
    }
    const json* params = Member(message, "params");
    // "params": null is no params: clients in the field send it with
    // shutdown and exit.
    if (params != nullptr && params->is_null()) params = nullptr;
    static const json kNoParams = json::object();
    if (params != nullptr && !params->is_object() && !params->is_array()) {
        if (id != nullptr) RespondError(s, *id, kInvalidParams, "params is an object or an array");
        return;
    }
    const std::string& name = method->get_ref<const std::string&>();
    if (id == nullptr) return HandleNotification(s, name, params ? *params : kNoParams);
    if (cancelled.count(*id) != 0 && s.state == State::Running) {
        return RespondError(s, *id, kRequestCancelled, "cancelled by the client");
    }
    HandleRequest(s, name, *id, params ? *params : kNoParams);
}


// The next message's body from the input, framed by its headers. False
// when the input holds no whole message yet.
enum class Framing { Message, NeedMore, Broken };

Framing NextBody(LspServer& s, std::string* body) {
    if (s.skipping > 0) {
        const size_t n = std::min(s.skipping, s.input.size());
        s.input.erase(0, n);
        s.skipping -= n;
        if (s.skipping > 0) return Framing::NeedMore;
    }
    if (s.bodyLength > 0) {
        // The header is read: wait for the whole body, without looking at it.
        if (s.input.size() < s.bodyLength) return Framing::NeedMore;
        *body = s.input.substr(0, s.bodyLength);
        s.input.erase(0, s.bodyLength);
        s.bodyLength = 0;
        return Framing::Message;
    }
    const size_t headerEnd = std::string_view(s.input).substr(0, kMaxHeader + 4).find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        if (s.input.size() <= kMaxHeader) return Framing::NeedMore;
        s.input.clear();
        s.framingError = kParseError;
        s.framingMessage = "no message header end (CR LF CR LF) in the input: input dropped";
        return Framing::Broken;
    }
    bool found = false, valid = true;
    size_t length = 0;
    for (size_t at = 0; at < headerEnd;) {
        size_t end = s.input.find("\r\n", at);
        if (end == std::string::npos || end > headerEnd) end = headerEnd;
        std::string line = s.input.substr(at, end - at);
        at = end + 2;
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon == std::string::npos ? line.size() : colon);
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (name != "content-length" || colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        valid = !value.empty() && value.size() <= 12 && value.find_first_not_of("0123456789") == std::string::npos;
        found = true;
        if (valid) length = std::stoull(value);
    }
    if (!found || !valid) {
        s.input.erase(0, headerEnd + 4);
        s.framingError = kParseError;
        s.framingMessage = "a message header without a valid Content-Length: message dropped";
        return Framing::Broken;
    }
    if (length > kMaxMessage) {
        s.input.erase(0, headerEnd + 4);
        s.skipping = length;
        s.framingError = kInvalidRequest;
        s.framingMessage = fmt::format("a message of {} bytes is more than the server takes ({}): skipped", length, kMaxMessage);
        return Framing::Broken;
    }
    s.input.erase(0, headerEnd + 4);
    if (length == 0) {
        body->clear();
        return Framing::Message;
    }
    s.bodyLength = length;
    return NextBody(s, body);
}

// A message read, or what was wrong with the bytes where one should be.
struct Incoming {
    json message;
    int error = 0;
    std::string why;
    bool notUtf8 = false;  // bytes that are no UTF-8 were read as U+FFFD
};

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

// An editor that sent a document's text in bytes that are no UTF-8 (a
// code page 932 file read as UTF-8, most likely) is told once per opening
// of the document: its findings and positions are off until it is reopened
// in its encoding.
void WarnNotUtf8(LspServer& s, const json& message) {
    const std::string* method = StringMember(message, "method");
    if (method == nullptr || (*method != "textDocument/didOpen" && *method != "textDocument/didChange")) return;
    const json* params = Member(message, "params");
    const std::string* uri = params ? DocumentUri(*params) : nullptr;
    if (uri == nullptr || !s.warnedNotUtf8.insert(*uri).second) return;
    Notify(s, "window/showMessage",
           json{{"type", 2},
                {"message", fmt::format("qtrc: {}: the editor sent text that is not UTF-8, and each such byte reads "
                                        "as U+FFFD. If the file is code page 932 (Shift-JIS), reopen it so: in VS "
                                        "Code \"Reopen with Encoding\", in Neovim \":edit ++enc=cp932\".",
                                        ShownName(*uri))}});
}

void ProcessInput(LspServer& s) {
    std::vector<Incoming> incoming;
    for (;;) {
        std::string body;
        Framing f = NextBody(s, &body);
        if (f == Framing::NeedMore) break;
        if (f == Framing::Broken) {
            incoming.push_back(Incoming{nullptr, s.framingError, s.framingMessage});
            continue;
        }
        json message = json::parse(body, nullptr, false);
        bool notUtf8 = false;
        if (std::string repaired; message.is_discarded() && RepairUtf8(body, &repaired)) {
            message = json::parse(repaired, nullptr, false);
            notUtf8 = !message.is_discarded();
        }
        if (message.is_discarded()) {
            incoming.push_back(Incoming{nullptr, kParseError, "the message is not JSON"});
            continue;
        }
        incoming.push_back(Incoming{std::move(message), 0, {}, notUtf8});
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
        server.input.append(data, size);
        ProcessInput(server);
    } catch (const std::exception&) {
        // Out of memory for a message: it is dropped, the server goes on.
        server.input.clear();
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

int RunLanguageServer(std::ostream& err) {
#ifdef _WIN32
    // Lengths count bytes: no CR LF translation either way.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::shared_ptr<LspServer> server = MakeLspServer();
    std::string out;
    char buffer[65536];
    for (;;) {
#ifdef _WIN32
        const int n = _read(0, buffer, sizeof buffer);
#else
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n < 0) {
            // A folder, a closed descriptor: no client can reach the server.
            err << "qtrc: lsp: standard input: cannot be read: " << std::strerror(errno) << '\n';
            return 2;
        }
        if (n == 0) {
            LspEndOfInput(*server, &out);
            break;
        }
        out.clear();
        const bool running = LspReceive(*server, buffer, static_cast<size_t>(n), &out);
        for (size_t done = 0; done < out.size();) {
#ifdef _WIN32
            const int w = _write(1, out.data() + done, static_cast<unsigned>(std::min<size_t>(out.size() - done, 1 << 20)));
#else
            const ssize_t w = write(1, out.data() + done, out.size() - done);
            if (w < 0 && errno == EINTR) continue;
#endif
            if (w <= 0) {
                err << "qtrc: lsp: standard output: cannot be written: the client is gone\n";
                return 1;
            }
            done += static_cast<size_t>(w);
        }
        if (!running) break;
    }
    return LspExitCode(*server);
}
