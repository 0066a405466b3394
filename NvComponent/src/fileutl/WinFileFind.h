#pragma once
// Folder search over the narrow find functions, and a walk over a folder's
// entries (optionally depth-first through its sub-folders) on a stack of
// such searches.

#include <windows.h>

#include <stack>
#include <string>

namespace tarn {

// One search of a folder. The entry found by Open is the first current
// entry; Next moves on until IsDone.
class WinFileFindA {
public:
    WinFileFindA();
    ~WinFileFindA();
    WinFileFindA(const WinFileFindA&) = delete;
    WinFileFindA& operator=(const WinFileFindA&) = delete;

    bool Open(const char* pattern);
    bool IsOpen() const { return m_pFindData != nullptr; }
    void Close();
    void Next();
    bool IsDone() const { return !m_bHasEntry; }
    bool IsDirectory() const;
    WIN32_FIND_DATAA* GetFindData() const { return m_pFindData; }

private:
    WIN32_FIND_DATAA* m_pFindData;
    HANDLE m_hFind;
    bool m_bHasEntry;
};

bool IsDotEntry(const char* name);
bool IsDotDotEntry(const char* name);
// The same for a wide name: true exactly for "." and "..".
bool IsDotOrDotDotEntry(const std::wstring& name);

// Yields every entry the find functions report, "." and ".." included, with
// bare names; a recursive walk gives a folder's contents right after the
// folder's own entry. A folder that cannot be searched is left out.
class WinDirTraverser {
public:
    WinDirTraverser();
    ~WinDirTraverser();
    WinDirTraverser(const WinDirTraverser&) = delete;
    WinDirTraverser& operator=(const WinDirTraverser&) = delete;

    bool Open(const char* path, bool recursive);
    bool IsDone() const { return m_Searches.empty(); }
    WIN32_FIND_DATAA* GetFindData() const;
    void Next();
    void Close();

private:
    void PushSearch();
    void SkipFinishedSearches();

    bool m_bRecursive;
    std::string m_CurrentFolder;
    std::stack<WinFileFindA*> m_Searches;
};

class WinFileEnumerater : public WinDirTraverser {
public:
    WinFileEnumerater() = default;
};

} // namespace tarn
