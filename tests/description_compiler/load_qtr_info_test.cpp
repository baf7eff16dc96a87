// LoadQTRInfo as a printer driver sees it: the real library, loaded and
// called through its export, over real files. Under Wine these tests see
// the platform's own file times, share modes and folder rights.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "QTR32V1.h"
#include "compile_text.h"
#include "image_cache.h"
#include "scratch_folder.h"
#ifndef _WIN32
#include "standin_control.h"
#endif

namespace {

const char kDescription[] =
    "*Version 2\r\n"
    "*FriendlyName \"Office Printer\"\r\n"
    "*PrinterName \"OP-1\"\r\n"
    "*Resolution 1 \"600 dpi\" 600\r\n"
    "*InputSlot \"Tray 1\" 1\r\n";

class LoadQTRInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA(QTR32V1_LIBRARY);
        ASSERT_NE(module_, nullptr) << QTR32V1_LIBRARY;
        load_ = ProcAs<LoadQTRInfoFunction>(module_, "LoadQTRInfo");
        ASSERT_NE(load_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }

    // The two-call protocol: ask for the length, then copy.
    Bytes Load(const std::string& path) {
        DWORD length = 0;
        if (load_(path.c_str(), nullptr, 0, &length) != 0 || length == 0) return {};
        Bytes image(length, 0xCC);
        DWORD untouched = 0xDEADBEEF;
        if (load_(path.c_str(), image.data(), length, &untouched) != 1) return {};
        EXPECT_EQ(untouched, 0xDEADBEEFu);
        return image;
    }

    // A cache file that passes every check but is not what the
    // description compiles to, so a test can tell whether it was used.
    // Longer than the description's image: a rewrite must not leave its tail.
    Bytes ForeignImage() {
        Bytes image = CompileText("*Version 99\n*FriendlyName \"from the cache, a name longer than all the texts of "
                                  "the description together, and then some more\"\n");
        EXPECT_GT(image.size(), CompileText(kDescription).size());
        return image;
    }

    HMODULE module_ = nullptr;
    LoadQTRInfoFunction load_ = nullptr;
    ScratchFolder folder_;
};

TEST_F(LoadQTRInfoTest, TwoCallProtocolGivesTheCompiledImage) {
    std::string path = folder_.Write("model.txt", kDescription);
    const Bytes expected = CompileText(kDescription);

    DWORD length = 0;
    EXPECT_EQ(load_(path.c_str(), nullptr, 0, &length), 0);
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(ReadWholeFile(CachePathOf(path)), expected);  // written by the first call

    Bytes buffer(length, 0xCC);
    DWORD required = 12345;
    EXPECT_EQ(load_(path.c_str(), buffer.data(), length, &required), 1);
    EXPECT_EQ(required, 12345u);
    EXPECT_EQ(buffer, expected);
}

TEST_F(LoadQTRInfoTest, OnlyAnExactBufferLengthIsUsed) {
    std::string path = folder_.Write("model.txt", kDescription);
    const uint32_t size = static_cast<uint32_t>(CompileText(kDescription).size());
    for (uint32_t length : {size + 1, size - 4, 0u}) {
        Bytes buffer(size + 8, 0xCC);
        DWORD required = 0;
        EXPECT_EQ(load_(path.c_str(), buffer.data(), length, &required), 0) << length;
        EXPECT_EQ(required, size);
        EXPECT_EQ(buffer, Bytes(size + 8, 0xCC));
    }
    // No buffer, even with the exact length: only the length is reported.
    DWORD required = 0;
    EXPECT_EQ(load_(path.c_str(), nullptr, size, &required), 0);
    EXPECT_EQ(required, size);
    // Nowhere to report the length: nothing is stored, the result is 0.
    EXPECT_EQ(load_(path.c_str(), nullptr, 0, nullptr), 0);
}

TEST_F(LoadQTRInfoTest, NoImageLeavesBufferAndLengthUntouched) {
    const std::string missing = folder_.Path("missing.txt");
    folder_.Write("missing.QTC", CompileText(kDescription));  // a cache alone is never used
    const std::string empty = folder_.Write("empty.txt", "");
    const std::string folderItself = folder_.Name();

    for (const std::string& path : {missing, empty, folderItself}) {
        Bytes buffer(64, 0xCC);
        DWORD required = 777;
        EXPECT_EQ(load_(path.c_str(), buffer.data(), 64, &required), 0) << path;
        EXPECT_EQ(required, 777u) << path;
        EXPECT_EQ(buffer, Bytes(64, 0xCC));
    }
    EXPECT_FALSE(FileExists(CachePathOf(empty)));
}

