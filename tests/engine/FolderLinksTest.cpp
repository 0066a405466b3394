// The link checks and the after-install and after-uninstall steps meet real
// folder links (host symbolic links, which the prefix shows as reparse
// points): a link goes as a link or stays, and nothing it points to is
// deleted, walked, copied into or scheduled for the restart.
#include "FolderLink.h"
#include "FolderLinks.h"
#include "PendingRenames.h"
#include "SetupHelper.h"
#include "SuiteData.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using nvtest::FileExists;
using nvtest::KeyExists;
using nvtest::LowerPath;
using nvtest::ListedPaths;
using nvtest::FolderLink;
using nvtest::LinkTarget;
using nvtest::Narrow;
using nvtest::TempDir;
using nvtest::Widen;

namespace {

const char kEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";

// The restart's list entries that `action` added which name the target (or
// anything in it).
std::vector<std::wstring> ScheduledInside(const std::wstring& target, const std::function<void()>& action)
{
    const auto before = nvtest::ReadPendingRenames();
    action();
    return nvtest::SourcesUnder(target, nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()));
}

} // namespace

TEST(FolderLinks, FindsTheFirstLinkOnThePathAndInTheTree)
{
    TempDir tmp;
    const LinkTarget target(tmp.Path() + L"elsewhere\\");
    const std::wstring base = tmp.Path() + L"maker\\";
    ASSERT_TRUE(nvtest::MakeDirs(base + L"suite\\real"));
    FolderLink made(base + L"suite\\link", target.path);
    ASSERT_TRUE(made.Made());
    // A name the code page fits to "..\\..\\": it is looked at as what it is.
    const std::wstring odd = L"\xFF0E\xFF0E\xFF3C\xFF0E\xFF0E\xFF3C";
    ASSERT_TRUE(nvtest::MakeDirs(base + L"suite\\real\\" + odd + L"maker"));

    struct Case {
        std::wstring from, folder, expected;
    };
    const std::vector<Case> cases = {
        {base, base + L"suite\\", L""},
        {base, base + L"suite\\real", L""},
        {base, base + L"suite\\real\\" + odd + L"maker", L""},
        {base, base + L"suite\\link\\", base + L"suite\\link"},
        {base, base + L"suite\\link\\inner\\", base + L"suite\\link"},
        {base, base + L"SUITE\\link", base + L"SUITE\\link"},
        {base + L"suite\\link\\", base + L"suite\\link\\inner", base + L"suite\\link"},
        {base, base + L"suite\\missing\\", L""},
        {L"", base + L"suite\\link", L""},
        // Outside the base only the folder itself is looked at.
        {base + L"suite\\real", base + L"suite\\link", base + L"suite\\link"},
        {base + L"suite\\link", base + L"suite\\real", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LowerPath(c.expected), LowerPath(FirstLinkOnPath(c.from, c.folder)))
            << Narrow(c.from) << " .. " << Narrow(c.folder);

    EXPECT_TRUE(TreeHoldsLink(base));
    EXPECT_TRUE(TreeHoldsLink(base + L"suite\\link"));
    EXPECT_FALSE(TreeHoldsLink(base + L"suite\\real\\"));
    // Only the link is looked at, never walked: the target holds no link.
    EXPECT_FALSE(TreeHoldsLink(target.path));
}

namespace {

// The suite's maker and data folders under the common application-data
// folder, as the machine has them, removed before and after.
class SuiteFolderLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_maker = Widen(SuiteMakerDataFolder());
        ASSERT_FALSE(m_maker.empty());
        m_data = m_maker + L"Tessera III\\";
        Clean();
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        CoUninitialize();
        Clean();
    }
    void Clean()
    {
        nvtest::RemoveTree(m_maker);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey);
    }
    std::wstring m_maker;  // with a trailing backslash
    std::wstring m_data;
};

} // namespace

