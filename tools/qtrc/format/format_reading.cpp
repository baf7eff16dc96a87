// The formatter's one reader is the compiler's: a compile of the bytes
// watched through its observer. The lines are the records ReadLine
// collected (a record ended by a lost 161st character goes on as the
// same physical line; an empty record right after a CR, ended by LF, is
// that CR's pair); values are placed where the reader stood.
#include "format_reading.h"

#include "compile_bytes.h"
#include "compile_observer.h"
#include "description_reader.h"
#include "value_reading.h"

namespace {

bool IsLineEndByte(unsigned char c) { return c == '\r' || c == '\n'; }

// The length leaves out the byte that ended the record, be it a line end or the lost character.
// With atEnd set the data itself ended the record, so there is no such byte.
struct Record {
    uint32_t begin, length;
    bool atEnd;
};

// LineCollected moves lineStart_, KeywordRead opens a statement, and the value callbacks append to
// the last one until StatementDone closes it. The watcher keeps a bare pointer to the bytes, so
// they must outlive it and be the very bytes compiled.
class FormatWatcher : public CompileObserver {
public:
    explicit FormatWatcher(const Bytes& bytes) : base_(bytes.data()) {}
    std::vector<Record> records;
    std::vector<ReadStatement> statements;
    // Indexes into records, pushed together with statements so that all three share one index.
    std::vector<size_t> firstRecord, lastRecord;  // per statement
    std::vector<std::string> texts;

    void LineCollected(const DescriptionReader*, const unsigned char* start, size_t length, bool atEnd) override {
        // Set before the repeat check below, since offsets must follow the reader's current line
        // even when its record is dropped.
        lineStart_ = static_cast<uint32_t>(start - base_);
        // After the end of the data ReadLine may tell the same rest again.
        const uint32_t next = records.empty() ? 0 : records.back().begin + records.back().length +
                                                        (records.back().atEnd ? 0 : 1);
        // A record of length 5 at 0 puts the next at 6, past the byte that ended it. A start below
        // that is a repeat, and nothing counts after a record at the end of the data.
        if (!records.empty() && (records.back().atEnd || lineStart_ < next)) return;
        records.push_back(Record{lineStart_, static_cast<uint32_t>(length), atEnd});
    }

    void KeywordRead(const DescriptionReader* r, const char*, int32_t id) override {
        open_ = id > 0;
        if (!open_) return;
        const char* first = r->LineBuffer;
        while (IsBlankByte(static_cast<unsigned char>(*first))) ++first;
        statements.push_back(ReadStatement{id, Offset(r, first), Offset(r, r->LinePos), 0, 0, {}});
        firstRecord.push_back(records.empty() ? 0 : records.size() - 1);
        // Stands if StatementDone never comes; otherwise that call moves it to the latest record.
        lastRecord.push_back(firstRecord.back());
    }

    void StatementDone(const DescriptionReader*, int32_t) override {
        if (open_) lastRecord.back() = records.empty() ? 0 : records.size() - 1;
        open_ = false;
    }

    void QuotedOpen(const DescriptionReader* r, const char* open) override {
        quote_ = QuotedTextRead::Open(r, open, lineStart_);
    }

    void QuotedPartEnd(const DescriptionReader* r) override { quote_.PartEnd(r, lineStart_); }

    void QuotedEnd(const DescriptionReader* r, int32_t, int32_t) override {
        // Kept even with no statement open, so texts can hold more entries than the statements'
        // values do.
        texts.push_back(quote_.text);
        if (!open_) return;
        // The flag is true only for a text that was opened, closed by a quote and read in one
        // part.
        ReadValue v{0, 0, 't', quote_.opened && quote_.stop == '"' && quote_.parts == 1};
        if (quote_.opened) {
            v.begin = quote_.at;
            // The span takes in the closing quote: opened at 10 and closed at 15 gives [10, 16).
            v.end = quote_.stopAt + (quote_.stop == '"' ? 1 : 0);
        } else {
            v.begin = v.end = Offset(r, r->LinePos);
        }
        statements.back().values.push_back(v);
        quote_ = QuotedTextRead{};
    }

    void NumberBegin(const DescriptionReader*, bool hex) override { number_ = NumberRead{hex, nullptr}; }
    void NumberFraction(const DescriptionReader* r) override { number_.fraction = r->LinePos; }

