// The restart lock: made only as a new file, never through a link of its
// name, and always named for deletion at the restart, also where the system
// gives no common application-data folder and the lock lies in the current
// folder; the result says whether the system took that request.
#include "MainForm.h"

#include "RestartSchedule.h"
#include "SuiteData.h"

#include "PendingRenames.h"
#include "SuiteState.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

using nvtest::LowerPath;
using nvtest::Narrow;
using nvtest::Widen;

namespace {

// A shell without a common application-data folder; the others as they are.
HRESULT WINAPI NoCommonAppData(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path)
{
    if ((csidl & 0xFF) == CSIDL_COMMON_APPDATA)
        return E_FAIL;
    return SHGetFolderPathW(owner, csidl, token, flags, path);
}

BOOL WINAPI RefuseRequest(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// What the lock's open was asked for.
struct LockOpen {
    int calls = 0;
    std::string path;
    DWORD disposition = 0;
    DWORD flags = 0;
};
LockOpen g_lockOpen;

HANDLE WINAPI RecordLockOpen(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE model)
{
    ++g_lockOpen.calls;
    g_lockOpen.path = path;
    g_lockOpen.disposition = disposition;
    g_lockOpen.flags = flags;
    return CreateFileA(path, access, share, security, disposition, flags, model);
}

// The suite's folders and the restart's list as they were, and the current
// folder and the seams put back.
class RestartLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::ResetSuiteState();
        wchar_t current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        m_current = current;
    }
    void TearDown() override
    {
        g_ShellFolderPath = &SHGetFolderPathW;
        g_MoveFileAtRestart = &MoveFileExW;
        g_OpenRebootLock = &CreateFileA;
        SetCurrentDirectoryW(m_current.c_str());
        uitest::ResetSuiteState();
        nvtest::RemoveTree(Widen(uitest::SpecialFolder(CSIDL_COMMON_APPDATA)) + L"NORVIK");
    }

    nvtest::PendingRenamesGuard m_restoreRenames;
    nvtest::TempDir m_tmp;
    std::wstring m_current;
};

} // namespace

// The lock is only ever a new file (CREATE_NEW) and never made through a link
// of its name (FILE_FLAG_OPEN_REPARSE_POINT). Wine refuses CREATE_NEW at a
// dangling link's name whether or not that flag is given, so the open's
// arguments are what shows it.
TEST_F(RestartLock, IsOpenedOnlyAsANewFileOfItsOwnName)
{
    g_lockOpen = LockOpen();
    g_OpenRebootLock = &RecordLockOpen;
    EXPECT_TRUE(TMainForm::CreateRebootLock());
    ASSERT_EQ(1, g_lockOpen.calls);
    EXPECT_EQ(GetRebootLockPath(), g_lockOpen.path);
    EXPECT_EQ(static_cast<DWORD>(CREATE_NEW), g_lockOpen.disposition);
    EXPECT_TRUE(g_lockOpen.flags & FILE_FLAG_OPEN_REPARSE_POINT) << std::hex << g_lockOpen.flags;
    // An existing lock is not opened again.
    EXPECT_TRUE(TMainForm::CreateRebootLock());
    EXPECT_EQ(1, g_lockOpen.calls);
}

// In the data folder, or (without a common application-data folder) as
// "lock" in the current folder: the lock is named for the restart by its full
// path, and the result is whether the system took that request. A refusal
// cannot be made under Wine, where an administrator's request is always
// taken: the request's seam refuses it.
TEST_F(RestartLock, IsNamedForTheRestartWhereverItLies)
{
    const std::wstring data = Widen(uitest::SuiteDataFolder());
    const std::wstring current = m_tmp.Path() + L"current\\";
    ASSERT_TRUE(nvtest::MakeDirs(current));
    struct Case {
        const char* what;
        bool dataFolder;
        bool taken;
    };
    // A refused lock is deleted again by the test; a taken one stays for the
    // restart.
    for (const Case& c : {Case{"in the data folder, request refused", true, false},
                          Case{"in the data folder", true, true},
                          Case{"in the current folder, request refused", false, false},
                          Case{"in the current folder", false, true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
        g_ShellFolderPath = c.dataFolder ? &SHGetFolderPathW : &NoCommonAppData;
        g_MoveFileAtRestart = c.taken ? &MoveFileExW : &RefuseRequest;
        const std::wstring lock = (c.dataFolder ? data : current) + L"lock";
        EXPECT_EQ(c.dataFolder, !GetSuiteDataFolder().empty());
        ASSERT_FALSE(TMainForm::IsRebootPending());

        const auto before = nvtest::ReadPendingRenames();
        EXPECT_EQ(c.taken, TMainForm::CreateRebootLock());
        const auto added = nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames());
        EXPECT_TRUE(nvtest::FileExists(lock)) << Narrow(lock);
        EXPECT_TRUE(TMainForm::IsRebootPending());
        if (c.taken) {
            ASSERT_EQ(1u, added.size());
            EXPECT_EQ(LowerPath(lock), LowerPath(added[0].source));
            EXPECT_TRUE(added[0].target.empty());
        }
        else {
            EXPECT_TRUE(added.empty()) << Narrow(added[0].source);
        }
        g_MoveFileAtRestart = &MoveFileExW;
        if (!c.taken)
            DeleteFileW(lock.c_str());
    }

    // The restart removes both locks: a start from either folder is no
    // longer refused.
    ASSERT_TRUE(nvtest::RestartPrefix());
    for (const bool dataFolder : {true, false}) {
        g_ShellFolderPath = dataFolder ? &SHGetFolderPathW : &NoCommonAppData;
        EXPECT_FALSE(TMainForm::IsRebootPending()) << (dataFolder ? "data folder" : "current folder");
    }
    EXPECT_FALSE(nvtest::FileExists(current + L"lock"));
    EXPECT_FALSE(nvtest::FileExists(data + L"lock"));
}

// A data folder refused (here a file where "NORVIK" should be) holds no
// lock, and the current folder does not stand in for it: nothing is made,
// nothing named for the restart, and no start is refused for a lock.
TEST_F(RestartLock, RefusedDataFolderGetsNoLockAnywhere)
{
    const std::wstring maker = Widen(uitest::SpecialFolder(CSIDL_COMMON_APPDATA)) + L"NORVIK";
    const std::wstring current = m_tmp.Path() + L"current\\";
    ASSERT_TRUE(nvtest::MakeDirs(current));
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
    ASSERT_TRUE(nvtest::WriteFileBytes(maker, "not a folder"));
    ForgetSuiteDataFolderState();

    const auto before = nvtest::ReadPendingRenames();
    EXPECT_FALSE(TMainForm::CreateRebootLock());
    EXPECT_EQ(kFolderNotUsable, SuiteDataFolderRefusal().problem);
    EXPECT_FALSE(TMainForm::IsRebootPending());
    EXPECT_FALSE(nvtest::FileExists(current + L"lock"));
    EXPECT_TRUE(nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()).empty());
    DeleteFileW(maker.c_str());
    ForgetSuiteDataFolderState();
}
