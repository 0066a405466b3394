/*
 * Walks a folder's entries with a stack of find searches, one for each folder currently entered.
 * Going into a sub-folder extends the current path and pushes a search; a search that runs out is
 * popped, the path is cut back by one name and the parent moves on. The path therefore has to
 * match the top search after each step. An empty stack marks the end of the walk.
 */
#include "WinFileFind.h"

#include "LmAssert.h"
#include "PathUtil.h"

#include <cstring>

namespace tarn {

namespace {
const char kAllEntries[] = "\\*";
const char kDot[] = ".";
const char kDotDot[] = "..";
} // namespace

WinFileFindA::WinFileFindA()
    : m_pFindData(nullptr), m_hFind(INVALID_HANDLE_VALUE), m_bHasEntry(false)
{
}

WinFileFindA::~WinFileFindA()
{
    Close();
}

bool WinFileFindA::Open(const char* pattern)
{
    LM_ASSERT(!IsOpen());
    // The buffer doubles as the open flag, so a failed search frees it again and IsOpen stays
    // false.
    m_pFindData = new WIN32_FIND_DATAA();
    m_hFind = FindFirstFileA(pattern, m_pFindData);
    if (m_hFind == INVALID_HANDLE_VALUE) {
        delete m_pFindData;
        m_pFindData = nullptr;
        return false;
    }
    m_bHasEntry = true;
    return true;
}

void WinFileFindA::Close()
{
    delete m_pFindData;
    m_pFindData = nullptr;
    if (m_hFind != INVALID_HANDLE_VALUE) {
        FindClose(m_hFind);
        m_hFind = INVALID_HANDLE_VALUE;
    }
    m_bHasEntry = false;
}

void WinFileFindA::Next()
{
    // A closed search stays done instead of reading through a missing handle.
    m_bHasEntry = m_pFindData && FindNextFileA(m_hFind, m_pFindData) != FALSE;
}

bool WinFileFindA::IsDirectory() const
{
    return m_pFindData && (m_pFindData->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsDotEntry(const char* name)
{
    return name && std::strcmp(name, kDot) == 0;
}

bool IsDotDotEntry(const char* name)
{
    return name && std::strcmp(name, kDotDot) == 0;
}

bool IsDotOrDotDotEntry(const std::wstring& name)
{
    return name == L"." || name == L"..";
}

WinDirTraverser::WinDirTraverser() : m_bRecursive(false) {}

WinDirTraverser::~WinDirTraverser()
{
    Close();
}

bool WinDirTraverser::Open(const char* path, bool recursive)
{
    // Trailing backslashes go first because kAllEntries brings its own: "C:\a\" is searched as
    // "C:\a\*".
    m_CurrentFolder = StripTrailingBackslashes(path);
    m_bRecursive = recursive;
    PushSearch();
    SkipFinishedSearches();
    return true;
}

WIN32_FIND_DATAA* WinDirTraverser::GetFindData() const
{
    // Null after the walk rather than a read of an empty stack.
    return m_Searches.empty() ? nullptr : m_Searches.top()->GetFindData();
}

void WinDirTraverser::Next()
{
    if (m_Searches.empty())
        return;
    WinFileFindA* top = m_Searches.top();
    const char* name = top->GetFindData()->cFileName;
    // The dot entries are folders too; descending into "." would search the same folder again
    // without end.
    if (m_bRecursive && top->IsDirectory() && !IsDotEntry(name) && !IsDotDotEntry(name)) {
        m_CurrentFolder += '\\';
        // The name lies in the top search's buffer, which stays unchanged until that search
        // advances after the sub-folder is done.
        m_CurrentFolder += name;
        PushSearch();
    } else {
        top->Next();
    }
    SkipFinishedSearches();
}

void WinDirTraverser::Close()
{
    while (!m_Searches.empty()) {
        delete m_Searches.top();
        m_Searches.pop();
    }
    m_CurrentFolder.clear();
}

void WinDirTraverser::PushSearch()
{
    // A search that finds nothing is pushed all the same: it is done at once
    // and the skip below treats it like an exhausted folder.
    WinFileFindA* search = new WinFileFindA();
    search->Open((m_CurrentFolder + kAllEntries).c_str());
    m_Searches.push(search);
}

void WinDirTraverser::SkipFinishedSearches()
{
    while (!m_Searches.empty() && m_Searches.top()->IsDone()) {
        delete m_Searches.top();
        m_Searches.pop();
        // The path drops from "C:\a\b" to "C:\a". The parent still stands on the folder just
        // finished, so it has to advance, which may exhaust it as well; hence the loop.
        m_CurrentFolder = GetParentPath(m_CurrentFolder);
        if (!m_Searches.empty())
            m_Searches.top()->Next();
    }
}

} // namespace tarn
