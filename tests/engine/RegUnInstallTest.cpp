/*
 * Checks the Uninstall entry that CRegUnInstall writes and removes by reading the registry back
 * after the calls and comparing it with values worked out here. The entries are machine-wide, so
 * the fixture deletes the current and the older one before and after each of its tests. The cases
 * that depend on version.ini register from a child process in a temporary folder, while the others
 * call the class directly. One test replaces the global shell folder function and has to put it
 * back before it ends.
 */
#include "RegUnInstall.h"
#include "SuiteData.h"

#include "ChildCase.h"
#include "EngineTestSupport.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <map>
#include <string>

namespace {

const char kEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";
const char kOldEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{81C5F3A6-E472-4D9B-B618-0A7D3E95C2F8}";

// Any failure to open the key counts as absence, not only a missing key.
bool KeyExists(const char* path)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// The key's values by name (Wine lists them sorted, so the order of writing
// cannot be seen); a value of another type than REG_SZ shows as "<type n>".
std::map<std::string, std::string> ReadValues(const char* path)
{
    std::map<std::string, std::string> out;
    HKEY k = nullptr;
    // A missing key gives an empty map, which then differs from any expected set of values.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        char name[256] = {};
        BYTE data[1024] = {};
        // The lengths are set again for each value because RegEnumValueA overwrites them with the
        // sizes it found. Offering 1023 of the 1024 zeroed bytes keeps a NUL after text that was
        // stored without one.
        DWORD nameLen = sizeof(name), dataLen = sizeof(data) - 1, type = 0;
        if (RegEnumValueA(k, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS)
            break;
        out.emplace(name, type == REG_SZ ? std::string(reinterpret_cast<char*>(data))
                                              : "<type " + std::to_string(type) + ">");
    }
    RegCloseKey(k);
    return out;
}

void WriteOldEntry(const std::string& name, const std::string& publisher)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOldEntryKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &k, nullptr));
    // The size includes the closing NUL that REG_SZ data carries: "Tessera 3" has 9 characters and
    // is stored as 10 bytes.
    RegSetValueExA(k, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>(name.size() + 1));
    RegSetValueExA(k, "Publisher", 0, REG_SZ, reinterpret_cast<const BYTE*>(publisher.c_str()),
                   static_cast<DWORD>(publisher.size() + 1));
    RegCloseKey(k);
}

// Asks the shell directly instead of the class under test, so the expected paths do not come from
// the code they check. A base of "C:\ProgramData" gives "C:\ProgramData\NORVIK\Tessera III\".
std::string ExpectedDataFolder()
{
    char base[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, base, CSIDL_COMMON_APPDATA, FALSE);
    std::string s = base;
    if (s.back() != '\\')
        s += '\\';
    return s + "NORVIK\\Tessera III\\";
}

class RegUnInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kOldEntryKey);
        m_dataFolder = ExpectedDataFolder();
        // Noted before the test body runs, so that TearDown leaves alone a folder that was there
        // already.
        m_dataExisted = GetFileAttributesA(m_dataFolder.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    void TearDown() override
    {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kOldEntryKey);
        if (!m_dataExisted) {
            // Only empty folders go; anything another test put there stays.
            RemoveDirectoryA(m_dataFolder.c_str());
            // The ".." resolves to the NORVIK folder above, which can be empty only once the inner
            // folder has gone, hence the order.
            RemoveDirectoryA((m_dataFolder + "..").c_str());
        }
    }
    std::string m_dataFolder;
    bool m_dataExisted = false;
};

} // namespace

// Registers from a copy of this executable, so version.ini is read beside it.
NV_CHILD_CASE(register_uninstall_entry)
{
    CRegUnInstall reg;
    // Codes 11 and 10 keep both answers apart from the 0 or 1 with which a process commonly ends
    // for other reasons.
    return reg.Register() ? 11 : 10;
}

TEST_F(RegUnInstallTest, RegisterWritesTheFiveValues)
{
    const struct {
        const char* name;
        const char* versionIni;  // nullptr: no version.ini
        const char* displayVersion;
    } cases[] = {
        {"with version.ini", "[common]\r\nversion=3.1.0.7\r\nlangid=0409\r\n", "3.1.0.7"},
        {"without version.ini", nullptr, ""},
        {"without the version key", "[common]\r\nlangid=0409\r\n", ""},
    };
    for (const auto& c : cases) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey);
        nvtest::TempDir dist;
        if (c.versionIni) {
            ASSERT_TRUE(nvtest::WriteFileBytes(dist.Path() + L"version.ini", c.versionIni));
        }
        EXPECT_EQ(11u, enginetest::RunCopyAsChild(dist.Path(), "register_uninstall_entry"))
            << c.name;

        // The whole map is compared, so an extra value fails as surely as a missing one. Without a
        // version to read, DisplayVersion must still be written, as empty text.
        const std::map<std::string, std::string> expected = {
            {"DisplayName", "Tessera 3"},
            {"UninstallString", "\"" + m_dataFolder + "Setup.exe\" -u"},
            {"DisplayIcon", m_dataFolder + "Setup.ico"},
            {"Publisher", "Norvitec Computer Inc."},
            {"DisplayVersion", c.displayVersion},
        };
        EXPECT_EQ(expected, ReadValues(kEntryKey)) << c.name;
    }
    // Checks against a literal path as well, so a mistake shared with ExpectedDataFolder would
    // show. It needs the common data folder to be C:\ProgramData.
    EXPECT_EQ("\"C:\\ProgramData\\NORVIK\\Tessera III\\Setup.exe\" -u",
              ReadValues(kEntryKey).at("UninstallString"));
}

