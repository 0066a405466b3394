// What the removal of the suite's folder leaves to the next restart: only
// paths below folders that exist and are the administrators' own. A folder
// removed now takes its pending deletions with it (a user could make it again
// before the restart, with links in it); the maker's folder is never named;
// nothing is named below a folder of another account.
#include "SuiteFolderRemoval.h"

#include "FolderSecurity.h"
#include "PendingRenames.h"
#include "RestartSchedule.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

using nvtest::LowerPath;
using nvtest::Narrow;
using nvtest::PendingRename;

namespace {

std::wstring NoSlash(const std::wstring& folder)
{
    return folder.substr(0, folder.size() - 1);
}

std::vector<std::wstring> Sources(const std::vector<PendingRename>& renames)
{
    std::vector<std::wstring> sources;
    for (const auto& r : renames)
        sources.push_back(LowerPath(r.source));
    return sources;
}

// The entries in the order that matters: each folder after what is inside
// it, the suite's folder last; siblings in the order the folder lists them.
void ExpectScheduled(const std::vector<std::wstring>& expected, const std::vector<std::wstring>& added)
{
    std::vector<std::wstring> a = added, e = expected;
    std::sort(a.begin(), a.end());
    std::sort(e.begin(), e.end());
    EXPECT_EQ(e, a) << nvtest::ListedPaths(added);
    if (!expected.empty() && !added.empty()) {
        EXPECT_EQ(expected.back(), added.back()) << nvtest::ListedPaths(added);
    }
    for (size_t i = 0; i < added.size(); ++i)
        for (size_t k = i + 1; k < added.size(); ++k)
            EXPECT_NE(0u, added[k].find(added[i] + L"\\")) << Narrow(added[k]) << " after its folder";
}

std::string Lines(const FolderRemoval& removal)
{
    return nvtest::ListedPaths(removal.lines);
}

// An ordinary user's account, as the owner of the folder a test names.
const wchar_t kOrdinaryUser[] = L"O:S-1-5-21-1004336348-1177238915-682003330-1001D:(A;OICI;FA;;;WD)";
std::wstring g_foreign;
std::wstring (*g_realSecurity)(HANDLE) = nullptr;

// Wine shows every file as the running account's: the folder the test names
// is shown as an ordinary user's through the program's seam.
std::wstring ForeignOwnerOf(HANDLE folder)
{
    if (!g_foreign.empty() && nvtest::ComparablePathOf(folder) == nvtest::ComparablePath(g_foreign))
        return kOrdinaryUser;
    return g_realSecurity(folder);
}

BOOL WINAPI RefuseRequest(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// The maker's folder with the suite's folder in it, and the restart's list
// put back at the end.
class SuiteFolderRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_realSecurity = FolderSecuritySystem().readSecurity;
        FolderSecuritySystem().readSecurity = &ForeignOwnerOf;
    }
    void TearDown() override
    {
        FolderSecuritySystem().readSecurity = g_realSecurity;
        g_foreign.clear();
        g_MoveFileAtRestart = &MoveFileExW;
        for (HANDLE h : m_held)
            CloseHandle(h);
    }

    // Makes the file and holds it open, as a running program holds itself.
    void Hold(const std::wstring& file)
    {
        ASSERT_TRUE(nvtest::WriteFileBytes(file, "x"));
        const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        m_held.push_back(h);
    }

    nvtest::PendingRenamesGuard m_restoreRenames;
    nvtest::TempDir m_tmp;
    const std::wstring m_maker = m_tmp.Path() + L"maker\\";
    const std::wstring m_folder = m_maker + L"data\\";
    std::vector<HANDLE> m_held;
};

} // namespace

// The folder and its maker's folder removed now: the deletions that this and
// earlier runs asked for in them (the restart lock's) are withdrawn, and
// everything else pending stays in its order.
TEST_F(SuiteFolderRestart, FolderRemovedNowTakesItsPendingDeletionsWithIt)
{
    for (const bool makerGoes : {true, false}) {
        SCOPED_TRACE(makerGoes ? "the maker's folder goes too" : "another product keeps the maker's folder");
        ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"lock", ""));
        ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"LangFiles\\English.ini", "x"));
        ASSERT_TRUE(nvtest::WriteFileBytes(m_tmp.Path() + L"other.tmp", "x"));
        if (!makerGoes) {
            ASSERT_TRUE(nvtest::WriteFileBytes(m_maker + L"Other Product\\keep.txt", "x"));
        }
        const auto before = nvtest::ReadPendingRenames();
        // An earlier run's lock, an earlier version's maker's folder, another
        // program's deletion.
        ASSERT_TRUE(DeleteAtRestart(m_folder + L"lock"));
        ASSERT_TRUE(DeleteAtRestart(NoSlash(m_maker)));
        ASSERT_TRUE(DeleteAtRestart(m_tmp.Path() + L"other.tmp"));

        const FolderRemoval removal = RemoveSuiteFolder(m_maker, m_folder, InUse::GoesAtRestart);
        EXPECT_TRUE(removal.gone) << Lines(removal);
        EXPECT_TRUE(removal.lines.empty()) << Lines(removal);
        EXPECT_FALSE(nvtest::FileExists(m_folder));
        EXPECT_EQ(!makerGoes, nvtest::FileExists(m_maker));
        const auto added = Sources(nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()));
        std::vector<std::wstring> expected;
        if (!makerGoes)
            expected.push_back(LowerPath(NoSlash(m_maker)));
        expected.push_back(LowerPath(m_tmp.Path() + L"other.tmp"));
        EXPECT_EQ(expected, added) << nvtest::ListedPaths(added);
        nvtest::RemoveTree(m_maker);
    }
}

