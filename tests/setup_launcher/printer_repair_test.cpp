// The printer status repair over the simulated spooler (native only):
// each scenario lists the local printers and a failure to inject, and
// checks the result, every call the repair made in its order (spooler,
// memory blocks and registry), the statuses written back, the model's
// key, and that nothing was left open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "everything_released.h"
#include "printer_repair.h"
#include "standin_control.h"
#include "world_control.h"

namespace {

const char kModel[] = "Kavro Lumora 7100X";
const char kModelKey[] = "System\\CurrentControlSet\\Control\\Print\\Printers\\Kavro Lumora 7100X";

const DWORD kIntervention = PRINTER_STATUS_USER_INTERVENTION;
const DWORD kOffline = PRINTER_STATUS_OFFLINE;

WorldPrinter Printer(const std::string& name, const std::string& driver, DWORD status) {
    WorldPrinter p;
    p.name = name;
    p.driver = driver;
    p.status = status;
    p.comment = "by the window";
    p.jobs = 3;
    return p;
}

WorldPrinter NullHandlePrinter(const std::string& name) {
    WorldPrinter p = Printer(name, kModel, kIntervention);
    p.opensWithNullHandle = true;
    return p;
}

struct Fault {
    StandinCall call;
    int n;  // 0: none
};

struct RepairScenario {
    const char* name;
    std::vector<WorldPrinter> printers;
    Fault fault;
    int32_t result;
    std::vector<std::string> calls;
    std::vector<DWORD> statusesAfter;
    bool keyCreated;
    // The listing reports this many records more than it wrote.
    int overReported = 0;
};

void PrintTo(const RepairScenario& s, std::ostream* out) { *out << s.name; }

const Fault kNoFault = {StandinCall::Count, 0};

// The spooler's log lines, as the simulated spooler writes them.
// Sizes: a level-2 record and its ten strings (name, share, port, driver,
// comment, location, separator file, print processor, data type,
// parameters), each with its terminator.
int InfoSize(const WorldPrinter& p) {
    return static_cast<int>(sizeof(PRINTER_INFO_2A) + p.name.size() + 1 + 1 + p.port.size() + 1 + p.driver.size() +
                            1 + p.comment.size() + 1 + 1 + 1 + 9 + 4 + 1);
}
std::string Failed(const std::string& line, bool failed) { return failed ? line + " -> 0" : line; }
std::string Sizing(bool failed) { return Failed("EnumPrintersA flags=2 name=null level=2 size=0", failed); }
std::string Listing(const std::vector<WorldPrinter>& printers, bool failed = false) {
    int size = 0;
    for (const WorldPrinter& p : printers) size += InfoSize(p);
    return Failed("EnumPrintersA flags=2 name=null level=2 size=" + std::to_string(size), failed);
}
std::string Open(const WorldPrinter& p, bool failed = false) {
    return Failed("OpenPrinterA \"" + p.name + "\" datatype=null devmode=null access=0xF000C", failed);
}
std::string SizeOf(const WorldPrinter& p) { return "GetPrinterA \"" + p.name + "\" level=2 buffer=null size=0 -> 0"; }
std::string Read(const WorldPrinter& p, bool failed = false) {
    return Failed("GetPrinterA \"" + p.name + "\" level=2 buffer=given size=" + std::to_string(InfoSize(p)), failed);
}
std::string Write(const WorldPrinter& p, DWORD status, bool failed = false) {
    char hex[16];
    snprintf(hex, sizeof hex, "0x%X", status);
    return Failed("SetPrinterA \"" + p.name + "\" level=2 command=0 status=" + hex + " others=as-read", failed);
}
std::string Close(const WorldPrinter& p) { return "ClosePrinter \"" + p.name + "\""; }

// Memory blocks, numbered in the order they were allocated: movable and
// zero-filled (0x42), locked while in use.
std::string Alloc(int size, int block) {
    return "GlobalAlloc flags=0x42 size=" + std::to_string(size) + (block ? " -> block " + std::to_string(block) : " -> 0");
}
std::string Lock(int block, bool failed = false) { return Failed("GlobalLock block " + std::to_string(block), failed); }
std::string Unlock(int block) { return "GlobalUnlock block " + std::to_string(block); }
std::string Free(int block) { return "GlobalFree block " + std::to_string(block); }

const std::string kKeyCreated = "RegCreateKeyExA \"HKCC\\" + std::string(kModelKey) +
                                "\" reserved=0 class=\"\" options=0x0 access=0xF003F security=null disposition=given -> 0";
const std::string kKeyClosed = "RegCloseKey";

int ListSize(const std::vector<WorldPrinter>& printers) {
    int size = 0;
    for (const WorldPrinter& p : printers) size += InfoSize(p);
    return size;
}
// Sizing, the enumeration block (block 1) and the listing.
std::vector<std::string> Begin(const std::vector<WorldPrinter>& printers) {
    return {Sizing(true), Alloc(ListSize(printers), 1), Lock(1), Listing(printers)};
}
// The enumeration block released, then the key made when all went well.
std::vector<std::string> End(bool key) {
    if (!key) return {Unlock(1), Free(1)};
    return {Unlock(1), Free(1), kKeyCreated, kKeyClosed};
}

std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
// A matching printer that goes through, with its printer block.
std::vector<std::string> Through(const WorldPrinter& p, DWORD statusWritten, int block) {
    return {Open(p),  SizeOf(p),        Alloc(InfoSize(p), block), Lock(block), Read(p), Write(p, statusWritten),
            Unlock(block), Free(block), Close(p)};
}

const WorldPrinter kFront = Printer("Front", kModel, kIntervention);
const WorldPrinter kBack = Printer("Back", kModel, kIntervention);
const WorldPrinter kShort = Printer("Short", "Lumora 7100X", kIntervention | kOffline);
const WorldPrinter kOther = Printer("Office", "Other Printer", kIntervention);
const WorldPrinter kLower = Printer("Lower", "kavro Lumora 7100X", kIntervention);
const WorldPrinter kNear = Printer("Label", "Kavro Lumora 7100", kIntervention);
const WorldPrinter kLong = Printer("Long", std::string(300, 'K'), kIntervention);
const WorldPrinter kGhost = NullHandlePrinter("Ghost");
const WorldPrinter kNameless = [] {
    WorldPrinter p = Printer("Nameless", kModel, kIntervention);
    p.listedWithoutName = true;
    return p;
}();
const WorldPrinter kDriverless = [] {
    WorldPrinter p = Printer("Driverless", kModel, kIntervention);
    p.listedWithoutDriver = true;
    return p;
}();

const RepairScenario kScenarios[] = {
    {"ExactInterventionIsClearedOthersKept", {kFront, kShort, kOther}, kNoFault, 0,
     Lines({Begin({kFront, kShort, kOther}), Through(kFront, 0, 2), Through(kShort, kIntervention | kOffline, 3),
            End(true)}),
     {0, kIntervention | kOffline, kIntervention}, true},
    {"TwoPrintersOfTheModelEachByItsOwnName", {kFront, kBack}, kNoFault, 0,
     Lines({Begin({kFront, kBack}), Through(kFront, 0, 2), Through(kBack, 0, 3), End(true)}), {0, 0}, true},
    {"MakerNameInLowerCaseDoesNotMatch", {kLower}, kNoFault, 0, Lines({Begin({kLower}), End(true)}), {kIntervention},
     true},
    {"NoPrinterOfTheModelStillCreatesKey", {kOther, kNear}, kNoFault, 0, Lines({Begin({kOther, kNear}), End(true)}),
     {kIntervention, kIntervention}, true},
    // 0 bytes: a movable block of 0 bytes cannot be locked.
    {"NoLocalPrinterAtAllGivesMinusOne", {}, kNoFault, -1, {Sizing(false), Alloc(0, 1), Lock(1, true), Free(1)}, {},
     false},
    {"RecordsWithoutNamesArePassedOver", {kNameless, kDriverless, kBack}, kNoFault, 0,
     Lines({Begin({kNameless, kDriverless, kBack}), Through(kBack, 0, 2), End(true)}),
     {kIntervention, kIntervention, 0}, true},
    {"DriverNameTooLongForBufferIsPassedOver", {kLong}, kNoFault, 0, Lines({Begin({kLong}), End(true)}),
     {kIntervention}, true},
    {"FirstCannotBeOpenedSecondIsRepaired", {kFront, kBack}, {StandinCall::OpenPrinterA, 1}, -1,
     Lines({Begin({kFront, kBack}), {Open(kFront, true)}, Through(kBack, 0, 2), End(false)}), {kIntervention, 0},
     false},
    {"OpenGivingNullHandleFails", {kGhost, kBack}, kNoFault, -1,
     Lines({Begin({kGhost, kBack}), {Open(kGhost)}, Through(kBack, 0, 2), End(false)}), {kIntervention, 0}, false},
    {"SizingThatReportsNothingFails", {kFront}, {StandinCall::GetPrinterA, 1}, -1,
     Lines({Begin({kFront}), {Open(kFront), SizeOf(kFront), Close(kFront)}, End(false)}), {kIntervention}, false},
    {"ReadFailureWritesNothing", {kFront}, {StandinCall::GetPrinterA, 2}, -1,
     Lines({Begin({kFront}),
            {Open(kFront), SizeOf(kFront), Alloc(InfoSize(kFront), 2), Lock(2), Read(kFront, true), Unlock(2), Free(2),
             Close(kFront)},
            End(false)}),
     {kIntervention}, false},
    {"WriteFailureFails", {kFront}, {StandinCall::SetPrinterA, 1}, -1,
     Lines({Begin({kFront}),
            {Open(kFront), SizeOf(kFront), Alloc(InfoSize(kFront), 2), Lock(2), Read(kFront), Write(kFront, 0, true),
             Unlock(2), Free(2), Close(kFront)},
            End(false)}),
     {kIntervention}, false},
    {"EnumerationBlockNotAllocated", {kFront}, {StandinCall::GlobalAlloc, 1}, -1,
     {Sizing(true), Alloc(InfoSize(kFront), 0)}, {kIntervention}, false},
    {"EnumerationBlockNotLocked", {kFront}, {StandinCall::GlobalLock, 1}, -1,
     {Sizing(true), Alloc(InfoSize(kFront), 1), Lock(1, true), Free(1)}, {kIntervention}, false},
    {"PrinterBlockNotAllocated", {kFront}, {StandinCall::GlobalAlloc, 2}, -1,
     Lines({Begin({kFront}), {Open(kFront), SizeOf(kFront), Alloc(InfoSize(kFront), 0), Close(kFront)}, End(false)}),
     {kIntervention}, false},
    {"PrinterBlockNotLocked", {kFront}, {StandinCall::GlobalLock, 2}, -1,
     Lines({Begin({kFront}),
            {Open(kFront), SizeOf(kFront), Alloc(InfoSize(kFront), 2), Lock(2, true), Free(2), Close(kFront)},
            End(false)}),
     {kIntervention}, false},
    {"SizingEnumerationThatReportsNothing", {kFront}, {StandinCall::EnumPrintersA, 1}, -1,
     {Sizing(true), Alloc(0, 1), Lock(1, true), Free(1)}, {kIntervention}, false},
    {"ListingThatReportsNoCountWalksNothing", {kFront}, {StandinCall::EnumPrintersA, 2}, 0,
     Lines({{Sizing(true), Alloc(InfoSize(kFront), 1), Lock(1), Listing({kFront}, true)}, End(true)}),
     {kIntervention}, true},
    {"FailedKeyCreationLeavesResultZero", {kFront}, {StandinCall::RegCreateKeyExA, 1}, 0,
     Lines({Begin({kFront}), Through(kFront, 0, 2),
            {Unlock(1), Free(1), kKeyCreated.substr(0, kKeyCreated.size() - 1) + "5"}}),
     {0}, false},
    // A faulty spooler counts records it did not write: only the records
    // that the block can hold are walked.
    {"ListingCountingMoreRecordsThanTheBlockHolds", {kFront}, kNoFault, 0,
     Lines({Begin({kFront}), Through(kFront, 0, 2), End(true)}), {0}, true, 2},
};

class RepairScenarioTest : public ::testing::TestWithParam<RepairScenario> {
protected:
    void SetUp() override {
        WorldReset();
        StandinResetFaults();
    }
    void TearDown() override {
        StandinResetFaults();
        WorldReset();
    }
};

TEST_P(RepairScenarioTest, ResultSpoolerAndKey) {
    const RepairScenario& s = GetParam();
    for (const WorldPrinter& p : s.printers) WorldAddPrinter(p);
    const int handles = StandinOpenHandles();
    const int blocks = StandinLiveBlocks();
    WorldListMoreRecordsThanWritten(s.overReported);
    if (s.fault.n != 0) StandinFailNthCall(s.fault.call, s.fault.n);

    EXPECT_EQ(RepairPrinterStatus9x(kModel), s.result);

    EXPECT_EQ(WorldCalls(), s.calls);
    std::vector<DWORD> statuses;
    for (const WorldPrinter& p : WorldPrinters()) statuses.push_back(p.status);
    EXPECT_EQ(statuses, s.statusesAfter);
    EXPECT_EQ(WorldKeyExists(HKEY_CURRENT_CONFIG, kModelKey), s.keyCreated);
    EXPECT_EQ(StandinOpenHandles(), handles);
    EXPECT_EQ(StandinLiveBlocks(), blocks);
}

INSTANTIATE_TEST_SUITE_P(Repair, RepairScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Repair, KeyIsCreatedOnceWithTheDocumentedArguments) {
    WorldReset();
    WorldAddPrinter(Printer("Front", kModel, kIntervention));
    WorldAddPrinter(Printer("Back", kModel, 0));
    ASSERT_EQ(RepairPrinterStatus9x(kModel), 0);

    std::vector<WorldKeyCreation> created = WorldKeyCreations();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].root, HKEY_CURRENT_CONFIG);
    EXPECT_EQ(created[0].path, kModelKey);
    EXPECT_EQ(created[0].reserved, 0u);
    EXPECT_TRUE(created[0].classGiven);
    EXPECT_EQ(created[0].keyClass, "");
    EXPECT_EQ(created[0].options, static_cast<DWORD>(REG_OPTION_NON_VOLATILE));
    EXPECT_EQ(created[0].access, static_cast<REGSAM>(KEY_ALL_ACCESS));
    EXPECT_FALSE(created[0].securityGiven);
    EXPECT_TRUE(created[0].dispositionWanted);
    EXPECT_EQ(created[0].result, ERROR_SUCCESS);

    // An existing key is opened again; the result stays 0.
    EXPECT_EQ(RepairPrinterStatus9x(kModel), 0);
    EXPECT_EQ(WorldKeyCreations().size(), 2u);
    EXPECT_EQ(WorldKeyCreations()[1].result, ERROR_SUCCESS);
    WorldReset();
}

