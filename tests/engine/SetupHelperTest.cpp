#include "SetupHelper.h"

#include "ChildCase.h"
#include "EngineTestSupport.h"
#include "FolderLink.h"
#include "InstallLog.h"
#include "PendingRenames.h"
#include "RegUnInstall.h"
#include "ShortCut.h"
#include "SuiteData.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using nvtest::FileExists;
using nvtest::TempDir;

namespace {

const char kSuiteKey[] = "SOFTWARE\\NORVIK\\TESSERA_II";
const char kEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";

bool KeyExists(const std::string& path)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

void CreateKeyWithValue(const std::string& path)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &k, nullptr));
    const char data[] = "C:\\Apps\\Uninst.exe";
    RegSetValueExA(k, "Uninstall", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof(data));
    RegCloseKey(k);
}

// The suite key as installs leave it: applications, one with a sub-key of its
// own, and values at every level.
void CreateSuiteTree()
{
    CreateKeyWithValue(kSuiteKey);
    CreateKeyWithValue(std::string(kSuiteKey) + "\\Atlas");
    CreateKeyWithValue(std::string(kSuiteKey) + "\\Atlas\\3.1.0.7");
    CreateKeyWithValue(std::string(kSuiteKey) + "\\Fan Control");
}

bool IsDir(const std::string& path)
{
    DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::string CommonPrograms()
{
    char base[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, base, CSIDL_COMMON_PROGRAMS, FALSE);
    std::string s = base;
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

std::string ReadString(const char* key, const char* value)
{
    char buf[1024] = {};
    DWORD size = sizeof(buf) - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, buf, &size) !=
        ERROR_SUCCESS)
        return "<missing>";
    return buf;
}

// Everything the after-install and after-uninstall steps touch, cleared before
// and after each case.
class SetupHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_maker = CommonPrograms() + "NORVIK\\";
        m_dataFolder = SuiteDataFolder();
        Clean();
    }
    void TearDown() override { Clean(); }
    void Clean()
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSuiteKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey);
        nvtest::RemoveTree(nvtest::Widen(m_maker));
        nvtest::RemoveTree(nvtest::Widen(m_dataFolder));
    }
    std::string m_maker;
    std::string m_dataFolder;
};

} // namespace

TEST_F(SetupHelperTest, DeleteRegistryTreeRemovesNestedKeys)
{
    CreateSuiteTree();
    // With and without the trailing backslash the suite key path may carry.
    for (const std::string& path : {std::string(kSuiteKey), std::string(kSuiteKey) + "\\"}) {
        CreateSuiteTree();
        EXPECT_TRUE(DeleteRegistryTree(HKEY_LOCAL_MACHINE, path.c_str())) << path;
        EXPECT_FALSE(KeyExists(kSuiteKey)) << path;
        EXPECT_TRUE(KeyExists("SOFTWARE\\NORVIK")) << path;
        // Gone already: still true.
        EXPECT_TRUE(DeleteRegistryTree(HKEY_LOCAL_MACHINE, path.c_str())) << path;
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\NORVIK");
}

TEST_F(SetupHelperTest, DeleteRegistryTreeRefusesWhatItCannotReachByName)
{
    // A sub-key whose name the ANSI code page cannot hold is listed under a
    // substitute name that opens nothing: the delete must end, keeping it.
    CreateSuiteTree();
    HKEY k = nullptr;
    const std::wstring odd = nvtest::Widen(kSuiteKey) + L"\\\x4E2D\x6587";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, odd.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegCloseKey(k);
    EXPECT_FALSE(DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSuiteKey));
    EXPECT_TRUE(KeyExists(kSuiteKey));

    // An empty path names the root itself; a path beyond the buffer would be
    // cut into another key's name.
    EXPECT_FALSE(DeleteRegistryTree(HKEY_LOCAL_MACHINE, ""));
    EXPECT_FALSE(DeleteRegistryTree(HKEY_LOCAL_MACHINE, nullptr));
    const std::string tooLong = std::string(kSuiteKey) + "\\" + std::string(600, 'k');
    EXPECT_FALSE(DeleteRegistryTree(HKEY_LOCAL_MACHINE, tooLong.c_str()));
    EXPECT_TRUE(KeyExists("SOFTWARE\\Microsoft"));
    EXPECT_TRUE(KeyExists(kSuiteKey));
}

