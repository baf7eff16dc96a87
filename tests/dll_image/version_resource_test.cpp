// The version resource of each shipped DLL, read back out of the built
// file as Windows reads it: one resource, stored under the language its
// translation block names; the project's version in the fixed part and in
// the texts; a file for every 32-bit Windows. Runs under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

struct ShippedDll {
    const char* FileName;
    const char* Description;
    const char* InternalName;
    const char* OriginalFilename;
};

const ShippedDll kShippedDlls[] = {
    {"QTR32V1.dll", "Printer description compiler", "QTR32V1", "QTR32V1.DLL"},
    {"TSY41.dll", "Tessaly setup launcher", "TSY41", "TSY41.DLL"},
};

// With kShiftJis this makes the 041103A4 in the key that Text builds: 0x0411 is the language and
// 932 is 0x03A4. If either constant changes, that key has to change with it.
const WORD kJapanese = 0x0411;
const WORD kShiftJis = 932;

// The DLLs lie beside this program.
std::string BesideThisProgram(const char* name) {
    char path[MAX_PATH];
    // A null module asks for the path of the running program. The returned length leaves out the
    // terminating null, so it can be used as the string's length.
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    // Keeps the last separator. Without a separator find_last_of gives npos, npos + 1 wraps to 0,
    // and the bare name is returned.
    return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

// Windows hands the LONG_PTR through untouched, so it carries the address of the caller's vector.
// Returning TRUE keeps the enumeration going, so a second language would be collected as well.
BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

// A text that is absent comes back as "(missing)", so a comparison fails with a readable message
// and no null pointer is read.
std::string Text(const std::vector<char>& info, const std::string& name) {
    std::string key = "\\StringFileInfo\\041103A4\\" + name;
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) || text == nullptr) {
        return "(missing)";
    }
    return text;
}

class VersionResource : public ::testing::TestWithParam<ShippedDll> {};

TEST_P(VersionResource, StoredOnceUnderTheLanguageOfItsTranslation) {
    std::string path = BesideThisProgram(GetParam().FileName);
    // Loading as a data file maps the DLL for its resources without running its DllMain.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << path;
    std::vector<WORD> languages;
    EnumResourceLanguagesA(module, MAKEINTRESOURCEA(16) /* RT_VERSION */, MAKEINTRESOURCEA(VS_VERSION_INFO),
                           CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
    FreeLibrary(module);
    // Compares the whole list: no version resource gives an empty list, a second language gives
    // two entries, and both fail.
    EXPECT_EQ(languages, std::vector<WORD>{kJapanese});
}

TEST_P(VersionResource, TellsTheProjectVersionForEvery32BitWindows) {
    const ShippedDll& dll = GetParam();
    std::string path = BesideThisProgram(dll.FileName);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << path;
    // The pointers that VerQueryValueA returns lead into this buffer, so it must live as long as
    // they are used.
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Two 16-bit parts share one DWORD. Version 1.2.3 gives 0x00010002 here and 0x00030000 in low.
    const DWORD high = (PROJECT_VERSION_MAJOR << 16) | PROJECT_VERSION_MINOR;
    const DWORD low = PROJECT_VERSION_PATCH << 16;
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    // Flags count only where the mask declares them valid.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // Four bytes are one pair of WORDs, language and code page. A second translation would make
    // this 8.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], kJapanese);
    EXPECT_EQ(translation[1], kShiftJis);

    // The fourth part is 0, like the lower half of low above.
    const std::string version = PROJECT_VERSION_STRING ".0";
    EXPECT_EQ(Text(info, "FileVersion"), version);
    EXPECT_EQ(Text(info, "ProductVersion"), version);
    EXPECT_EQ(Text(info, "FileDescription"), dll.Description);
    EXPECT_EQ(Text(info, "InternalName"), dll.InternalName);
    EXPECT_EQ(Text(info, "OriginalFilename"), dll.OriginalFilename);
    EXPECT_EQ(Text(info, "CompanyName"), "Kavro");
    EXPECT_EQ(Text(info, "LegalCopyright").rfind("Copyright (C) ", 0), 0u) << Text(info, "LegalCopyright");
}

INSTANTIATE_TEST_SUITE_P(ShippedDlls, VersionResource, ::testing::ValuesIn(kShippedDlls),
                         [](const ::testing::TestParamInfo<ShippedDll>& info) {
                             // Test names may hold letters, digits and underscores, so FileName
                             // with its dot would not do.
                             return std::string(info.param.InternalName);
                         });

}  // namespace