TEST_F(LoadQTRInfoTest, DescriptionHeldOpenForWritingGivesNothing) {
    std::string path = folder_.Write("model.txt", kDescription);
    ASSERT_FALSE(Load(path).empty());  // a fresh, valid cache file now exists
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD required = 777;
    EXPECT_EQ(load_(path.c_str(), nullptr, 0, &required), 0);
    EXPECT_EQ(required, 777u);
    CloseHandle(writer);
    EXPECT_FALSE(Load(path).empty());
}

// Others may read both files meanwhile: the call only reads them too.
TEST_F(LoadQTRInfoTest, FilesHeldOpenForReadingAreStillUsed) {
    std::string path = folder_.Write("model.txt", kDescription);
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Load(path), CompileText(kDescription));  // compiled

    std::string cache = folder_.Write("model.QTC", ForeignImage());
    SetLastWriteTime(cache, AddSeconds(LastWriteTime(path), 10));
    HANDLE cacheReader = CreateFileA(cache.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(cacheReader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Load(path), ForeignImage());  // taken from the cache file
    CloseHandle(cacheReader);
    CloseHandle(reader);
}

TEST_F(LoadQTRInfoTest, CacheFileHeldOpenForWritingIsNotUsed) {
    std::string path = folder_.Write("model.txt", kDescription);
    std::string cache = folder_.Write("model.QTC", ForeignImage());
    SetLastWriteTime(cache, AddSeconds(LastWriteTime(path), 10));

    HANDLE writer = CreateFileA(cache.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Load(path), CompileText(kDescription));
    CloseHandle(writer);
    EXPECT_EQ(ReadWholeFile(cache), ForeignImage());  // it could not be rewritten either
    EXPECT_EQ(Load(path), ForeignImage());             // and once free it is used, unchecked
}

struct FreshnessCase {
    const char* name;
    int cacheAgeSeconds;  // cache time minus description time
    bool used;
};

void PrintTo(const FreshnessCase& c, std::ostream* out) { *out << c.name; }

class CacheFreshness : public LoadQTRInfoTest, public ::testing::WithParamInterface<FreshnessCase> {};

