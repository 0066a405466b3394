// The one removal under the suite's folders against what an ordinary user
// may put into them: real folder links (host symbolic links, which the prefix
// shows as reparse points), names in letters that the code page fits to
// "..", "\" and "/", files held open, read-only marks, and a folder swapped
// for a link between its listing and its opening.
#include "SuiteFolderRemoval.h"

#include "FolderLink.h"
#include "PendingRenames.h"
#include "SysUtils.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using nvtest::FileExists;
using nvtest::FolderLink;
using nvtest::LinkTarget;
using nvtest::ListedPaths;
using nvtest::LowerPath;
using nvtest::Narrow;
using nvtest::TempDir;

namespace {

// The restart's list entries that `action` added, in order.
std::vector<nvtest::PendingRename> ScheduledBy(const std::function<void()>& action)
{
    const auto before = nvtest::ReadPendingRenames();
    action();
    return nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames());
}

std::vector<std::wstring> Sources(const std::vector<nvtest::PendingRename>& renames)
{
    std::vector<std::wstring> sources;
    for (const auto& r : renames)
        sources.push_back(r.source);
    return sources;
}

std::string Lines(const FolderRemoval& removal)
{
    return ListedPaths(removal.lines);
}

// True when one of the lines names `path` (letters in either case).
bool Reports(const FolderRemoval& removal, const std::wstring& path)
{
    for (const std::wstring& line : removal.lines) {
        const std::wstring lower = LowerPath(line);
        const std::wstring named = LowerPath(path);
        if (lower.size() >= named.size() && lower.compare(lower.size() - named.size(), named.size(), named) == 0)
            return true;
    }
    return false;
}

} // namespace

namespace {

// A maker's folder with the suite's folder in it, a folder elsewhere for
// links to point to, and the restart's list put back at the end.
class SuiteFolderTree : public ::testing::Test {
protected:
    nvtest::PendingRenamesGuard m_restoreRenames;
    TempDir m_tmp;
    const LinkTarget m_target{m_tmp.Path() + L"elsewhere\\"};
    const std::wstring m_maker = m_tmp.Path() + L"maker\\";
    const std::wstring m_folder = m_maker + L"data\\";
};

} // namespace

// A link inside the folder, and the folder itself a link: the removal takes
// the folder's own entries and leaves whatever the link points to, now and
// for the restart.
TEST(SuiteFolderRemoval, NeverReachesThroughALink)
{
    nvtest::PendingRenamesGuard restoreRenames;
    for (const InUse inUse : {InUse::Stays, InUse::GoesAtRestart}) {
        for (const bool topIsLink : {false, true}) {
            SCOPED_TRACE(std::string(inUse == InUse::Stays ? "now" : "with the restart") +
                         (topIsLink ? ", the folder a link" : ", a link inside"));
            TempDir tmp;
            const LinkTarget target(tmp.Path() + L"elsewhere\\");
            const std::wstring maker = tmp.Path() + L"maker\\";
            const std::wstring folder = maker + L"data\\";
            const std::wstring link = topIsLink ? maker + L"data" : folder + L"LangFiles";
            ASSERT_TRUE(nvtest::MakeDirs(maker));
            if (!topIsLink) {
                ASSERT_TRUE(nvtest::WriteFileBytes(folder + L"Setup.exe", "x"));
                ASSERT_TRUE(nvtest::WriteFileBytes(folder + L"Lumen\\AppSetup.ini", "x"));
            }
            FolderLink made(link, target.path);
            ASSERT_TRUE(made.Made());

            FolderRemoval removal;
            const auto added = ScheduledBy([&] { removal = RemoveSuiteFolder(maker, folder, inUse); });
            EXPECT_TRUE(target.Intact());
            const auto inside = nvtest::SourcesUnder(target.path, added);
            EXPECT_TRUE(inside.empty()) << ListedPaths(inside);
            for (const auto& r : added)
                EXPECT_NE(LowerPath(link), LowerPath(r.source)) << "a link is never scheduled";
            EXPECT_FALSE(nvtest::FileExists(folder + L"Setup.exe"));
            EXPECT_FALSE(nvtest::FileExists(folder + L"Lumen"));
            // Wine cannot remove the link alone: it stays, and is reported.
            ASSERT_TRUE(nvtest::IsLink(link));
            EXPECT_FALSE(removal.gone);
            ASSERT_EQ(1u, removal.lines.size()) << Lines(removal);
            EXPECT_TRUE(Reports(removal, link)) << Lines(removal);
            // Nothing above a link on the path is touched either.
            EXPECT_TRUE(nvtest::FileExists(maker));
        }
    }
}