// Runs the after-install steps from a copy of this executable, whose folder
// plays the distribution folder. Argument: the install folder.
NV_CHILD_CASE(install_complete)
{
    if (argc < 3)
        return 2;
    CSetupHelper helper;
    helper.InstallComplete(nvtest::Narrow(argv[2]), SuiteDataFolder());
    return 0;
}

TEST_F(SetupHelperTest, InstallCompleteCopiesTreeThenLinksAndRegisters)
{
    TempDir dist;
    const std::vector<std::pair<std::wstring, std::string>> tree = {
        {L"version.ini", "[common]\r\nversion=3.1.0.7\r\n"},
        {L"Setup.ico", "icon"},
        {L"LangFiles\\English\\English.ini", "[text]\r\n"},
        {L"Atlas\\AppSetup\\AppSetup.ini", "[app]\r\n"},
    };
    for (const auto& f : tree)
        ASSERT_TRUE(nvtest::WriteFileBytes(dist.Path() + f.first, f.second));
    // An earlier copy in the data folder is overwritten without a question
    // (a question would keep the child from ending).
    const std::wstring data = nvtest::Widen(m_dataFolder);
    ASSERT_TRUE(nvtest::WriteFileBytes(data + L"version.ini", "[common]\r\nversion=1.0\r\n"));
    ASSERT_TRUE(nvtest::WriteFileBytes(data + L"LangFiles\\English\\English.ini", "old"));

    // Enough files that the copy takes a while, so a step taken before it
    // ends would be seen before the whole copy is.
    std::vector<std::wstring> bulk;
    for (int i = 0; i < 200; ++i) {
        bulk.push_back(L"bulk\\f" + std::to_wstring(i) + L".bin");
        ASSERT_TRUE(nvtest::WriteFileBytes(dist.Path() + bulk.back(), std::string(64, 'x')));
    }

    // Notes the poll at which each step was first seen done, looking from the
    // last expected step to the first, so that steps in order can never
    // appear swapped within one poll.
    enum { kCopy, kLinks, kEntry, kCount };
    const std::wstring link = nvtest::Widen(m_maker + "Tessera 3\\Tessera 3.lnk");
    std::atomic<bool> stop{false};
    long long doneAt[kCount] = {-1, -1, -1};
    std::thread watcher([&] {
        for (long long poll = 0; !stop; ++poll) {
            bool done[kCount];
            done[kEntry] = KeyExists(kEntryKey);
            done[kLinks] = FileExists(link);
            done[kCopy] = true;
            for (const std::wstring& f : bulk)
                done[kCopy] = done[kCopy] && FileExists(data + f);
            for (int i = 0; i < kCount; ++i)
                if (done[i] && doneAt[i] < 0)
                    doneAt[i] = poll;
        }
    });

    const std::string install = "C:\\Program Files (x86)\\NORVIK\\Tessera III\\";
    const DWORD code = enginetest::RunCopyAsChild(dist.Path(), "install_complete",
                                                  L"\"" + nvtest::Widen(install) + L"\"", 60000,
                                                  L"Setup.exe");
    Sleep(50);
    stop = true;
    watcher.join();
    ASSERT_EQ(0u, code);
    for (int i = 0; i < kCount; ++i)
        ASSERT_GE(doneAt[i], 0) << i;
    EXPECT_LE(doneAt[kCopy], doneAt[kLinks]);
    EXPECT_LE(doneAt[kLinks], doneAt[kEntry]);

    for (const auto& f : tree) {
        std::string got;
        EXPECT_TRUE(nvtest::ReadFileBytes(data + f.first, got)) << nvtest::Narrow(f.first);
        EXPECT_EQ(f.second, got) << nvtest::Narrow(f.first);
    }
    EXPECT_TRUE(FileExists(data + L"Setup.exe"));

    EXPECT_TRUE(FileExists(nvtest::Widen(m_maker + "Tessera 3\\Tessera 3.lnk")));
    EXPECT_TRUE(FileExists(nvtest::Widen(m_maker + "Tessera 3\\Uninstall Tessera 3.lnk")));

    EXPECT_EQ("\"" + m_dataFolder + "Setup.exe\" -u", ReadString(kEntryKey, "UninstallString"));
    EXPECT_EQ("3.1.0.7", ReadString(kEntryKey, "DisplayVersion"));
}