// Printers come and go between the sizing and the listing: the count
// the listing reports governs the walk. One fewer than sized: the rest
// are walked. One more: the block is too small, the listing reports no
// records and none is walked.
TEST(Repair, PrintersChangingBetweenTheTwoEnumerations) {
    struct Case {
        const char* name;
        std::vector<WorldPrinter> before;
        std::function<void()> between;
        std::vector<std::string> calls;
        std::vector<DWORD> statusesAfter;
    };
    const Case cases[] = {
        {"OneRemoved", {kFront, kOther, kBack}, [] { WorldRemovePrinter("Front"); },
         Lines({Begin({kFront, kOther, kBack}), Through(kBack, 0, 2), End(true)}), {kIntervention, 0}},
        {"OneAdded", {kFront}, [] { WorldAddPrinter(kBack); },
         Lines({{Sizing(true), Alloc(InfoSize(kFront), 1), Lock(1), Listing({kFront}, true)}, End(true)}),
         {kIntervention, kIntervention}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldReset();
        for (const WorldPrinter& p : c.before) WorldAddPrinter(p);
        WorldOnEnumPrinters([&c](int index) {
            if (index == 1) c.between();
        });
        const int handles = StandinOpenHandles();
        const int blocks = StandinLiveBlocks();

        EXPECT_EQ(RepairPrinterStatus9x(kModel), 0);
        EXPECT_EQ(WorldCalls(), c.calls);
        std::vector<DWORD> statuses;
        for (const WorldPrinter& p : WorldPrinters()) statuses.push_back(p.status);
        EXPECT_EQ(statuses, c.statusesAfter);
        EXPECT_TRUE(WorldKeyExists(HKEY_CURRENT_CONFIG, kModelKey));
        EXPECT_EQ(StandinOpenHandles(), handles);
        EXPECT_EQ(StandinLiveBlocks(), blocks);
    }
    WorldReset();
}

// The key is named after the model it was given, and a model name too
// long for the key path gives no key rather than a cut one.
TEST(Repair, KeyFollowsTheModelName) {
    WorldReset();
    WorldAddPrinter(Printer("Office", "Other Printer", 0));
    ASSERT_EQ(RepairPrinterStatus9x("Kavro Other Printer"), 0);
    EXPECT_TRUE(WorldKeyExists(HKEY_CURRENT_CONFIG,
                               "System\\CurrentControlSet\\Control\\Print\\Printers\\Kavro Other Printer"));
    const std::string longModel = "Kavro " + std::string(250, 'M');
    EXPECT_EQ(RepairPrinterStatus9x(longModel.c_str()), 0);
    EXPECT_EQ(WorldKeyCreations().size(), 1u);
    WorldReset();
}

}  // namespace