// Files in use below sub-folders: each is named for the restart, then its
// folder, then the suite's folder, never the maker's folder, which stays
// after the restart; a deletion the system refuses is reported.
TEST_F(SuiteFolderRestart, WhatIsInUseGoesAtTheRestartButTheMakerFolderIsNeverNamed)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the system refuses the requests" : "the system takes them");
        Hold(m_folder + L"Setup.exe");
        Hold(m_folder + L"Lumen\\Lumen.dll");
        ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"Lumen\\Lumen.ini", "x"));
        if (refused)
            g_MoveFileAtRestart = &RefuseRequest;
        const auto before = nvtest::ReadPendingRenames();
        const FolderRemoval removal = RemoveSuiteFolder(m_maker, m_folder, InUse::GoesAtRestart);
        const auto added = Sources(nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()));
        g_MoveFileAtRestart = &MoveFileExW;
        for (HANDLE h : m_held)
            CloseHandle(h);
        m_held.clear();

        EXPECT_FALSE(removal.gone);
        EXPECT_TRUE(nvtest::FileExists(m_maker));
        EXPECT_FALSE(nvtest::FileExists(m_folder + L"Lumen\\Lumen.ini"));
        const std::vector<std::wstring> scheduled = {
            LowerPath(m_folder + L"Setup.exe"), LowerPath(m_folder + L"Lumen\\Lumen.dll"),
            LowerPath(m_folder + L"Lumen"), LowerPath(NoSlash(m_folder))};
        if (refused) {
            EXPECT_TRUE(added.empty()) << nvtest::ListedPaths(added);
            // Each one the system did not take is reported, by its path.
            EXPECT_EQ(scheduled.size(), removal.lines.size()) << Lines(removal);
            for (const std::wstring& path : scheduled) {
                bool named = false;
                for (const std::wstring& line : removal.lines)
                    named = named || LowerPath(line).find(path) != std::wstring::npos;
                EXPECT_TRUE(named) << Narrow(path) << "\n" << Lines(removal);
            }
        }
        else {
            ExpectScheduled(scheduled, added);
            EXPECT_TRUE(removal.lines.empty()) << Lines(removal);
        }
        nvtest::RemoveTree(m_maker);
    }
}

// A folder of another account (or the suite's folder itself, when its
// owner is not the administrators'): nothing below it is named for the
// restart, since its owner could rename or replace what is inside before
// then; one line names the folder. Its neighbours are named as before.
TEST_F(SuiteFolderRestart, NothingBelowAFolderOfAnotherAccountIsNamed)
{
    struct Case {
        const char* what;
        std::wstring foreign;                 // shown as an ordinary user's
        std::vector<std::wstring> scheduled;  // in the suite's folder
    };
    const std::vector<Case> cases = {
        {"a sub-folder", m_folder + L"Plugins",
         {L"Lumen\\Lumen.dll", L"Lumen", L"Plugins"}},
        {"the suite's folder", m_folder, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hold(m_folder + L"Lumen\\Lumen.dll");
        Hold(m_folder + L"Plugins\\held.dll");
        Hold(m_folder + L"Plugins\\deeper\\held.dll");
        g_foreign = c.foreign;
        const auto before = nvtest::ReadPendingRenames();
        const FolderRemoval removal = RemoveSuiteFolder(m_maker, m_folder, InUse::GoesAtRestart);
        const auto added = Sources(nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()));
        g_foreign.clear();
        for (HANDLE h : m_held)
            CloseHandle(h);
        m_held.clear();

        std::vector<std::wstring> expected;
        for (const std::wstring& name : c.scheduled)
            expected.push_back(LowerPath(m_folder + name));
        // The suite's folder itself lies in the maker's folder.
        expected.push_back(LowerPath(NoSlash(m_folder)));
        ExpectScheduled(expected, added);
        ASSERT_EQ(1u, removal.lines.size()) << Lines(removal);
        EXPECT_NE(std::wstring::npos,
                  LowerPath(removal.lines[0]).find(LowerPath(NoSlash(c.foreign))))
            << Lines(removal);
        EXPECT_FALSE(removal.gone);
        nvtest::RemoveTree(m_maker);
    }
}