// Sub-keys of a key; -1 when the key is missing.
int CountSubKeys(const char* path)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return -1;
    DWORD n = 0;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(k);
    return static_cast<int>(n);
}

TEST_F(SetupHelperTest, UninstallCompleteRemovesEverythingInOrder)
{
    CoInitialize(nullptr);
    TempDir tmp;
    // Each step has many entries to remove, so that it lasts: a step taken
    // out of order is then seen begun while the one before it is not done.
    const int kFill = 200;
    const std::string data = tmp.PathA() + "data\\";
    std::vector<std::wstring> dataFiles;
    for (int i = 0; i < kFill; ++i) {
        dataFiles.push_back(nvtest::Widen(data) + L"f" + std::to_wstring(i) + L".bin");
        ASSERT_TRUE(nvtest::WriteFileBytes(dataFiles.back(), std::string(64, 'x')));
    }
    ASSERT_TRUE(nvtest::WriteFileBytes(nvtest::Widen(data) + L"LangFiles\\English.ini", "x"));
    CShortCut().Create("C:\\Apps\\", data);
    ASSERT_TRUE(CRegUnInstall().Register());
    CreateSuiteTree();
    const std::string suiteFolder = m_maker + "Tessera 3";
    ASSERT_TRUE(IsDir(suiteFolder));
    for (int i = 0; i < kFill; ++i)
        ASSERT_TRUE(nvtest::WriteFileBytes(
            nvtest::Widen(suiteFolder) + L"\\f" + std::to_wstring(i) + L".txt", "x"));
    // Keys go fast: more of them.
    for (int i = 0; i < 3 * kFill; ++i)
        CreateKeyWithValue(std::string(kSuiteKey) + "\\App" + std::to_string(i));
    const int keysAtStart = CountSubKeys(kSuiteKey);

    // Notes the poll at which each step was first seen begun or done. A step
    // is looked at begun before the step before it is looked at done, so
    // steps taken in order can never appear otherwise, however slow the
    // machine: every check below holds for them. Nothing here holds a folder
    // open, which would keep the shell from deleting it.
    enum { kLinksDone, kEntryDone, kKeyBegun, kKeyDone, kDataBegun, kDataDone, kCount };
    std::atomic<bool> stop{false};
    std::atomic<long long> polls{0};
    long long seenAt[kCount] = {-1, -1, -1, -1, -1, -1};
    std::thread watcher([&] {
        for (long long poll = 0; !stop; poll = ++polls) {
            bool seen[kCount];
            seen[kDataDone] = !IsDir(data);
            seen[kDataBegun] = seen[kDataDone];
            for (const std::wstring& f : dataFiles)
                seen[kDataBegun] = seen[kDataBegun] || !FileExists(f);
            const int keysLeft = CountSubKeys(kSuiteKey);
            seen[kKeyDone] = keysLeft < 0;
            seen[kKeyBegun] = keysLeft < keysAtStart;
            seen[kEntryDone] = !KeyExists(kEntryKey);
            seen[kLinksDone] = !IsDir(suiteFolder);
            for (int i = 0; i < kCount; ++i)
                if (seen[i] && seenAt[i] < 0)
                    seenAt[i] = poll;
        }
    });

    CSetupHelper().UninstallComplete(data);
    // A whole poll after the last step, however busy the machine.
    for (const long long after = polls + 1; polls <= after;)
        Sleep(1);
    stop = true;
    watcher.join();

    EXPECT_FALSE(IsDir(suiteFolder));
    EXPECT_FALSE(IsDir(m_maker));
    EXPECT_FALSE(KeyExists(kEntryKey));
    EXPECT_FALSE(KeyExists(kSuiteKey));
    EXPECT_FALSE(IsDir(data));
    ASSERT_GT(keysAtStart, 3 * kFill);
    for (int i = 0; i < kCount; ++i)
        ASSERT_GE(seenAt[i], 0) << i;
    // Shortcuts, then the uninstall entry, then the suite key, then the data.
    EXPECT_LE(seenAt[kLinksDone], seenAt[kEntryDone]);
    EXPECT_LE(seenAt[kEntryDone], seenAt[kKeyBegun]);
    EXPECT_LE(seenAt[kKeyDone], seenAt[kDataBegun]);
    CoUninitialize();
}

