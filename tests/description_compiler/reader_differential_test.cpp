// ReadLine finds line ends with memchr and copies whole lines with
// memcpy. Here it is held against the plain reading of the line rules,
// one byte at a time, on the example descriptions, on texts made for each
// rule and on random texts: after every call the whole reader must be
// the same, the line buffer to its last byte included.
//
// Every text ends where a no-access page begins, so a look one byte past
// the data faults instead of passing unnoticed.
//
// The DLL links no C runtime: its memchr and memcpy are its own, word at
// a time, and are held against plain loops here as well.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "win32.h"
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "description_reader.h"
#include "example_descriptions.h"

// The DLL's own memchr and memcpy, built under these names for the tests.
extern "C" {
void* RuntimeMemchr(const void* from, int value, size_t n);
void* RuntimeMemcpy(void* to, const void* from, size_t n);
}

namespace {

// The line rules as written, one byte at a time.
int32_t ReferenceReadLine(DescriptionReader* r) {
    r->LinePos = r->LineBuffer;
    r->LineBuffer[0] = 0;
    if (r->EndOfFile) return 1;
    int n = 0;
    while (r->BytesLeft > 0) {
        unsigned char c = *r->FilePos++;
        --r->BytesLeft;
        bool lineEnd = c == '\r' || c == '\n';
        if (!lineEnd && n < kLineCapacity) {
            r->LineBuffer[n++] = static_cast<char>(c);
            continue;
        }
        // A line end, or a 161st character, which is lost: the line is
        // complete. Blank lines, and lines that begin with a zero byte,
        // are dropped.
        r->LineBuffer[n] = 0;
        int i = 0;
        while (r->LineBuffer[i] == ' ' || r->LineBuffer[i] == '\t') ++i;
        if (r->LineBuffer[i] != 0) return 0;
        n = 0;
    }
    r->LineBuffer[n] = 0;
    r->EndOfFile = 1;
    return 1;
}

// Bytes that end where a page no one may read begins.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::string& text) {
        size_t page = PageSize();
        size_t dataPages = (text.size() + page - 1) / page;
        size_ = (dataPages + 1) * page;
#ifdef _WIN32
        block_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        guarded_ = block_ != nullptr && VirtualProtect(block_ + dataPages * page, page, PAGE_NOACCESS, &old);
#else
        void* block = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        block_ = block == MAP_FAILED ? nullptr : static_cast<unsigned char*>(block);
        guarded_ = block_ != nullptr && mprotect(block_ + dataPages * page, page, PROT_NONE) == 0;
#endif
        if (guarded_) {
            data_ = block_ + dataPages * page - text.size();
            memcpy(data_, text.data(), text.size());
        }
    }
    ~GuardedBytes() {
        if (block_ == nullptr) return;
#ifdef _WIN32
        VirtualFree(block_, 0, MEM_RELEASE);
#else
        munmap(block_, size_);
#endif
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    bool Guarded() const { return guarded_; }
    const unsigned char* Data() const { return data_; }

private:
    static size_t PageSize() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

    unsigned char* block_ = nullptr;
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
    bool guarded_ = false;
};

std::string Printable(const std::string& bytes) {
    std::ostringstream out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') out << c;
        else out << "\\x" << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    }
    return out.str();
}

// Where the two readers first differ; empty when they never do. The
// calls go on to one past the end of the data, which must stay there.
std::string FirstDifference(const std::string& text) {
    GuardedBytes bytes(text);
    if (!bytes.Guarded()) return "no guarded memory";
    DescriptionReader fast{};
    DescriptionReader plain{};
    for (DescriptionReader* r : {&fast, &plain}) {
        r->FilePos = bytes.Data();
        r->ViewBase = bytes.Data();
        r->BytesLeft = static_cast<int32_t>(text.size());
    }
    int endCalls = 0;
    for (int call = 1; endCalls < 2; ++call) {
        int32_t fastResult = ReadLine(&fast);
        int32_t plainResult = ReferenceReadLine(&plain);
        std::ostringstream where;
        where << "call " << call << ": ";
        if (fastResult != plainResult) return where.str() + "result";
        if (memcmp(fast.LineBuffer, plain.LineBuffer, sizeof fast.LineBuffer) != 0) {
            return where.str() + "line buffer \"" +
                   Printable(std::string(fast.LineBuffer, sizeof fast.LineBuffer)) + "\", expected \"" +
                   Printable(std::string(plain.LineBuffer, sizeof plain.LineBuffer)) + "\"";
        }
        if (fast.LinePos - fast.LineBuffer != plain.LinePos - plain.LineBuffer) return where.str() + "LinePos";
        if (fast.FilePos != plain.FilePos) return where.str() + "FilePos";
        if (fast.BytesLeft != plain.BytesLeft) return where.str() + "BytesLeft";
        if (fast.EndOfFile != plain.EndOfFile) return where.str() + "EndOfFile";
        if (fastResult == 1) ++endCalls;
    }
    return "";
}

