// The methods: one row for each request and each notification the server
// takes, and the handlers of the requests.
#include "lsp_methods.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "lsp_documents.h"
#include "lsp_features.h"
#include "lsp_messages.h"
#include "lsp_session.h"
#include "lsp_settings.h"
#include "messages.h"

namespace {

using State = LspServer::State;

// Routes a client's message by its method name through one of two tables to a handler. The
// initialize handler settles the language, position units, client abilities and settings in the
// shared LspServer; the capabilities sent back are built from these, so they come last. Later
// handlers find the document in params, hand it with ContextOf(s) to a feature function and send
// the result under the request's id. HandleRequest and HandleNotification check the server's state
// before a handler runs, and the initialize, shutdown and exit handlers move that state on.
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
        {"documentFormattingProvider", true},
        {"documentRangeFormattingProvider", true},
        {"completionProvider", {{"triggerCharacters", json::array({"*", "=", ",", "\""})}}},
    };
    // Offered only to a client that pulls. For the others, changed documents are queued in
    // toPublish and their findings pushed.
    if (s.pullDiagnostics) {
        capabilities["diagnosticProvider"] = {{"interFileDependencies", false}, {"workspaceDiagnostics", false}};
    }
    return capabilities;
}

// The client's user interface language (`locale`, "ja", "en-US"), when
// qtrc has a catalog for it; else, and without one, the environment's.
// Set anew by every initialize, so a server never keeps an earlier one's.
void ChooseLanguage(LspServer& s, const json& params) {
    const std::string* locale = StringMember(params, "locale");
    // SetMessageLanguage returning false means the locale was not taken, and the environment's
    // language is set below.
    if (locale != nullptr && !locale->empty() && SetMessageLanguage(*locale)) return;
    // Set before the log line, so that the line is itself written in the language it names.
    SetMessageLanguage("");
    if (locale != nullptr && !locale->empty()) {
        Log(s, 3, Localized("qtrc has no messages in the client's language '{}': they are in '{}', as the environment says",
                            *locale, MessageLanguage()));
    }
}

