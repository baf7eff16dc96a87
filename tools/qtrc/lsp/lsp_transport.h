// qtrc lsp's transport: messages framed by their Content-Length headers
// in the bytes from the client, and the loop over standard input and
// output (RunLanguageServer, lsp_server.h). Internal to qtrc lsp.
#pragma once

#include <cstddef>
#include <string>

// The bytes from the client not yet taken as messages.
struct LspFraming {
    std::string input;
    size_t skipping = 0;    // bytes of an oversized message still to drop
    size_t bodyLength = 0;  // of the message whose header was read; 0: none
    int error = 0;          // what NextBody found wrong (a JSON-RPC error code), told in its turn
    std::string why;
};

enum class Framing { Message, NeedMore, Broken };

// The next message's body from the input, framed by its headers. NeedMore
// when the input holds no whole message yet; Broken when bytes were
// dropped, which framing.error and framing.why tell.
Framing NextBody(LspFraming& framing, std::string* body);
