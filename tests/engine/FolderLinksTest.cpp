// The deletions and the copy of the after-install and after-uninstall steps
// meet real folder links (host symbolic links, which the prefix shows as
// reparse points): a link goes as a link or stays, and nothing it points to
// is deleted, walked or scheduled for the restart.
#include "DeleteAtRestart.h"
#include "FolderLink.h"
#include "FolderLinks.h"
#include "PendingRenames.h"
#include "SetupHelper.h"
#include "ShellFileOp.h"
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
using nvtest::Narrow;
using nvtest::TempDir;
using nvtest::Widen;

namespace {

const char kEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder outside everything the code under test may touch, holding a
// canary file (and a folder of its own, so that the walk has somewhere to
// go); empty when `empty`.
struct Target {
    explicit Target(const std::wstring& folder, bool empty = false) : path(folder)
    {
        nvtest::MakeDirs(path);
        if (!empty) {
            nvtest::WriteFileBytes(path + L"canary.txt", "canary");
            nvtest::WriteFileBytes(path + L"inner\\canary.txt", "canary");
        }
    }
    bool Intact() const
    {
        return FileExists(path + L"canary.txt") && FileExists(path + L"inner\\canary.txt");
    }
    std::wstring path;  // with a trailing backslash
};

// The restart's list entries that `action` added which name the target (or
// anything in it).
std::vector<std::wstring> ScheduledInside(const std::wstring& target, const std::function<void()>& action)
{
    const auto before = nvtest::ReadPendingRenames();
    action();
    return nvtest::SourcesUnder(target, nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()));
}

} // namespace

// A link inside the folder, and the folder itself a link: each deletion
// removes the folder's own entries and leaves whatever the link points to.
TEST(FolderLinks, DeletionsNeverReachThroughALink)
{
    nvtest::PendingRenamesGuard restoreRenames;
    struct Deletion {
        const char* name;
        std::function<bool(const std::string&, std::vector<std::string>*)> run;
        bool schedules;
    };
    const std::vector<Deletion> deletions = {
        {"DeleteTreeOrScheduleAtRestart",
         [](const std::string& f, std::vector<std::string>* left) {
             return DeleteTreeOrScheduleAtRestart(f, left);
         },
         true},
        {"DeleteTreeNow",
         [](const std::string& f, std::vector<std::string>* left) { return DeleteTreeNow(f, left); },
         false},
        {"DeleteFolder",
         [](const std::string& f, std::vector<std::string>*) { return DeleteFolder(f.c_str()); },
         false},
    };
    for (const Deletion& d : deletions) {
        for (const bool topIsLink : {false, true}) {
            SCOPED_TRACE(std::string(d.name) + (topIsLink ? ", the folder a link" : ", a link inside"));
            TempDir tmp;
            const Target target(tmp.Path() + L"elsewhere\\");
            const std::wstring folder = tmp.Path() + L"data\\";
            const std::wstring link = topIsLink ? tmp.Path() + L"data" : folder + L"LangFiles";
            if (!topIsLink) {
                ASSERT_TRUE(nvtest::WriteFileBytes(folder + L"Setup.exe", "x"));
                ASSERT_TRUE(nvtest::WriteFileBytes(folder + L"Lumen\\AppSetup.ini", "x"));
            }
            FolderLink made(link, target.path);
            ASSERT_TRUE(made.Made());
            ASSERT_TRUE(IsLink(Narrow(link)));

            std::vector<std::string> left;
            bool result = true;
            const auto inside =
                ScheduledInside(target.path, [&] { result = d.run(Narrow(folder), &left); });
            EXPECT_TRUE(target.Intact());
            EXPECT_TRUE(inside.empty()) << ListedPaths(inside);
            // The folder's own entries went.
            EXPECT_FALSE(Exists(folder + L"Setup.exe"));
            EXPECT_FALSE(Exists(folder + L"Lumen"));
            // Wine cannot remove the link alone: it stays, and says so.
            if (Exists(link)) {
                EXPECT_FALSE(result);
                if (d.name != std::string("DeleteFolder")) {
                    ASSERT_EQ(1u, left.size());
                    EXPECT_EQ(LowerPath(link), LowerPath(Widen(left[0])));
                }
            }
        }
    }
}

