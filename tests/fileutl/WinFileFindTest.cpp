/*
 * Runs the directory search and the folder walker against small trees made in temporary folders
 * and compares the names they yield. Both are used the same way: Open, then read GetFindData and
 * call Next until IsDone, with Close needed before an open search can be opened again. Walk drains
 * a traverser into a list of names, and Sorted takes the file system's own order out of the
 * comparisons. The assertion case runs in a child process, because it ends that process after
 * showing a message box.
 */
#include "WinFileFind.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Walks with the traverser and returns each entry as its path relative to
// the walked folder, in walk order (folders marked with a trailing '/').
std::vector<std::string> Walk(const std::string& folder, bool recursive)
{
    tarn::WinDirTraverser walk;
    // An ASSERT macro returns without a value and so can't be used in a function that returns a
    // vector. A failed Open is only recorded, and the loop then depends on IsDone alone.
    EXPECT_TRUE(walk.Open(folder.c_str(), recursive));
    std::vector<std::string> out;
    while (!walk.IsDone()) {
        const WIN32_FIND_DATAA* fd = walk.GetFindData();
        bool dir = (fd->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Only the bare name is stored, so a file two folders down such as S\T\g appears as "g",
        // and its folder must be judged from its position in the list.
        out.push_back(std::string(fd->cFileName) + (dir ? "/" : ""));
        walk.Next();
    }
    EXPECT_EQ(nullptr, walk.GetFindData());
    return out;
}

// The vector is taken by value, so callers keep their own copy in walk order.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(WinFileFind, SearchFindsEntriesThenIsDone)
{
    nvtest::TempDir dir;
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"a.txt", "a"));
    ASSERT_TRUE(nvtest::MakeDirs(dir.Path() + L"sub"));

    tarn::WinFileFindA find;
    EXPECT_FALSE(find.IsOpen());
    EXPECT_TRUE(find.IsDone());
    ASSERT_TRUE(find.Open((dir.PathA() + "*").c_str()));
    EXPECT_TRUE(find.IsOpen());
    std::vector<std::string> names;
    bool sawSubAsDir = false, sawFileAsDir = false;
    // Open has already fetched the first entry, so the loop reads before it calls Next; calling
    // Next first would lose an entry.
    for (; !find.IsDone(); find.Next()) {
        std::string n = find.GetFindData()->cFileName;
        names.push_back(n);
        // Both flags start as false, so the check on a.txt proves something only together with the
        // name list below, which shows that the entry was met.
        if (n == "sub")
            sawSubAsDir = find.IsDirectory();
        if (n == "a.txt")
            sawFileAsDir = find.IsDirectory();
    }
    EXPECT_EQ((std::vector<std::string>{".", "..", "a.txt", "sub"}), Sorted(names));
    EXPECT_TRUE(sawSubAsDir);
    EXPECT_FALSE(sawFileAsDir);
    find.Close();
    EXPECT_FALSE(find.IsOpen());
    EXPECT_TRUE(find.IsDone());
    // A closed search can be opened again.
    EXPECT_TRUE(find.Open((dir.PathA() + "a.*").c_str()));
}

TEST(WinFileFind, FailedOpenLeavesSearchClosed)
{
    nvtest::TempDir dir;
    tarn::WinFileFindA find;
    EXPECT_FALSE(find.Open((dir.PathA() + "missing\\*").c_str()));
    EXPECT_FALSE(find.IsOpen());
    EXPECT_TRUE(find.IsDone());
    find.Next();  // stays done, no crash
    EXPECT_TRUE(find.IsDone());
}

TEST(WinFileFind, DotEntryNames)
{
    EXPECT_TRUE(tarn::IsDotEntry("."));
    EXPECT_FALSE(tarn::IsDotEntry(".."));
    EXPECT_FALSE(tarn::IsDotEntry(".a"));
    EXPECT_TRUE(tarn::IsDotDotEntry(".."));
    EXPECT_FALSE(tarn::IsDotDotEntry("."));
    EXPECT_FALSE(tarn::IsDotDotEntry("..."));
    for (const wchar_t* name : {L".", L".."})
        EXPECT_TRUE(tarn::IsDotOrDotDotEntry(name));
    // Full-width full stops are names of their own on disk.
    for (const wchar_t* name : {L"", L"...", L".a", L"\uFF0E", L"\uFF0E\uFF0E"})
        EXPECT_FALSE(tarn::IsDotOrDotDotEntry(name));
}

NV_CHILD_CASE(find_open_twice)
{
    tarn::WinFileFindA find;
    find.Open("C:\\*");
    find.Open("C:\\*");
    return 0;
}

