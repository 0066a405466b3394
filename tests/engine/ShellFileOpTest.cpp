#include "ShellFileOp.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using nvtest::FileExists;
using nvtest::ReadFileBytes;
using nvtest::TempDir;
using nvtest::WriteFileBytes;

namespace {

// A small distribution-like tree: files at the top and two levels down.
const std::vector<std::pair<std::wstring, std::string>> kTree = {
    {L"Setup.exe", "program"},
    {L"version.ini", "[common]\r\nversion=1.0\r\n"},
    {L"LangFiles\\English\\English.ini", "[text]\r\n"},
    {L"ImageResource\\button\\b1.png", "png"},
};

void WriteTree(const std::wstring& root)
{
    for (const auto& f : kTree)
        ASSERT_TRUE(WriteFileBytes(root + f.first, f.second));
}

void ExpectTree(const std::wstring& root)
{
    for (const auto& f : kTree) {
        std::string got;
        EXPECT_TRUE(ReadFileBytes(root + f.first, got)) << nvtest::Narrow(f.first);
        EXPECT_EQ(f.second, got) << nvtest::Narrow(f.first);
    }
}

bool IsDir(const std::wstring& path)
{
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

FILEOP_FLAGS g_AskedFlags = 0;

// The shell's copy, noting what it was asked.
int WINAPI RecordingFileOperation(LPSHFILEOPSTRUCTA op)
{
    g_AskedFlags = op->fFlags;
    return SHFileOperationA(op);
}

} // namespace

TEST(CopyFolderContents, CopiesWholeTreeIntoMissingDestination)
{
    TempDir tmp;
    const std::wstring src = tmp.Path() + L"dist\\";
    WriteTree(src);
    const std::wstring dst = tmp.Path() + L"data";  // parent exists, folder does not

    EXPECT_TRUE(CopyFolderContents(nvtest::Narrow(src).c_str(), nvtest::Narrow(dst).c_str()));
    ExpectTree(dst + L"\\");
    // The contents are copied, not the source folder itself.
    EXPECT_FALSE(FileExists(dst + L"\\dist"));
}

// The copies take the destination folder's rights (the suite's data folder's,
// which ordinary users may not change), not those of the distribution.
TEST(CopyFolderContents, CopiesTakeTheRightsOfTheFolderTheyLandIn)
{
    g_AskedFlags = 0;
    const auto real = g_ShellFileOperation;
    g_ShellFileOperation = RecordingFileOperation;
    TempDir tmp;
    WriteTree(tmp.Path() + L"dist\\");
    const bool copied = CopyFolderContents(nvtest::Narrow(tmp.Path() + L"dist").c_str(),
                                           nvtest::Narrow(tmp.Path() + L"data").c_str());
    g_ShellFileOperation = real;
    EXPECT_TRUE(copied);
    ExpectTree(tmp.Path() + L"data\\");
    EXPECT_EQ(FOF_NOCOPYSECURITYATTRIBS, g_AskedFlags & FOF_NOCOPYSECURITYATTRIBS);
    // Silent, without questions or error boxes, as before.
    EXPECT_EQ(0x614, g_AskedFlags & 0x614);
}

TEST(CopyFolderContents, OverwritesEarlierCopyWithoutQuestion)
{
    TempDir tmp;
    const std::wstring src = tmp.Path() + L"dist\\";
    const std::wstring dst = tmp.Path() + L"data\\";
    WriteTree(src);
    for (const auto& f : kTree)
        ASSERT_TRUE(WriteFileBytes(dst + f.first, "an older copy, longer than the new one"));
    ASSERT_TRUE(WriteFileBytes(dst + L"lock", "kept"));

    // A question would block here until the test's timeout.
    EXPECT_TRUE(CopyFolderContents(nvtest::Narrow(src).c_str(), nvtest::Narrow(dst).c_str()));
    ExpectTree(dst);
    EXPECT_TRUE(FileExists(dst + L"lock"));
}

TEST(CopyFolderContents, RefusesWithoutCreatingAnything)
{
    TempDir tmp;
    const std::string longSource = "C:\\" + std::string(300, 'a');
    struct Case {
        const char* name;
        const char* source;
        bool destCreated;
    } cases[] = {
        {"empty source", "", false},
        {"no source", nullptr, false},
        // The destination is made before the source's length is looked at.
        {"source path too long", longSource.c_str(), true},
    };
    for (const Case& c : cases) {
        const std::wstring dst = tmp.Path() + nvtest::Widen(c.name);
        EXPECT_FALSE(CopyFolderContents(c.source, nvtest::Narrow(dst).c_str())) << c.name;
        EXPECT_EQ(c.destCreated, IsDir(dst)) << c.name;
    }
}

// A folder path of exactly `length` characters below `base`.
std::string PathOfLength(const std::string& base, size_t length)
{
    std::string path = base;
    while (path.size() + 100 < length)
        path += std::string(60, 'd') + "\\";
    return path + std::string(length - path.size(), 'e');
}

TEST(CopyFolderContents, FullPathsAtTheEdgesOfTheirBuffers)
{
    TempDir tmp;
    WriteTree(tmp.Path() + L"dist\\");
    const std::string dst = tmp.PathA() + std::string(270 - tmp.PathA().size(), 'd');
    EXPECT_FALSE(CopyFolderContents((tmp.PathA() + "dist").c_str(), dst.c_str()));

    // The full paths at the edges of their buffers: a source of 256
    // characters still leaves room for "\\*" and two NULs, a destination of
    // 258 for two NULs. (Into a destination of 258 the shell itself copies
    // nothing, its own paths being too short, but it is asked.)
    struct Case {
        size_t sourceLength, destLength;
        bool result, copied;
    } cases[] = {
        {256, 0, true, true}, {257, 0, false, false}, {0, 258, true, false}, {0, 259, false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string src = c.sourceLength ? PathOfLength(dir.PathA() + "s\\", c.sourceLength)
                                               : dir.PathA() + "src";
        const std::string dest = c.destLength ? PathOfLength(dir.PathA() + "t\\", c.destLength)
                                              : dir.PathA() + "dest";
        ASSERT_TRUE(WriteFileBytes(nvtest::Widen(src) + L"\\a", "x"));
        ASSERT_TRUE(nvtest::MakeDirs(nvtest::Widen(dest.substr(0, dest.rfind('\\')))));
        EXPECT_EQ(c.result, CopyFolderContents(src.c_str(), dest.c_str()))
            << c.sourceLength << " " << c.destLength;
        EXPECT_EQ(c.copied, FileExists(nvtest::Widen(dest) + L"\\a"))
            << c.sourceLength << " " << c.destLength;
    }
}