namespace {

// Every failing call, injected: for each scenario without a fault of its
// own, each kind of call the repair makes and N = 1, 2, ... until the
// repair makes no Nth call of the kind. Expected, by the repair's
// failure handling:
//   - the enumeration block not had (first allocation or lock, or a
//     sizing call that reports nothing, so 0 bytes): -1 at once;
//   - a listing that reports no count: nothing walked, result as with no
//     printer of the model;
//   - any failure while a matching printer is handled: -1, no key;
//   - a failed close of a printer or key, a failed key creation: the
//     result as without it;
// and always: a printer's status changes only through a write that
// succeeded, every printer opened is closed, nothing is left open.
const StandinCall kRepairCalls[] = {
    StandinCall::EnumPrintersA, StandinCall::OpenPrinterA, StandinCall::GetPrinterA,
    StandinCall::SetPrinterA,   StandinCall::ClosePrinter, StandinCall::GlobalAlloc,
    StandinCall::GlobalLock,    StandinCall::RegCreateKeyExA, StandinCall::RegCloseKey,
};

int32_t ExpectedResult(StandinCall call, int n, int32_t baseline) {
    switch (call) {
    case StandinCall::EnumPrintersA: return n == 1 ? -1 : 0;
    case StandinCall::GlobalAlloc:
    case StandinCall::GlobalLock:
    case StandinCall::OpenPrinterA:
    case StandinCall::GetPrinterA:
    case StandinCall::SetPrinterA: return -1;
    default: return baseline;
    }
}

std::vector<RepairScenario> ScenariosWithoutFault() {
    std::vector<RepairScenario> chosen;
    for (const RepairScenario& s : kScenarios) {
        if (s.fault.n == 0 && s.overReported == 0) chosen.push_back(s);
    }
    return chosen;
}

class RepairFaultLoop : public RepairScenarioTest {};

TEST_P(RepairFaultLoop, EveryFailingCallEndsAsItsFailureHandlingSays) {
    const RepairScenario& s = GetParam();
    const int handles = StandinOpenHandles();
    const int blocks = StandinLiveBlocks();

    for (StandinCall call : kRepairCalls) {
        for (int n = 1; n <= 100; ++n) {
            SCOPED_TRACE(testing::Message() << StandinCallName(call) << " call " << n << " fails");
            WorldReset();
            for (const WorldPrinter& p : s.printers) WorldAddPrinter(p);
            StandinFailNthCall(call, n);
            const int32_t result = RepairPrinterStatus9x(kModel);
            const bool reached = StandinCallCount(call) >= n;
            StandinResetFaults();

            ExpectEverythingReleased(handles, blocks);
            if (!reached) {
                EXPECT_EQ(result, s.result);
                EXPECT_EQ(WorldCalls(), s.calls);
                break;
            }
            EXPECT_EQ(result, ExpectedResult(call, n, s.result));
            bool keyCreationFailed = call == StandinCall::RegCreateKeyExA;
            EXPECT_EQ(WorldKeyExists(HKEY_CURRENT_CONFIG, kModelKey), result == 0 && !keyCreationFailed);

            const std::vector<std::string> log = WorldSpoolerCalls();
            if (result == -1 && (call == StandinCall::GlobalAlloc || call == StandinCall::GlobalLock) && n == 1) {
                EXPECT_EQ(log.size(), 1u);  // the sizing call alone
            }
            // Statuses: as the scenario leaves them where the write went
            // through, as they were where it did not.
            const std::vector<WorldPrinter> after = WorldPrinters();
            for (size_t i = 0; i < after.size(); ++i) {
                bool written = false;
                int opened = 0, closed = 0;
                for (const std::string& line : log) {
                    const std::string quoted = "\"" + s.printers[i].name + "\"";
                    if (line.find(quoted) == std::string::npos) continue;
                    bool failed = line.size() > 5 && line.compare(line.size() - 5, 5, " -> 0") == 0;
                    if (line.rfind("SetPrinterA", 0) == 0 && !failed) written = true;
                    if (line.rfind("OpenPrinterA", 0) == 0 && !failed && !s.printers[i].opensWithNullHandle) ++opened;
                    if (line.rfind("ClosePrinter", 0) == 0) ++closed;
                }
                EXPECT_EQ(after[i].status, written ? s.statusesAfter[i] : s.printers[i].status) << after[i].name;
                EXPECT_EQ(closed, opened) << after[i].name;
            }
        }
    }
    WorldReset();
}

INSTANTIATE_TEST_SUITE_P(Repair, RepairFaultLoop, ::testing::ValuesIn(ScenariosWithoutFault()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
