// qtrc given the wrong things, through every command: each run ends with
// the documented exit code, a failure is one line naming the file and the
// reason, machine output stays valid UTF-8, and no file appears beside
// anything that is not a description.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qtrc_test_support.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One folder of its own for each input, inside the test's folder.
class RowFolder {
public:
    // The folder sits one level below the test's own, so files that one row's commands leave
    // behind cannot show up in another row's listing. A folder that already exists is not an
    // error.
    RowFolder(const TestFolder& test, const std::string& name) : test_(test), name_(name) {
        fs::create_directories(test.Folder() / name);
    }
    std::string Write(const std::string& file, const std::string& bytes) const { return test_.Write(name_ + "/" + file, bytes); }
    std::string Path(const std::string& file) const { return test_.Path(name_ + "/" + file); }
    fs::path Folder() const { return test_.Folder() / name_; }

private:
    // Held by reference: the TestFolder must outlive every RowFolder made from it.
    const TestFolder& test_;
    std::string name_;
};

// Gives the image that several rows copy, cut or alter. A compile that fails is recorded without
// stopping here, because a fatal gtest assertion cannot be used in a function that returns a
// value. The rows count on 280 bytes: the truncated one quotes that size and keeps 200, and the
// corrupted one writes at 0x10f, which is 271.
std::string CompiledOfficePrinter(const TestFolder& folder) {
    std::string image = folder.Path("op.img");
    EXPECT_EQ(RunQtrc({"compile", folder.Write("op.txt", kOfficePrinter), "-o", image}).code, 0);
    return ReadBytes(image);
}

// The exit code each command gives for one input.
struct Codes {
    // The rows fill these by position, so the order here must match theirs: {2, 0, 0, 2, 2, 2}
    // means that dump and verify succeed and the rest fail. compileTo is compile with -o,
    // compileCache is compile without it.
    int lint, dump, verify, compileTo, compileCache, cache;
};

struct BadInput {
    const char* name;
    // Makes the input in the folder and returns its name; or sets *skip to why it cannot here.
    std::function<std::string(const RowFolder&, std::string* skip)> make;
    Codes codes;
    std::string says;          // in the message of every run that fails
    // This does two things: it turns off the comparison of the folder's names before and after,
    // and it makes a refusal by verify answer to the fixed text about descriptions instead of
    // `says`.
    bool description = false;  // a cache file may be written beside it
    // It matters when the test itself runs as root; any other user runs the row directly.
    bool unprivileged = false; // run as a user whom permissions stop (root reads everything)
};

