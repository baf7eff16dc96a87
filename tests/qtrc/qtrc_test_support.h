// Files for qtrc's tests: each test writes into a folder of its own under
// the working directory, and runs qtrc in-process.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"

// Gives a test its input files and catches what a run leaves: Write returns the path string to
// pass to RunQtrc, and ReadBytes fetches a file the run wrote. The folder is named after the
// running test, so an object must be made inside one, and a second in the same test would empty
// the first one's folder.
class TestFolder {
public:
    TestFolder() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("qtrc_") + info->test_suite_name() + "_" + info->name();
        // Names of parameterized tests hold slashes, which would nest folders.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::path(name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() {
        // With an error_code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Names are UTF-8 (as qtrc takes them on Windows) or, elsewhere, any bytes.
    std::string Write(const std::string& file, const std::string& bytes) const {
        // The temporary stream closes when this statement ends, so the file is complete before its
        // path is returned.
        std::ofstream(path_ / FsPath(file), std::ios::binary) << bytes;
        return Path(file);
    }
    std::string Path(const std::string& file) const {
        std::u8string name = (path_ / FsPath(file)).generic_u8string();
        return std::string(name.begin(), name.end());
    }
    static std::filesystem::path FsPath(const std::string& name) {
        // From char8_t the path is read as UTF-8, not in Windows' own code page.
        return std::filesystem::path(std::u8string(name.begin(), name.end()));
    }
    const std::filesystem::path& Folder() const { return path_; }

private:
    std::filesystem::path path_;
};

struct QtrcRun {
    int code;
    std::string out;
    std::string err;
};

inline QtrcRun RunQtrc(std::vector<std::string> args, const Terminal& terminal = Terminal{}) {
    // Callers leave out the program name, so {"dump", "-"} becomes {"qtrc", "dump", "-"}.
    args.insert(args.begin(), "qtrc");
    std::ostringstream out, err;
    int code = RunQtrc(args, out, err, terminal);
    return QtrcRun{code, out.str(), err.str()};
}

inline std::string ReadBytes(const std::string& path) {
    // A file that cannot be opened reads as empty, the same as an empty one.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The worked example of the image format: 280 bytes.
inline const char kOfficePrinter[] =
    "*Version 2\n*FriendlyName \"Office Printer\"\n*PrinterName \"OP-1\"\n*PPM 16\n*PrivateID 0x5A\n"
    "*Resolution 1 \"600 dpi\" 600\n*Resolution 2 \"300 dpi\" 300\n*DefaultResolution 1\n"
    "*DefaultInputSlot \"Tray 1\" 1\n*InputSlot \"Tray 1\" 1\n*InputSlot \"Manual\" 4\n";
