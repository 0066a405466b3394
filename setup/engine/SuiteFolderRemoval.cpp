#include "SuiteFolderRemoval.h"

#include "FolderHandles.h"
#include "PathUtil.h"

#include <windows.h>

namespace {

const wchar_t kLinkRemoved[] = L"Removed the link (not what it points to): ";
const wchar_t kLinkLeft[] =
    L"Left the link in place; the system could not remove the link alone, and what it points to "
    L"is not the suite's: ";
const wchar_t kChangedLeft[] =
    L"Left in place; it changed between being listed and being opened: ";
const wchar_t kNameLeft[] = L"Left in place; its name would lead out of its folder: ";
const wchar_t kInUseNotScheduled[] =
    L"Left in place while in use, and not scheduled for the restart: a path with its name (as "
    L"written or in the system's code page) could lead out of its folder: ";

// What the entries are opened with for their removal.
const ACCESS_MASK kRemoveAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

void NoPause(const std::wstring&, const std::wstring&) {}

// The only request for the restart: deletes `path` then.
void ScheduleAtRestart(const std::wstring& path)
{
    MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// A copy of a distribution from read-only media keeps the read-only mark,
// which keeps the system from deleting the entry.
void ClearReadOnly(HANDLE handle, DWORD attributes)
{
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return;
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic));
}

// Deletes the entry open at `handle` and closes it, so that the folder above
// may go next; the system refuses a folder that is not empty.
bool DeleteOpened(FileHandle& handle, DWORD attributes)
{
    ClearReadOnly(handle, attributes);
    FILE_DISPOSITION_INFO dispose = {TRUE};
    const bool deleted =
        SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof(dispose)) != FALSE;
    handle.Close();
    return deleted;
}

// Removes the link `name` of the folder open at `parent` itself, never what
// it points to: only through a handle shown to be the link (a reparse point)
// and another file than the one reached through it. Deleting through a handle
// of the target would delete the target. Wine opens the target: there the
// link stays.
bool RemoveLinkOnly(HANDLE parent, const std::wstring& name)
{
    FileHandle link = OpenBelow(parent, name, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN_REPARSE_POINT);
    if (!link.IsOpen())
        return false;
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    BY_HANDLE_FILE_INFORMATION linkInfo = {};
    if (!GetFileInformationByHandleEx(link, FileAttributeTagInfo, &tag, sizeof(tag)) ||
        !IsLinkAttr(tag.FileAttributes) || !GetFileInformationByHandle(link, &linkInfo))
        return false;
    const FileHandle target = OpenBelow(parent, name, FILE_READ_ATTRIBUTES, 0);
    if (target.IsOpen()) {
        BY_HANDLE_FILE_INFORMATION targetInfo = {};
        if (!GetFileInformationByHandle(target, &targetInfo) ||
            (targetInfo.dwVolumeSerialNumber == linkInfo.dwVolumeSerialNumber &&
             targetInfo.nFileIndexHigh == linkInfo.nFileIndexHigh &&
             targetInfo.nFileIndexLow == linkInfo.nFileIndexLow))
            return false;
    }
    FILE_DISPOSITION_INFO dispose = {TRUE};
    return SetFileInformationByHandle(link, FileDispositionInfo, &dispose, sizeof(dispose)) != FALSE;
}

// One removal: the walk below a folder that was reached and checked.
class TreeRemoval {
public:
    TreeRemoval(InUse inUse, std::vector<std::wstring>* lines) : m_inUse(inUse), m_lines(lines) {}

    // Removes the contents of the folder open at `folder`, then the folder.
    // `path` is where it lies (empty when it may not be named by a path),
    // `shown` how the lines name it. True when it is gone.
    bool Folder(FileHandle folder, bool mayDelete, DWORD attributes, const std::wstring& path,
                const std::wstring& shown)
    {
        const DWORD volume = VolumeOf(folder);
        std::vector<FolderEntry> entries;
        // What could not be listed stays, and keeps the folder.
        ListFolder(folder, &entries);
        for (const FolderEntry& entry : entries)
            Entry(folder, volume, entry, path, shown);
        // Whatever stayed inside keeps the folder, which then goes after it:
        // the system carries the deletions out in the order they were asked.
        if (mayDelete && DeleteOpened(folder, attributes))
            return true;
        folder.Close();
        if (m_inUse == InUse::GoesAtRestart && !path.empty())
            ScheduleAtRestart(path);
        return false;
    }

    // Reports the link `name` of the folder open at `parent`, removed or left.
    bool Link(HANDLE parent, const std::wstring& name, const std::wstring& shown)
    {
        const bool removed = RemoveLinkOnly(parent, name);
        m_lines->push_back((removed ? kLinkRemoved : kLinkLeft) + shown);
        return removed;
    }

    void Changed(const std::wstring& shown) { m_lines->push_back(kChangedLeft + shown); }