// The one 2 is verify, which takes compiled data and refuses text.
constexpr Codes kDescription{0, 0, 2, 0, 0, 0};
constexpr Codes kUnreadable{2, 2, 2, 2, 2, 2};

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Builds the table without touching the disk: an input comes into being when the test calls the
// row's make. Lambdas that need the image capture it by value, so the rows stay usable after the
// argument is gone.
std::vector<BadInput> Inputs(const std::string& image) {
    std::vector<BadInput> rows = {
        {"missing file", [](const RowFolder& f, std::string*) { return f.Path("missing.txt"); }, kUnreadable,
         "missing.txt: cannot be read: "},
        {"folder",
         [](const RowFolder& f, std::string*) {
             fs::create_directory(f.Folder() / "adir.txt");
             return f.Path("adir.txt");
         },
         kUnreadable, "adir.txt: cannot be read: it is a folder"},
        {"empty file", [](const RowFolder& f, std::string*) { return f.Write("empty.txt", ""); }, {2, 2, 2, 2, 2, 0},
         "empty"},
        {"compiled image", [image](const RowFolder& f, std::string*) { return f.Write("op.img", image); },
         {2, 0, 0, 2, 2, 2}, "it is a compiled image: use `qtrc dump` or `qtrc verify`"},
        {"cache file", [image](const RowFolder& f, std::string*) { return f.Write("op.QTC", image); },
         {2, 0, 0, 2, 2, 2}, "it is a cache file"},
        {"truncated image", [image](const RowFolder& f, std::string*) { return f.Write("cut.img", image.substr(0, 200)); },
         {2, 2, 1, 2, 2, 2}, "the header says 280 bytes, the file has 200"},
        {"corrupted image",
         [image](const RowFolder& f, std::string*) {
             // A copy, since what a lambda captures by value is const in its body. Dump is still
             // expected to read the altered image (0), while verify must report it (1).
             std::string bad = image;
             bad[36] = 7;        // Reserved
             bad[0x10f] = 'x';   // padding after a text
             return f.Write("bad.img", bad);
         },
         {2, 0, 1, 2, 2, 2}, "compiled image"},
        {"picture",
         [](const RowFolder& f, std::string*) {
             // The length is passed because the data holds zero bytes: built from the pointer
             // alone, the string would end after the first 8. The minus 1 drops the literal's own
             // terminator.
             static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
             return f.Write("pic.png", std::string(kPng, sizeof kPng - 1));
         },
         {2, 2, 1, 2, 2, 2}, "a PNG picture"},
        {"GIF picture",
         [](const RowFolder& f, std::string*) {
             // The literal is split before the D because a hex escape takes every hex digit that
             // follows, and D is one.
             static const char kGif[] = "GIF89a\x10\0\x10\0\x80\0\0\0\0\0\xFF\xFF\xFF,\0\0\0\0\x10\0\x10\0\0\x02\x02" "D\x01\0;";
             return f.Write("pic.gif", std::string(kGif, sizeof kGif - 1));
         },
         {2, 2, 1, 2, 2, 2}, "a GIF picture"},
        {"PDF document",
         [](const RowFolder& f, std::string*) {
             return f.Write("doc.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n");
         },
         {2, 2, 1, 2, 2, 2}, "a PDF document"},
        // Compressed and random data, told from the first bytes.
        {"gzip file",
         [](const RowFolder& f, std::string*) {
             // The explicit length counts 10 bytes, then the 6 of "d.txt" with its zero, then 4
             // more: 20. The split keeps the d out of the hex escape before it. Change the bytes
             // and the count must change too.
             return f.Write("d.txt.gz", std::string("\x1F\x8B\x08\x08\x3C\x5A\x01\x66\0\x03" "d.txt\0\x8B\xE6\x02\0", 20));
         },
         {2, 2, 1, 2, 2, 2}, "gzip-compressed data"},
        {"zlib stream",
         [](const RowFolder& f, std::string*) {
             // 19 bytes with a zero at index 14, so without the length the string would stop
             // there.
             return f.Write("d.z", std::string("\x78\x9C\xD3\x0A\x4B\x2D\x2A\xCE\xCC\xCF\x53\x30\xE2\x02\x00\x1A\x34\x03\xB1", 19));
         },
         {2, 2, 1, 2, 2, 2}, "zlib-compressed data"},
        {"random bytes",
         [](const RowFolder& f, std::string*) {
             std::string bytes(4096, '\0');
             // The seed must not be zero: xorshift maps zero to itself, and all 4096 bytes would
             // then be zero.
             uint32_t seed = 2463534242u;  // xorshift: the same bytes each run
             for (char& c : bytes) {
                 seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
                 // Takes the top byte of the 32-bit state.
                 c = static_cast<char>(seed >> 24);
             }
             return f.Write("noise.txt", bytes);
         },
         {2, 2, 1, 2, 2, 2}, "binary data"},
        // Text in either code page is a description, however much of it is
        // Japanese.
        {"UTF-8 description, Japanese throughout",
         [](const RowFolder& f, std::string*) {
             std::string text = kOfficePrinter;
             // Each line adds seven three-byte sequences, so 40 of them bring 840 bytes above
             // 0x7F.
             for (int i = 0; i < 40; ++i) text += "; \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xAA\xAC\xE6\x98\x8E\xEF\xBD\xB1\n";
             return f.Write("utf8.txt", text);
         },
         kDescription, "", true},
        {"code page 932 description, Japanese throughout",
         [](const RowFolder& f, std::string*) {
             std::string text = kOfficePrinter;
             // The same idea in two-byte and one-byte characters. Some second bytes are in the
             // ASCII range, such as 0x5C after 0x83, and the 0x93 that follows the blank cannot
             // begin a UTF-8 sequence.
             for (int i = 0; i < 40; ++i) text += "; \x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x90\xE0\x96\xBE\xB1\xB2\x83\x5C\x8E\x9C\n";
             return f.Write("sjis.txt", text);
         },
         kDescription, "", true},
        // Printable text is a description, however its first line begins.
        {"description that begins like a GIF",
         [](const RowFolder& f, std::string*) { return f.Write("gif.txt", "GIF89a\n" + std::string(kOfficePrinter)); },
         kDescription, "", true},
        {"description that begins like a PDF",
         [](const RowFolder& f, std::string*) {
             return f.Write("pdf.txt", "%PDF-1.7 printer\r\n" + std::string(kOfficePrinter));
         },
         kDescription, "", true},
        // Text all the same: lint says why nothing is read from it; verify refuses it.
        {"UTF-16 description",
         [](const RowFolder& f, std::string*) {
             // A byte order mark and seven two-byte units make 16 bytes. The split before the 1
             // matters: \0 followed directly by 1 would be read as one octal escape.
             return f.Write("wide.txt", std::string("\xFF\xFE*\0P\0P\0M\0 \0" "1\0\n\0", 16));
         },
         {1, 0, 2, 0, 0, 1}, "", true},
        {"name with blanks", [](const RowFolder& f, std::string*) { return f.Write("my printer.txt", kOfficePrinter); },
         kDescription, "", true},
        {"Japanese name",
         [](const RowFolder& f, std::string*) { return f.Write("\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xAF.txt", kOfficePrinter); },
         kDescription, "", true},
        // No exact form in code page 932: on Windows the library, which takes
        // an ANSI name, must not be given a near spelling (a decoy waits there).
        {"name outside the ANSI code page",
         [image](const RowFolder& f, std::string*) {
             // Both decoys are valid images, so a command that fell back to the near spelling
             // would find something to read and miss the exit code expected on Windows. There,
             // lint and compile with -o are still expected to succeed.
             f.Write("Etiquette.txt", image);
             f.Write("Etiquette.QTC", image);
             return f.Write("\xC3\x89tiquette.txt", kOfficePrinter);
         },
         kWindows ? Codes{0, 2, 2, 0, 2, 2} : kDescription,
         kWindows ? "cannot be passed to LoadQTRInfo: the name has no exact form in the ANSI code page" : "", true},
    };
#ifndef _WIN32
    rows.push_back({"name that is not UTF-8",
                    [](const RowFolder& f, std::string*) { return f.Write("sjis-\x83\x5c.txt", kOfficePrinter); },
                    kDescription, "", true});
    rows.push_back({"folder whose name is not UTF-8",
                    [](const RowFolder& f, std::string*) {
                        // In the message expected below, the byte 0x83 appears as the four
                        // characters \x83, while 0x5C, a plain backslash, stands as it is.
                        fs::create_directory(f.Folder() / "sjis-\x83\x5c.txt");
                        return f.Path("sjis-\x83\x5c.txt");
                    },
                    kUnreadable, "sjis-\\x83\\.txt: cannot be read: it is a folder"});
    rows.push_back({"FIFO without a writer",
                    [](const RowFolder& f, std::string*) {
                        std::string path = f.Path("fifo.txt");
                        // A blocking open for reading waits until a writer comes, and none does
                        // here, so a command that opened it that way would hang the test. The
                        // expected codes are those of the empty file.
                        mkfifo(path.c_str(), 0600);
                        return path;
                    },
                    {2, 2, 2, 2, 2, 0}, "empty"});
    // A socket's file in the folder: opening it reads nothing, and waits for nothing.
    rows.push_back({"Unix socket",
                    [](const RowFolder& f, std::string* skip) {
                        const std::string path = f.Path("sock.txt");
                        sockaddr_un address{};
                        address.sun_family = AF_UNIX;
                        // The name needs room for its terminating zero, hence >= and not >. With
                        // the 108 bytes Linux gives sun_path, a name of 107 still fits.
                        if (path.size() >= sizeof address.sun_path) {
                            *skip = "the socket's name is too long";
                            return path;
                        }
                        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
                        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
                        // bind creates the file in the folder. It is not attempted when socket
                        // failed, and errno is read before close can change it.
                        if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                            *skip = std::string("no socket: ") + strerror(errno);
                        }
                        // Closing the socket leaves its file in place, and that file is the input.
                        if (s >= 0) close(s);
                        return path;
                    },
                    kUnreadable, "sock.txt: cannot be read: it is a socket, not a file"});
    // The one input outside the row's folder, so the comparison of names cannot see a file written
    // beside it; the test looks for that separately at its end.
    rows.push_back({"device", [](const RowFolder&, std::string*) { return std::string("/dev/null"); }, kUnreadable,
                    "/dev/null: cannot be read: it is a device, not a file"});
    rows.push_back({"unreadable file",
                    [](const RowFolder& f, std::string*) {
                        std::string path = f.Write("secret.txt", kOfficePrinter);
                        // Done after the write, since mode 0 shuts out the owner as well. Root
                        // still gets through, which is why this row sets unprivileged.
                        chmod(path.c_str(), 0);
                        // Its folders open to all, whatever the umask: only the file's own mode stops a read.
                        for (fs::path folder = f.Folder(); !folder.empty(); folder = folder.parent_path()) {
                            chmod(folder.c_str(), 0755);
                        }
                        return path;
                    },
                    kUnreadable, "secret.txt: cannot be read: Permission denied", false, true});