// A link to an empty folder at the maker's folder, at the suite's folder or
// inside it: nothing behind it goes, not even the empty folder (Wine's
// RemoveDirectory on a link removes an empty target, and so does a deletion
// through a handle of the target), and the link is reported.
TEST(SuiteFolderRemoval, EmptyTargetOfALinkStays)
{
    const struct {
        const char* what;
        const wchar_t* link;  // below the temporary folder
    } cases[] = {
        {"the maker's folder a link", L"maker"},
        {"the suite's folder a link", L"maker\\suite"},
        {"a link inside the suite's folder", L"maker\\suite\\LangFiles"},
    };
    nvtest::PendingRenamesGuard restoreRenames;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const LinkTarget target(tmp.Path() + L"empty\\", true);
        const std::wstring maker = tmp.Path() + L"maker\\";
        const std::wstring link = tmp.Path() + c.link;
        ASSERT_TRUE(nvtest::MakeDirs(maker + L"suite"));
        nvtest::RemoveTree(link);
        ASSERT_FALSE(nvtest::FileExists(link));
        FolderLink made(link, target.path);
        ASSERT_TRUE(made.Made());
        const FolderRemoval removal = RemoveSuiteFolder(maker, maker + L"suite\\", InUse::GoesAtRestart);
        EXPECT_FALSE(removal.gone);
        EXPECT_TRUE(Reports(removal, link)) << Lines(removal);
        EXPECT_TRUE(nvtest::FileExists(target.path));
    }
}

TEST(SuiteFolderRemoval, RemovesTheNamedFolderAloneAndRefusesNothingToRemove)
{
    nvtest::PendingRenamesGuard restoreRenames;
    TempDir tmp;
    // A copy from read-only media keeps the marks.
    const std::wstring folder = tmp.Path() + L"gone\\";
    for (const wchar_t* path : {L"LangFiles\\English\\English.ini", L"version.ini"})
        ASSERT_TRUE(nvtest::WriteFileBytes(folder + path, "x"));
    for (const wchar_t* path : {L"LangFiles\\English\\English.ini", L"LangFiles", L"version.ini"}) {
        const DWORD attr = GetFileAttributesW((folder + path).c_str());
        ASSERT_TRUE(SetFileAttributesW((folder + path).c_str(), attr | FILE_ATTRIBUTE_READONLY));
    }
    // A sibling whose name begins with the folder's.
    ASSERT_TRUE(nvtest::WriteFileBytes(tmp.Path() + L"gone-not\\keep.txt", "x"));

    const auto added = ScheduledBy([&] {
        // With its trailing backslash the folder itself goes; outside a maker's
        // folder it is removed alone.
        const FolderRemoval removal = RemoveSuiteFolder(tmp.Path() + L"maker", folder, InUse::GoesAtRestart);
        EXPECT_TRUE(removal.gone);
        EXPECT_TRUE(removal.lines.empty()) << Lines(removal);
        // Gone already: nothing left of it.
        EXPECT_TRUE(RemoveSuiteFolder(folder, folder, InUse::GoesAtRestart).gone);
        // No folder named: nothing is removed.
        EXPECT_FALSE(RemoveSuiteFolder(L"", L"", InUse::GoesAtRestart).gone);
        EXPECT_FALSE(RemoveSuiteFolder(L"C:\\", L"C:\\", InUse::GoesAtRestart).gone);
    });
    EXPECT_FALSE(nvtest::FileExists(folder));
    EXPECT_TRUE(FileExists(tmp.Path() + L"gone-not\\keep.txt"));
    EXPECT_TRUE(added.empty()) << ListedPaths(Sources(added));
}

