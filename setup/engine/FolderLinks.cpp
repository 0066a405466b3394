#include "FolderLinks.h"

#include "PathUtil.h"
#include "WinFileFind.h"

#include <cctype>

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

bool IsLinkAttr(DWORD attr)
{
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsLink(const std::string& path)
{
    return !path.empty() && IsLinkAttr(GetFileAttributesA(path.c_str()));
}

bool RemoveLinkOnly(const std::string& path)
{
    HANDLE link = CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (link == INVALID_HANDLE_VALUE)
        return false;
    // The handle must be the link: a reparse point, and another file than
    // the one reached through it. Deleting through a handle of the target
    // would delete the target.
    bool isLink = false;
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    BY_HANDLE_FILE_INFORMATION linkInfo = {};
    if (GetFileInformationByHandleEx(link, FileAttributeTagInfo, &tag, sizeof(tag)) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        GetFileInformationByHandle(link, &linkInfo)) {
        isLink = true;
        HANDLE target = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (target != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION targetInfo = {};
            if (!GetFileInformationByHandle(target, &targetInfo) || SameFile(linkInfo, targetInfo))
                isLink = false;
            CloseHandle(target);
        }
    }
    bool removed = false;
    if (isLink) {
        FILE_DISPOSITION_INFO dispose = {TRUE};
        removed = SetFileInformationByHandle(link, FileDispositionInfo, &dispose, sizeof(dispose)) !=
                  FALSE;
    }
    CloseHandle(link);
    return removed;
}

bool TreeHoldsLink(const std::string& folder)
{
    const std::string top = StripTrailingBackslashes(folder);
    if (top.empty())
        return false;
    if (IsLink(top))
        return true;
    tarn::WinFileFindA find;
    if (!find.Open((top + "\\*").c_str()))
        return false;
    bool found = false;
    for (; !found && !find.IsDone(); find.Next()) {
        const WIN32_FIND_DATAA* fd = find.GetFindData();
        if (tarn::IsDotEntry(fd->cFileName) || tarn::IsDotDotEntry(fd->cFileName))
            continue;
        if (IsLinkAttr(fd->dwFileAttributes))
            found = true;
        else if (fd->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            found = TreeHoldsLink(top + "\\" + fd->cFileName);
    }
    find.Close();
    return found;
}

std::string FirstLinkOnPath(const std::string& base, const std::string& folder)
{
    const std::string from = StripTrailingBackslashes(base);
    const std::string to = StripTrailingBackslashes(folder);
    if (from.empty() || to.empty())
        return std::string();
    if (IsLink(from))
        return from;
    if (!StartsWithNoCase(to, from) || (to.size() > from.size() && to[from.size()] != '\\'))
        return IsLink(to) ? to : std::string();
    for (size_t at = from.size() + 1; at <= to.size(); ++at) {
        if (at != to.size() && to[at] != '\\')
            continue;
        const std::string part = to.substr(0, at);
        if (IsLink(part))
            return part;
    }
    return std::string();
}
