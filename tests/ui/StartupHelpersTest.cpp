// The start-up's helpers that touch machine state: the restart lock and the
// suite's version sub-keys.
#include "MainForm.h"

#include "ChildCase.h"
#include "PendingRenames.h"
#include "ProgramFolder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const char kSuiteKey[] = "SOFTWARE\\NORVIK\\TESSERA_II";
void MakeKey(const std::string& sub)
{
    HKEY key;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\" + sub).c_str(), 0, nullptr,
                    0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    RegCloseKey(key);
}

bool HasKey(const std::string& sub)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\" + sub).c_str(), 0,
                      KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace

TEST(RebootLock, CreatedOnceAndScheduledForDeletionOnce)
{
    nvtest::PendingRenamesGuard renames;
    const std::string lock = GetRebootLockPath();
    ASSERT_FALSE(lock.empty());
    DeleteFileA(lock.c_str());
    ASSERT_FALSE(TMainForm::IsRebootPending());
    std::wstring before;
    if (!nvtest::ReadPendingRenamesRaw(&before))
        before.clear();

    EXPECT_TRUE(TMainForm::CreateRebootLock());
    EXPECT_TRUE(TMainForm::IsRebootPending());
    std::wstring first;
    ASSERT_TRUE(nvtest::ReadPendingRenamesRaw(&first));
    // The renames scheduled before stay; one more deletes the lock itself
    // (an entry of the lock's path and an empty target).
    const std::wstring kept = before.size() > 1 ? before.substr(0, before.size() - 1) : L"";
    ASSERT_EQ(0u, first.compare(0, kept.size(), kept));
    EXPECT_EQ(L"\\??\\" + nvtest::Widen(lock) + std::wstring(3, L'\0'), first.substr(kept.size()));

    // An existing lock is not scheduled a second time.
    EXPECT_TRUE(TMainForm::CreateRebootLock());
    std::wstring second;
    nvtest::ReadPendingRenamesRaw(&second);
    EXPECT_EQ(first, second);

    DeleteFileA(lock.c_str());
    // A folder of that name is no lock.
    ASSERT_TRUE(CreateDirectoryA(lock.c_str(), nullptr));
    EXPECT_FALSE(TMainForm::IsRebootPending());
    RemoveDirectoryA(lock.c_str());
    // The data folder and its maker folder go again when nothing else is in them.
    std::string folder = GetSuiteDataFolder();
    RemoveDirectoryA(folder.c_str());
    folder.resize(folder.size() - 1);
    RemoveDirectoryA(folder.substr(0, folder.find_last_of('\\')).c_str());
}

NV_CHILD_CASE(register_suite_version)
{
    RegisterSuiteVersion();
    return 0;
}

TEST(SuiteVersion, DigitNamedSubKeysGiveWayToTheCurrentVersion)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSuiteKey);
    for (const char* sub : {"2.9.0\\deeper\\deepest", "3.0.0.1", "0", "Atlas", "x1"})
        MakeKey(sub);
    uitest::ProgramFolder folder;
    ASSERT_TRUE(folder.Ready());
    ASSERT_TRUE(nvtest::WriteFileBytes(folder.Path() + L"version.ini",
                                       "[common]\r\nversion=3.1.0\r\n"));
    EXPECT_EQ(0u, folder.RunChild("register_suite_version"));
    EXPECT_FALSE(HasKey("2.9.0"));
    EXPECT_FALSE(HasKey("3.0.0.1"));
    EXPECT_FALSE(HasKey("0"));
    EXPECT_TRUE(HasKey("3.1.0"));
    EXPECT_TRUE(HasKey("Atlas"));
    EXPECT_TRUE(HasKey("x1"));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSuiteKey);
}