// The order matters: the language first, since ApplySettings may log localized warnings; then the
// client's abilities, which ApplySettings reads; the capabilities at the end, from the units and
// the pull mode chosen here.
json Initialize(LspServer& s, const json& params) {
    ChooseLanguage(s, params);
    const json* capabilities = Member(params, "capabilities");
    const json* general = capabilities ? Member(*capabilities, "general") : nullptr;
    const json* encodings = general ? Member(*general, "positionEncodings") : nullptr;
    // UTF-16 is the protocol's default, and it stays when the client sends no list or names no
    // encoding known here.
    s.units = PositionUnits::Utf16;
    if (encodings != nullptr && encodings->is_array()) {
        // The client's order is its preference.
        for (const json& e : *encodings) {
            // Entries that are not strings, and unknown names, are passed over; the first known
            // name wins. ["utf-7", "utf-8", "utf-16"] gives Utf8.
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
    // That the client names the ability is enough, whatever the value holds. The two flags below
    // must be a boolean true, and their type is tested first because get<bool> throws on another
    // one.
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

// The table lets initialize through in any state, so the handler itself turns down a second one.
// The state becomes Running only after Initialize has returned: if it throws, HandleNext answers
// an internal error and the server still waits for an initialize.
void OnInitialize(LspServer& s, const json& id, const json& params) {
    if (s.state != State::Waiting) return RespondError(s, id, kInvalidRequest, _("initialize was already sent"));
    json result = Initialize(s, params);
    s.state = State::Running;
    Respond(s, id, result);
}

void OnShutdown(LspServer& s, const json& id, const json&) {
    s.state = State::ShutDown;
    // Kept apart from the state, because exit overwrites ShutDown with Ended and LspExitCode still
    // has to tell whether a shutdown came before.
    s.shutDown = true;
    Respond(s, id, nullptr);
}

// The handlers for a position share this shape: PositionTarget finds the document and the offset
// from params, and when it gives null the handler sends nothing more.
void OnHover(LspServer& s, const json& id, const json& params) {
    size_t offset = 0;
    if (LspDocument* doc = PositionTarget(s, id, params, &offset)) Respond(s, id, HoverAt(*doc, offset, ContextOf(s)));
}

void OnCompletion(LspServer& s, const json& id, const json& params) {
    size_t offset = 0;
    if (LspDocument* doc = PositionTarget(s, id, params, &offset)) Respond(s, id, CompletionAt(*doc, offset, ContextOf(s)));
}

void OnDefinition(LspServer& s, const json& id, const json& params) {
    size_t offset = 0;
    if (LspDocument* doc = PositionTarget(s, id, params, &offset)) Respond(s, id, DefinitionAt(*doc, offset, ContextOf(s)));
}

void OnReferences(LspServer& s, const json& id, const json& params) {
    size_t offset = 0;
    LspDocument* doc = PositionTarget(s, id, params, &offset);
    if (doc == nullptr) return;
    const json* reference = Member(params, "context");
    const json* include = reference ? Member(*reference, "includeDeclaration") : nullptr;
    // An includeDeclaration that is missing or no boolean counts as false.
    Respond(s, id, ReferencesAt(*doc, offset, include && include->is_boolean() && include->get<bool>(), ContextOf(s)));
}

void OnDocumentSymbol(LspServer& s, const json& id, const json& params) {
    if (LspDocument* doc = RequestedDocument(s, id, params)) Respond(s, id, DocumentSymbols(*doc, ContextOf(s)));
}

// DiagnosticsOf gives JSON text already, so the answer is put together as a string instead of
// parsing that text into a json value and writing it out again.
void OnDiagnostic(LspServer& s, const json& id, const json& params) {
    LspDocument* doc = RequestedDocument(s, id, params);
    if (doc == nullptr) return;
    // The answer as Respond would write it, around the diagnostics written once.
    std::string body = "{\"id\":";
    // With the replace handler, bytes in a string id that are not UTF-8 become replacement
    // characters; the default handler would throw.
    body += id.dump(-1, ' ', false, json::error_handler_t::replace);
    body += ",\"jsonrpc\":\"2.0\",\"result\":{\"items\":";
    body += DiagnosticsOf(s, *doc);
    body += ",\"kind\":\"full\"}}";
    SendBody(s, body);
}

void OnCodeAction(LspServer& s, const json& id, const json& params) {
    if (LspDocument* doc = RequestedDocument(s, id, params)) Respond(s, id, CodeActions(*doc, params, ContextOf(s)));
}

void OnSemanticTokens(LspServer& s, const json& id, const json& params) {
    if (LspDocument* doc = RequestedDocument(s, id, params)) Respond(s, id, SemanticTokens(*doc, ContextOf(s)));
}

// Only the document is taken from params: the hints are for the whole of it, whatever range the
// client asked about.
void OnInlayHint(LspServer& s, const json& id, const json& params) {
    if (LspDocument* doc = RequestedDocument(s, id, params)) Respond(s, id, InlayHints(*doc, ContextOf(s)));
}

// A refused format answers no edits and tells the user why in a warning:
// both VS Code and Neovim show one, where an error answer reads as the
// server failing.
void AnswerFormatting(LspServer& s, const json& id, FormattingAnswer answer) {
    if (!answer.refusal.empty()) {
        // Type 2 is the protocol's Warning. The notification does not stand in for the answer, so
        // the request is still answered below.
        Notify(s, "window/showMessage", json{{"type", 2}, {"message", "qtrc: " + answer.refusal}});
    }
    Respond(s, id, std::move(answer.edits));
}

void OnFormatting(LspServer& s, const json& id, const json& params) {
    // The client's FormattingOptions are not read: the shape is the formatter's own.
    if (LspDocument* doc = RequestedDocument(s, id, params)) AnswerFormatting(s, id, FormattingEdits(*doc, nullptr, ContextOf(s)));
}

// The range is checked before the document is looked up, so a malformed request gets this error
// alone, whether or not its document is open.
void OnRangeFormatting(LspServer& s, const json& id, const json& params) {
    const json* range = Member(params, "range");
    const json* start = range ? Member(*range, "start") : nullptr;
    const json* end = range ? Member(*range, "end") : nullptr;
    TextPosition a{}, b{};
    // The null tests must stay in front: the calls after them dereference start and end.
    if (start == nullptr || end == nullptr || !UnsignedMember(*start, "line", &a.line) ||
        !UnsignedMember(*start, "character", &a.character) || !UnsignedMember(*end, "line", &b.line) ||
        !UnsignedMember(*end, "character", &b.character)) {
        return RespondError(s, id, kInvalidParams, _("expected textDocument.uri and range {start, end}"));
    }
    LspDocument* doc = RequestedDocument(s, id, params);
    if (doc == nullptr) return;
    // Lines and characters become offsets in the document's text, counted in the units agreed at
    // initialize.
    FormatRange offsets{OffsetOf(doc->text, doc->starts, a, s.units), OffsetOf(doc->text, doc->starts, b, s.units)};
    // A selection made backwards is turned round: start 5:0 and end 2:0 format the text from 2:0
    // to 5:0.
    if (offsets.end < offsets.begin) std::swap(offsets.begin, offsets.end);
    AnswerFormatting(s, id, FormattingEdits(*doc, &offsets, ContextOf(s)));
}

// A request's row. The handler gets the id because it has to see that one answer goes out under
// it.
struct RequestMethod {
    const char* name;
    void (*handle)(LspServer& s, const json& id, const json& params);
    bool anyState;  // answered before and after initialize; the others only while running
};

// Since shutdown is not marked anyState, one sent before initialize is refused, and so is a second
// one. A new request needs its row here and, where the protocol has one, its entry in
// Capabilities.
constexpr RequestMethod kRequests[] = {
    {"initialize", OnInitialize, true},
    {"shutdown", OnShutdown, false},
    {"textDocument/hover", OnHover, false},
    {"textDocument/completion", OnCompletion, false},
    {"textDocument/definition", OnDefinition, false},
    {"textDocument/references", OnReferences, false},
    {"textDocument/documentSymbol", OnDocumentSymbol, false},
    {"textDocument/diagnostic", OnDiagnostic, false},
    {"textDocument/codeAction", OnCodeAction, false},
    {"textDocument/semanticTokens/full", OnSemanticTokens, false},
    {"textDocument/inlayHint", OnInlayHint, false},
    {"textDocument/formatting", OnFormatting, false},
    {"textDocument/rangeFormatting", OnRangeFormatting, false},
};

// Taken in any state, so a client can end a server it never initialized. LspHandleNext then drops
// the messages still waiting.
void OnExit(LspServer& s, const json&) { s.state = State::Ended; }

// The configuration is asked for here and not in Initialize, because the protocol lets the server
// send requests only after initialize is answered.
void OnInitialized(LspServer& s, const json&) { AskConfiguration(s); }

struct NotificationMethod {
    const char* name;
    void (*handle)(LspServer& s, const json& params);
    bool anyState;  // taken before initialize and after shutdown; the others are dropped then
};

// didSave changes nothing: the open document's text is what counts. Every
// other notification ($/cancelRequest included) needs nothing.
constexpr NotificationMethod kNotifications[] = {
    {"exit", OnExit, true},
    {"initialized", OnInitialized, false},
    {"textDocument/didOpen", DidOpen, false},
    {"textDocument/didChange", DidChange, false},
    {"textDocument/didClose", DidClose, false},
    {"workspace/didChangeConfiguration", DidChangeConfiguration, false},
};

// Names are compared whole and with case. The result points into the table itself, which lasts as
// long as the program; null means no row.
template <typename Row, size_t N>
const Row* RowOf(const Row (&rows)[N], const std::string& method) {
    for (const Row& row : rows) {
        if (method == row.name) return &row;
    }
    return nullptr;
}

}  // namespace

void HandleRequest(LspServer& s, const std::string& method, const json& id, const json& params) {
    const RequestMethod* row = RowOf(kRequests, method);
    // The state is tested before the name, so an unknown method gets "not initialized" before
    // initialize, "shut down" after shutdown, and "no such method" while running. Ended needs no
    // case: LspHandleNext handles no message then.
    if (row == nullptr || !row->anyState) {
        if (s.state == State::Waiting) return RespondError(s, id, kServerNotInitialized, _("initialize comes first"));
        if (s.state == State::ShutDown) {
            return RespondError(s, id, kInvalidRequest, Localized("{}: the server is shut down; only exit is left", method));
        }
    }
    if (row == nullptr) return RespondError(s, id, kMethodNotFound, Localized("{}: no such method", method));
    row->handle(s, id, params);
}

void HandleNotification(LspServer& s, const std::string& method, const json& params) {
    const NotificationMethod* row = RowOf(kNotifications, method);
    // A notification has no id to answer, so an unknown one is dropped in silence, not refused as
    // a request is.
    if (row == nullptr) return;
    if (!row->anyState && s.state != State::Running) return;  // before initialize and after shutdown: dropped
    row->handle(s, params);
}

// A client's answer to a request of the server: the configuration.
void HandleResponse(LspServer& s, const json& message) { TakeConfiguration(s, message); }
