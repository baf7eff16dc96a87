// The library as its caller sees it: loaded by name, the two exports
// found, nothing else of the launcher visible. Runs on both builds.
#include <gtest/gtest.h>

#include "TSY41.h"
#include "scratch_folder.h"

#ifndef _WIN32
#include "standin_control.h"
#include "world_control.h"
#endif

namespace {

// Loads the library for each test and looks functions up by name, so the checks see its export
// table and not symbols linked into the test. Pointers obtained through ProcAs are then called
// directly. They are valid only while module_ is loaded, from SetUp to TearDown.
class TSY41Exports : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA(TSY41_LIBRARY);
        ASSERT_NE(module_, nullptr) << TSY41_LIBRARY;
    }
    void TearDown() override {
        // gtest runs TearDown even after the assertion in SetUp has failed, and then there is no
        // module to free.
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(TSY41Exports, RunSetupAndDllEntryPointOnly) {
    EXPECT_NE(ProcAs<RunSetupFunction>(module_, "RunSetup"), nullptr);
    EXPECT_NE(ProcAs<DllEntryPointFunction>(module_, "DllEntryPoint"), nullptr);
    // The last two are stdcall decorations of RunSetup: four arguments of 4 bytes make the 16.
    for (const char* hidden : {"RepairPrinterStatus9x", "DllMain", "_RunSetup@16", "RunSetup@16"}) {
        EXPECT_EQ(GetProcAddress(module_, hidden), nullptr) << hidden;
    }
}

TEST_F(TSY41Exports, DllEntryPointSucceedsForEveryReason) {
    auto entry = ProcAs<DllEntryPointFunction>(module_, "DllEntryPoint");
    ASSERT_NE(entry, nullptr);
    // 0 to 3 are the reasons Windows defines; 77 is none of them and must succeed too.
    for (DWORD reason : {0u, 1u, 2u, 3u, 77u}) {
        EXPECT_EQ(entry(nullptr, reason, nullptr), TRUE) << reason;
        EXPECT_EQ(entry(module_, reason, reinterpret_cast<LPVOID>(1)), TRUE) << reason;
    }
}

#ifdef _WIN32
TEST_F(TSY41Exports, OrdinalsOneAndTwo) {
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(1)), GetProcAddress(module_, "DllEntryPoint"));
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(2)), GetProcAddress(module_, "RunSetup"));
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(3)), nullptr);
}
#else
// The loaded library works in the tests' simulated Windows: one world
// for the library and the test.
TEST_F(TSY41Exports, LoadedRunSetupUsesTheSimulatedWindows) {
    auto run = ProcAs<RunSetupFunction>(module_, "RunSetup");
    ASSERT_NE(run, nullptr);
    // Clears what earlier tests left, so it must come before the file and the answer are set up.
    WorldReset();
    WorldAddFile("C:\\WINDOWS\\SYSTEM32\\TSY41.EXE");
    WorldAnswerBoxes({IDOK});
    char commandLine[] = "ignored";
    run(reinterpret_cast<HWND>(1), reinterpret_cast<HINSTANCE>(2), commandLine, 5);
    ASSERT_EQ(WorldProcesses().size(), 1u);
    // The quoted path alone: the text passed to run does not reach the new process.
    EXPECT_EQ(WorldProcesses()[0].commandLine, "\"C:\\WINDOWS\\SYSTEM32\\TSY41.EXE\"");
    EXPECT_EQ(WorldMessageBoxes().size(), 1u);
    WorldReset();
}
#endif

}  // namespace
