// qtrc dump --format html, on the page's bytes: its model is dump's own
// JSON document, its spans cover the image as dump reads it, and no text
// of a description can end the data element or become markup.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#include <nlohmann/json.hpp>

#include "dump_html.h"
#include "example_descriptions.h"
#include "lsp_documents.h"
#include "lsp_features.h"
#include "lsp_page_link.h"
#include "lsp_settings.h"
#include "lsp_text.h"
#include "page_fixtures.h"
#include "qtrc_test_support.h"

namespace {

using nlohmann::ordered_json;

constexpr char kModelStart[] = "<script type=\"application/json\" id=\"model\">";

// The model element's text, as the page's script reads it.
std::string ModelText(const std::string& page) {
    size_t begin = page.find(kModelStart);
    if (begin == std::string::npos) return "";
    begin += sizeof kModelStart - 1;
    return page.substr(begin, page.find("</script>", begin) - begin);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string Bytes(const unsigned char* bytes, size_t size) { return std::string(bytes, bytes + size); }

struct PageCase {
    std::string name;
    std::string bytes;
};

std::vector<PageCase> PageCases() {
    std::vector<PageCase> cases;
    for (size_t i = 0; i < kExampleDescriptionCount; ++i) {
        cases.push_back({kExampleDescriptions[i].Name,
                         Bytes(kExampleDescriptions[i].Bytes, kExampleDescriptions[i].Size)});
    }
    cases.push_back({"escaping.txt", Bytes(kPage_escaping, sizeof kPage_escaping)});
    cases.push_back({"japanese.txt", Bytes(kPage_japanese, sizeof kPage_japanese)});
    return cases;
}

// Every description, and its image given as an image: the page's "dump"
// is what `dump --format json --hex` writes, and its spans lay the image
// out end to end with the lines dump gives each value.
TEST(DumpPage, ModelIsDumpsDocumentAndSpansCoverTheImage) {
    TestFolder folder;
    for (const PageCase& c : PageCases()) {
        SCOPED_TRACE(c.name);
        const std::string description = folder.Write(c.name, c.bytes);
        const std::string image = folder.Path(c.name + ".QTC");
        ASSERT_EQ(RunQtrc({"compile", description, "-o", image}).code, 0);
        for (const std::string& input : {description, image}) {
            SCOPED_TRACE(input);
            QtrcRun page = RunQtrc({"dump", "--format", "html", "--no-cache", input});
            ASSERT_EQ(page.code, 0) << page.err;
            EXPECT_EQ(page.err, "");
            QtrcRun json = RunQtrc({"dump", "--format", "json", "--hex", "--no-cache", input});
            ASSERT_EQ(json.code, 0);
            const ordered_json model = ordered_json::parse(ModelText(page.out));
            EXPECT_EQ(model["dump"], ordered_json::parse(json.out));

            // Spans in order, without gaps or overlaps, over every byte.
            const ordered_json& dump = model["dump"];
            uint32_t at = 0;
            for (const auto& s : model["page"]["spans"]) {
                EXPECT_EQ(s["begin"], at) << s["name"];
                EXPECT_LT(s["begin"].get<uint32_t>(), s["end"].get<uint32_t>()) << s["name"];
                at = s["end"];
            }
            EXPECT_EQ(at, dump["length"].get<uint32_t>());
            // A header field's span has dump's value line; an entry's
            // values and text the entry's line.
            auto span = [&model](const std::string& name) {
                for (const auto& s : model["page"]["spans"]) {
                    if (s["name"] == name) return s;
                }
                return ordered_json();
            };
            for (const auto& field : dump["header"]) {
                const ordered_json s = span(field["name"]);
                EXPECT_EQ(s["begin"], field["offset"]);
                EXPECT_EQ(s["line"], field.value("line", ordered_json()));
            }
            for (const auto& item : dump["items"]) {
                for (const auto& e : item["entries"]) {
                    if (!e.contains("text") || e["text"].is_null()) continue;
                    ordered_json text;
                    for (const auto& s : model["page"]["spans"]) {
                        if (s["kind"] == "text" && s["begin"] == e["textOffset"]) text = s;
                    }
                    ASSERT_FALSE(text.is_null()) << item["name"] << " at " << e["offset"];
                    EXPECT_EQ(text["value"], "\"" + e["text"].get<std::string>() + "\"");
                    EXPECT_EQ(text["line"], e.value("line", ordered_json()));
                }
            }
            // The page needs nothing from outside itself.
            for (const char* reference : {"src=\"", "href=", "url(", "@import", "http:", "https:"}) {
                EXPECT_EQ(page.out.find(reference), std::string::npos) << reference;
            }
        }
    }
}

// Texts made of markup, script, references, control bytes and Shift-JIS
// characters whose trail byte is \ or |: in the data element none of < >
// & is left, so only the template's own </script> ends an element, and
// the texts read back as dump shows them.
TEST(DumpPage, TextsStayTextInTheDataElement) {
    TestFolder folder;
    const std::string path = folder.Write("x&y'z.txt", Bytes(kPage_escaping, sizeof kPage_escaping));
    QtrcRun page = RunQtrc({"dump", "--format", "html", "--no-cache", path});
    ASSERT_EQ(page.code, 0) << page.err;
    const std::string model = ModelText(page.out);
    for (const char* raw : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        EXPECT_EQ(model.find(raw), std::string::npos) << raw;
    }
    EXPECT_EQ(Count(page.out, "</script"), 2u);
    EXPECT_EQ(Count(page.out, "<script"), 2u);
    EXPECT_NE(page.out.find("<title>qtrc dump: qtrc_DumpPage_TextsStayTextInTheDataElement/x&amp;y&#39;z.txt</title>"),
              std::string::npos);
    const ordered_json parsed = ordered_json::parse(model);
    std::vector<std::string> values;
    for (const auto& s : parsed["page"]["spans"]) values.push_back(s["value"]);
    for (const char* shown : {R"("</script><script>window.injected=1</script>")",
                              R"("<img src=x onerror=window.injected=2>")", R"("A &amp; B & <b>bold</b> ]]> 'q'")",
                              R"("ctl \x01\x1B[31m\x7F end")", "\"\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x82\xBD\xE3\x83\x9D \\\\ |\""}) {
        EXPECT_NE(std::find(values.begin(), values.end(), shown), values.end()) << shown;
    }
    EXPECT_EQ(parsed["page"]["lines"][7], "*InputSlot \"\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x82\xBD\xE3\x83\x9D \\ |\" 3");
}

TEST(DumpPage, ScriptSafeJsonEscapesWhatCouldEndTheElement) {
    struct Case {
        std::string text, written;
    } cases[] = {
        {"</script>", R"("\u003c/script\u003e")"},
        {"a&b", R"("a\u0026b")"},
        {"<!--", R"("\u003c!--")"},
        {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
        {"\xE2\x80\xA7 \xE3\x81\x82", "\"\xE2\x80\xA7 \xE3\x81\x82\""},  // neighbours stay as they are
        {"quote \" and \\", R"("quote \" and \\")"},
    };
    for (const Case& c : cases) {
        const std::string written = ScriptSafeJson(ordered_json(c.text));
        EXPECT_EQ(written, c.written) << c.text;
        EXPECT_EQ(ordered_json::parse(written), ordered_json(c.text)) << c.text;
    }
    EXPECT_EQ(HtmlEscaped("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
}

// A page is one file's: several files are a usage error, and no page at all.
TEST(DumpPage, SeveralFilesAreRefused) {
    TestFolder folder;
    const std::string a = folder.Write("a.txt", kOfficePrinter), b = folder.Write("b.txt", kOfficePrinter);
    QtrcRun run = RunQtrc({"dump", "--format", "html", "--no-cache", a, b});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qtrc: dump: usage: --format html takes one file and writes its page to standard output (run "
                       "it once for each file)\n");
    EXPECT_EQ(RunQtrc({"dump", "--format", "HTML", "--no-cache", a}).code, 0);
}

// An unsound image is still drawn, with verify's problems; values no
// line set and texts that fill their room say so.
TEST(DumpPage, ProblemsUnsetFieldsAndFullTextsAreMarked) {
    TestFolder folder;
    const std::string full(79, 'x');
    const std::string path =
        folder.Write("full.txt", "*Version 2\n*InputSlot \"" + full + "\" 1\n*InputSlot \"short\" 2\n");
    const ordered_json model =
        ordered_json::parse(ModelText(RunQtrc({"dump", "--format", "html", "--no-cache", path}).out));
    for (const auto& s : model["page"]["spans"]) {
        if (s["name"] == "InputSlot[0].Name") {
            EXPECT_EQ(s["note"], "fills its room: a longer text in the description is cut to it");
        }
        if (s["name"] == "InputSlot[1].Name") {
            EXPECT_EQ(s["note"], "");
        }
        if (s["name"] == "PPM") {
            EXPECT_EQ(s["note"], "unset: no statement set it, so it keeps zero");
        }
        if (s["name"] == "InputSlotOffset") {
            EXPECT_EQ(s["note"], "an offset: the compiler places it, no line");
        }
        if (s["name"] == "InputSlot[0].TextOffset") {
            EXPECT_TRUE(s["line"].is_null());
        }
    }
    EXPECT_EQ(model["page"]["problems"], ordered_json::array());

    // The same image with its first text's offset past the end.
    const std::string image = folder.Path("full.QTC");
    ASSERT_EQ(RunQtrc({"compile", path, "-o", image}).code, 0);
    std::string bytes = ReadBytes(image);
    uint32_t textOffsetAt = 0;
    for (const auto& s : model["page"]["spans"]) {
        if (s["name"] == "InputSlot[0].TextOffset") textOffsetAt = s["begin"];
    }
    ASSERT_NE(textOffsetAt, 0u);
    const uint32_t outside = static_cast<uint32_t>(bytes.size()) + 8;
    for (int i = 0; i < 4; ++i) bytes[textOffsetAt + i] = static_cast<char>(outside >> (8 * i));
    folder.Write("bad.QTC", bytes);
    QtrcRun bad = RunQtrc({"dump", "--format", "html", folder.Path("bad.QTC")});
    EXPECT_EQ(bad.code, kExitProblems);
    const ordered_json badModel = ordered_json::parse(ModelText(bad.out));
    ASSERT_FALSE(badModel["page"]["problems"].empty());
    EXPECT_FALSE(badModel["page"]["description"]);
    EXPECT_EQ(badModel["page"]["lines"], ordered_json::array());
}


// The file a file: URI names, without its #fragment.
std::filesystem::path PathOf(std::string uri) {
    uri = uri.substr(std::string("file://").size(), uri.find('#') - std::string("file://").size());
#ifdef _WIN32
    uri = uri.substr(1);  // /C:/...
#endif
    std::string path;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%') {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// The hover on a keyword links to the statement's line in the page of
// the document as the server holds it, when asked for; otherwise the
// hover is as it was.
TEST(DumpPage, LanguageServerHoverLinksToTheStatementsPlace) {
    LspDocument doc;
    // A folder of this process's own in the URI: the page's name follows the
    // whole URI, so two runs of this test at once never share a page.
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    doc.uri = "file:///folder/" + std::to_string(process) + "/office%20page.txt";
    doc.text = kOfficePrinter;
    doc.starts = LineStarts(doc.text);
    AnalyseDocument(doc, LspSettings{Charset::Cp932, {}});
    const size_t ppm = doc.text.find("*PPM") + 1;
    bool pageLinks = false;
    auto hover = [&doc, ppm, &pageLinks] {
        return HoverAt(doc, ppm, LspContext{Charset::Cp932, PositionUnits::Utf16, pageLinks})["contents"]["value"].get<std::string>();
    };
    const std::string plain = hover();
    EXPECT_EQ(plain.find("qtrc-pages"), std::string::npos);

    pageLinks = true;
    const std::string linked = hover();
    ASSERT_EQ(linked.substr(0, plain.size()), plain);
    const std::string link = linked.substr(plain.size());
    const size_t open = link.find("](file://");
    ASSERT_EQ(link.find("\n\n[Its bytes in the image]("), 0u) << link;
    ASSERT_NE(open, std::string::npos) << link;
    const std::string uri = link.substr(open + 2, link.size() - open - 3);
    EXPECT_NE(uri.find("/qtrc-pages"), std::string::npos) << uri;  // the user's own folder of pages
    EXPECT_NE(uri.find("/office_20page.txt-"), std::string::npos) << uri;
    EXPECT_EQ(uri.substr(uri.size() - 7), "#line-4") << uri;  // *PPM is the fourth line
    const std::string page = ReadBytes(PathOf(uri).string());
    const ordered_json model = ordered_json::parse(ModelText(page));
    EXPECT_EQ(model["page"]["lines"][3], "*PPM 16");
    EXPECT_EQ(model["dump"]["lines"], true);
    for (const auto& s : model["page"]["spans"]) {
        if (s["name"] == "PPM") {
            EXPECT_EQ(s["line"], 4);
        }
    }
    std::filesystem::remove(PathOf(uri));

#ifndef _WIN32
    // A folder of that name that is a link, or open to others, is no
    // place of the user's own: no page is written there, no link given.
    TestFolder folder;
    const std::string temporary = std::filesystem::absolute(folder.Path("")).string();
    const std::string own = temporary + "/qtrc-pages-" + std::to_string(geteuid());
    const char* before = getenv("TMPDIR");
    const std::string kept = before != nullptr ? before : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    std::filesystem::create_directory(temporary + "/elsewhere");
    std::filesystem::create_directory_symlink(temporary + "/elsewhere", own);
    EXPECT_EQ(hover(), plain) << "through a link";
    std::filesystem::remove(own);
    std::filesystem::create_directory(own);
    std::filesystem::permissions(own, std::filesystem::perms::all);
    EXPECT_EQ(hover(), plain) << "open to others";
    EXPECT_TRUE(std::filesystem::is_empty(temporary + "/elsewhere"));
    EXPECT_TRUE(std::filesystem::is_empty(own));
    if (before != nullptr) setenv("TMPDIR", kept.c_str(), 1);
    else unsetenv("TMPDIR");
#endif
}

}  // namespace
