// The keyword table, the dispatch loop and the 26 keyword handlers.
//
// One statement per line: a keyword token, then its values. Scalar and
// block statements overwrite what an earlier one stored; list statements
// append until their list is full, after which they are ignored without
// reading a value. Lines that begin with no keyword are skipped whole.
#include "compile_observer.h"
#include "staging_record.h"

// Looked up in this order; each row is one line of the keyword list.
constexpr KeywordRow KeywordTable[] = {
#define QTR_KEYWORD_ROW(name, id) {"*" #name, IdOf(Keyword::name)},
    QTR_KEYWORDS(QTR_KEYWORD_ROW)
#undef QTR_KEYWORD_ROW
    {nullptr, IdOf(Keyword::None)},
};

namespace {

// Built at compile time from KeywordTable itself, so a new row in the keyword list reaches both.
// DispatchKeywords hands the two to NextKeyword together, and they must describe the same rows.
constexpr KeywordLeadBytes kKeywordLeadBytes = LeadBytesOf(KeywordTable);

// Tells an observer that the statement being read sets this field of the
// header or the staging record, so a tool can name the line each value of
// an image came from. Nothing in a build without observers.
template <typename Field>
inline void Sets([[maybe_unused]] const Field* field) {
    // The size is that of the whole object pointed at: four bytes for a scalar, the full character
    // array for a name, the full struct for a block or list entry.
    QTR_OBSERVE(StatementSets(field, sizeof *field));
}

// Values of the entry shapes, read in the order the format gives.

void ReadTextAndHex(StagedText* e, DescriptionReader* r) {
    // The stored length counts the terminator, and PlaceText later copies exactly that many bytes,
    // so text and length must come from the same ReadQuoted call.
    e->TextLength = ReadQuoted(e->Text, kTextCapacity, r);
    e->Value = ReadHex(r);
}

// The number is read as signed but kept in the unsigned field that the hexadecimal keywords share;
// a result of -1 would be stored as 4294967295.
void ReadTextAndDecimal(StagedText* e, DescriptionReader* r) {
    e->TextLength = ReadQuoted(e->Text, kTextCapacity, r);
    e->Value = static_cast<uint32_t>(ReadDecimal(r));
}

// The text stands between the two numbers. A line *Resolution 600 "600 dpi" 600 gives Value1 600,
// TextLength 8 (seven characters and the terminator) and Value2 600.
void ReadResolution(StagedResolution* e, DescriptionReader* r) {
    e->Value1 = ReadDecimal(r);
    e->TextLength = ReadQuoted(e->Text, kTextCapacity, r);
    e->Value2 = ReadDecimal(r);
}

// Six numbers follow the text. Their order here is the order in which the layout copies them into
// a FormEntry, so it must not change on one side alone.
void ReadForm(StagedForm* e, DescriptionReader* r) {
    e->TextLength = ReadQuoted(e->Text, kTextCapacity, r);
    for (int32_t& value : e->Value) value = ReadDecimal(r);
}

void ReadMemorySize(StagedMemorySize* e, DescriptionReader* r) {
    for (int32_t& value : e->Value) value = ReadDecimal(r);
}

// The next free entry of a list, or -1 when the list is full: then the
// statement's values are not read at all.
int NextEntry(uint32_t* count, uint32_t limit) {
    // Reported before the limit test, so an observer also sees the statements that are about to be
    // ignored, with the count still unraised.
    QTR_OBSERVE(ListStatement(*count, limit));
    // With a limit of 4, counts 0 to 3 pass and a count of 4 is refused, since 5 > 4. The staging
    // arrays are sized by the same LimitOf values, so an index given out here stays inside its
    // array.
    if (*count + 1 > limit) return -1;
    Sets(count);
    // Returns the old count as the index and raises the count in one step: the first entry gets 0
    // and leaves 1. This happens before the values are read, so an accepted statement takes its
    // slot whatever its values turn out to be.
    return static_cast<int>((*count)++);
}

// Scalar keywords: straight into the header or the names.

void HandleVersion(ImageHeader* h, StagingRecord*, DescriptionReader* r) {
    Sets(&h->Version);
    h->Version = ReadDecimal(r);
}
// Read as hexadecimal, like the two flag fields below; the other header scalars are decimal.
void HandlePrivateID(ImageHeader* h, StagingRecord*, DescriptionReader* r) {
    Sets(&h->PrivateID);
    h->PrivateID = ReadHex(r);
}
void HandlePPM(ImageHeader* h, StagingRecord*, DescriptionReader* r) {
    Sets(&h->PPM);
    h->PPM = ReadDecimal(r);
}
void HandleFlags(ImageHeader* h, StagingRecord*, DescriptionReader* r) {
    Sets(&h->Flags);
    h->Flags = ReadHex(r);
}
void HandlePresetFlags(ImageHeader* h, StagingRecord*, DescriptionReader* r) {
    Sets(&h->PresetFlags);
    h->PresetFlags = ReadHex(r);
}
void HandleDefaultLocalTime(ImageHeader* h, StagingRecord*, DescriptionReader* r) {
    Sets(&h->DefaultLocalTime);
    h->DefaultLocalTime = ReadDecimal(r);
}
void HandleDefaultResolution(ImageHeader* h, StagingRecord*, DescriptionReader* r) {
    Sets(&h->DefaultResolution);
    h->DefaultResolution = ReadDecimal(r);
}

// Names wait in the staging record because their offsets are known only when the image is laid
// out. The capacity comes from the name's own row of the item table, not from kTextCapacity, and
// matches the array's size.
void HandleFriendlyName(ImageHeader*, StagingRecord* s, DescriptionReader* r) {
    Sets(&s->FriendlyName);
    s->FriendlyNameLength = ReadQuoted(s->FriendlyName, TextCapacityOf(Item::FriendlyName), r);
}

// Without this statement the length stays 0 only because the staging block is allocated zeroed;
// InitImageHeader resets just the friendly name's length. A length of 0 makes the layout copy no
// text.
void HandlePrinterName(ImageHeader*, StagingRecord* s, DescriptionReader* r) {
    Sets(&s->PrinterName);
    s->PrinterNameLength = ReadQuoted(s->PrinterName, TextCapacityOf(Item::PrinterName), r);
}

// One statement fills two header fields. Each is announced just before its own read, so an
// observer can tell the two values of the line apart.
void HandleMaxForm(ImageHeader* h, StagingRecord*, DescriptionReader* r) {
    Sets(&h->MaxForm1);
    h->MaxForm1 = ReadDecimal(r);
    Sets(&h->MaxForm2);
    h->MaxForm2 = ReadDecimal(r);
}

void HandleMinForm(ImageHeader* h, StagingRecord*, DescriptionReader* r) {
    Sets(&h->MinForm1);
    h->MinForm1 = ReadDecimal(r);
    Sets(&h->MinForm2);
    h->MinForm2 = ReadDecimal(r);
}

// Blocks: present once seen; a later statement overwrites.

void HandleDefaultMemorySize(ImageHeader*, StagingRecord* s, DescriptionReader* r) {
    // The flag, not the values, decides whether the layout reserves a block, so a block of zeros
    // still takes its place in the image. No handler clears the flag again.
    Sets(&s->DefaultMemorySize);
    s->DefaultMemorySizePresent = 1;
    ReadMemorySize(&s->DefaultMemorySize, r);
}

void HandleDefaultInputSlot(ImageHeader*, StagingRecord* s, DescriptionReader* r) {
    Sets(&s->DefaultInputSlot);
    s->DefaultInputSlotPresent = 1;
    ReadTextAndDecimal(&s->DefaultInputSlot, r);
}

// Staged apart from the four form lists: it uses no list entry and raises no count.
void HandleDefaultForm(ImageHeader*, StagingRecord* s, DescriptionReader* r) {
    Sets(&s->DefaultForm);
    s->DefaultFormPresent = 1;
    ReadForm(&s->DefaultForm, r);
}

// Lists.

void HandleMemorySize(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    // The pattern of the list handlers: the count lives in the header, the entry in the staging
    // record. Count and limit must name the same list as the array indexed below, or the index
    // could pass that array's end.
    int i = NextEntry(&h->MemorySizeCount, LimitOf(Item::MemorySize));
    if (i >= 0) {
        Sets(&s->MemorySize[i]);
        ReadMemorySize(&s->MemorySize[i], r);
    }
}

void HandleSupportFeature(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->SupportFeatureCount, LimitOf(Item::SupportFeature));
    if (i >= 0) {
        Sets(&s->SupportFeature[i]);
        ReadTextAndHex(&s->SupportFeature[i], r);
    }
}

