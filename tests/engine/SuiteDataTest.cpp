#include "SuiteData.h"

#include "TestUtil.h"

#include <gtest/gtest.h>
#include <shlobj.h>

TEST(SuiteData, RegistryKeyEndsWithBackslash)
{
    EXPECT_STREQ("SOFTWARE\\NORVIK\\TESSERA_II\\", kSuiteRegKey);
    EXPECT_STREQ(L"SOFTWARE\\NORVIK\\TESSERA_II\\", kSuiteRegKeyW);
}

TEST(SuiteData, DataFolderIsCreatedBelowCommonAppData)
{
    wchar_t base[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base)));
    std::wstring expected = base;
    if (expected.back() != L'\\')
        expected += L'\\';
    std::wstring parent = expected + L"NORVIK";
    expected += L"NORVIK\\Tessera III\\";
    bool existed = GetFileAttributesW(expected.c_str()) != INVALID_FILE_ATTRIBUTES;

    EXPECT_EQ(expected, SuiteDataFolderW());
    DWORD attr = GetFileAttributesW(expected.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attr);
    EXPECT_TRUE(attr & FILE_ATTRIBUTE_DIRECTORY);
    // A second computation finds the folder in place and gives the same text.
    EXPECT_EQ(nvtest::Narrow(expected), SuiteDataFolder());

    if (!existed) {
        // Only empty folders go; anything another test put there stays.
        RemoveDirectoryW(expected.c_str());
        RemoveDirectoryW(parent.c_str());
    }
}