namespace {

// Names an ordinary user may give, as the ANSI code page would read them
// back: its "best fit" turns full-width letters into the ASCII ones.
struct OddName {
    const char* what;
    std::wstring name;
    bool folder;
    std::wstring fitted;   // what the code page makes of it
    bool scheduledInUse;   // may be named by a path for the restart
};

// The prefix that has the system take a path as it is written.
const std::wstring kAsNamed = L"\\\\?\\";

const std::vector<OddName>& OddNames()
{
    static const std::vector<OddName> names = {
        {"full-width dots and reverse solidus", L"\xFF0E\xFF0E\xFF3C\xFF0E\xFF0E\xFF3Cvictim", true,
         L"..\\..\\victim", false},
        {"full-width dots and solidus", L"\xFF0E\xFF0E\xFF0Fvictim2", false, L"../victim2", false},
        // Cyrillic: no separator in any form, only no letters the code page has.
        {"Cyrillic", L"\x0423\x0441\x0442\x0430\x043D\x043E\x0432\x043A\x0430", false, L"", true},
        // A device's name: as a path it names the device, not the file.
        {"a device's name", L"con", false, L"", false},
        // The system cuts a last dot or blank from a path: the path would
        // name "notes", "Lumen", another entry.
        {"a last dot", L"notes.", false, L"", false},
        {"a last blank", L"notes ", false, L"", false},
        {"a folder with a last dot", L"Lumen.", true, L"", false},
    };
    return names;
}

} // namespace

// Entries with those names inside the suite's folder: each is removed as
// what it is, nothing outside the folder is touched, and what is in use is
// scheduled for the restart only under its own name, when that name could
// not lead out of the folder in the code page's form.
TEST_F(SuiteFolderTree, RemovesOddNamesAsWhatTheyAre)
{
    for (const OddName& odd : OddNames())
        if (!odd.fitted.empty() && AnsiToWide(WideToAnsi(odd.name)) != odd.fitted)
            GTEST_SKIP() << "the code page does not fit " << odd.what << " to ASCII";

    // What the fitted names would reach from inside the folder.
    const LinkTarget victim(m_tmp.Path() + L"victim\\");
    ASSERT_TRUE(nvtest::WriteFileBytes(m_maker + L"victim2", "canary"));
    ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"Setup.exe", "x"));

    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "each entry in use" : "nothing in use");
        std::vector<HANDLE> open;
        for (const OddName& odd : OddNames()) {
            // Made as named, not as the system reads a path.
            const std::wstring file =
                kAsNamed + m_folder + odd.name + (odd.folder ? L"\\inside.txt" : L"");
            ASSERT_TRUE(nvtest::WriteFileBytes(file, "user")) << odd.what;
            if (held)
                open.push_back(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
        }
        FolderRemoval removal;
        const auto added = ScheduledBy([&] { removal = RemoveSuiteFolder(m_maker, m_folder, InUse::GoesAtRestart); });
        for (HANDLE h : open)
            CloseHandle(h);

        EXPECT_TRUE(victim.Intact());
        EXPECT_TRUE(FileExists(m_maker + L"victim2"));
        EXPECT_TRUE(nvtest::SourcesUnder(victim.path, added).empty()) << ListedPaths(Sources(added));
        std::wstring scheduled;
        for (const auto& r : added) {
            EXPECT_TRUE(r.target.empty()) << Narrow(r.source);
            scheduled += LowerPath(r.source) + L"\n";
            EXPECT_TRUE(LowerPath(r.source) == LowerPath(m_maker.substr(0, m_maker.size() - 1)) ||
                        !nvtest::SourcesUnder(m_folder, {r}).empty())
                << Narrow(r.source) << " lies outside the suite's folders";
        }
        for (const OddName& odd : OddNames()) {
            const std::wstring entry = m_folder + odd.name;
            const std::wstring inUse = entry + (odd.folder ? L"\\inside.txt" : L"");
            if (!held) {
                EXPECT_FALSE(nvtest::FileExists(kAsNamed + entry)) << odd.what;
                continue;
            }
            // Held open: it stays for now, and goes at the restart under its
            // own name, or is reported.
            EXPECT_TRUE(nvtest::FileExists(kAsNamed + inUse)) << odd.what;
            EXPECT_EQ(odd.scheduledInUse,
                      scheduled.find(LowerPath(inUse) + L"\n") != std::wstring::npos)
                << odd.what << "\n" << Narrow(scheduled);
            EXPECT_EQ(!odd.scheduledInUse, Reports(removal, inUse)) << odd.what << "\n" << Lines(removal);
        }
        EXPECT_EQ(!held, removal.gone) << Lines(removal);
        for (const OddName& odd : OddNames())
            nvtest::RemoveTree(kAsNamed + m_folder + odd.name);
        nvtest::RemoveTree(m_folder);
        ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"Setup.exe", "x"));
    }
}

