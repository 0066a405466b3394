#include "DeleteAtRestart.h"

#include "PathUtil.h"
#include "WinFileFind.h"

#include <windows.h>
#include <shlwapi.h>

namespace {

void ScheduleDeletion(const std::string& path)
{
    MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// A copy of a distribution from read-only media keeps the read-only mark,
// which the shell's delete ignores and DeleteFile does not.
void ClearReadOnly(const std::string& path, DWORD attr)
{
    if (attr & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(path.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
}

// Deletes the file now, or at the restart when it is in use. False when it
// stays for now.
bool DeleteFileOrSchedule(const std::string& path, DWORD attr)
{
    ClearReadOnly(path, attr);
    if (DeleteFileA(path.c_str()))
        return true;
    ScheduleDeletion(path);
    return false;
}

// An empty folder, or a link to a folder elsewhere (only the link goes, never
// what it points to).
bool RemoveFolderOrSchedule(const std::string& path, DWORD attr)
{
    ClearReadOnly(path, attr);
    if (RemoveDirectoryA(path.c_str()))
        return true;
    ScheduleDeletion(path);
    return false;
}

// The folder's contents first, so that a folder is scheduled only after
// everything in it: the system carries the deletions out in that order.
bool DeleteFolderOrSchedule(const std::string& folder, DWORD folderAttr)
{
    tarn::WinFileFindA find;
    if (find.Open((folder + "\\*").c_str())) {
        for (; !find.IsDone(); find.Next()) {
            const WIN32_FIND_DATAA* fd = find.GetFindData();
            if (tarn::IsDotEntry(fd->cFileName) || tarn::IsDotDotEntry(fd->cFileName))
                continue;
            const std::string path = folder + "\\" + fd->cFileName;
            const DWORD attr = fd->dwFileAttributes;
            if (!(attr & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileOrSchedule(path, attr);
            else if (attr & FILE_ATTRIBUTE_REPARSE_POINT)
                RemoveFolderOrSchedule(path, attr);
            else
                DeleteFolderOrSchedule(path, attr);
        }
        find.Close();
    }
    // Whatever stayed inside keeps the folder, which then goes after it.
    return RemoveFolderOrSchedule(folder, folderAttr);
}

} // namespace

bool DeleteTreeOrScheduleAtRestart(const std::string& folder)
{
    const std::string path = StripTrailingBackslashes(folder);
    // A drive's root is never one of the suite's folders.
    if (path.empty() || PathIsRootA((path + "\\").c_str()))
        return false;
    const DWORD attr = GetFileAttributesA(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return DeleteFolderOrSchedule(path, attr);
}

bool RemoveFolderWhenEmpty(const std::string& folder)
{
    if (folder.empty() || !PathIsDirectoryEmptyA(folder.c_str()))
        return false;
    return RemoveDirectoryA(folder.c_str()) != FALSE;
}
