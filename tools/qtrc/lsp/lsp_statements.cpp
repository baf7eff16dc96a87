// The statements of a document as the compiler reads them: a compile of
// the document's bytes watched through the compiler's observer. Its
// keyword tokens, numbers and quoted texts, with the values read, are
// placed in the editor's text; nothing here reads the text by itself.
#include <algorithm>
#include <iterator>

#include "compile_bytes.h"
#include "compile_observer.h"
#include "description_reader.h"
#include "value_reading.h"
#include "lsp_document.h"

namespace {

// A value and a statement as the watcher sees them: offsets in the bytes.
struct ReadValue {
    uint32_t begin, end;
    char kind;  // 'd', 'h' or 't'
    bool written, found;
    uint32_t value;
    std::string text;
};

struct ReadStatement {
    int keyword;
    uint32_t begin, end;
    bool read = true;
    std::vector<ReadValue> values;
};

class StatementWatcher : public CompileObserver {
public:
    explicit StatementWatcher(const Bytes& bytes) : base_(bytes.data()) {}
    std::vector<ReadStatement> statements;

    void LineCollected(const DescriptionReader*, const unsigned char* start, size_t, bool) override {
        lineStart_ = static_cast<uint32_t>(start - base_);
    }

    void KeywordRead(const DescriptionReader* r, const char*, int32_t id) override {
        const int keyword = id > 0 ? KeywordIndexOf(id) : -1;
        open_ = keyword >= 0;
        if (!open_) return;
        const char* first = r->LineBuffer;
        while (IsBlank(*first)) ++first;
        statements.push_back(ReadStatement{keyword, Offset(r, first), Offset(r, r->LinePos), true, {}});
        valueLineStart_ = lineStart_;
    }

    void ListStatement(uint32_t count, uint32_t limit) override {
        if (open_ && count >= limit) statements.back().read = false;
    }

    void StatementDone(const DescriptionReader*, int32_t) override { open_ = false; }

    void QuotedOpen(const DescriptionReader* r, const char* open) override {
        quote_ = QuotedTextRead::Open(r, open, lineStart_);
    }

    void QuotedPartEnd(const DescriptionReader* r) override { quote_.PartEnd(r, lineStart_); }

    void QuotedEnd(const DescriptionReader* r, int32_t, int32_t) override {
        if (!open_) return;
        ReadValue v{0, 0, 't', quote_.opened, quote_.opened && quote_.stop == '"', 0, std::move(quote_.text)};
        if (quote_.opened) {
            valueLineStart_ = lineStart_;
            v.begin = quote_.at;
            v.end = quote_.stopAt + (v.found ? 1 : 0);
        } else {
            v.begin = v.end = Offset(r, r->LinePos);
        }
        Add(std::move(v));
    }

    void NumberBegin(const DescriptionReader*, bool hex) override { number_ = NumberRead{hex, nullptr}; }

    void NumberFraction(const DescriptionReader* r) override { number_.fraction = r->LinePos; }

    void NumberEnd(const DescriptionReader* r, bool found, uint32_t value) override {
        if (!open_) return;
        const char* line = r->LineBuffer;
        const char* from = r->LinePos;
        const char* end = r->LinePos;
        if (found) {
            number_.FoundSpan(r, &from, &end);
        } else {
            if (!number_.hex && from > line && from[-1] == '-') --from;  // a minus sign with no digits
            while (*end != 0 && !IsBlank(*end)) ++end;
        }
        // A number not found is written only on the line of the
        // statement's last value (or keyword): at a line's end, or on a
        // line the statement ran on into, nothing stands for it.
        const bool written = found || (lineStart_ == valueLineStart_ && end > from);
        if (found) valueLineStart_ = lineStart_;
        Add(ReadValue{Offset(r, from), Offset(r, end), number_.hex ? 'h' : 'd', written, found, value, {}});
    }

private:

    uint32_t Offset(const DescriptionReader* r, const char* p) const {
        return lineStart_ + static_cast<uint32_t>(p - r->LineBuffer);
    }

    // Values in reading order. Two written values do not overlap: what
    // runs on from a number ends where a number read in it begins (5-5);
    // a number not found where the reader still stands in the value
    // before (210mm 297mm) stands for nothing written.
    void Add(ReadValue v) {
        if (!open_) return;
        std::vector<ReadValue>& values = statements.back().values;
        for (auto before = values.rbegin(); v.written && before != values.rend(); ++before) {
            if (!before->written) continue;
            if (v.begin < before->end) {
                if (v.found && v.begin > before->begin) before->end = v.begin;
                else v.written = false;
            }
            break;
        }
        values.push_back(std::move(v));
    }

    const unsigned char* base_;
    uint32_t lineStart_ = 0;
    uint32_t valueLineStart_ = 0;  // the line of the statement's last value read, or of its keyword
    bool open_ = false;
    QuotedTextRead quote_;
    NumberRead number_;
};

// The line of an offset in the text.
uint32_t LineOf(const std::vector<uint32_t>& starts, size_t offset) {
    auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    return static_cast<uint32_t>(after - starts.begin()) - 1;
}

}  // namespace

std::vector<StatementLine> ReadStatements(const Bytes& bytes, const std::vector<LengthChange>& changes,
                                          const std::vector<uint32_t>& starts) {
    StatementWatcher watcher(bytes);
    {
        ScopedCompileObserver watching(&watcher);
        CompileBytes(bytes);
    }
    auto at = [&](uint32_t byteOffset) { return static_cast<uint32_t>(TextOffsetOf(changes, byteOffset)); };
    std::vector<StatementLine> statements;
    statements.reserve(watcher.statements.size());
    for (ReadStatement& read : watcher.statements) {
        StatementLine s{0, at(read.begin), at(read.end), read.keyword, 0, read.read, {}};
        s.line = s.lastLine = LineOf(starts, s.begin);
        const bool name = StatementAt(read.keyword).kind == StatementKind::Name;
        for (ReadValue& v : read.values) {
            const bool quoted = v.kind == 't' && v.written;
            ValueToken token{at(v.begin), at(v.end), quoted, v.kind == 't' && name ? 'n' : v.kind,
                             v.written,   v.found,   v.value,  std::move(v.text)};
            if (token.written) s.lastLine = std::max(s.lastLine, LineOf(starts, token.end > token.begin ? token.end - 1 : token.begin));
            s.values.push_back(std::move(token));
        }
        statements.push_back(std::move(s));
    }
    return statements;
}