namespace {

// The swap of one folder for a link, made in the moment between the
// listing of its folder and its opening.
struct Swap {
    std::wstring folder;   // the folder that is swapped, without a trailing backslash
    std::wstring movedTo;  // where it goes
    std::wstring target;   // what the link points to
    bool made = false;
};
Swap* g_swap = nullptr;

void SwapForALink(const std::wstring& folder, const std::wstring& name)
{
    if (!g_swap || g_swap->made || LowerPath(folder + L"\\" + name) != LowerPath(g_swap->folder))
        return;
    g_swap->made = MoveFileW(g_swap->folder.c_str(), g_swap->movedTo.c_str()) &&
                   nvtest::MakeFolderLink(g_swap->folder, g_swap->target);
}

} // namespace

// A folder swapped for a link to a folder with a canary between its listing
// and its opening: it is found changed and left, the canary stays, the link
// is reported, and nothing of the link's target is scheduled.
TEST_F(SuiteFolderTree, FolderSwappedForALinkAfterItsListingIsLeft)
{
    ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"Setup.exe", "x"));
    ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"Lumen\\AppSetup.ini", "x"));
    // Held open, so that the folders are left to the restart.
    HANDLE held = CreateFileW((m_folder + L"Setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);

    Swap swap{m_folder + L"Lumen", m_tmp.Path() + L"moved", m_target.path};
    g_swap = &swap;
    const auto pause = g_BetweenListingAndOpen;
    g_BetweenListingAndOpen = SwapForALink;
    FolderRemoval removal;
    const auto added =
        ScheduledBy([&] { removal = RemoveSuiteFolder(m_maker, m_folder, InUse::GoesAtRestart); });
    g_BetweenListingAndOpen = pause;
    g_swap = nullptr;
    CloseHandle(held);
    ASSERT_TRUE(swap.made);

    EXPECT_TRUE(m_target.Intact());
    const auto inside = nvtest::SourcesUnder(m_target.path, added);
    EXPECT_TRUE(inside.empty()) << ListedPaths(inside);
    for (const auto& r : added)
        EXPECT_NE(LowerPath(swap.folder), LowerPath(r.source)) << "the link is scheduled";
    EXPECT_TRUE(nvtest::IsLink(swap.folder));
    EXPECT_TRUE(Reports(removal, swap.folder)) << Lines(removal);
    EXPECT_FALSE(removal.gone);
    // The folder that was moved away is no longer the suite's either.
    EXPECT_TRUE(FileExists(swap.movedTo + L"\\AppSetup.ini"));
    nvtest::RemoveFolderLink(swap.folder);
}

// One file of the suite's folder left to the restart (the restart lock): only
// a file of that folder, reached without a link, is scheduled, under its own
// name.
TEST_F(SuiteFolderTree, SchedulesOneFileOnlyWhenItIsTheFolders)
{
    ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"lock", ""));
    ASSERT_TRUE(nvtest::MakeDirs(m_folder + L"sub"));
    FolderLink inside(m_folder + L"linked", m_target.path);
    ASSERT_TRUE(inside.Made());
    struct Case {
        std::wstring folder, name;
        bool scheduled;
    } cases[] = {
        {m_folder, L"lock", true},
        {m_folder, L"missing", false},
        {m_folder, L"sub", false},         // a folder
        {m_folder, L"linked", false},      // a link
        {m_folder, L"..\\lock", false},    // not a name of the folder
        {m_folder + L"linked\\", L"canary.txt", false},  // behind a link
    };
    for (const Case& c : cases) {
        const auto added =
            ScheduledBy([&] { EXPECT_EQ(c.scheduled, RemoveSuiteFileAtRestart(m_maker, c.folder, c.name)); });
        ASSERT_EQ(c.scheduled ? 1u : 0u, added.size()) << Narrow(c.name) << "\n" << ListedPaths(Sources(added));
        if (c.scheduled) {
            EXPECT_EQ(LowerPath(c.folder + c.name), LowerPath(added[0].source));
        }
    }
    EXPECT_TRUE(m_target.Intact());
}