#endif
    return rows;
}

struct CommandRun {
    const char* command;
    // A placeholder is replaced when it is the whole argument, not when it is part of one.
    std::vector<std::string> args;  // after the command; INPUT and OUTPUT replaced
    // A pointer to member: it picks from a row's Codes the value that this run must return.
    int Codes::*code;
    bool json;
};

// The runs share the row's folder and go in this order, so a cache file left by an earlier one is
// there for those after it. The options stand before the input in some runs and after it in
// others, so both orders are exercised.
const CommandRun kRuns[] = {
    {"lint", {"INPUT"}, &Codes::lint, false},
    {"lint", {"--format", "json", "INPUT"}, &Codes::lint, true},
    {"dump", {"INPUT"}, &Codes::dump, false},
    {"dump", {"INPUT", "--format", "json", "--hex"}, &Codes::dump, true},
    {"verify", {"INPUT"}, &Codes::verify, false},
    {"verify", {"INPUT", "--format", "json"}, &Codes::verify, true},
    {"compile", {"INPUT", "-o", "OUTPUT"}, &Codes::compileTo, false},
    {"compile", {"INPUT"}, &Codes::compileCache, false},
    {"cache", {"INPUT"}, &Codes::cache, false},
};

// UTF-8 as the standard defines it, read here rather than by the tool's
// own reader: no overlong forms, no surrogates, nothing past U+10FFFF.
bool WellFormedUtf8(const std::string& text) {
    // No step in the header: each pass starts at a lead byte and moves i past the whole sequence.
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t more;
        uint32_t code;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could encode nothing but overlong forms of values below 0x80, and F5 and up
        // lead past U+10FFFF. A continuation byte, 80 to BF, in the lead's place is refused here
        // too.
        if (lead >= 0xC2 && lead <= 0xDF) more = 1, code = lead & 0x1Fu;
        else if (lead >= 0xE0 && lead <= 0xEF) more = 2, code = lead & 0x0Fu;
        else if (lead >= 0xF0 && lead <= 0xF4) more = 3, code = lead & 0x07u;
        else return false;
        // The count left includes the lead, so it must exceed `more`. For E3 82 at the end, 2
        // bytes are left and 2 must follow: refused before the loop below reads past the text.
        if (text.size() - i <= more) return false;
        for (size_t k = 1; k <= more; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3Fu);
        }
        // E0 9F BF comes to 0x7FF, which fits in two bytes and is therefore overlong; F4 90 80 80
        // comes to 0x110000, past the end. Two-byte forms need no test, as a lead of C2 already
        // starts at 0x80.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF))) return false;
        // ED A0 80 comes to 0xD800, the first surrogate.
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        i += more + 1;
    }
    return true;
}

