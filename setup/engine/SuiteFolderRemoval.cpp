#include "SuiteFolderRemoval.h"

#include "FolderHandles.h"
#include "FolderSecurity.h"
#include "PathUtil.h"
#include "RestartSchedule.h"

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
const wchar_t kNotOwnFolder[] =
    L"Left in place, and nothing in it scheduled for the restart: the folder is not the "
    L"administrators' own: ";
const wchar_t kRequestRefused[] =
    L"Left in place; the system did not take its deletion at the restart: ";
const wchar_t kNotWithdrawn[] =
    L"The deletions at the restart of what was removed could not be withdrawn: ";

// What the entries are opened with for their removal.
const ACCESS_MASK kRemoveAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

void NoPause(const std::wstring&, const std::wstring&) {}

// The folder open at `folder` belongs to the machine's own accounts or the
// running one: nobody else may have put, renamed or replaced anything in it.
bool OwnedByAdministrators(HANDLE folder)
{
    return OwnerInDescriptor(FolderSecuritySystem().readSecurity(folder)) != FolderOwner::Other;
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

// One folder of the walk while its entries are removed.
struct Level {
    HANDLE handle;         // open while its entries are walked
    Level* above;          // the folder that holds it; null at the top
    int owned = -1;        // the administrators' own: unknown (-1), no, yes
    bool leftUnnamed = false;  // something below it stays after the restart for that
};

// One removal: the walk below a folder that was reached and checked.
class TreeRemoval {
public:
    TreeRemoval(InUse inUse, std::vector<std::wstring>* lines) : m_inUse(inUse), m_lines(lines) {}

    // Removes the contents of the folder open at `folder`, then the folder.
    // `path` is where it lies (empty when it may not be named by a path),
    // `shown` how the lines name it, `above` the folder of the walk that
    // holds it (null at the top). True when it is gone.
    bool Folder(FileHandle folder, bool mayDelete, DWORD attributes, const std::wstring& path,
                const std::wstring& shown, Level* above)
    {
        Level level{folder, above};
        const DWORD volume = VolumeOf(folder);
        std::vector<FolderEntry> entries;
        // What could not be listed stays, and keeps the folder.
        ListFolder(folder, &entries);
        for (const FolderEntry& entry : entries)
            Entry(level, volume, entry, path, shown);
        // Whatever stayed inside keeps the folder, which then goes after it:
        // the system carries the deletions out in the order they were asked.
        if (mayDelete && DeleteOpened(folder, attributes))
            return true;
        folder.Close();
        if (level.leftUnnamed)
            m_lines->push_back(kNotOwnFolder + shown);
        if (m_inUse == InUse::GoesAtRestart && !path.empty())
            LeaveToRestart(above, path, shown);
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

private:
    // The first folder from the top down to `level` that is not the
    // administrators' own; null when each is. Below such a folder an ordinary
    // user could rename or replace anything before the restart, so nothing
    // there is named for it.
    static Level* NotOwnFolder(Level* level)
    {
        if (!level)
            return nullptr;
        if (Level* higher = NotOwnFolder(level->above))
            return higher;
        if (level->owned < 0)
            level->owned = OwnedByAdministrators(level->handle) ? 1 : 0;
        return level->owned ? nullptr : level;
    }

    // Schedules `path`, which lies in the folder `in` (null: the top, in the
    // folder above it), for deletion at the restart; or reports why not.
    void LeaveToRestart(Level* in, const std::wstring& path, const std::wstring& shown)
    {
        if (Level* notOwn = NotOwnFolder(in))
            notOwn->leftUnnamed = true;
        else if (!DeleteAtRestart(path))
            m_lines->push_back(kRequestRefused + shown);
    }

public:
    // Removes the entry listed in the folder `parent`; true when it is gone.
    bool Entry(Level& parent, DWORD volume, const FolderEntry& entry,
               const std::wstring& parentPath, const std::wstring& parentShown)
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
    bool SubFolder(Level& parent, DWORD volume, const FolderEntry& entry, const std::wstring& path,
                   const std::wstring& parentShown)
    {
        const std::wstring shown = parentShown + L"\\" + entry.name;
        g_BetweenListingAndOpen(parentShown, entry.name);
        FileHandle folder;
        bool mayDelete = true;
        // Its owner is read through the same handle.
        Opened how = OpenListed(parent.handle, volume, entry,
                                kFolderWalkAccess | kRemoveAccess | READ_CONTROL, &folder);
        if (how == Opened::Refused) {
            // Someone's current folder, for example: walked all the same, and
            // the folder itself left to the restart.
            mayDelete = false;
            how = OpenListed(parent.handle, volume, entry, kFolderWalkAccess | READ_CONTROL, &folder);
        }
        if (how == Opened::Same)
            return Folder(std::move(folder), mayDelete, entry.attributes, path, shown, &parent);
        if (how == Opened::Link)
            return Link(parent.handle, entry.name, shown);
        if (how == Opened::Changed)
            Changed(shown);
        return how == Opened::Missing;
    }

    bool File(Level& parent, DWORD volume, const FolderEntry& entry, const std::wstring& path,
              const std::wstring& shown)
    {
        FileHandle file;
        const Opened how = OpenListed(parent.handle, volume, entry, kRemoveAccess, &file);
        if (how == Opened::Same && DeleteOpened(file, entry.attributes))
            return true;
        if (how == Opened::Link)
            return Link(parent.handle, entry.name, shown);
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
        if (OpenListed(parent.handle, volume, entry, FILE_READ_ATTRIBUTES, &look) != Opened::Same)
            return false;
        if (path.empty())
            m_lines->push_back(kInUseNotScheduled + shown);
        else
            LeaveToRestart(&parent, path, shown);
        return false;
    }

    InUse m_inUse;
    std::vector<std::wstring>* m_lines;
};

// Removes `folder` when it is an empty folder reached from `top`; true when
// it was removed.
bool RemoveWhenEmpty(const std::wstring& top, const std::wstring& folder)
{
    ReachedFolder reached = ReachFolder(top, folder, kRemoveAccess);
    std::vector<FolderEntry> entries;
    return reached.how == Opened::Same && ListFolder(reached.folder, &entries) &&
           entries.empty() && DeleteOpened(reached.folder, reached.entry.attributes);
}

// What was removed now takes its pending deletions with it: an ordinary user
// could make the folder again before the restart, with links in it.
void WithdrawWhatWasRemoved(const std::wstring& folder, std::vector<std::wstring>* lines)
{
    if (!WithdrawDeletionsIn(folder))
        lines->push_back(kNotWithdrawn + folder);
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
    ReachedFolder reached =
        ReachFolder(top, path, kRemoveAccess | READ_CONTROL, FILE_READ_ATTRIBUTES | READ_CONTROL);
    switch (reached.how) {
    case Opened::Missing:
        removal.gone = true;
        break;
    case Opened::Same:
        removal.gone = tree.Folder(std::move(reached.folder), (reached.access & DELETE) != 0,
                                   reached.entry.attributes, path, path, nullptr);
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
    if (!removal.gone)
        return removal;
    if (inUse == InUse::GoesAtRestart)
        WithdrawWhatWasRemoved(path, &removal.lines);
    // The maker's folder is kept while another product of the maker has a
    // folder there. It is never named for the restart: it lies where every
    // user may make a folder of its name before then. Emptied while the
    // suite's folder waits for the restart, it stays.
    if (inMaker && RemoveWhenEmpty(makerPath, makerPath) && inUse == InUse::GoesAtRestart)
        WithdrawWhatWasRemoved(makerPath, &removal.lines);
    return removal;
}

bool RemoveListedEntry(HANDLE parent, const FolderEntry& entry, const std::wstring& parentShown,
                       std::vector<std::wstring>* lines)
{
    TreeRemoval tree(InUse::Stays, lines);
    Level level{parent, nullptr};
    return tree.Entry(level, VolumeOf(parent), entry, std::wstring(), parentShown);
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
    return DeleteAtRestart(file);
}
