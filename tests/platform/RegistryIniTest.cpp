/*
 * Checks what TRegistry and TIniFile return for present, absent and unsuitable values, using real
 * data. The fixture writes one key under HKEY_LOCAL_MACHINE before its test and deletes it
 * afterwards, so the test process needs write access there. The ini test writes a small file into
 * a temporary folder instead.
 */
#include "IniFiles.h"
#include "Registry.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

namespace {
const wchar_t kKey[] = L"SOFTWARE\\NvTestPlatformRegistry";

struct RegistryFixture : testing::Test {
    void SetUp() override
    {
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &k, nullptr));
        const wchar_t text[] = L"C:\\x\\y.exe";
        // The size is in bytes and includes the terminating NUL: 10 characters plus 1, times 2
        // bytes, is 22.
        RegSetValueExW(k, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
        DWORD d = 5;
        RegSetValueExW(k, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof(d));
        // Stored without its terminating NUL.
        RegSetValueExW(k, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), 6);
        RegCloseKey(k);
    }
    void TearDown() override { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey); }
};
} // namespace

TEST_F(RegistryFixture, ReadsStringsAndRejectsOtherTypes)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(std::wstring(L"\\") + kKey, false));
    EXPECT_EQ(L"C:\\x\\y.exe", reg.ReadString(L"Text"));
    // The stored 6 bytes are just the three wide characters, so the reader has to end the string
    // itself.
    EXPECT_EQ(L"abc", reg.ReadString(L"Bare"));
    EXPECT_EQ(L"", reg.ReadString(L"Missing"));
    EXPECT_THROW(reg.ReadString(L"Number"), ERegistryException);
}

TEST(Registry, MissingKeyReadsEmptyAndIsNotCreated)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKey(L"\\SOFTWARE\\NvTestNoSuchKey", false));
    EXPECT_EQ(L"", reg.ReadString(L"Text"));
    HKEY k = nullptr;
    // Asks the system directly, with a call that never creates a key, so a key left behind by
    // OpenKey would show.
    EXPECT_NE(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\NvTestNoSuchKey", 0, KEY_READ, &k));
}

TEST(IniFile, ReadsValuesAndDefaults)
{
    nvtest::TempDir dir;
    std::wstring path = dir.Path() + L"a.ini";
    ASSERT_TRUE(nvtest::WriteFileBytes(path, "[common]\r\nversion=3.1.4\r\nempty=\r\n"));
    TIniFile ini(path);
    EXPECT_EQ(L"3.1.4", ini.ReadString(L"common", L"version", L"d"));
    // A key that is present but empty counts as found, so the default is not used.
    EXPECT_EQ(L"", ini.ReadString(L"common", L"empty", L"d"));
    EXPECT_EQ(L"d", ini.ReadString(L"common", L"missing", L"d"));
    EXPECT_EQ(L"d", ini.ReadString(L"other", L"version", L"d"));
    EXPECT_EQ(L"d", TIniFile(dir.Path() + L"none.ini").ReadString(L"common", L"version", L"d"));
}