TEST(QtrcBadInput, WellFormedUtf8IsTheStandardsReading) {
    for (const char* good : {"", "a", "\xC2\x80", "\xE3\x82\xAB", "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF"}) {
        EXPECT_TRUE(WellFormedUtf8(good)) << testing::PrintToString(std::string(good));
    }
    // Mostly values just outside a limit. The last but two is cut short; the next has enough
    // bytes, but its third is no continuation.
    for (const char* bad : {"\x80", "\xC0\xAF", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF5\x80\x80\x80", "\xE3\x82", "\xE3\x82" "a", "\xFF"}) {
        EXPECT_FALSE(WellFormedUtf8(bad)) << testing::PrintToString(std::string(bad));
    }
}

std::string HexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // High digit first. The bytes are taken as unsigned so that the shift of one above 0x7F cannot
    // give a negative index.
    for (unsigned char c : bytes) hex += {kDigits[c >> 4], kDigits[c & 15]};
    return hex;
}

// Every name in a folder, whatever it is: a file that appears there is
// seen, whatever its extension and its letter case.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list instead of an exception.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        // Asked for as UTF-8, so that on Windows a name outside the ANSI code page does not have
        // to pass through it.
        std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // A directory is listed in no fixed order, and the lists taken before and after are compared
    // element by element.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs every command on one row's input; what went against the rules.