namespace {

// A folder turned into a file of its name between the listing of its folder
// and its opening.
std::wstring g_toFile;

void FolderBecomesAFile(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring path = folder + L"\\" + name;
    if (g_toFile.empty() || LowerPath(path) != LowerPath(g_toFile))
        return;
    if (nvtest::RemoveTree(path) && nvtest::WriteFileBytes(path, "user"))
        g_toFile.clear();
}

} // namespace

// A folder of the suite's folder that is a file by the time it is opened:
// it is found changed, left and reported, never passed over in silence.
TEST_F(SuiteFolderTree, FolderTurnedIntoAFileAfterItsListingIsReported)
{
    ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"Setup.exe", "x"));
    ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"Lumen\\AppSetup.ini", "x"));
    const std::wstring swapped = m_folder + L"Lumen";
    g_toFile = swapped;
    const auto pause = g_BetweenListingAndOpen;
    g_BetweenListingAndOpen = FolderBecomesAFile;
    const FolderRemoval removal = RemoveSuiteFolder(m_maker, m_folder, InUse::Stays);
    g_BetweenListingAndOpen = pause;
    ASSERT_TRUE(g_toFile.empty()) << "the folder was not swapped";

    EXPECT_FALSE(nvtest::FileExists(m_folder + L"Setup.exe"));
    EXPECT_TRUE(FileExists(swapped));
    EXPECT_TRUE(Reports(removal, swapped)) << Lines(removal);
    EXPECT_FALSE(removal.gone);
}

// A folder that may not be deleted now (someone holds it without sharing its
// deletion, as a process holds its current folder) is walked all the same:
// everything in it goes, and it stays, whether it is the suite's folder or
// one below it.
TEST_F(SuiteFolderTree, FolderHeldWithoutDeleteSharingIsEmptiedAndStays)
{
    for (const wchar_t* heldName : {L"", L"Lumen"}) {
        SCOPED_TRACE(*heldName ? "a folder inside held" : "the suite's folder held");
        ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"Setup.exe", "x"));
        ASSERT_TRUE(nvtest::WriteFileBytes(m_folder + L"Lumen\\AppSetup\\AppSetup.ini", "x"));
        const std::wstring heldPath = m_folder + heldName;
        HANDLE held = CreateFileW(heldPath.c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        const FolderRemoval removal = RemoveSuiteFolder(m_maker, m_folder, InUse::Stays);
        CloseHandle(held);

        EXPECT_FALSE(removal.gone);
        EXPECT_TRUE(nvtest::FileExists(heldPath));
        EXPECT_FALSE(nvtest::FileExists(m_folder + L"Setup.exe"));
        EXPECT_FALSE(nvtest::FileExists(m_folder + L"Lumen\\AppSetup"));
        nvtest::RemoveTree(m_maker);
    }
}

// A file where a folder of the path should be: there is no such folder, so
// nothing is left of it to remove, and the file, no folder of the suite, is
// not touched.
TEST_F(SuiteFolderTree, FileWhereAFolderShouldBeIsNoFolderAndStays)
{
    for (const std::wstring& file : {m_maker.substr(0, m_maker.size() - 1),
                                     m_folder.substr(0, m_folder.size() - 1)}) {
        SCOPED_TRACE(Narrow(file));
        nvtest::RemoveTree(m_maker);
        ASSERT_TRUE(nvtest::WriteFileBytes(file, "user"));
        const FolderRemoval removal = RemoveSuiteFolder(m_maker, m_folder, InUse::Stays);
        EXPECT_TRUE(removal.gone);
        EXPECT_TRUE(removal.lines.empty()) << Lines(removal);
        EXPECT_TRUE(FileExists(file));
    }
    nvtest::RemoveTree(m_maker);
}