namespace {

std::wstring Lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), towlower);
    return s;
}

// The sources that `action` added to the restart's list, lower case, in order.
template <class F>
std::vector<std::wstring> ScheduledBy(F action)
{
    const auto before = nvtest::ReadPendingRenames();
    action();
    std::vector<std::wstring> sources;
    for (const auto& r : nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames())) {
        EXPECT_TRUE(r.target.empty()) << nvtest::Narrow(r.source) << " is renamed, not deleted";
        sources.push_back(Lower(r.source));
    }
    return sources;
}

} // namespace

TEST_F(SetupHelperTest, DeleteSetupFolderLeavesWhatIsInUseToTheRestart)
{
    nvtest::PendingRenamesGuard restoreRenames;
    TempDir tmp;
    const std::wstring data = tmp.Path() + L"data\\";
    for (const wchar_t* file : {L"Setup.exe", L"version.ini", L"LangFiles\\English\\English.ini",
                                L"Lumen\\AppSetup\\AppSetup.ini", L"Lumen\\AppSetup\\Setup.exe",
                                L"Vault\\AppSetup\\AppSetup.ini", L"install.log"})
        ASSERT_TRUE(nvtest::WriteFileBytes(data + file, "x"));
    ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"SupportLib.dll").c_str(),
                          (data + L"Lumen\\AppSetup\\Support.dll").c_str(), FALSE));
    const std::wstring dataLower = Lower(data.substr(0, data.size() - 1));

    // Nothing in use: all of it goes now and nothing waits for the restart.
    std::vector<std::wstring> scheduled =
        ScheduledBy([&] { CSetupHelper().DeleteSetupFolder(nvtest::Narrow(data)); });
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(data.c_str()));

    // The running program stands in for a file held open without sharing its
    // deletion; a library loaded from the folder is in use too.
    for (const wchar_t* file : {L"Setup.exe", L"version.ini", L"Lumen\\AppSetup\\AppSetup.ini",
                                L"Vault\\AppSetup\\AppSetup.ini", L"install.log"})
        ASSERT_TRUE(nvtest::WriteFileBytes(data + file, "x"));
    ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"SupportLib.dll").c_str(),
                          (data + L"Lumen\\AppSetup\\Support.dll").c_str(), FALSE));
    HANDLE held = CreateFileW((data + L"Setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    HMODULE lib = LoadLibraryW((data + L"Lumen\\AppSetup\\Support.dll").c_str());
    ASSERT_NE(nullptr, lib);
    scheduled = ScheduledBy([&] { CSetupHelper().DeleteSetupFolder(nvtest::Narrow(data)); });
    CloseHandle(held);
    FreeLibrary(lib);

    std::wstring listed;
    for (const std::wstring& s : scheduled)
        listed += s + L"\n";
    // Everything else went now.
    for (const wchar_t* gone : {L"version.ini", L"install.log", L"LangFiles",
                                L"Lumen\\AppSetup\\AppSetup.ini", L"Vault"})
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((data + gone).c_str()))
            << nvtest::Narrow(gone);
    // The held file, whatever of the library the system keeps, and the
    // folders above them; a folder after everything in it; nothing else.
    EXPECT_NE(std::wstring::npos, listed.find(dataLower + L"\\setup.exe\n"))
        << nvtest::Narrow(listed);
    ASSERT_FALSE(scheduled.empty());
    EXPECT_EQ(dataLower, scheduled.back()) << nvtest::Narrow(listed);
    for (size_t i = 0; i < scheduled.size(); ++i) {
        EXPECT_EQ(0u, scheduled[i].find(dataLower)) << nvtest::Narrow(scheduled[i]);
        for (size_t k = i + 1; k < scheduled.size(); ++k)
            EXPECT_NE(0u, scheduled[k].find(scheduled[i] + L"\\"))
                << nvtest::Narrow(scheduled[k]) << " after its folder";
    }
    const bool libraryStayed =
        GetFileAttributesW((data + L"Lumen\\AppSetup\\Support.dll").c_str()) !=
        INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(libraryStayed,
              listed.find(dataLower + L"\\lumen\\appsetup\\support.dll\n") != std::wstring::npos);
    EXPECT_EQ(libraryStayed, listed.find(dataLower + L"\\lumen\n") != std::wstring::npos);
    EXPECT_EQ(std::wstring::npos, listed.find(L"vault")) << nvtest::Narrow(listed);
}

