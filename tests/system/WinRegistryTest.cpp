/*
 * Checks tarn::RegAccessor against the real registry, with the plain Windows API as the second
 * opinion. The fixture creates a scratch key named after the process id and holds its own handle
 * to it, so a test can plant values raw and read them through the accessor, or write through the
 * accessor and inspect the result raw. Both routes must use the same registry view for this to
 * work. Opening an accessor that is already open ends the process, so that case runs in a child
 * process whose exit code and message box are examined.
 */
#include "WinRegistry.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test works below a key of its own under HKLM and removes it after.
class RegAccessorTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_base = "SOFTWARE\\NvTest\\Registry" + std::to_string(GetCurrentProcessId());
        // Needs the right to create keys under HKLM. When this assertion fails, gtest skips the
        // test body but still calls TearDown.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_base.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &m_key, nullptr));
    }
    void TearDown() override
    {
        RegCloseKey(m_key);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_base.c_str());
        // Removes the shared parent if it is empty. RegDeleteKeyA refuses a key that has subkeys,
        // so the scratch key of another test process running at the same time keeps the parent
        // alive; the result is ignored for that reason.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\NvTest");
    }
    // The size is stored exactly as given, which lets a test plant strings without a terminating
    // NUL. A failed assertion here returns from this helper but does not stop the calling test.
    void PutRaw(const char* name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(m_key, name, 0, type, static_cast<const BYTE*>(data), size));
    }
    // The view is added to the access mask: KEY_WOW64_32KEY or KEY_WOW64_64KEY picks one side, 0
    // leaves the process's default.
    bool KeyExists(const std::string& path, REGSAM view = 0)
    {
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
        return true;
    }

    std::string m_base;
    HKEY m_key = nullptr;
};

TEST_F(RegAccessorTest, OpenMissingKeyFailsUnlessCreating)
{
    const std::string path = m_base + "\\Fresh";
    tarn::RegAccessor reg;
    EXPECT_FALSE(reg.Open(HKEY_LOCAL_MACHINE, path.c_str(), false, false));
    EXPECT_FALSE(reg.IsOpen());
    EXPECT_FALSE(KeyExists(path));

    EXPECT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, path.c_str(), true, false));
    EXPECT_TRUE(reg.IsOpen());
    EXPECT_TRUE(KeyExists(path));
    reg.Close();
    EXPECT_FALSE(reg.IsOpen());

    // The same accessor is used again after Close, and the key outlived it, so opening without the
    // create flag now succeeds.
    EXPECT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, path.c_str(), false, false));
}

TEST_F(RegAccessorTest, KeysLandInTheViewOf32BitPrograms)
{
    // A 32-bit system has a single view, where the last check below could not hold, so the test
    // stops here unless it runs as a 32-bit process on 64-bit Windows.
    ASSERT_TRUE(tarn::IsWow64()) << "the prefix is expected to be 64-bit";
    const std::string path = m_base + "\\ViewCheck";
    {
        tarn::RegAccessor reg;
        ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, path.c_str(), true, false));
        EXPECT_TRUE(reg.SetDwordValue("PCA", 1));
        reg.Flush();
    }
    EXPECT_TRUE(KeyExists(path, KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyExists(path, KEY_WOW64_64KEY));
}

TEST_F(RegAccessorTest, StringRoundTripAndEmptyStringStoresOneNul)
{
    tarn::RegAccessor reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, m_base.c_str(), true, false));
    EXPECT_TRUE(reg.SetStringValue("RootPath", "C:\\Program Files\\NORVIK\\"));
    EXPECT_TRUE(reg.SetStringValue("Empty", ""));
    reg.Flush();

    std::string out;
    EXPECT_TRUE(reg.GetStringValue("RootPath", out));
    EXPECT_EQ("C:\\Program Files\\NORVIK\\", out);

    DWORD type = 0, size = 0;
    // With a null data pointer the call reports type and size alone. The size of 1 is the
    // terminating NUL of the empty string.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(m_key, "Empty", nullptr, &type, nullptr, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(1u, size);
    // Preset so that the empty result proves the call wrote to the string.
    out = "before";
    EXPECT_TRUE(reg.GetStringValue("Empty", out));
    EXPECT_EQ("", out);
}

TEST_F(RegAccessorTest, GetStringValueByStoredType)
{
    const DWORD dword = 7;
    PutRaw("Dword", REG_DWORD, &dword, 4);
    // Five bytes: a, NUL, b, NUL, NUL. Reading ends at the first NUL, so just the first string of
    // the list comes back.
    PutRaw("Multi", REG_MULTI_SZ, "a\0b\0\0", 5);
    // Three bytes with no terminator; the reader has to end the string itself instead of running
    // past the data.
    PutRaw("NoNul", REG_SZ, "abc", 3);
    // Fourteen characters and the NUL. The variable is expected back by name, not expanded.
    PutRaw("Expand", REG_EXPAND_SZ, "%SystemRoot%\\x", 15);
    PutRaw("Binary", REG_BINARY, "xyz", 3);

    struct Case {
        const char* name;
        bool ok;
        std::string expected;
    } cases[] = {
        {"Dword", false, "unchanged"},  {"Multi", true, "a"},
        {"NoNul", true, "abc"},         {"Expand", true, "%SystemRoot%\\x"},
        {"Binary", false, "unchanged"}, {"Missing", false, "unchanged"},
    };
    tarn::RegAccessor reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, m_base.c_str(), false, false));
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(c.ok, reg.GetStringValue(c.name, out)) << c.name;
        EXPECT_EQ(c.expected, out) << c.name;
    }
}