// Removing a link never removes its target, not even an empty one (Wine's
// RemoveDirectory on a link removes the empty folder it points to).
TEST(FolderLinks, EmptyTargetOfALinkStays)
{
    TempDir tmp;
    const Target target(tmp.Path() + L"empty\\", true);
    const std::wstring link = tmp.Path() + L"link";
    FolderLink made(link, target.path);
    ASSERT_TRUE(made.Made());

    RemoveLinkOnly(Narrow(link));
    EXPECT_TRUE(Exists(target.path));
    EXPECT_FALSE(RemoveFolderWhenEmpty(Narrow(link) + "\\"));
    EXPECT_TRUE(Exists(target.path));
    DeleteTreeNow(Narrow(link));
    EXPECT_TRUE(Exists(target.path));
    // An ordinary empty folder still goes.
    ASSERT_TRUE(nvtest::MakeDirs(tmp.Path() + L"plain"));
    EXPECT_TRUE(RemoveFolderWhenEmpty(tmp.PathA() + "plain\\"));
    EXPECT_FALSE(Exists(tmp.Path() + L"plain"));
}

TEST(FolderLinks, FindsTheFirstLinkOnThePathAndInTheTree)
{
    TempDir tmp;
    const Target target(tmp.Path() + L"elsewhere\\");
    const std::string base = tmp.PathA() + "maker\\";
    ASSERT_TRUE(nvtest::MakeDirs(Widen(base + "suite\\real")));
    FolderLink made(Widen(base + "suite\\link"), target.path);
    ASSERT_TRUE(made.Made());

    struct Case {
        std::string from, folder, expected;
    };
    const std::vector<Case> cases = {
        {base, base + "suite\\", ""},
        {base, base + "suite\\real", ""},
        {base, base + "suite\\link\\", base + "suite\\link"},
        {base, base + "suite\\link\\inner\\", base + "suite\\link"},
        {base, base + "SUITE\\link", base + "SUITE\\link"},
        {base + "suite\\link\\", base + "suite\\link\\inner", base + "suite\\link"},
        {base, base + "suite\\missing\\", ""},
        {"", base + "suite\\link", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LowerPath(Widen(c.expected)), LowerPath(Widen(FirstLinkOnPath(c.from, c.folder))))
            << c.from << " .. " << c.folder;

    EXPECT_TRUE(TreeHoldsLink(base));
    EXPECT_TRUE(TreeHoldsLink(base + "suite\\link"));
    EXPECT_FALSE(TreeHoldsLink(base + "suite\\real\\"));
    // Only the link is looked at, never walked: the target holds no link.
    EXPECT_FALSE(TreeHoldsLink(Narrow(target.path)));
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
        const Target target(tmp.Path() + (atMaker ? L"planted\\Tessera III\\" : L"planted\\"));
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
        EXPECT_TRUE(Exists(linkTarget));
    }
}

// The data folder left to the restart (a file in use) takes the maker
// folder with it then, after everything of the data folder.
TEST_F(SuiteFolderLinks, MakerFolderIsScheduledAfterTheDataFolderLeftToTheRestart)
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
    ASSERT_GE(sources.size(), 3u) << ListedPaths(sources);
    EXPECT_EQ(data + L"\\setup.exe", sources[sources.size() - 3]) << ListedPaths(sources);
    EXPECT_EQ(data, sources[sources.size() - 2]) << ListedPaths(sources);
    EXPECT_EQ(maker, sources.back()) << ListedPaths(sources);
    EXPECT_FALSE(Exists(m_data + L"version.ini"));

    // Nothing left for the restart: the maker folder goes now, and is not
    // scheduled.
    const auto again = nvtest::ReadPendingRenames();
    ASSERT_TRUE(nvtest::WriteFileBytes(m_data + L"version.ini", "x"));
    CSetupHelper().UninstallComplete(Narrow(m_data));
    EXPECT_TRUE(nvtest::AddedPendingRenames(again, nvtest::ReadPendingRenames()).empty());
    EXPECT_FALSE(Exists(m_maker));
}

// The copy into a data folder that holds a link, or is reached through one,
// is refused; nothing is then registered.
TEST_F(SuiteFolderLinks, InstallCompleteRefusesToCopyThroughALinkAndRegistersNothing)
{
    for (const bool nested : {true, false}) {
        SCOPED_TRACE(nested ? "a link inside the data folder" : "the data folder a link");
        Clean();
        TempDir tmp;
        const Target target(tmp.Path() + L"planted\\");
        ASSERT_TRUE(nvtest::MakeDirs(nested ? m_data : m_maker));
        FolderLink made(nested ? m_data + L"LangFiles" : m_data, target.path);
        ASSERT_TRUE(made.Made());

        EXPECT_FALSE(CSetupHelper().InstallComplete(tmp.PathA() + "root\\", Narrow(m_data)));
        EXPECT_FALSE(KeyExists(kEntryKey));
        EXPECT_TRUE(target.Intact());
        EXPECT_TRUE(nvtest::FilesIn(target.path, L"*.exe").empty());
        EXPECT_FALSE(Exists(m_data + L"Setup.exe"));
    }
}