TEST(WinFileFind, OpenTwiceAsserts)
{
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("find_open_twice");
    // 3 is the exit code of an aborted process in the Microsoft runtime; a child that got past the
    // second Open would return 0.
    EXPECT_EQ(3u, run.exitCode);
    const auto& boxes = run.boxes;
    ASSERT_EQ(1u, boxes.size());
    EXPECT_NE(std::wstring::npos, boxes[0].text.find(L"Assertion failed: !IsOpen()"));
}

TEST(WinDirTraverser, FlatWalkYieldsAllEntriesForAnyTrailingBackslashes)
{
    nvtest::TempDir dir;
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"one.txt", "1"));
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"two.txt", "2"));
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"sub\\inner.txt", "3"));
    // PathA ends with a backslash, which is cut off here so that the loop can try none, one and
    // three.
    const std::string bare = dir.PathA().substr(0, dir.PathA().size() - 1);
    const std::vector<std::string> expected = {"./", "../", "one.txt", "sub/", "two.txt"};
    for (const std::string& path : {bare, bare + "\\", bare + "\\\\\\"})
        EXPECT_EQ(Sorted(expected), Sorted(Walk(path, false))) << path;
}

TEST(WinDirTraverser, RecursiveWalkGivesFolderContentsRightAfterFolder)
{
    nvtest::TempDir dir;
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"S\\f", "f"));
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"S\\T\\g", "g"));
    ASSERT_TRUE(nvtest::MakeDirs(dir.Path() + L"Empty"));
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"x.txt", "x"));

    // 5 entries outside, 4 in S, 3 in T and 2 in Empty make 14.
    std::vector<std::string> walk = Walk(dir.PathA(), true);
    // Outer: . .. Empty S x.txt; S: . .. f T; T: . .. g; Empty: . ..
    EXPECT_EQ(14u, walk.size());

    // Each folder's own entry is followed by its "." and ".." and its entries
    // before any sibling of the folder (the find order within a folder is the
    // file system's own).
    auto at = [&](const std::string& n) {
        return std::find(walk.begin(), walk.end(), n) - walk.begin();
    };
    const auto s = at("S/");
    ASSERT_LT(s + 5, static_cast<long>(walk.size()));
    // S/ is at index 6 at the latest, after ".", "..", Empty with its two entries and x.txt, so
    // the end of this slice, s + 8, is at most 14, the size of the walk.
    std::vector<std::string> inS(walk.begin() + s + 1, walk.begin() + s + 8);
    // S's four entries plus T's three, in some order, with T's after "T/".
    std::vector<std::string> expectS = {"./", "../", "./", "../", "T/", "f", "g"};
    EXPECT_EQ(Sorted(expectS), Sorted(inS));
    const auto t = at("T/");
    EXPECT_EQ(Sorted({"./", "../", "g"}),
              Sorted(std::vector<std::string>(walk.begin() + t + 1, walk.begin() + t + 4)));
    EXPECT_EQ(1, std::count(walk.begin(), walk.end(), "x.txt"));
    EXPECT_EQ(1, std::count(walk.begin(), walk.end(), "Empty/"));
}

TEST(WinDirTraverser, MissingFolderIsEmptyWalk)
{
    nvtest::TempDir dir;
    tarn::WinDirTraverser walk;
    // Unlike the plain search, the walker reports success for a folder that does not exist and is
    // simply done at once.
    EXPECT_TRUE(walk.Open((dir.PathA() + "missing\\").c_str(), true));
    EXPECT_TRUE(walk.IsDone());
    EXPECT_EQ(nullptr, walk.GetFindData());
    walk.Next();  // no effect after the end
    EXPECT_TRUE(walk.IsDone());
}

TEST(WinDirTraverser, CloseEndsWalkAndAllowsReopen)
{
    nvtest::TempDir dir;
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"S\\f", "f"));
    tarn::WinFileEnumerater walk;
    ASSERT_TRUE(walk.Open(dir.PathA().c_str(), true));
    ASSERT_FALSE(walk.IsDone());
    // Go down into S, then stop in the middle.
    while (!walk.IsDone() && std::string(walk.GetFindData()->cFileName) != "f")
        walk.Next();
    ASSERT_FALSE(walk.IsDone());
    walk.Close();
    EXPECT_TRUE(walk.IsDone());
    ASSERT_TRUE(walk.Open(dir.PathA().c_str(), false));
    int n = 0;
    for (; !walk.IsDone(); walk.Next())
        ++n;
    // The three are ".", ".." and "S": the reopened walk is flat, so nothing is left of the
    // earlier recursive one.
    EXPECT_EQ(3, n);
}