TEST_F(RegAccessorTest, GetDwordValueByStoredType)
{
    const DWORD dword = 0x12345678;
    const unsigned long long qword = 0x1122334455667788ULL;
    const DWORD binary = 0xAABBCCDD;
    PutRaw("Dword", REG_DWORD, &dword, 4);
    PutRaw("Qword", REG_QWORD, &qword, 8);
    PutRaw("Binary4", REG_BINARY, &binary, 4);

    struct Case {
        const char* name;
        bool ok;
        DWORD expected;
    } cases[] = {
        {"Dword", true, 0x12345678},
        {"Qword", false, 99},             // longer than 4 bytes: nothing written
        {"Binary4", false, 0xAABBCCDD},   // wrong type of 4 bytes: written, still false
        {"Missing", false, 99},
    };
    tarn::RegAccessor reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, m_base.c_str(), false, false));
    for (const Case& c : cases) {
        // 99 marks an output that was not touched.
        DWORD out = 99;
        EXPECT_EQ(c.ok, reg.GetDwordValue(c.name, &out)) << c.name;
        EXPECT_EQ(c.expected, out) << c.name;
    }
    // Opening without the create flag still allows writing values.
    EXPECT_TRUE(reg.SetDwordValue("Counter", 41));
    DWORD out = 0;
    EXPECT_TRUE(reg.GetDwordValue("Counter", &out));
    EXPECT_EQ(41u, out);
}

TEST_F(RegAccessorTest, DeleteSubKeyRefusesKeyWithSubKeys)
{
    HKEY k = nullptr;
    // Creates Parent on the way to Child, which gives Parent the subkey that must block its
    // deletion.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(m_key, "Parent\\Child", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &k, nullptr));
    RegCloseKey(k);

    tarn::RegAccessor reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, m_base.c_str(), false, false));
    EXPECT_FALSE(reg.DeleteSubKey("Parent"));
    EXPECT_TRUE(KeyExists(m_base + "\\Parent\\Child"));
    // Children go first: Parent can be deleted once Child is gone, and a second attempt on the
    // missing Parent reports failure.
    EXPECT_TRUE(reg.DeleteSubKey("Parent\\Child"));
    EXPECT_TRUE(reg.DeleteSubKey("Parent"));
    EXPECT_FALSE(KeyExists(m_base + "\\Parent"));
    EXPECT_FALSE(reg.DeleteSubKey("Parent"));
}

TEST_F(RegAccessorTest, AttachedRootSurvivesCloseAndDeletesByFullPath)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(m_key, "Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &k, nullptr));
    RegCloseKey(k);

    tarn::RegAccessor reg;
    reg.Close(); // never opened: nothing happens
    EXPECT_TRUE(reg.Attach(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(reg.IsOpen());
    // Subkey names are relative to the open key. Here that is HKLM itself, so the path has to
    // start at SOFTWARE.
    EXPECT_TRUE(reg.DeleteSubKey((m_base + "\\Leaf").c_str()));
    reg.Close();
    reg.Close();
    EXPECT_FALSE(reg.IsOpen());

    // HKLM itself must still be usable.
    EXPECT_TRUE(KeyExists(m_base));
    EXPECT_FALSE(KeyExists(m_base + "\\Leaf"));

    // A key the caller opened itself stays open for the caller after Close.
    EXPECT_TRUE(reg.Attach(m_key));
    reg.Close();
    const DWORD one = 1;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(m_key, "AfterClose", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&one), sizeof(one)));
}

// Attach alone makes the accessor count as open, so the following Open runs into the assertion.
// The return value of 0 is reached only if nothing stops the process, and would fail the parent's
// check.
NV_CHILD_CASE(registry_open_twice)
{
    tarn::RegAccessor reg;
    reg.Attach(HKEY_LOCAL_MACHINE);
    reg.Open(HKEY_LOCAL_MACHINE, "SOFTWARE", false, false);
    return 0;
}

TEST(RegAccessorOrder, OpenOnOpenAccessorFailsTheAssertion)
{
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("registry_open_twice");
    // 3 is the exit code of the C runtime's abort, which a failed assertion ends in.
    EXPECT_EQ(3u, run.exitCode);
    const auto& boxes = run.boxes;
    ASSERT_EQ(1u, boxes.size());
    // A position of 0 means the box text begins this way. The comparison stops before the line
    // number, so edits to the source do not break it.
    EXPECT_EQ(0u, boxes[0].text.find(L"Assertion failed: !IsOpen(), file "
                                     L"NvComponent/src/system/WinRegistry.cpp, line "));
}

} // namespace
