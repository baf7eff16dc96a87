#include "lsp_page_link.h"

#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "dump_document.h"
#include "file_io.h"
#include "messages.h"

namespace {

uint64_t Fnv1a(const void* data, size_t size, uint64_t h = 14695981039346656037ull) {
    for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    return h;
}

// The last path segment of the document's URI, kept to characters that
// need no quoting in a file name or a URI.
std::string PageName(const std::string& uri) {
    std::string name = uri.substr(uri.find_last_of('/') + 1), kept;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        kept += plain ? c : '_';
    }
    return kept.empty() ? "description" : kept;
}

// A file URI for the path: every byte but unreserved ones and / and :
// percent-encoded; a Windows path gets its third slash.
std::string FileUri(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    std::string uri = text.empty() || text[0] != u8'/' ? "file:///" : "file://";
    for (char8_t c8 : text) {
        const unsigned char c = static_cast<unsigned char>(c8);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_' || c == '~' || c == '/' || c == ':';
        uri += plain ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
    }
    return uri;
}

}  // namespace

std::string StatementPageLink(const LspDocument& doc, uint32_t line, Charset charset) {
    if (doc.bytes.empty()) return "";
    // The bytes each page was last written from, by file.
    static std::map<std::string, uint64_t> written;
    // A folder of this user's own, so that no one else's link is written
    // through; each page replaced whole, so two servers never tear one.
    const std::string folder = PrivateTemporaryFolder("qtrc-pages");
    if (folder.empty()) return "";
    const std::string name = PageName(doc.uri);
    const std::string pageName = folder + "/" + fmt::format("{}-{:016x}.html", name, Fnv1a(doc.uri.data(), doc.uri.size()));
    const std::filesystem::path page(std::u8string(pageName.begin(), pageName.end()));
    const uint64_t bytes = Fnv1a(doc.bytes.data(), doc.bytes.size(), Fnv1a(&charset, sizeof charset));
    auto at = written.find(pageName);
    std::error_code error;
    if (at == written.end() || at->second != bytes || !std::filesystem::exists(page, error)) {
        const std::string html = DescriptionPage(name, doc.bytes, charset);
        if (html.empty()) return "";
        if (WriteOutputFile(pageName, Bytes(html.begin(), html.end())).failed) return "";
        written[pageName] = bytes;
    }
    return Localized("\n\n[Its bytes in the image]({}#line-{})", FileUri(page), line);
}