// A link at the maker folder (its target holding a "Tessera III" folder) or
// at the data folder itself: the uninstall's last step walks nothing behind
// it and schedules nothing of it.
TEST_F(SuiteFolderLinks, UninstallCompleteLeavesWhatALinkOnTheDataFolderPathPointsTo)
{
    nvtest::PendingRenamesGuard restoreRenames;
    for (const bool atMaker : {true, false}) {
        SCOPED_TRACE(atMaker ? "NORVIK a link" : "Tessera III a link");
        Clean();
        TempDir tmp;
        const LinkTarget target(tmp.Path() + (atMaker ? L"planted\\Tessera III\\" : L"planted\\"));
        const std::wstring linkTarget = tmp.Path() + L"planted\\";
        if (!atMaker) {
            ASSERT_TRUE(nvtest::MakeDirs(m_maker));
        }
        const std::wstring link = atMaker ? m_maker : m_data;
        FolderLink made(link, linkTarget);
        ASSERT_TRUE(made.Made());

        const auto inside = ScheduledInside(linkTarget, [&] {
            CSetupHelper().UninstallComplete(Narrow(m_data));
        });
        EXPECT_TRUE(target.Intact());
        EXPECT_TRUE(inside.empty()) << ListedPaths(inside);
        EXPECT_TRUE(nvtest::FileExists(linkTarget));
    }
}

// The data folder left to the restart (a file in use) goes then, after
// everything in it; its maker folder is never named for the restart (any
// user may make a folder of that name in ProgramData before it).
TEST_F(SuiteFolderLinks, DataFolderLeftToTheRestartGoesAfterWhatIsInItAndNotItsMakerFolder)
{
    nvtest::PendingRenamesGuard restoreRenames;
    ASSERT_TRUE(nvtest::WriteFileBytes(m_data + L"Setup.exe", "x"));
    ASSERT_TRUE(nvtest::WriteFileBytes(m_data + L"version.ini", "x"));
    HANDLE held = CreateFileW((m_data + L"Setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const auto before = nvtest::ReadPendingRenames();
    CSetupHelper().UninstallComplete(Narrow(m_data));
    const auto added = nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames());
    CloseHandle(held);

    std::vector<std::wstring> sources;
    for (const auto& r : added) {
        EXPECT_TRUE(r.target.empty()) << Narrow(r.source);
        sources.push_back(LowerPath(r.source));
    }
    const std::wstring data = LowerPath(m_data.substr(0, m_data.size() - 1));
    const std::wstring maker = LowerPath(m_maker.substr(0, m_maker.size() - 1));
    ASSERT_GE(sources.size(), 2u) << ListedPaths(sources);
    EXPECT_EQ(data + L"\\setup.exe", sources[sources.size() - 2]) << ListedPaths(sources);
    EXPECT_EQ(data, sources.back()) << ListedPaths(sources);
    for (const std::wstring& source : sources)
        EXPECT_NE(maker, source);
    EXPECT_FALSE(nvtest::FileExists(m_data + L"version.ini"));

    // Nothing left for the restart: the maker folder goes now, and is not
    // scheduled.
    const auto again = nvtest::ReadPendingRenames();
    ASSERT_TRUE(nvtest::WriteFileBytes(m_data + L"version.ini", "x"));
    CSetupHelper().UninstallComplete(Narrow(m_data));
    EXPECT_TRUE(nvtest::AddedPendingRenames(again, nvtest::ReadPendingRenames()).empty());
    EXPECT_FALSE(nvtest::FileExists(m_maker));
}

// The copy into a data folder that holds a link, or is reached through one,
// is refused; nothing is then registered.
TEST_F(SuiteFolderLinks, InstallCompleteRefusesToCopyThroughALinkAndRegistersNothing)
{
    for (const bool nested : {true, false}) {
        SCOPED_TRACE(nested ? "a link inside the data folder" : "the data folder a link");
        Clean();
        TempDir tmp;
        const LinkTarget target(tmp.Path() + L"planted\\");
        ASSERT_TRUE(nvtest::MakeDirs(nested ? m_data : m_maker));
        FolderLink made(nested ? m_data + L"LangFiles" : m_data, target.path);
        ASSERT_TRUE(made.Made());

        EXPECT_FALSE(CSetupHelper().InstallComplete(tmp.PathA() + "root\\", Narrow(m_data)));
        EXPECT_FALSE(KeyExists(kEntryKey));
        EXPECT_TRUE(target.Intact());
        EXPECT_TRUE(nvtest::FilesIn(target.path, L"*.exe").empty());
        EXPECT_FALSE(nvtest::FileExists(m_data + L"Setup.exe"));
    }
}