std::string Run(char c, size_t n) { return std::string(n, c); }

struct RuleText {
    const char* name;
    std::string text;
};

void PrintTo(const RuleText& c, std::ostream* out) { *out << c.name; }

class ReadLineAgainstPlainReading : public ::testing::TestWithParam<RuleText> {};

TEST_P(ReadLineAgainstPlainReading, LeavesTheSameReader) {
    EXPECT_EQ(FirstDifference(GetParam().text), "") << Printable(GetParam().text);
}

const std::string k160 = Run('a', 160);
const std::string kZero(1, '\0');

// Each near a place where a line may be cut wrongly: the 160-character
// limit, a line end in either order, the end of the data.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReadLineAgainstPlainReading,
    ::testing::Values(
        RuleText{"NoData", ""},
        RuleText{"OneLineEnd", "\n"},
        RuleText{"UnterminatedLastLine", "*Version 1\n*PPM 4"},
        RuleText{"UnterminatedBlankLast", "*Version 1\n \t "},
        RuleText{"LineEndsOfEveryKind", "a\rb\nc\r\nd\n\re\r\r\nf\n\n\rg\n"},
        RuleText{"BlankLinesOfEveryKind", "a\n\n \t\n" + kZero + "rest\n \t" + kZero + "x\n\r\nb\n"},
        RuleText{"ZeroByteInsideLine", "*Version 1" + kZero + " 99\r\n*PPM" + kZero + kZero + "\n"},
        RuleText{"Exactly160", k160 + "\nb\n"},
        RuleText{"Exactly160ThenCr", k160 + "\r\nb\r\n"},
        RuleText{"Exactly160Unterminated", k160},
        RuleText{"Exactly161Unterminated", k160 + "X"},
        RuleText{"Exactly162Unterminated", k160 + "XY"},
        RuleText{"Character161Lost", k160 + "X\nb\n"},
        RuleText{"Character161IsALineEnd", k160 + "\r\nb\n"},
        RuleText{"Line165", k160 + "X1234\n"},
        RuleText{"Line321", k160 + "X" + k160 + "Y\n"},
        RuleText{"Line322", k160 + "X" + k160 + "YZ\n"},
        RuleText{"BlankRestAfterCut", k160 + "X \t \nb\n"},
        RuleText{"LongBlankLine", Run(' ', 400) + "\nb\n"},
        RuleText{"LongLineOfZeroBytes", Run('\0', 170) + "b\n"},
        RuleText{"HighBytes", "*F \"\x83\x65\xff\x80\"\n\xff\xfe\n"},
        RuleText{"ByteOrderMarkIsOrdinaryHere", "\xEF\xBB\xBF*Version 3\n"},
        RuleText{"QuotedOverLines", "*F \"abc\r\n\r\n  def\nghi\" more\n*F \"50% off\" x\nnext\"\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Reader, FastReadLineMatchesOnTheExampleDescriptions) {
    ASSERT_GT(kExampleDescriptionCount, 0u);
    for (size_t i = 0; i < kExampleDescriptionCount; ++i) {
        const ExampleDescription& e = kExampleDescriptions[i];
        std::string text(reinterpret_cast<const char*>(e.Bytes), e.Size);
        EXPECT_EQ(FirstDifference(text), "") << e.Name;
        // The same text with CR LF line ends, and without its last line end.
        std::string crlf;
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(FirstDifference(crlf), "") << e.Name << " with CR LF";
        EXPECT_EQ(FirstDifference(text.substr(0, text.size() - 1)), "") << e.Name << " cut short";
    }
}

TEST(Reader, FastReadLineMatchesOverAHundredThousandBlankLines) {
    std::string text = "*Version 1\n";
    const char* const blanks[] = {"\n", "\r\n", " \t\n", "\r", "\0\n"};
    for (int i = 0; i < 100000; ++i) text.append(blanks[i % 5], i % 5 == 4 ? 2 : strlen(blanks[i % 5]));
    EXPECT_EQ(FirstDifference(text + "*PPM 4\n"), "");
}

// Random texts built from pieces that meet the rules' edges: runs of
// lengths around 160, line ends in pairs and alone, blanks and zero
// bytes, and data that ends anywhere.
std::string RandomText(std::mt19937& random) {
    static const size_t kRunLengths[] = {0, 1, 2, 79, 158, 159, 160, 161, 162, 163, 320, 321, 322, 481};
    static const char kCharacters[] = {'a', 'a', 'a', ' ', ' ', '\t', '\0', '"', '%', ';', '*', '\xff'};
    static const char* const kLineEnds[] = {"\n", "\r", "\r\n", "\n\r", "", "\n\n"};
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    std::string text;
    size_t pieces = pick(12);
    for (size_t p = 0; p < pieces; ++p) {
        size_t length = pick(3) == 0 ? kRunLengths[pick(std::size(kRunLengths))] : pick(200);
        // Mostly one character repeated (all blanks, all letters), else mixed.
        bool mixed = pick(2) == 0;
        char same = kCharacters[pick(std::size(kCharacters))];
        for (size_t i = 0; i < length; ++i) text += mixed ? kCharacters[pick(std::size(kCharacters))] : same;
        text += kLineEnds[pick(std::size(kLineEnds))];
    }
    return text;
}

TEST(Reader, FastReadLineMatchesOnRandomTexts) {
    for (uint32_t seed = 1; seed <= 4000; ++seed) {
        std::mt19937 random(seed);
        std::string text = RandomText(random);
        std::string difference = FirstDifference(text);
        ASSERT_EQ(difference, "") << "seed " << seed << ": " << Printable(text);
    }
}

// Every start within a word and every length up to the guard page, for
// bytes that occur several times, once or never, high bytes among them.
TEST(DllRuntime, MemchrFindsTheFirstOccurrenceAndReadsNoFurther) {
    for (int high : {0x00, 0x7F}) {
        std::string text;
        for (int i = 0; i < 64; ++i) text += static_cast<char>(high + (i * 7) % 11 + 1);
        GuardedBytes bytes(text);
        ASSERT_TRUE(bytes.Guarded());
        for (size_t start = 0; start < text.size(); ++start) {
            for (size_t n = 0; start + n <= text.size(); ++n) {
                for (int value = high; value <= high + 13; ++value) {
                    const unsigned char* p = bytes.Data() + start;
                    const unsigned char* expected = nullptr;
                    for (size_t i = 0; i < n && expected == nullptr; ++i) {
                        if (p[i] == static_cast<unsigned char>(value)) expected = p + i;
                    }
                    ASSERT_EQ(RuntimeMemchr(p, value, n), expected)
                        << "start " << start << ", length " << n << ", byte " << value;
                }
            }
        }
    }
}

TEST(DllRuntime, MemcpyCopiesExactlyTheBytes) {
    std::string source;
    for (int i = 0; i < 48; ++i) source += static_cast<char>(0x41 + i);
    GuardedBytes bytes(source);
    ASSERT_TRUE(bytes.Guarded());
    for (size_t from = 0; from < 8; ++from) {
        for (size_t to = 0; to < 8; ++to) {
            for (size_t n = 0; from + n <= source.size(); ++n) {
                unsigned char out[64];
                memset(out, 0xEE, sizeof out);
                EXPECT_EQ(RuntimeMemcpy(out + to, bytes.Data() + from, n), out + to);
                for (size_t i = 0; i < sizeof out; ++i) {
                    bool inside = i >= to && i < to + n;
                    unsigned char want = inside ? bytes.Data()[from + i - to] : 0xEE;
                    ASSERT_EQ(out[i], want) << "from " << from << ", to " << to << ", length " << n << ", byte " << i;
                }
            }
        }
    }
}

}  // namespace
