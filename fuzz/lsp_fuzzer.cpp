// The language server's message loop. The first byte chooses the road:
// even, the rest is the raw byte stream a client sends, cut into pieces
// at the bytes' own choice; odd, the rest is a document's text, opened
// after initialize and asked about at places the bytes choose (hover,
// completion, definition, references, symbols, code actions, tokens,
// hints), then edited. Either way every byte the server writes must be
// Content-Length framing around a JSON-RPC 2.0 message, and it must
// never crash.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_files.h"
#include "lsp_server.h"

namespace {

using nlohmann::json;

// The length counts the bytes of the dumped body, so a body of {} is framed as "Content-Length:
// 2", a blank line and {}. Document text comes from raw fuzz bytes and may be invalid UTF-8; the
// replace handler substitutes such bytes where the default would throw.
std::string Framed(const json& message) {
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Walks the output one message at a time, with at on the first byte of a header. Empty output
// passes; a message cut short does not, so callers must pass whole messages.
void CheckOutput(const std::string& out) {
    size_t at = 0;
    while (at < out.size()) {
        static const char kHeader[] = "Content-Length: ";
        if (out.compare(at, sizeof kHeader - 1, kHeader) != 0) Broken("output without a Content-Length header");
        const size_t end = out.find("\r\n\r\n", at);
        if (end == std::string::npos) Broken("output header without its end");
        // For "Content-Length: 17" at offset 0 the prefix takes 16 bytes and end is 18, which
        // leaves "17". A second header field would land in digits too and fail the next check.
        const std::string digits = out.substr(at + sizeof kHeader - 1, end - at - (sizeof kHeader - 1));
        // Checked before std::stoul, which throws on an empty string and would let a sign or
        // leading spaces through.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) Broken("a bad length");
        const size_t length = std::stoul(digits);
        if (end + 4 + length > out.size()) Broken("a body shorter than its length");
        // With exceptions off, malformed JSON gives a discarded value, which is_object() then
        // rejects.
        const json message = json::parse(out.substr(end + 4, length), nullptr, false);
        if (!message.is_object() || message.value("jsonrpc", "") != "2.0") Broken("a body that is no JSON-RPC 2.0 message");
        // The inequality acts as an exclusive or: a response carries either result or error, not
        // both.
        const bool response = message.contains("id") && (message.contains("result") != message.contains("error"));
        // No id is asked for here, so notifications pass as well.
        const bool request = message.contains("method") && message["method"].is_string();
        if (!response && !request) Broken("neither a response nor a request nor a notification");
        at = end + 4 + length;
    }
}

// A null params is sent as "params": null, as for shutdown.
json Request(int id, const char* method, json params) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json Notification(const char* method, json params) {
    return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::shared_ptr<LspServer> server = MakeLspServer();
    std::string out;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        // Pieces of 1 to 64 bytes, their lengths from the first byte.
        const size_t piece = 1 + (data[0] >> 2);
        // Cuts can fall inside a header or body, so the server must keep partial input between
        // calls. A first byte of 10 gives pieces of 3: 8 bytes arrive as 3, 3 and 2.
        for (size_t at = 0; at < rest.size(); at += piece) {
            out.clear();
            const bool running = LspReceive(*server, rest.data() + at, std::min(piece, rest.size() - at), &out);
            CheckOutput(out);
            // Once the server stops, the remaining bytes and the end of input are not delivered.
            if (!running) return 0;
        }
    } else {
        static const char* const kEncodings[] = {"utf-8", "utf-16", "utf-32"};
        const json uri = "file:///fuzz.txt";
        // A first byte of 11 picks utf-32 (5 % 3 = 2) and, with bit 3 set, the utf-8 charset.
        std::string in = Framed(Request(1, "initialize", {{"capabilities", {{"general", {{"positionEncodings", {kEncodings[(data[0] >> 1) % 3]}}}}}},
                                                          {"initializationOptions", {{"charset", data[0] & 8 ? "utf-8" : "cp932"}}}}));
        in += Framed(Notification("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "qtr"}, {"version", 1}, {"text", rest}}}}));
        int id = 2;
        // Each pair of text bytes doubles as a line and a character, for 16 queries at most;
        // places may lie outside the document. The casts keep bytes above 127 from giving negative
        // remainders.
        for (size_t i = 0; i + 1 < rest.size() && i < 32; i += 2) {
            const json at{{"textDocument", {{"uri", uri}}},
                          {"position", {{"line", static_cast<uint8_t>(rest[i]) % 24}, {"character", static_cast<uint8_t>(rest[i + 1]) % 48}}}};
            static const char* const kMethods[] = {"textDocument/hover", "textDocument/completion", "textDocument/definition",
                                                   "textDocument/references"};
            in += Framed(Request(id++, kMethods[i / 2 % 4], at));
        }
        // The inlay hint and code action requests carry no range, so the server meets incomplete
        // params there.
        const json document{{"textDocument", {{"uri", uri}}}};
        in += Framed(Request(id++, "textDocument/documentSymbol", document));
        in += Framed(Request(id++, "textDocument/semanticTokens/full", document));
        in += Framed(Request(id++, "textDocument/inlayHint", document));
        in += Framed(Request(id++, "textDocument/codeAction", document));
        in += Framed(Notification("textDocument/didChange",
                                  {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                   {"contentChanges", {{{"range", {{"start", {{"line", 0}, {"character", data[0] % 7}}},
                                                                   {"end", {{"line", 1}, {"character", 0}}}}},
                                                        {"text", rest.substr(0, 9)}}}}}));
        in += Framed(Request(id++, "shutdown", nullptr));
        in += Framed(Notification("exit", nullptr));
        // The whole session arrives in one call, so its many messages must be split apart by their
        // framing alone.
        LspReceive(*server, in.data(), in.size(), &out);
        CheckOutput(out);
    }
    out.clear();
    LspEndOfInput(*server, &out);
    CheckOutput(out);
    return 0;
}