TEST_P(CacheFreshness, CacheNotOlderThanItsDescriptionIsUsed) {
    std::string path = folder_.Write("model.txt", kDescription);
    std::string cache = folder_.Write("model.QTC", ForeignImage());
    const FILETIME described = LastWriteTime(path);
    ASSERT_TRUE(SetLastWriteTime(cache, AddSeconds(described, GetParam().cacheAgeSeconds)));

    EXPECT_EQ(Load(path), GetParam().used ? ForeignImage() : CompileText(kDescription));
    if (!GetParam().used) {
        EXPECT_EQ(ReadWholeFile(cache), CompileText(kDescription));  // rewritten
        const FILETIME rewritten = LastWriteTime(cache);
        EXPECT_GE(CompareFileTime(&rewritten, &described), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(LoadQTRInfo, CacheFreshness,
                         ::testing::Values(FreshnessCase{"Equal", 0, true}, FreshnessCase{"Newer", 5, true},
                                           FreshnessCase{"Older", -5, false}),
                         [](const auto& info) { return info.param.name; });

struct ValidityCase {
    const char* name;
    int lengthFieldDelta;  // ImageLength minus the file's size
    int truncateTo;        // 0: whole image
    bool used;
};

void PrintTo(const ValidityCase& c, std::ostream* out) { *out << c.name; }

class CacheValidity : public LoadQTRInfoTest, public ::testing::WithParamInterface<ValidityCase> {};

TEST_P(CacheValidity, CacheLengthMustMatchAndExceedTheHeader) {
    const ValidityCase& c = GetParam();
    std::string path = folder_.Write("model.txt", kDescription);
    Bytes foreign = ForeignImage();
    if (c.truncateTo != 0) foreign.resize(static_cast<size_t>(c.truncateTo));
    uint32_t length = static_cast<uint32_t>(foreign.size()) + static_cast<uint32_t>(c.lengthFieldDelta);
    memcpy(foreign.data(), &length, 4);
    std::string cache = folder_.Write("model.QTC", foreign);
    SetLastWriteTime(cache, AddSeconds(LastWriteTime(path), 10));

    EXPECT_EQ(Load(path), c.used ? foreign : CompileText(kDescription));
}

INSTANTIATE_TEST_SUITE_P(LoadQTRInfo, CacheValidity,
                         ::testing::Values(ValidityCase{"Exact", 0, 0, true}, ValidityCase{"OneMore", 1, 0, false},
                                           ValidityCase{"OneLess", -1, 0, false},
                                           ValidityCase{"HeaderOnly", 0, 168, false},
                                           ValidityCase{"ShortWrite", 0, 100, false},
                                           ValidityCase{"HeaderPlusFour", 0, 172, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LoadQTRInfoTest, HeaderOnlyImageIsCompiledOnEveryCall) {
    std::string path = folder_.Write("bare.txt", "; nothing here\r\n");
    ASSERT_EQ(Load(path).size(), 168u);
    Bytes foreign = CompileText("");
    foreign[4] = 7;  // Version 7, still a valid-looking 168-byte image
    std::string cache = folder_.Write("bare.QTC", foreign);
    SetLastWriteTime(cache, AddSeconds(LastWriteTime(path), 10));
    EXPECT_EQ(HeaderOf(Load(path)).Version, 0);
}

TEST_F(LoadQTRInfoTest, CacheNamesFollowTheDescriptionsName) {
    std::string noDot = folder_.Write("model", kDescription);
    EXPECT_FALSE(Load(noDot).empty());
    EXPECT_TRUE(FileExists(noDot + ".QTC"));
    folder_.Path("model.QTC");

    // The description named like a cache file is never overwritten.
    std::string selfNamed = folder_.Write("other.qtc", kDescription);
    EXPECT_EQ(Load(selfNamed), CompileText(kDescription));
    EXPECT_EQ(Load(selfNamed), CompileText(kDescription));
    Bytes original(std::begin(kDescription), std::end(kDescription) - 1);
    EXPECT_EQ(ReadWholeFile(selfNamed), original);
}

TEST_F(LoadQTRInfoTest, DotInFolderNameKeepsTheCacheInTheFolder) {
    std::string sub = folder_.Name() + "/v1.0";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    std::string path = folder_.Write("v1.0/model", kDescription);
    folder_.Path("v1.0/model.QTC");
    EXPECT_FALSE(Load(path).empty());
    EXPECT_TRUE(FileExists(sub + "/model.QTC"));
    EXPECT_FALSE(FileExists(folder_.Name() + "/v1.QTC"));
    DeleteFileA((sub + "/model.QTC").c_str());
    DeleteFileA(path.c_str());
    RemoveDirectoryA(sub.c_str());
}

// Whether this process has room to view a file of the given size: a
// 32-bit process may lack one free range that large.
bool AddressSpaceFor(size_t bytes) {
#ifdef _WIN32
    MEMORY_BASIC_INFORMATION region{};
    for (const char* p = nullptr; VirtualQuery(p, &region, sizeof region) != 0;) {
        if (region.State == MEM_FREE && region.RegionSize >= bytes) return true;
        p = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (p == nullptr) break;
    }
    return false;
#else
    return bytes != 0;
#endif
}

// A description of 1 GiB: a statement, a gigabyte of comment lines, a
// statement. Both statements count, and, the view of the file aside, the
// call needs the very memory a few lines need (measured natively, where
// the stand-in counts the bytes of memory blocks). A process without the
// address space for its view gets nothing, as for any file that cannot be
// mapped, and no cache file.
TEST_F(LoadQTRInfoTest, GigabyteDescriptionCompilesInBoundedMemory) {
    const std::string head = "*PrinterName \"Start\"\r\n";
    const std::string tail = "*PPM 12\r\n";
    std::string comments;
    while (comments.size() < (size_t{1} << 20)) comments += "; a comment line of sixty-four bytes, with its CR LF, .........\r\n";
    const std::string small = folder_.Write("small.txt", head + tail);
    const std::string huge = folder_.Path("huge.txt");
    {
        HANDLE file = CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        auto put = [file](const std::string& bytes) {
            DWORD done = 0;
            return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                   done == bytes.size();
        };
        bool written = put(head);
        for (int i = 0; i < 1024 && written; ++i) written = put(comments);
        written = written && put(tail);
        CloseHandle(file);
        ASSERT_TRUE(written);
    }
    const Bytes expected = CompileText(head + tail);
    ASSERT_EQ(HeaderOf(expected).PPM, 12);

#ifndef _WIN32
    StandinResetPeakBlockBytes();
    ASSERT_EQ(Load(small), expected);
    const size_t smallPeak = StandinPeakBlockBytes();
    DeleteFileA(CachePathOf(small).c_str());
    StandinResetPeakBlockBytes();
#endif
    if (!AddressSpaceFor(size_t{1} << 30)) {
        DWORD length = 0xDEADBEEF;
        EXPECT_EQ(load_(huge.c_str(), nullptr, 0, &length), 0);
        EXPECT_EQ(length, 0xDEADBEEFu);
        EXPECT_FALSE(FileExists(CachePathOf(huge)));
        EXPECT_TRUE(DeleteFileA(huge.c_str()));
        GTEST_SKIP() << "no free range of 1 GiB in this process's address space: checked that it gives nothing";
    }
    EXPECT_EQ(Load(huge), expected);
#ifndef _WIN32
    // The same blocks as for the small file, give or take the allocator's
    // rounding of them (it differs by a few bytes from run to run); a
    // block that grew with the file would be a gigabyte.
    EXPECT_LE(StandinPeakBlockBytes(), smallPeak + 4096);
    EXPECT_EQ(StandinOpenViews(), 0);
#endif
    EXPECT_TRUE(DeleteFileA(huge.c_str()));
}

// A description of 2 GiB or more does not fit the reader's byte count:
// the call gives nothing and stores nothing, rather than read it as an
// empty file (2 GiB) or as its first few bytes (the size's low 32 bits).
// Sparse files, so the disk holds only the statement at the start.
struct HugeCase {
    const char* name;
    uint64_t size;
};

void PrintTo(const HugeCase& c, std::ostream* out) { *out << c.name; }

class HugeDescription : public LoadQTRInfoTest, public ::testing::WithParamInterface<HugeCase> {};

TEST_P(HugeDescription, GivesNothingAndStoresNothing) {
    const std::string statement = "*Version 7\r\n";
    std::string why;
    const std::string path = folder_.WriteSparse("huge.txt", statement + std::string(16 - statement.size(), ';'),
                                                 GetParam().size, &why);
    if (path.empty()) GTEST_SKIP() << why;
    Bytes buffer(256, 0xCC);
    DWORD required = 777;
    const uint32_t lowPart = static_cast<uint32_t>(GetParam().size);
    EXPECT_EQ(load_(path.c_str(), buffer.data(), lowPart < 256 ? lowPart : 256, &required), 0);
    EXPECT_EQ(load_(path.c_str(), nullptr, 0, &required), 0);
    EXPECT_EQ(required, 777u);
    EXPECT_EQ(buffer, Bytes(256, 0xCC));
    EXPECT_FALSE(FileExists(CachePathOf(path)));
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

INSTANTIATE_TEST_SUITE_P(LoadQTRInfo, HugeDescription,
                         ::testing::Values(HugeCase{"Exactly2GiB", uint64_t{1} << 31},
                                           HugeCase{"Just4GiB", uint64_t{1} << 32},
                                           HugeCase{"Beyond4GiBByItsStatement", (uint64_t{1} << 32) + 16}),
                         [](const auto& info) { return info.param.name; });

// A folder where no file can be created, prepared by the test run
// (see tests/CMakeLists.txt): the image still comes, compiled each time.
TEST_F(LoadQTRInfoTest, ReadOnlyFolderStillGivesTheImage) {
    const char* folder = std::getenv("QTR_READONLY_FOLDER");
    if (folder == nullptr) GTEST_SKIP() << "QTR_READONLY_FOLDER not prepared";
    std::string probe = std::string(folder) + "/probe.tmp";
    HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        DeleteFileA(probe.c_str());
        GTEST_SKIP() << "the prepared folder is writable for this user";
    }
    std::string path = std::string(folder) + "/model.txt";
    ASSERT_FALSE(FileExists(CachePathOf(path)));
    Bytes first = Load(path);
    ASSERT_GE(first.size(), sizeof(ImageHeader));
    EXPECT_EQ(first.size(), HeaderOf(first).ImageLength);
    EXPECT_EQ(Load(path), first);
    EXPECT_FALSE(FileExists(CachePathOf(path)));
}

TEST_F(LoadQTRInfoTest, ExportedAtOrdinal16) {
#ifdef _WIN32
    auto byOrdinal = ProcAs<LoadQTRInfoFunction>(module_, MAKEINTRESOURCEA(16));
    EXPECT_EQ(byOrdinal, load_);
    std::string path = folder_.Write("model.txt", kDescription);
    DWORD length = 0;
    EXPECT_EQ(byOrdinal(path.c_str(), nullptr, 0, &length), 0);
    EXPECT_EQ(length, CompileText(kDescription).size());
#else
    GTEST_SKIP() << "ordinals exist only in Windows DLLs";
#endif
}

struct CacheNameCase {
    const char* name;
    std::string path;
    std::string cacheName;  // empty: no cache file for this path
};

void PrintTo(const CacheNameCase& c, std::ostream* out) { *out << c.name; }

class CacheNames : public ::testing::TestWithParam<CacheNameCase> {};

TEST_P(CacheNames, ReplaceTheExtensionWithQTC) {
    char name[kPathCapacity + 16];
    memset(name, 0x7F, sizeof name);
    int32_t made = MakeCacheFileName(name, GetParam().path.c_str());
    EXPECT_EQ(made ? std::string(name) : std::string(), GetParam().cacheName);
    EXPECT_EQ(name[kPathCapacity], 0x7F);  // nothing beyond the name buffer
}

const std::string kLongFolder = "D:\\" + std::string(240, 'f') + "\\";

INSTANTIATE_TEST_SUITE_P(
    LoadQTRInfo, CacheNames,
    ::testing::Values(CacheNameCase{"Txt", "D:\\DRV\\MODEL.TXT", "D:\\DRV\\MODEL.QTC"},
                      CacheNameCase{"OneLetter", "D:\\DRV\\MODEL.A", "D:\\DRV\\MODEL.QTC"},
                      CacheNameCase{"FourLetters", "D:\\DRV\\MODEL.DATA", "D:\\DRV\\MODEL.QTC"},
                      CacheNameCase{"TrailingDot", "D:\\DRV\\MODEL.", "D:\\DRV\\MODEL.QTC"},
                      CacheNameCase{"NoDot", "D:\\DRV\\MODEL", "D:\\DRV\\MODEL.QTC"},
                      CacheNameCase{"LastDotWins", "a.b.c", "a.b.QTC"},
                      CacheNameCase{"DotInFolderOnly", "D:\\V1.0\\MODEL", "D:\\V1.0\\MODEL.QTC"},
                      CacheNameCase{"DotInUnixFolder", "v1.0/model", "v1.0/model.QTC"},
                      CacheNameCase{"Relative", "model.txt", "model.QTC"},
                      CacheNameCase{"SelfNamed", "D:\\DRV\\MODEL.QTC", ""},
                      CacheNameCase{"SelfNamedLowerCase", "model.qTc", ""},
                      CacheNameCase{"SelfNamedTrailingBlank", "model.QTC ", ""},
                      CacheNameCase{"QtcxIsFine", "model.QTCX", "model.QTC"},
                      CacheNameCase{"JustFits", kLongFolder + std::string(10, 'm') + ".TXT",
                                    kLongFolder + std::string(10, 'm') + ".QTC"},
                      CacheNameCase{"FitsWithLongExtension", kLongFolder + "m." + std::string(300, 'x'),
                                    kLongFolder + "m.QTC"},
                      CacheNameCase{"TooLongWithoutExtension", kLongFolder + std::string(12, 'm'), ""},
                      CacheNameCase{"TooLongPath", kLongFolder + std::string(100, 'm') + ".TXT", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