    // Removes the entry listed in the folder open at `parent`; true when it
    // is gone.
    bool Entry(HANDLE parent, DWORD volume, const FolderEntry& entry, const std::wstring& parentPath,
               const std::wstring& parentShown)
    {
        const std::wstring shown = parentShown + L"\\" + entry.name;
        if (!NameOpensInside(entry.name)) {
            m_lines->push_back(kNameLeft + shown);
            return false;
        }
        const std::wstring path = JoinName(parentPath, entry.name);
        if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
            return SubFolder(parent, volume, entry, path, parentShown);
        return File(parent, volume, entry, path, shown);
    }

private:
    bool SubFolder(HANDLE parent, DWORD volume, const FolderEntry& entry, const std::wstring& path,
                   const std::wstring& parentShown)
    {
        const std::wstring shown = parentShown + L"\\" + entry.name;
        g_BetweenListingAndOpen(parentShown, entry.name);
        FileHandle folder;
        bool mayDelete = true;
        Opened how = OpenListed(parent, volume, entry, kFolderWalkAccess | kRemoveAccess, &folder);
        if (how == Opened::Refused) {
            // Someone's current folder, for example: walked all the same, and
            // the folder itself left to the restart.
            mayDelete = false;
            how = OpenListed(parent, volume, entry, kFolderWalkAccess, &folder);
        }
        if (how == Opened::Same)
            return Folder(std::move(folder), mayDelete, entry.attributes, path, shown);
        if (how == Opened::Link)
            return Link(parent, entry.name, shown);
        if (how == Opened::Changed)
            Changed(shown);
        return how == Opened::Missing;
    }

    bool File(HANDLE parent, DWORD volume, const FolderEntry& entry, const std::wstring& path,
              const std::wstring& shown)
    {
        FileHandle file;
        const Opened how = OpenListed(parent, volume, entry, kRemoveAccess, &file);
        if (how == Opened::Same && DeleteOpened(file, entry.attributes))
            return true;
        if (how == Opened::Link)
            return Link(parent, entry.name, shown);
        if (how == Opened::Changed) {
            Changed(shown);
            return false;
        }
        if (how == Opened::Missing)
            return true;
        if (m_inUse != InUse::GoesAtRestart)
            return false;
        // In use: scheduled when a handle that needs no sharing shows it is
        // still the file that was listed.
        FileHandle look;
        if (OpenListed(parent, volume, entry, FILE_READ_ATTRIBUTES, &look) != Opened::Same)
            return false;
        if (path.empty())
            m_lines->push_back(kInUseNotScheduled + shown);
        else
            ScheduleAtRestart(path);
        return false;
    }

    InUse m_inUse;
    std::vector<std::wstring>* m_lines;
};

// Removes `folder` when it is an empty folder reached from `top`.
void RemoveWhenEmpty(const std::wstring& top, const std::wstring& folder)
{
    ReachedFolder reached = ReachFolder(top, folder, kRemoveAccess);
    std::vector<FolderEntry> entries;
    if (reached.how == Opened::Same && ListFolder(reached.folder, &entries) && entries.empty())
        DeleteOpened(reached.folder, reached.entry.attributes);
}

// True when the folder lies below the maker's folder (both without trailing
// backslashes); otherwise it is reached alone.
bool InMaker(const std::wstring& maker, const std::wstring& folder)
{
    return FolderLiesIn(folder, maker) && !FolderLiesIn(maker, folder);
}

} // namespace

void (*g_BetweenListingAndOpen)(const std::wstring& folder, const std::wstring& name) = NoPause;

FolderRemoval RemoveSuiteFolder(const std::wstring& maker, const std::wstring& folder, InUse inUse)
{
    FolderRemoval removal;
    const std::wstring path = StripTrailingBackslashes(folder);
    const std::wstring makerPath = StripTrailingBackslashes(maker);
    const bool inMaker = InMaker(makerPath, path);
    const std::wstring top = inMaker ? makerPath : path;

    TreeRemoval tree(inUse, &removal.lines);
    // A folder that may not be deleted now (someone's current folder) is
    // walked all the same.
    ReachedFolder reached = ReachFolder(top, path, kRemoveAccess, FILE_READ_ATTRIBUTES);
    switch (reached.how) {
    case Opened::Missing:
        removal.gone = true;
        break;
    case Opened::Same:
        removal.gone = tree.Folder(std::move(reached.folder), (reached.access & DELETE) != 0,
                                   reached.entry.attributes, path, path);
        break;
    case Opened::Link:
        // Nothing behind the link is the suite's: only the link may go.
        tree.Link(reached.parent, reached.entry.name, reached.at);
        return removal;
    case Opened::Changed:
        tree.Changed(reached.at);
        return removal;
    case Opened::Refused:
        return removal;
    }
    if (!inMaker)
        return removal;
    // The maker's folder is kept while another product of the maker has a
    // folder there.
    if (removal.gone)
        RemoveWhenEmpty(makerPath, makerPath);
    else if (inUse == InUse::GoesAtRestart)
        ScheduleAtRestart(makerPath);
    return removal;
}

bool RemoveListedEntry(HANDLE parent, const FolderEntry& entry, const std::wstring& parentShown,
                       std::vector<std::wstring>* lines)
{
    TreeRemoval tree(InUse::Stays, lines);
    return tree.Entry(parent, VolumeOf(parent), entry, std::wstring(), parentShown);
}

bool RemoveSuiteFileAtRestart(const std::wstring& maker, const std::wstring& folder,
                              const std::wstring& name)
{
    const std::wstring path = StripTrailingBackslashes(folder);
    const std::wstring makerPath = StripTrailingBackslashes(maker);
    const std::wstring file = JoinName(path, name);
    ReachedFolder reached = ReachFolder(InMaker(makerPath, path) ? makerPath : path, path, 0);
    FolderEntry entry;
    FileHandle opened;
    if (file.empty() || reached.how != Opened::Same ||
        FindListed(reached.folder, name, &entry) != Opened::Same ||
        (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        OpenListed(reached.folder, VolumeOf(reached.folder), entry, FILE_READ_ATTRIBUTES,
                   &opened) != Opened::Same)
        return false;
    ScheduleAtRestart(file);
    return true;
}
