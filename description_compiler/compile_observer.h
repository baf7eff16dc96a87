// Watching a compile from outside. The tool's lint and its tests build the
// compiler's sources a second time with QTR_COMPILE_OBSERVER defined; then
// the reader and the dispatch tell an observer what they do, step by step,
// so every finding comes from the code that really compiles. Without the
// macro (the DLL, the library) each QTR_OBSERVE is empty: it costs nothing
// and its arguments are never evaluated.
#pragma once

#ifdef QTR_COMPILE_OBSERVER

#include <cstddef>
#include <cstdint>

struct DescriptionReader;
struct ImageHeader;
struct StagingRecord;

// Every event sees the reader as it is at that moment; LinePos is where
// the operation stands. The defaults ignore the event.
class CompileObserver {
public:
    virtual ~CompileObserver() = default;
    virtual void ByteOrderMark(const DescriptionReader*) {}
    // ReadLine took `length` bytes at `start` in the view into LineBuffer
    // (blank lines too). Not at the end: the byte at start[length] ended
    // the line, a line end or a lost 161st character. At the end: the data
    // ended inside the line, which is not delivered.
    virtual void LineCollected(const DescriptionReader*, const unsigned char* /*start*/, size_t /*length*/,
                               bool /*atEnd*/) {}
    // NextKeyword read a statement's first token.
    virtual void KeywordRead(const DescriptionReader*, const char* /*token*/, int32_t /*id*/) {}
    // A list statement found its list holding `count` of `limit` entries.
    virtual void ListStatement(uint32_t /*count*/, uint32_t /*limit*/) {}
    // The statement being read sets `size` bytes at `field`, in the header
    // or the staging record: a scalar, a list's count, a name, a block or a
    // list entry. Told whether or not the value read differs from before.
    virtual void StatementSets(const void* /*field*/, size_t /*size*/) {}
    // The handler of the statement is done; the rest of the line goes next.
    virtual void StatementDone(const DescriptionReader*, int32_t /*id*/) {}
    // ReadQuoted: `open` is the opening quote, or the end of the line when
    // the line has none.
    virtual void QuotedOpen(const DescriptionReader*, const char* /*open*/) {}
    // A part of a quoted value ends: LinePos on the closing quote, a
    // percent sign or the end of the line.
    virtual void QuotedPartEnd(const DescriptionReader*) {}
    // `count`: characters read plus one, before the cut to `capacity`.
    virtual void QuotedEnd(const DescriptionReader*, int32_t /*count*/, int32_t /*capacity*/) {}
    virtual void NumberBegin(const DescriptionReader*, bool /*hex*/) {}
    // ReadDecimal: LinePos on the full stop of a fraction it skips.
    virtual void NumberFraction(const DescriptionReader*) {}
    // found: digits were read (else the value is 0 and LinePos is on the
    // offending character). LinePos is just behind the number.
    virtual void NumberEnd(const DescriptionReader*, bool /*found*/, uint32_t /*value*/) {}
    // DispatchKeywords returned: the header and staging record as laid out.
    virtual void Dispatched(const ImageHeader*, const StagingRecord*) {}
};

CompileObserver* CurrentCompileObserver();
// The observer of compiles on this thread; null for none. Returns the one before.
CompileObserver* SetCompileObserver(CompileObserver* observer);

// Watches this thread's compiles while it lives; the observer before it
// is back on every way out of the scope.
class ScopedCompileObserver {
public:
    explicit ScopedCompileObserver(CompileObserver* observer) : before_(SetCompileObserver(observer)) {}
    ~ScopedCompileObserver() { SetCompileObserver(before_); }
    ScopedCompileObserver(const ScopedCompileObserver&) = delete;
    ScopedCompileObserver& operator=(const ScopedCompileObserver&) = delete;

private:
    CompileObserver* before_;
};

#define QTR_OBSERVE(event)                                                     \
    do {                                                                       \
        if (CompileObserver* observer_ = CurrentCompileObserver()) observer_->event; \
    } while (0)

#else

#define QTR_OBSERVE(event) \
    do {                   \
    } while (0)

#endif
