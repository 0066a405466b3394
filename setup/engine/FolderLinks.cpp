/*
 * Looks for links through open folder handles. TreeHoldsLink reaches the folder and then recurses
 * below it with HoldsLink; FirstLinkOnPath only examines the way down to it. Both treat a changed
 * folder like a link.
 */
#include "FolderLinks.h"

#include "FolderHandles.h"
#include "PathUtil.h"

#include <windows.h>

#include <vector>

namespace {

// True when the tree below the folder open at `folder` holds a link or a
// folder that changed before it could be opened.
bool HoldsLink(HANDLE folder)
{
    const DWORD volume = VolumeOf(folder);
    std::vector<FolderEntry> entries;
    ListFolder(folder, &entries);
    for (const FolderEntry& entry : entries) {
        // Tested before the directory flag, since a junction carries both attributes and a link to
        // a file counts too.
        if (IsLinkAttr(entry.attributes))
            return true;
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        FileHandle below;
        const Opened how = OpenListed(folder, volume, entry, kFolderWalkAccess, &below);
        if (how == Opened::Link || how == Opened::Changed ||
            (how == Opened::Same && HoldsLink(below)))
            return true;
    }
    return false;
}

bool IsStopAtLink(Opened how)
{
    return how == Opened::Link || how == Opened::Changed;
}

} // namespace

bool TreeHoldsLink(const std::wstring& folder)
{
    ReachedFolder reached = ReachFolder(folder, folder, 0);
    if (IsStopAtLink(reached.how))
        return true;
    return reached.how == Opened::Same && HoldsLink(reached.folder);
}

std::wstring FirstLinkOnPath(const std::wstring& base, const std::wstring& folder)
{
    const std::wstring from = StripTrailingBackslashes(base);
    const std::wstring to = StripTrailingBackslashes(folder);
    if (from.empty() || to.empty())
        return std::wstring();
    const ReachedFolder reached = ReachFolder(FolderLiesIn(to, from) ? from : to, to, 0);
    return IsStopAtLink(reached.how) ? reached.at : std::wstring();
}
