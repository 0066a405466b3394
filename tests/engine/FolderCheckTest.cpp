// A destination the user picks is checked as the folders of the start are:
// a name the code page cannot hold, a link anywhere on its path (real host
// links, which the prefix shows as reparse points). And what the refusal
// says: the folder, why, and exactly the link.
#include "FolderCheck.h"

#include "FolderLink.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using nvtest::Narrow;

TEST(PickedInstallRoot, ALinkAnywhereOnItsPathIsNamedExactly)
{
    nvtest::TempDir tmp;
    nvtest::TempDir elsewhere;
    const std::wstring a = tmp.Path() + L"a";
    const std::wstring b = a + L"\\b";
    const std::wstring root = b + L"\\Tessera III\\";
    ASSERT_TRUE(nvtest::MakeDirs(b));
    EXPECT_EQ(kFolderFine, CheckPickedInstallRoot(root).problem);
    EXPECT_EQ(kFolderFine, CheckPickedInstallRoot(L"C:\\Tessera III\\").problem);

    for (const std::wstring& link : {b, root.substr(0, root.size() - 1)}) {
        SCOPED_TRACE(Narrow(link));
        const std::wstring moved = link + L" (moved)";
        if (link == b) {
            ASSERT_TRUE(MoveFileW(b.c_str(), moved.c_str()));
        }
        {
            nvtest::FolderLink made(link, elsewhere.Path());
            ASSERT_TRUE(made.Made());
            const FolderRefusal refusal = CheckPickedInstallRoot(root);
            EXPECT_EQ(kFolderThroughLink, refusal.problem);
            EXPECT_EQ(root, refusal.folder);
            EXPECT_EQ(link, refusal.link);
        }
        if (link == b) {
            ASSERT_TRUE(MoveFileW(moved.c_str(), b.c_str()));
        }
    }
    // The first folder below the drive is looked at too.
    nvtest::RemoveTree(a);
    {
        nvtest::FolderLink made(a, elsewhere.Path());
        ASSERT_TRUE(made.Made());
        EXPECT_EQ(a, CheckPickedInstallRoot(root).link);
    }
}

TEST(PickedInstallRoot, ANameTheCodePageCannotHoldIsRefused)
{
    if (nvtest::CodePageHolds(nvtest::kForeignName))
        GTEST_SKIP() << "the system's code page holds every character";
    const std::wstring root = L"C:\\" + std::wstring(nvtest::kForeignName) + L"\\Tessera III\\";
    const FolderRefusal refusal = CheckPickedInstallRoot(root);
    EXPECT_EQ(kFolderNotInCodePage, refusal.problem);
    EXPECT_EQ(root, refusal.folder);
}

// Line by line: what cannot be used, why, the link alone on its line, and
// what to do; for a picked folder, to choose another.
TEST(FolderRefusalText, NamesTheFolderTheReasonAndExactlyTheLink)
{
    FolderRefusal link;
    link.problem = kFolderThroughLink;
    link.folder = L"C:\\ProgramData\\NORVIK\\Tessera III\\";
    link.link = L"C:\\ProgramData\\NORVIK";
    const std::vector<std::wstring> lines = nvtest::TextLines(FolderRefusalText(link));
    ASSERT_EQ(5u, lines.size()) << Narrow(FolderRefusalText(link));
    EXPECT_EQ(L"Setup cannot use the folder", lines[0]);
    EXPECT_EQ(link.folder, lines[1]);
    EXPECT_EQ(L"It is reached through the link", lines[2]);
    EXPECT_EQ(link.link, lines[3]);
    EXPECT_EQ(L"Setup has installed and removed nothing; remove the link and start it again.",
              lines[4]);
    EXPECT_EQ(L"Choose another folder.", nvtest::TextLines(FolderRefusalText(link, true)).back());

    FolderRefusal owner;
    owner.problem = kFolderForeignOwner;
    owner.folder = link.link + L"\\";
    const std::vector<std::wstring> said = nvtest::TextLines(FolderRefusalText(owner));
    ASSERT_EQ(4u, said.size());
    EXPECT_EQ(owner.folder, said[1]);
    EXPECT_NE(std::wstring::npos, said[2].find(L"another account")) << Narrow(said[2]);

    EXPECT_EQ(L"", FolderRefusalText(FolderRefusal()));
}