std::vector<std::string> RowProblems(const BadInput& row, const std::string& input, const std::string& output) {
    // Problems are returned as text rather than reported to gtest, since a failure recorded in a
    // forked child would not reach the parent. One that is found does not stop the later checks or
    // runs.
    std::vector<std::string> problems;
    auto expect = [&problems](bool holds, const std::string& what) {
        if (!holds) problems.push_back(what);
    };
    for (const CommandRun& run : kRuns) {
        std::vector<std::string> args{run.command};
        for (const std::string& a : run.args) args.push_back(a == "INPUT" ? input : a == "OUTPUT" ? output : a);
        QtrcRun result = RunQtrc(args);
        std::string what = std::string(row.name) + ": " + testing::PrintToString(args) + "\n" + result.err;
        expect(result.code == row.codes.*run.code, what + "exit code " + std::to_string(result.code) + ", not " +
                                                       std::to_string(row.codes.*run.code));
        expect(WellFormedUtf8(result.err), what + "standard error is not UTF-8");
        if (result.code == 2) {
            // One line: "qtrc: NAME: what happened: why".
            expect(result.err.rfind("qtrc: ", 0) == 0, what + "does not begin with \"qtrc: \"");
            expect(std::count(result.err.begin(), result.err.end(), '\n') == 1, what + "not one line");
            // A description given to verify is refused for what it is.
            bool refusedDescription = row.description && std::string(run.command) == "verify";
            // Verify gives this reason even for a row whose `says` holds another, such as the
            // Windows one about the ANSI code page.
            const std::string says = refusedDescription ? "it is text, a description" : row.says;
            expect(Has(result.err, says), what + "does not say: " + says);
        } else {
            // Codes 0 and 1 both count as done, so anything lint or verify has to report must go
            // to standard output.
            expect(result.err.empty(), what + "standard error is not empty");
        }
        if (run.json && !result.out.empty()) {
            // The false turns exceptions off: bad JSON comes back as a discarded value and becomes
            // one more problem in the list.
            json parsed = json::parse(result.out, nullptr, false);
            expect(!parsed.is_discarded(), what + "not JSON:\n" + result.out);
            // A name that is not UTF-8 keeps its exact bytes, whether the file was done or not.
            if (!WellFormedUtf8(input) && parsed.is_object()) {
                // A key that is absent yields the default and so fails the comparison. The object
                // test above is needed because value() throws on other types.
                expect(parsed.value("fileBytes", "") == HexOf(input), what + "no fileBytes of the name:\n" + result.out);
            }
        }
        // Compile is left out because what it produces is an image, not text.
        if (std::string(run.command) != "compile") {
            expect(WellFormedUtf8(result.out), what + "standard output is not UTF-8:\n" + result.out);
        }
    }
    return problems;
}