TEST_F(RegUnInstallTest, OlderEntryGoesOnlyWhenNameAndPublisherMatchExactly)
{
    // Each kept entry differs from the matching one in a single field: a missing full stop, a
    // trailing space, the case of letters, or no publisher at all.
    const struct {
        const char* name;
        const char* publisher;
        bool deleted;
    } cases[] = {
        {"Tessera 3", "Norvitec Computer Inc.", true},
        {"Tessera 3", "Norvitec Computer Inc", false},
        {"Tessera 3 ", "Norvitec Computer Inc.", false},
        {"tessera 3", "Norvitec Computer Inc.", false},
        {"Tessera 3", "NORVITEC Computer Inc.", false},
        {"Tessera 3", "", false},
    };
    // Both calls clear the older entry by the same rule, and both return true even when they leave
    // it in place.
    for (bool viaRegister : {true, false}) {
        for (const auto& c : cases) {
            WriteOldEntry(c.name, c.publisher);
            CRegUnInstall reg;
            EXPECT_TRUE(viaRegister ? reg.Register() : reg.Unregister());
            EXPECT_EQ(!c.deleted, KeyExists(kOldEntryKey))
                << (viaRegister ? "Register: " : "Unregister: ") << c.name << " / "
                << c.publisher;
            // Removes an entry that was rightly kept, so the next case starts without one.
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kOldEntryKey);
        }
    }
}

TEST_F(RegUnInstallTest, UnregisterRemovesTheEntryAndToleratesItsAbsence)
{
    CRegUnInstall reg;
    ASSERT_TRUE(reg.Register());
    ASSERT_TRUE(KeyExists(kEntryKey));
    EXPECT_TRUE(reg.Unregister());
    EXPECT_FALSE(KeyExists(kEntryKey));

    // Nothing left to remove: still true, and a foreign older entry stays.
    WriteOldEntry("Some Other Suite", "Norvitec Computer Inc.");
    EXPECT_TRUE(reg.Unregister());
    EXPECT_FALSE(KeyExists(kEntryKey));
    EXPECT_TRUE(KeyExists(kOldEntryKey));
    // Only the entry itself may go; the parent key holds the entries of other programs.
    EXPECT_TRUE(KeyExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
}

namespace {

HRESULT WINAPI NoCommonAppData(HWND, int, HANDLE, DWORD, LPWSTR)
{
    return E_FAIL;
}

} // namespace

// Without a data folder (the shell gives none, or it was refused) there is
// no uninstaller to name: nothing is registered, and an older entry stays.
TEST_F(RegUnInstallTest, WithoutADataFolderNothingIsRegistered)
{
    WriteOldEntry("Tessera 3", "Norvitec Computer Inc.");
    g_ShellFolderPath = &NoCommonAppData;
    // The object is created after the swap, so its constructor as well as Register runs with the
    // failing function in place.
    const bool registered = CRegUnInstall().Register();
    // Restored before the checks, because the pointer is global and would otherwise keep failing
    // for later tests.
    g_ShellFolderPath = &SHGetFolderPathW;
    EXPECT_FALSE(registered);
    EXPECT_FALSE(KeyExists(kEntryKey));
    EXPECT_TRUE(KeyExists(kOldEntryKey));
}

TEST_F(RegUnInstallTest, WindowsProgramListShowsTheSuite)
{
    CRegUnInstall reg;
    ASSERT_TRUE(reg.Register());

    // Wine's uninstaller reads the Uninstall key as the list of programs does.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
    // The child inherits handles, and this keeps the read end out of it, so that it receives only
    // the writing side.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi{};
    char cmd[] = "uninstaller.exe --list";
    ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    // ReadFile reports the end of the pipe only when every write handle is closed. With this one
    // open the loop below would never finish.
    CloseHandle(writeEnd);
    std::string output;
    char buf[512];
    DWORD got = 0;
    // The output is drained before waiting for the process, since a child that fills the pipe
    // blocks on its next write and could not exit.
    while (ReadFile(readEnd, buf, sizeof(buf), &got, nullptr) && got > 0)
        output.append(buf, got);
    WaitForSingleObject(pi.hProcess, nvtest::kHangMs);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(readEnd);

    EXPECT_NE(std::string::npos, output.find("{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}|||Tessera 3"))
        << output;
}

TEST(RegUnInstallKeys, KeysAndConversion)
{
    CRegUnInstall reg;
    EXPECT_EQ(kEntryKey, reg.GetEntryKey());
    EXPECT_EQ(kOldEntryKey, reg.GetOldEntryKey());

    char buf[8];
    std::memset(buf, 'x', sizeof(buf));
    // The result counts the closing NUL: three letters and the NUL make 4.
    EXPECT_EQ(4, CRegUnInstall::WideToNarrow(L"abc", buf, sizeof(buf)));
    EXPECT_STREQ("abc", buf);
    // A text that does not fit converts nothing and leaves the buffer alone.
    std::memset(buf, 'x', sizeof(buf));
    // Eight letters and the NUL need 9 bytes, one more than the buffer has. The fill of 'x' shows
    // that nothing was written.
    EXPECT_EQ(0, CRegUnInstall::WideToNarrow(L"abcdefgh", buf, sizeof(buf)));
    EXPECT_EQ('x', buf[0]);
    EXPECT_EQ(0, CRegUnInstall::WideToNarrow(nullptr, buf, sizeof(buf)));
}
