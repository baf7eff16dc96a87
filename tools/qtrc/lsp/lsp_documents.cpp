// The document store: open, change and close, the analysis of a text,
// and the diagnostics pushed when it changed.
#include "lsp_documents.h"

#include <fmt/format.h>

#include "lsp_features.h"
#include "lsp_messages.h"
#include "lsp_session.h"
#include "messages.h"

// Keeps the open documents in step with the client and derives everything else from their text on
// demand. Opening or changing a document stores the text with its line starts and marks it stale;
// a request or a publish then passes through the analysis, which encodes, compiles and lints once
// and returns at once while the document is fresh. Diagnostics are cached as JSON text on top of
// that. When the client does not pull diagnostics, changed documents are queued in the server's
// toPublish set.
void AnalyseDocument(LspDocument& doc, const LspSettings& settings) {
    if (doc.fresh) return;
    doc.fresh = true;
    doc.diagnosticsFresh = false;
    doc.imageFresh = false;
    doc.unencodable.clear();
    // Filled by EncodeText with the places where text and bytes differ in length; ReadStatements
    // needs them to place in the text what the compiler finds in the bytes.
    std::vector<LengthChange> changes;
    doc.bytes = EncodeText(doc.text, settings.charset, &doc.unencodable, &changes);
    // The limit is on the encoded bytes, and a document of exactly that size is still analysed.
    // Past it, statements and report are emptied so that nothing of an earlier text remains.
    doc.tooLarge = doc.bytes.size() > kMaxDocumentBytes;
    doc.statements = doc.tooLarge ? std::vector<StatementLine>{} : ReadStatements(doc.bytes, changes, doc.starts);
    LintSettings lint;
    lint.disabled = settings.disabled;
    doc.report = doc.tooLarge ? LintReport{} : LintBytes(doc.bytes, settings.charset, lint);
}

namespace {

// The starts must be those of this very text, since all later position lookups combine the two.
void SetText(LspServer& s, LspDocument& doc, std::string text, std::vector<uint32_t> starts) {
    doc.text = std::move(text);
    doc.starts = std::move(starts);
    doc.fresh = false;
    if (!s.pullDiagnostics) s.toPublish.insert(doc.uri);
}

}  // namespace

void DidOpen(LspServer& s, const json& params) {
    const json* document = Member(params, "textDocument");
    const std::string* uri = document ? StringMember(*document, "uri") : nullptr;
    const std::string* text = document ? StringMember(*document, "text") : nullptr;
    if (uri == nullptr || text == nullptr) return Log(s, 2, _("didOpen without a document's uri and text: ignored"));
    // Opening a URI that is already in the map reuses its entry and replaces the text.
    LspDocument& doc = s.documents[*uri];
    doc.uri = *uri;
    const json* version = Member(*document, "version");
    doc.version = version != nullptr && version->is_number_integer() ? version->get<int64_t>() : 0;
    SetText(s, doc, *text, LineStarts(*text));
}

void DidChange(LspServer& s, const json& params) {
    const std::string* uri = DocumentUri(params);
    auto it = uri != nullptr ? s.documents.find(*uri) : s.documents.end();
    if (it == s.documents.end()) {
        return Log(s, 2, Localized("didChange for {}, which is not open: ignored", uri ? *uri : _("no document")));
    }
    LspDocument& doc = it->second;
    const json* changes = Member(params, "contentChanges");
    if (changes == nullptr || !changes->is_array()) return Log(s, 2, _("didChange without contentChanges: ignored"));
    // Text and line starts are moved out, so the document lacks them until SetText puts them back.
    // That is why a malformed change below continues the loop: a return would lose the text.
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
                Log(s, 2, _("didChange with a malformed range: that change is ignored"));
                continue;
            }
            // Positions refer to the text as the previous change left it, which is why the line
            // starts are made anew after each edit.
            size_t from = OffsetOf(text, starts, a, s.units), to = OffsetOf(text, starts, b, s.units);
            // A range given backwards is taken as the same span, since replace needs its start
            // first.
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
    // A publish still waiting for this URI has no document to report on any more.
    s.toPublish.erase(*uri);
    s.warnedNotUtf8.erase(*uri);
    // Closing clears the document's findings in the editor.
    if (!s.pullDiagnostics) Notify(s, "textDocument/publishDiagnostics", json{{"uri", *uri}, {"diagnostics", json::array()}});
}

const std::string& DiagnosticsOf(LspServer& s, LspDocument& doc) {
    AnalyseDocument(doc, s.settings);
    // Must follow AnalyseDocument, which clears diagnosticsFresh when it reads a new text. The
    // units count too, because the cached text holds character positions.
    if (!doc.diagnosticsFresh || doc.diagnosticsUnits != s.units) {
        doc.diagnostics = LspDiagnosticsText(doc, ContextOf(s));
        doc.diagnosticsUnits = s.units;
        doc.diagnosticsFresh = true;
    }
    return doc.diagnostics;
}

void Publish(LspServer& s, const std::string& uri) {
    auto it = s.documents.find(uri);
    if (it == s.documents.end()) {
        Notify(s, "textDocument/publishDiagnostics", json{{"uri", uri}, {"diagnostics", json::array()}});
        return;
    }
    // The message as Notify would write it, the diagnostics spliced in as
    // they were written once.
    std::string body = "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"diagnostics\":";
    // This is finished JSON text and goes in as it is; the URI is a plain string and has to be
    // quoted and escaped.
    body += DiagnosticsOf(s, it->second);
    body += ",\"uri\":";
    AppendJsonString(body, uri);
    body += ",\"version\":";
    body += std::to_string(it->second.version);
    body += "}}";
    SendBody(s, body);
}

namespace {

// The open document named URI, analysed; null after an error answer.
LspDocument* OpenDocument(LspServer& s, const json& id, const std::string& uri) {
    auto it = s.documents.find(uri);
    if (it == s.documents.end()) {
        RespondError(s, id, kInvalidParams, Localized("{} is not open", uri));
        return nullptr;
    }
    AnalyseDocument(it->second, s.settings);
    return &it->second;
}

}  // namespace

LspDocument* RequestedDocument(LspServer& s, const json& id, const json& params) {
    const std::string* uri = DocumentUri(params);
    if (uri == nullptr) {
        RespondError(s, id, kInvalidParams, _("expected textDocument.uri"));
        return nullptr;
    }
    return OpenDocument(s, id, *uri);
}

LspDocument* PositionTarget(LspServer& s, const json& id, const json& params, size_t* offset) {
    const std::string* uri = DocumentUri(params);
    const json* position = Member(params, "position");
    TextPosition p{};
    if (uri == nullptr || position == nullptr || !UnsignedMember(*position, "line", &p.line) ||
        !UnsignedMember(*position, "character", &p.character)) {
        RespondError(s, id, kInvalidParams, _("expected textDocument.uri and position {line, character}"));
        return nullptr;
    }
    LspDocument* doc = OpenDocument(s, id, *uri);
    // Left untouched when the document is not open; the error has been answered by then.
    if (doc != nullptr) *offset = OffsetOf(doc->text, doc->starts, p, s.units);
    return doc;
}