#ifndef _WIN32
// RowProblems in a child process that runs as "nobody", whom file
// permissions stop as they stop users (root passes them all).
std::vector<std::string> UnprivilegedRowProblems(const BadInput& row, const std::string& input,
                                                 const std::string& output) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {std::string("pipe: ") + strerror(errno)};
    // Output still held in stdio buffers would be copied into the child and could be printed
    // twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::vector<std::string> problems;
        const gid_t nobody = 65534;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
            problems.push_back(std::string("cannot run as nobody: ") + strerror(errno));
        } else if (access(input.c_str(), F_OK) != 0) {
            // Without this check, a closed folder above the file would also give "Permission
            // denied", and the row would pass for the wrong reason. F_OK asks for existence alone,
            // so the file's own mode 0 does not matter.
            problems.push_back(input + ": not reachable as nobody: " + strerror(errno));
        } else {
            problems = RowProblems(row, input, output);
        }
        std::string report;
        // A zero ends each problem, because the texts themselves hold newlines.
        for (const std::string& p : problems) report += p + '\0';
        for (size_t at = 0; at < report.size();) {
            // write may take less than it was offered, so the loop goes on from where it stopped.
            ssize_t n = write(pipeEnds[1], report.data() + at, report.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        // Leaves at once, so the child neither returns into the test run nor performs gtest's work
        // at exit. The status is 0 even when problems were found; they travel through the pipe.
        _exit(0);
    }
    // While the parent holds a write end open, the read below would not see the end of the data.
    close(pipeEnds[1]);
    std::string report;
    char chunk[4096];
    // Reads to the end before waiting for the child. The other way round, a report larger than the
    // pipe's buffer would leave both waiting for each other.
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    // A failed fork is tested first, since waitpid(-1) would wait for any child. A child that
    // ended badly has its partial report dropped in favour of this one line.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {std::string(row.name) + ": the child process that runs as nobody did not finish"};
    }
    std::vector<std::string> problems;
    // Splits at the zeros: "a\0b\0" gives a and b, and an empty report gives no problems.
    for (size_t at = 0, end; (end = report.find('\0', at)) != std::string::npos; at = end + 1) {
        problems.push_back(report.substr(at, end - at));
    }
    return problems;
}
#endif

TEST(QtrcBadInput, EveryCommandKeepsTheExitCodeRule) {
    TestFolder test;
    const std::vector<BadInput> rows = Inputs(CompiledOfficePrinter(test));
    for (size_t i = 0; i < rows.size(); ++i) {
        const BadInput& row = rows[i];
        RowFolder folder(test, "row" + std::to_string(i));
        std::string skip;
        std::string input = row.make(folder, &skip);
        if (!skip.empty()) {
            // One row is passed over and the rest still run; GTEST_SKIP would end the whole test.
            std::cout << "[ SKIPPED  ] " << row.name << ": " << skip << "\n";
            continue;
        }
        // Taken after make, so that the input and any decoys count as already there.
        const std::vector<std::string> namesBefore = NamesIn(folder.Folder());
        // In the same folder on purpose: an out.img left by a failed compile then shows up in the
        // comparison of names.
        const std::string output = folder.Path("out.img");
        std::vector<std::string> problems;
#ifndef _WIN32
        // Changing user needs root, and anyone else is already stopped by the file's mode. The
        // else before #endif governs the plain call after it.
        if (row.unprivileged && geteuid() == 0) problems = UnprivilegedRowProblems(row, input, output);
        else
#endif
            problems = RowProblems(row, input, output);
        for (const std::string& problem : problems) ADD_FAILURE() << problem;
        if (!row.description) {
            EXPECT_EQ(NamesIn(folder.Folder()), namesBefore) << row.name;
        }
    }
#ifndef _WIN32
    for (const char* stray : {"/dev/null.QTC", "/dev/null.qtc"}) EXPECT_FALSE(fs::exists(stray)) << stray;
#endif
}

