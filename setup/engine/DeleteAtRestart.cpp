#include "DeleteAtRestart.h"

#include "FolderLinks.h"
#include "PathUtil.h"
#include "WinFileFind.h"

#include <windows.h>
#include <shlwapi.h>

namespace {

// A copy of a distribution from read-only media keeps the read-only mark,
// which the shell's delete ignores and DeleteFile does not.
void ClearReadOnly(const std::string& path, DWORD attr)
{
    if (attr & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(path.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
}

// One walk, now only or with what stays scheduled for the restart.
struct TreeDeletion {
    bool schedule;
    std::vector<std::string>* leftLinks;

    void Schedule(const std::string& path) const
    {
        if (schedule)
            MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }

    // Deletes the file now, or at the restart when it is in use. False when
    // it stays for now.
    bool File(const std::string& path, DWORD attr) const
    {
        ClearReadOnly(path, attr);
        if (DeleteFileA(path.c_str()))
            return true;
        Schedule(path);
        return false;
    }

    // Only the link goes, never what it points to; a link that cannot go now
    // stays as it is.
    bool Link(const std::string& path) const
    {
        if (RemoveLinkOnly(path))
            return true;
        if (leftLinks)
            leftLinks->push_back(path);
        return false;
    }

    // The folder's contents first, so that a folder is scheduled only after
    // everything in it: the system carries the deletions out in that order.
    bool Folder(const std::string& folder, DWORD folderAttr) const
    {
        tarn::WinFileFindA find;
        if (find.Open((folder + "\\*").c_str())) {
            for (; !find.IsDone(); find.Next()) {
                const WIN32_FIND_DATAA* fd = find.GetFindData();
                if (tarn::IsDotEntry(fd->cFileName) || tarn::IsDotDotEntry(fd->cFileName))
                    continue;
                const std::string path = folder + "\\" + fd->cFileName;
                const DWORD attr = fd->dwFileAttributes;
                if (IsLinkAttr(attr))
                    Link(path);
                else if (!(attr & FILE_ATTRIBUTE_DIRECTORY))
                    File(path, attr);
                else
                    Folder(path, attr);
            }
            find.Close();
        }
        // Whatever stayed inside keeps the folder, which then goes after it.
        ClearReadOnly(folder, folderAttr);
        if (RemoveDirectoryA(folder.c_str()))
            return true;
        Schedule(folder);
        return false;
    }

    bool Tree(const std::string& folder) const
    {
        const std::string path = StripTrailingBackslashes(folder);
        // A drive's root is never one of the suite's folders.
        if (path.empty() || PathIsRootA((path + "\\").c_str()))
            return false;
        const DWORD attr = GetFileAttributesA(path.c_str());
        if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY))
            return false;
        if (IsLinkAttr(attr))
            return Link(path);
        return Folder(path, attr);
    }
};

} // namespace

bool DeleteTreeOrScheduleAtRestart(const std::string& folder, std::vector<std::string>* leftLinks)
{
    return TreeDeletion{true, leftLinks}.Tree(folder);
}

bool DeleteTreeNow(const std::string& folder, std::vector<std::string>* leftLinks)
{
    return TreeDeletion{false, leftLinks}.Tree(folder);
}

bool RemoveFolderWhenEmpty(const std::string& folder)
{
    // Through a link the emptiness and the removal would be the target's.
    if (folder.empty() || IsLink(StripTrailingBackslashes(folder)) ||
        !PathIsDirectoryEmptyA(folder.c_str()))
        return false;
    return RemoveDirectoryA(folder.c_str()) != FALSE;
}
