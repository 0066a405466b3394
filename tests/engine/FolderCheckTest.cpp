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

namespace {

// No single-byte code page holds both scripts.
const wchar_t kForeignName[] =
    L"\x0423\x0441\x0442\x0430\x043D\x043E\x0432\x043A\x0430 \x03A9\x03BC\x03AD\x03B3\x03B1";

bool CodePageHolds(const std::wstring& text)
{
    BOOL usedDefault = FALSE;
    char narrow[512] = {};
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, narrow, sizeof(narrow),
                        nullptr, &usedDefault);
    return !usedDefault;
}

std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t from = 0;
    for (size_t at; (at = text.find(L'\n', from)) != std::wstring::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

} // namespace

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
    if (CodePageHolds(kForeignName))
        GTEST_SKIP() << "the system's code page holds every character";
    const std::wstring root = L"C:\\" + std::wstring(kForeignName) + L"\\Tessera III\\";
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
    const std::vector<std::wstring> lines = Lines(FolderRefusalText(link));
    ASSERT_EQ(5u, lines.size()) << Narrow(FolderRefusalText(link));
    EXPECT_EQ(L"Setup cannot use the folder", lines[0]);
    EXPECT_EQ(link.folder, lines[1]);
    EXPECT_EQ(L"It is reached through the link", lines[2]);
    EXPECT_EQ(link.link, lines[3]);
    EXPECT_EQ(L"Setup has changed nothing; remove the link and start it again.", lines[4]);
    EXPECT_EQ(L"Choose another folder.", Lines(FolderRefusalText(link, true)).back());

    FolderRefusal owner;
    owner.problem = kFolderForeignOwner;
    owner.folder = link.link + L"\\";
    const std::vector<std::wstring> said = Lines(FolderRefusalText(owner));
    ASSERT_EQ(4u, said.size());
    EXPECT_EQ(owner.folder, said[1]);
    EXPECT_NE(std::wstring::npos, said[2].find(L"another account")) << Narrow(said[2]);

    EXPECT_EQ(L"", FolderRefusalText(FolderRefusal()));
}