// JSON stays valid UTF-8 when a name is not: escaped, its bytes alongside.
TEST(QtrcBadInput, NamesThatAreNotUtf8InJson) {
    if (kWindows) GTEST_SKIP() << "names are UTF-16 on Windows and always convert";
    TestFolder folder;
    std::string name = folder.Write("sjis-\x83\x5c.txt", "*Version 1\n*PPM x\n");
    for (const char* command : {"lint", "dump"}) {
        QtrcRun run = RunQtrc({command, "--format", "json", name});
        // Throws on malformed JSON, invalid UTF-8 included, which fails the test.
        json j = json::parse(run.out);
        EXPECT_TRUE(Has(j["file"].get<std::string>(), "sjis-\\x83\\.txt")) << command;
        // The bytes of "sjis-", 83, 5c and ".txt" in hex. The field holds the whole path, so this
        // looks for its tail.
        EXPECT_TRUE(Has(j["fileBytes"].get<std::string>(), "736a69732d835c2e747874")) << command;
    }
}

// Where nothing can be written: every command that writes says so and
// why, and leaves nothing behind; the others still work.
TEST(QtrcBadInput, ReadOnlyFolder) {
    // The folder is prepared outside the test and must hold model.txt and nothing else, as the
    // last check compares the full listing.
    const char* folder = std::getenv("QTR_READONLY_FOLDER");
    if (folder == nullptr || folder[0] == 0) GTEST_SKIP() << "QTR_READONLY_FOLDER not prepared";
    const std::string description = std::string(folder) + "/model.txt";
    const std::string image = std::string(folder) + "/model.img";
    QtrcRun to = RunQtrc({"compile", description, "-o", image});
    EXPECT_EQ(to.code, 2);
    EXPECT_EQ(to.err.rfind("qtrc: " + image + ": cannot be written: ", 0), 0u) << to.err;
    QtrcRun cache = RunQtrc({"compile", description});
    EXPECT_EQ(cache.code, 2);
    EXPECT_EQ(cache.err.rfind("qtrc: " + std::string(folder) + "/model.QTC: cannot be written: ", 0), 0u) << cache.err;
    QtrcRun dump = RunQtrc({"dump", description});
    // For dump the cache is a side product: losing it is mentioned in the output and does not
    // change the exit code.
    EXPECT_EQ(dump.code, 0);
    EXPECT_TRUE(Has(dump.out, "cache file " + std::string(folder) + "/model.QTC could not be written")) << dump.out;
    EXPECT_EQ(RunQtrc({"lint", description}).code, 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"model.txt"});
}

// A full device: the write fails, and the command says so with the
// system's reason, whether the output is a file or standard output.
class FailingBuffer : public std::streambuf {
protected:
    // The buffer has no put area, so every character written arrives here or in xsputn. Both
    // report that nothing was taken, which sets the stream's badbit.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(QtrcBadInput, OutputThatCannotBeWritten) {
    TestFolder folder;
    std::string description = folder.Write("op.txt", kOfficePrinter);
    // Looked for first, since not every system has this device.
    if (fs::exists("/dev/full")) {
        QtrcRun run = RunQtrc({"compile", description, "-o", "/dev/full"});
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, "qtrc: /dev/full: cannot be written: No space left on device\n");
    }
    // The order counts: verify reads op.QTC, which this test does not write itself, so a command
    // before it must have left it there. Otherwise verify would fail over its input and not over
    // the output.
    const std::vector<std::vector<std::string>> commands = {
        {"qtrc", "compile", description, "-o", "-"},
        {"qtrc", "dump", description, "--format", "json"},
        {"qtrc", "lint", folder.Write("bad.txt", "*PPM x\n")},
        {"qtrc", "verify", folder.Path("op.QTC")},
        {"qtrc", "cache", description},
    };
    for (const auto& args : commands) {
        FailingBuffer failing;
        std::ostream out(&failing);
        std::ostringstream err;
        int code = RunQtrc(args, out, err, Terminal{});
        // The failed write decides the code, even where the command's own result would have been 0
        // or 1.
        EXPECT_EQ(code, 2) << testing::PrintToString(args);
        EXPECT_EQ(err.str().rfind("qtrc: standard output: cannot be written", 0), 0u) << err.str();
    }
}

}  // namespace
