// Names on the host are UTF-8, whatever the code page; names an earlier version wrote as
// raw code-page bytes are still found.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include <windows.h>

#include "kernel/paths.h"
#include "scratch_root.h"

namespace {

using vorn::kernel::host_path;
using vorn::kernel::windows_path;

class HostNamesTest : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("VORN_CODEPAGE"); }

    static void use_code_page(const char* page) { ::setenv("VORN_CODEPAGE", page, 1); }
    // A file made by hand on the host, under drive C.
    void make_file(const std::string& relative, const std::string& contents) const {
        std::filesystem::create_directories(
            std::filesystem::path(m_root.on_c(relative)).parent_path());
        std::ofstream(m_root.on_c(relative), std::ios::binary) << contents;
    }
    // The size of the file the platform opens for a path (the files below differ in size).
    static std::optional<DWORD> opened_size(const char* windowsPath) {
        HANDLE file = CreateFileA(windowsPath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        const DWORD size = GetFileSize(file, nullptr);
        CloseHandle(file);
        return size;
    }

    vorn::test::ScratchRoot m_root;
};

// "C:\Büro\Café.crt" in code page 1252.
constexpr const char kCafe1252[] = "C:\\B\xFCro\\Caf\xE9.crt";
const std::string kCafeUtf8 = "B\xC3\xBCro/Caf\xC3\xA9.crt";

TEST_F(HostNamesTest, ACodePageNameIsUtf8OnTheHostBothWays) {
    ASSERT_TRUE(CreateDirectoryA("C:\\B\xFCro", nullptr));
    HANDLE file = CreateFileA(kCafe1252, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(std::filesystem::exists(m_root.on_c(kCafeUtf8)));
    EXPECT_EQ(host_path(kCafe1252), m_root.on_c(kCafeUtf8));
    EXPECT_EQ(windows_path(m_root.on_c(kCafeUtf8)), kCafe1252);
    // Letters of the code page match in another case.
    EXPECT_EQ(host_path("C:\\B\xDCRO\\CAF\xC9.CRT"), m_root.on_c(kCafeUtf8));
}

TEST_F(HostNamesTest, ARawNameFromAnEarlierVersionIsStillFoundAndUtf8Wins) {
    make_file("B\xFCro/Caf\xE9.crt", "raw");
    EXPECT_EQ(opened_size(kCafe1252), 3U); // "raw"
    EXPECT_EQ(host_path("C:\\b\xFCro\\caf\xE9.CRT"), m_root.on_c("B\xFCro/Caf\xE9.crt"));
    EXPECT_EQ(windows_path(m_root.on_c("B\xFCro/Caf\xE9.crt")), kCafe1252);
    make_file(kCafeUtf8, "utf-8");
    EXPECT_EQ(opened_size(kCafe1252), 5U); // "utf-8"
    EXPECT_EQ(opened_size("C:\\B\xFCro\\CAF\xC9.CRT"), 5U);
}

// Code page 932: "PROD" and the character 0x95 0x5C (U+8868), made through the platform
// or by the shell in UTF-8, is one directory.
TEST_F(HostNamesTest, ATrailByte0x5CStaysInsideItsName) {
    use_code_page("932");
    const std::string prod = "PROD\xE8\xA1\xA8";
    ASSERT_TRUE(CreateDirectoryA("C:\\PROD\x95\x5C", nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(m_root.on_c(prod)));
    make_file(prod + "/UNINSTAL.INI", "[files]\n");
    EXPECT_EQ(host_path("C:\\PROD\x95\x5C\\UNINSTAL.INI"), m_root.on_c(prod + "/UNINSTAL.INI"));
    EXPECT_EQ(host_path("C:\\prod\x95\x5C\\uninstal.ini"), m_root.on_c(prod + "/UNINSTAL.INI"));
    EXPECT_EQ(windows_path(m_root.on_c(prod + "/UNINSTAL.INI")), "C:\\PROD\x95\x5C\\UNINSTAL.INI");
    EXPECT_EQ(opened_size("C:\\PROD\x95\x5C\\UNINSTAL.INI"), 8U);
}

// The character 0x83 0x61 is not 0x83 0x41 in another case: its trail byte is no letter.
TEST_F(HostNamesTest, TrailBytesAreNeverFoldedIntoAnotherCharacter) {
    use_code_page("932");
    const std::string other = "\xE3\x82\xA2"; // 0x83 0x41
    std::filesystem::create_directories(m_root.on_c(other));
    make_file("x", "");                    // C: is listed
    for (int look = 0; look < 2; ++look) { // by looks at the disk, then by its listing
        EXPECT_EQ(host_path("C:\\\x83\x61"), m_root.on_c("\xE3\x83\x82"));
        EXPECT_EQ(host_path("C:\\\x83\x41"), m_root.on_c(other));
    }
}

// A name the code page cannot hold, or bytes that are no text of it, fail with the
// invalid-name error unless an earlier version left a file of that very name.
TEST_F(HostNamesTest, WhatCannotCrossIsAnInvalidName) {
    const char unmapped[] = "C:\\A\x81.TXT"; // 0x81 is no character of 1252
    SetLastError(0);
    EXPECT_EQ(CreateFileA(unmapped, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(CreateDirectoryA("C:\\\x81\\", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(DeleteFileA(unmapped));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    make_file("A\x81.TXT", "kept");
    EXPECT_EQ(opened_size(unmapped), 4U); // "kept"

    std::filesystem::create_directories(m_root.on_c("\xE8\xA1\xA8")); // U+8868
    EXPECT_FALSE(windows_path(m_root.on_c("\xE8\xA1\xA8")).has_value());
    use_code_page("932");
    EXPECT_EQ(windows_path(m_root.on_c("\xE8\xA1\xA8")), "C:\\\x95\x5C");
}

} // namespace
