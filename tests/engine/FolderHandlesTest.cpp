// The names, containment and handle checks that every walk of the suite's
// folders stands on: what a listed name may open and be joined to, which
// folder lies in which, and what an entry that changed between its listing
// and its opening is taken for. Real files and folders, and real folder links
// (host symbolic links, which the prefix shows as reparse points).
#include "FolderHandles.h"

#include "FolderLink.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nvtest::Narrow;
using nvtest::TempDir;

namespace {

const char* NameOf(Opened how)
{
    switch (how) {
    case Opened::Same: return "Same";
    case Opened::Missing: return "Missing";
    case Opened::Link: return "Link";
    case Opened::Changed: return "Changed";
    case Opened::Refused: return "Refused";
    }
    return "?";
}

FileHandle OpenFolder(const std::wstring& path, DWORD share)
{
    HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, share, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return FileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

FolderEntry Listed(const std::vector<FolderEntry>& entries, const std::wstring& name)
{
    for (const FolderEntry& e : entries)
        if (e.name == name)
            return e;
    return FolderEntry();
}

} // namespace

// A name as a user may give it in the data folder: whether it opens exactly
// one entry of its folder, and whether it may also be written into a path
// (the restart's list names what it deletes by path).
TEST(FolderHandles, NamesOpenAndJoinOnlyInsideTheirFolder)
{
    const std::wstring folder = L"C:\\ProgramData\\NORVIK\\Tessera III";
    const struct {
        const wchar_t* name;
        bool opens, joins;
    } cases[] = {
        {L"Setup.exe", true, true},
        {L"Tessera III", true, true},
        // The system cuts a last dot or blank from a path: the joined path
        // would name "notes", another entry.
        {L"notes.", true, false},
        {L"notes..", true, false},
        {L"notes ", true, false},
        {L"notes. ", true, false},
        {L".", false, false},
        {L"..", false, false},
        {L"", false, false},
        // No name holds these; as a path they are patterns or redirections.
        {L"a*b", false, false},
        {L"a?b", false, false},
        {L"a\"b", false, false},
        {L"a<b", false, false},
        {L"a>b", false, false},
        {L"a|b", false, false},
        {L"a\\b", false, false},
        {L"a/b", false, false},
        {L"c:b", false, false},
        {L"a\tb", false, false},
    };
    for (const auto& c : cases) {
        const std::string what = "\"" + Narrow(c.name) + "\"";
        EXPECT_EQ(c.opens, NameOpensInside(c.name)) << what;
        EXPECT_EQ(c.joins, NameJoinsInside(c.name)) << what;
        EXPECT_EQ(c.joins ? folder + L"\\" + c.name : std::wstring(), JoinName(folder, c.name))
            << what;
        EXPECT_EQ(c.joins ? folder + L"\\" + c.name : std::wstring(),
                  JoinName(folder + L"\\", c.name))
            << what << " (folder with a trailing backslash)";
    }
    EXPECT_EQ(L"", JoinName(L"", L"Setup.exe"));
}

// Which folder lies in which: letters in either case, whole levels only, and
// never through a level "." or "..".
TEST(FolderHandles, FolderLiesInComparesWholeLevelsInEitherCase)
{
    const std::wstring top = L"C:\\ProgramData\\NORVIK";
    const struct {
        std::wstring folder, top;
        bool inside;
    } cases[] = {
        {top, top, true},
        {top + L"\\", top, true},
        {top, top + L"\\\\", true},
        {top + L"\\Tessera III", top, true},
        {top + L"\\Tessera III\\LangFiles\\", top + L"\\", true},
        {L"c:\\programdata\\norvik\\tessera iii", top, true},
        {top + L"\\Tessera III", L"C:\\PROGRAMDATA\\NORVIK", true},
        // A sibling whose name begins with the top's.
        {top + L"other", top, false},
        {top + L"other\\Tessera III", top, false},
        {top + L".old", top, false},
        {L"C:\\ProgramData", top, false},
        // Levels that name no entry inside.
        {top + L"\\.", top, false},
        {top + L"\\..", top, false},
        {top + L"\\..\\NORVIKother", top, false},
        {top + L"\\.\\Tessera III", top, false},
        {top + L"\\Tessera III\\..\\..\\Windows", top, false},
        {top + L"\\\\Tessera III", top, false},
        {top + L"\\a*b", top, false},
        {top + L"\\Tessera III", L"", false},
        {L"", top, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.inside, FolderLiesIn(c.folder, c.top)) << Narrow(c.folder) << " in " << Narrow(c.top);
}

// What cannot be read is no link: only an entry shown with the reparse mark
// is one.
TEST(FolderHandles, OnlyAReadableReparsePointIsALink)
{
    TempDir tmp;
    const nvtest::LinkTarget target(tmp.Path() + L"elsewhere\\");
    ASSERT_TRUE(nvtest::MakeDirs(tmp.Path() + L"plain"));
    nvtest::FolderLink link(tmp.Path() + L"link", target.path);
    ASSERT_TRUE(link.Made());
    const struct {
        std::wstring path;
        bool isLink;
    } cases[] = {
        {tmp.Path() + L"link", true},
        {tmp.Path() + L"plain", false},
        {target.path + L"canary.txt", false},
        {tmp.Path() + L"missing", false},
        {tmp.Path() + L"missing\\below", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.isLink, IsLinkAttr(GetFileAttributesW(c.path.c_str()))) << Narrow(c.path);
    EXPECT_FALSE(IsLinkAttr(INVALID_FILE_ATTRIBUTES));
}

// Entries listed, then changed before their opening: each is opened only as
// the entry that was listed; one that turned into the other kind, or was
// made anew under its name, is found changed; one that went is missing.
TEST(FolderHandles, AnEntryThatChangedAfterItsListingIsNotOpened)
{
    TempDir tmp;
    const nvtest::LinkTarget target(tmp.Path() + L"elsewhere\\");
    const std::wstring folder = tmp.Path() + L"data\\";
    for (const wchar_t* name : {L"kept", L"toFile", L"remade", L"gone"})
        ASSERT_TRUE(nvtest::MakeDirs(folder + name));
    ASSERT_TRUE(nvtest::MakeDirs(tmp.Path() + L"other"));
    for (const wchar_t* name : {L"kept.txt", L"toFolder.txt", L"gone.txt"})
        ASSERT_TRUE(nvtest::WriteFileBytes(folder + name, "x"));
    nvtest::FolderLink link(folder + L"link", target.path);
    ASSERT_TRUE(link.Made());

    FileHandle parent = OpenFolder(folder, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(parent.IsOpen());
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ListFolder(parent, &entries));

    // The changes, between the listing and the opening.
    ASSERT_TRUE(RemoveDirectoryW((folder + L"toFile").c_str()));
    ASSERT_TRUE(nvtest::WriteFileBytes(folder + L"toFile", "user"));
    ASSERT_TRUE(DeleteFileW((folder + L"toFolder.txt").c_str()));
    ASSERT_TRUE(CreateDirectoryW((folder + L"toFolder.txt").c_str(), nullptr));
    // Another folder, never the same one, under the listed name.
    ASSERT_TRUE(RemoveDirectoryW((folder + L"remade").c_str()));
    ASSERT_TRUE(MoveFileW((tmp.Path() + L"other").c_str(), (folder + L"remade").c_str()));
    ASSERT_TRUE(RemoveDirectoryW((folder + L"gone").c_str()));
    ASSERT_TRUE(DeleteFileW((folder + L"gone.txt").c_str()));

    const struct {
        const wchar_t* name;
        Opened expected;
    } cases[] = {
        {L"kept", Opened::Same},         {L"kept.txt", Opened::Same},
        {L"toFile", Opened::Changed},    {L"toFolder.txt", Opened::Changed},
        {L"remade", Opened::Changed},    {L"gone", Opened::Missing},
        {L"gone.txt", Opened::Missing},  {L"link", Opened::Link},
    };
    const DWORD volume = VolumeOf(parent);
    for (const auto& c : cases) {
        const FolderEntry entry = Listed(entries, c.name);
        ASSERT_EQ(c.name, entry.name);
        FileHandle opened;
        const Opened how = OpenListed(parent, volume, entry, FILE_READ_ATTRIBUTES, &opened);
        EXPECT_STREQ(NameOf(c.expected), NameOf(how)) << Narrow(c.name);
        EXPECT_EQ(how == Opened::Same, opened.IsOpen()) << Narrow(c.name);
    }
    EXPECT_TRUE(target.Intact());
}

// Reaching a folder from the top of its path: a file where a folder of the
// path should be means there is no such folder (and the file is not opened
// as one); a folder that may not be opened for deletion (someone holds it
// without sharing that) is reached with the lesser access asked for.
TEST(FolderHandles, ReachFolderTakesAFileForNoFolderAndFallsBackToLesserAccess)
{
    TempDir tmp;
    const std::wstring maker = tmp.Path() + L"maker";
    ASSERT_TRUE(nvtest::MakeDirs(maker + L"\\data\\sub"));
    ASSERT_TRUE(nvtest::WriteFileBytes(maker + L"\\file", "user"));
    ASSERT_TRUE(nvtest::WriteFileBytes(maker + L"\\data\\file", "user"));

    const struct {
        std::wstring folder;
        Opened expected;
    } cases[] = {
        {maker + L"\\data\\sub", Opened::Same},
        {maker + L"\\data\\", Opened::Same},
        {maker + L"\\file", Opened::Missing},
        {maker + L"\\file\\below", Opened::Missing},
        {maker + L"\\data\\file", Opened::Missing},
        {maker + L"\\data\\missing\\below", Opened::Missing},
        {maker + L"\\data\\..\\file", Opened::Refused},
        {tmp.Path() + L"makerother\\data", Opened::Refused},
    };
    for (const auto& c : cases) {
        const ReachedFolder reached = ReachFolder(maker, c.folder, DELETE);
        EXPECT_STREQ(NameOf(c.expected), NameOf(reached.how)) << Narrow(c.folder);
        EXPECT_EQ(c.expected == Opened::Same, reached.folder.IsOpen()) << Narrow(c.folder);
    }
    EXPECT_TRUE(nvtest::FileExists(maker + L"\\file"));
    EXPECT_TRUE(nvtest::FileExists(maker + L"\\data\\file"));

    // Held without sharing its deletion.
    const FileHandle held = OpenFolder(maker + L"\\data", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.IsOpen());
    ReachedFolder reached = ReachFolder(maker, maker + L"\\data", DELETE, FILE_READ_ATTRIBUTES);
    ASSERT_STREQ("Same", NameOf(reached.how));
    EXPECT_TRUE(reached.folder.IsOpen());
    EXPECT_EQ(0u, reached.access & DELETE);
    std::vector<FolderEntry> entries;
    EXPECT_TRUE(ListFolder(reached.folder, &entries));
    EXPECT_EQ(2u, entries.size());
    // Without a fallback it is refused.
    EXPECT_STREQ("Refused", NameOf(ReachFolder(maker, maker + L"\\data", DELETE).how));
}