    void NumberEnd(const DescriptionReader* r, bool found, uint32_t) override {
        if (!open_) return;
        // A number that was not found still gets a value, with an empty span where the reader
        // stood.
        const char* from = r->LinePos;
        const char* end = r->LinePos;
        if (found) number_.FoundSpan(r, &from, &end);
        statements.back().values.push_back(
            ReadValue{Offset(r, from), Offset(r, end), number_.hex ? 'h' : 'd', found});
    }

private:
    // Right only for pointers into the line collected last: with lineStart_ 120, the fifth
    // character of LineBuffer is byte 124.
    uint32_t Offset(const DescriptionReader* r, const char* p) const {
        return lineStart_ + static_cast<uint32_t>(p - r->LineBuffer);
    }

    const unsigned char* base_;
    uint32_t lineStart_ = 0;
    bool open_ = false;
    QuotedTextRead quote_;
    NumberRead number_;
};

}  // namespace

// Compiles once under the watcher, joins its records into physical lines, then maps each
// statement's records to those lines.
Reading ReadThroughCompiler(const Bytes& bytes) {
    FormatWatcher watcher(bytes);
    Reading reading;
    {
        ScopedCompileObserver watching(&watcher);
        reading.image = CompileBytes(bytes);
    }
    const std::vector<Record>& records = watcher.records;
    std::vector<size_t> lineOfRecord(records.size(), 0);
    reading.prefix = records.empty() ? static_cast<uint32_t>(bytes.size()) : records.front().begin;
    for (size_t i = 0; i < records.size();) {
        PhysicalLine line;
        line.begin = records[i].begin;
        const size_t first = i;
        // A record ended by a lost character goes on in the next one.
        while (!records[i].atEnd && records[i].begin + records[i].length < bytes.size() &&
               !IsLineEndByte(bytes[records[i].begin + records[i].length]) && i + 1 < records.size()) {
            line.cut = true;
            ++i;
        }
        // Taken from the last joined record, so the lost characters count as content: records at 0
        // (length 160) and 161 (length 39) make one line of 200 bytes.
        line.contentEnd = records[i].begin + records[i].length;
        line.end = line.contentEnd;
        if (!records[i].atEnd && line.contentEnd < bytes.size()) {
            line.end = line.contentEnd + 1;
            const bool cr = bytes[line.contentEnd] == '\r';
            if (cr && i + 1 < records.size() && records[i + 1].length == 0 && !records[i + 1].atEnd &&
                records[i + 1].begin == line.end && line.end < bytes.size() && bytes[line.end] == '\n') {
                ++i;
                // With CR at 10 and LF at 11, the end moves from 11 to 12 and the empty record is
                // used up.
                line.end += 1;
            }
        }
        for (uint32_t p = line.begin; p < line.contentEnd; ++p) {
            if (bytes[p] == 0) line.zeroByte = true;
        }
        // Filled in before the skip below, so a skipped final record maps to one past the last
        // line; the clamp on lastLine catches that.
        for (size_t k = first; k <= i; ++k) lineOfRecord[k] = reading.lines.size();
        ++i;
        if (line.end == line.begin && records[i - 1].atEnd) continue;  // nothing left after the last line end
        reading.lines.push_back(line);
    }
    reading.readTo = reading.lines.empty() ? reading.prefix : reading.lines.back().end;
    for (size_t s = 0; s < watcher.statements.size(); ++s) {
        ReadStatement statement = watcher.statements[s];
        statement.firstLine = records.empty() ? 0 : lineOfRecord[watcher.firstRecord[s]];
        statement.lastLine = records.empty() ? 0 : lineOfRecord[watcher.lastRecord[s]];
        if (!reading.lines.empty() && statement.lastLine >= reading.lines.size()) {
            statement.lastLine = reading.lines.size() - 1;
        }
        for (size_t l = statement.firstLine; l <= statement.lastLine && l < reading.lines.size(); ++l) {
            PhysicalLine& line = reading.lines[l];
            // A line touched by several statements is marked shared and keeps the index of the
            // last of them.
            if (line.statement >= 0 && line.statement != static_cast<int>(s)) line.shared = true;
            line.statement = static_cast<int>(s);
        }
        reading.statements.push_back(std::move(statement));
    }
    reading.texts = std::move(watcher.texts);
    return reading;
}