void HandleResolution(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->ResolutionCount, LimitOf(Item::Resolution));
    if (i >= 0) {
        Sets(&s->Resolution[i]);
        ReadResolution(&s->Resolution[i], r);
    }
}

// The value is decimal here, as for the default input slot; the other lists of a text and one
// value read it as hexadecimal.
void HandleInputSlot(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->InputSlotCount, LimitOf(Item::InputSlot));
    if (i >= 0) {
        Sets(&s->InputSlot[i]);
        ReadTextAndDecimal(&s->InputSlot[i], r);
    }
}

void HandleInputDevice(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->InputDeviceCount, LimitOf(Item::InputDevice));
    if (i >= 0) {
        Sets(&s->InputDevice[i]);
        ReadTextAndHex(&s->InputDevice[i], r);
    }
}

void HandleOptionDevice(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->OptionDeviceCount, LimitOf(Item::OptionDevice));
    if (i >= 0) {
        Sets(&s->OptionDevice[i]);
        ReadTextAndHex(&s->OptionDevice[i], r);
    }
}

void HandleFormDevice(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->FormDeviceCount, LimitOf(Item::FormDevice));
    if (i >= 0) {
        Sets(&s->FormDevice[i]);
        ReadTextAndHex(&s->FormDevice[i], r);
    }
}