TEST_F(SetupHelperTest, UninstallCompleteRemovesTheDataMakerFolderWhenEmpty)
{
    CoInitialize(nullptr);
    const std::string maker = SuiteMakerDataFolder();
    ASSERT_FALSE(maker.empty());
    ASSERT_EQ(0u, m_dataFolder.find(maker));
    for (const bool otherProduct : {true, false}) {
        const std::string other = maker + "Other Product\\";
        if (otherProduct) {
            ASSERT_TRUE(nvtest::WriteFileBytes(nvtest::Widen(other + "data.bin"), "x"));
        }
        ASSERT_TRUE(nvtest::WriteFileBytes(nvtest::Widen(SuiteDataFolder() + "version.ini"), "x"));
        CSetupHelper().UninstallComplete(SuiteDataFolder());
        EXPECT_FALSE(IsDir(m_dataFolder)) << otherProduct;
        EXPECT_EQ(otherProduct, IsDir(maker)) << otherProduct;
        nvtest::RemoveTree(nvtest::Widen(other));
    }
    RemoveDirectoryA(maker.c_str());
    CoUninitialize();
}

// A full uninstall that leaves something in the data folder (a link, which
// Wine cannot remove alone): the log goes with the removal, and the line that
// names what was left goes to the standard error, not into a log made again
// in what is left of the folder.
TEST_F(SetupHelperTest, UninstallCompleteWritesNoLogIntoWhatItLeft)
{
    CoInitialize(nullptr);
    TempDir tmp;
    const nvtest::LinkTarget target(tmp.Path() + L"elsewhere\\");
    const std::wstring data = nvtest::Widen(m_dataFolder);
    ASSERT_TRUE(nvtest::WriteFileBytes(data + L"version.ini", "x"));
    // Logged first: a data folder that holds a link is not used for a log.
    AppendInstallLog(L"before the removal");
    ASSERT_TRUE(FileExists(data + L"install.log"));
    nvtest::FolderLink link(data + L"LangFiles", target.path);
    ASSERT_TRUE(link.Made());

    CSetupHelper().UninstallComplete(m_dataFolder);
    EXPECT_TRUE(nvtest::IsLink(data + L"LangFiles"));
    EXPECT_TRUE(target.Intact());
    EXPECT_FALSE(FileExists(data + L"version.ini"));
    EXPECT_FALSE(FileExists(data + L"install.log"));
    CoUninitialize();
}