// The four form lists share one entry shape but have their own counts and limits, so a full list
// does not stop the others from growing.
void HandleFormPort(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->FormPortCount, LimitOf(Item::FormPort));
    if (i >= 0) {
        Sets(&s->FormPort[i]);
        ReadForm(&s->FormPort[i], r);
    }
}

void HandleFormLand(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->FormLandCount, LimitOf(Item::FormLand));
    if (i >= 0) {
        Sets(&s->FormLand[i]);
        ReadForm(&s->FormLand[i], r);
    }
}

void HandleFormPortCompatible(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->FormPortCompatibleCount, LimitOf(Item::FormPortCompatible));
    if (i >= 0) {
        Sets(&s->FormPortCompatible[i]);
        ReadForm(&s->FormPortCompatible[i], r);
    }
}

void HandleFormLandCompatible(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->FormLandCompatibleCount, LimitOf(Item::FormLandCompatible));
    if (i >= 0) {
        Sets(&s->FormLandCompatible[i]);
        ReadForm(&s->FormLandCompatible[i], r);
    }
}

void HandleApplication(ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    int i = NextEntry(&h->ApplicationCount, LimitOf(Item::Application));
    if (i >= 0) {
        Sets(&s->Application[i]);
        ReadTextAndHex(&s->Application[i], r);
    }
}

// Chooses by keyword id, so the order of the table's rows does not matter here. A keyword added to
// the list also needs a case: without one it falls to the default, and its lines are dropped with
// no sign of it.
void RunHandler(int32_t id, ImageHeader* h, StagingRecord* s, DescriptionReader* r) {
    switch (static_cast<Keyword>(id)) {
    case Keyword::Version: HandleVersion(h, s, r); break;
    case Keyword::PrivateID: HandlePrivateID(h, s, r); break;
    case Keyword::FriendlyName: HandleFriendlyName(h, s, r); break;
    case Keyword::PrinterName: HandlePrinterName(h, s, r); break;
    case Keyword::PPM: HandlePPM(h, s, r); break;
    case Keyword::Flags: HandleFlags(h, s, r); break;
    case Keyword::PresetFlags: HandlePresetFlags(h, s, r); break;
    case Keyword::DefaultMemorySize: HandleDefaultMemorySize(h, s, r); break;
    case Keyword::MemorySize: HandleMemorySize(h, s, r); break;
    case Keyword::DefaultResolution: HandleDefaultResolution(h, s, r); break;
    case Keyword::Resolution: HandleResolution(h, s, r); break;
    case Keyword::DefaultInputSlot: HandleDefaultInputSlot(h, s, r); break;
    case Keyword::InputSlot: HandleInputSlot(h, s, r); break;
    case Keyword::InputDevice: HandleInputDevice(h, s, r); break;
    case Keyword::OptionDevice: HandleOptionDevice(h, s, r); break;
    case Keyword::FormDevice: HandleFormDevice(h, s, r); break;
    case Keyword::MaxForm: HandleMaxForm(h, s, r); break;
    case Keyword::MinForm: HandleMinForm(h, s, r); break;
    case Keyword::DefaultForm: HandleDefaultForm(h, s, r); break;
    case Keyword::FormPort: HandleFormPort(h, s, r); break;
    case Keyword::FormLand: HandleFormLand(h, s, r); break;
    case Keyword::FormPortCompatible: HandleFormPortCompatible(h, s, r); break;
    case Keyword::FormLandCompatible: HandleFormLandCompatible(h, s, r); break;
    case Keyword::Application: HandleApplication(h, s, r); break;
    case Keyword::DefaultLocalTime: HandleDefaultLocalTime(h, s, r); break;
    case Keyword::SupportFeature: HandleSupportFeature(h, s, r); break;
    case Keyword::None: break;  // the line begins with no keyword
    default: break;
    }
}

}  // namespace

// Expects a zeroed staging record and a header whose counts are 0, since the lists append to what
// they find. If the first ReadLine already returns 1, nothing is stored and the image comes out as
// the bare header.
void DispatchKeywords(ImageHeader* header, StagingRecord* staging, DescriptionReader* reader) {
    if (ReadLine(reader) == 1) return;
    for (;;) {
        int32_t id = NextKeyword(KeywordTable, reader, &kKeywordLeadBytes);
        // -1 ends the whole loop, whereas Keyword::None goes on to RunHandler, does nothing there
        // and lets the next line be read.
        if (id == -1) return;
        RunHandler(id, header, staging, reader);
        // Called before ReadLine moves on, while the reader still stands where the handler left
        // it. It also runs for lines without a keyword and for statements ignored because their
        // list is full.
        QTR_OBSERVE(StatementDone(reader, id));
        // Whatever follows the statement's last value is dropped.
        if (ReadLine(reader) == 1) return;
    }
}
