/*
 * Walks everything below an already open folder and makes what it keeps the Administrators' own;
 * links, entries of other owners and entries that refuse to open are removed instead.
 * TreeSecurer's Folder and Entry call each other down the tree, opening each entry relative to its
 * parent's handle. Both write to one shared TreeSecuring: lines gathers what the removals report,
 * and refused names the place where the walk gave up. The starting folder's own owner and rights
 * are not touched here.
 */
#include "SuiteTreeSecurity.h"

#include "FolderHandles.h"
#include "FolderSecurity.h"
#include "SuiteFolderRemoval.h"

namespace {

const wchar_t kForeignRemoved[] =
    L"Removed from the data folder; it belonged to another account, or its owner could not be "
    L"read: ";
const wchar_t kUnopenedRemoved[] =
    L"Removed from the data folder; it could not be opened to be made the Administrators' own: ";

// What an entry is opened with to read and set its owner and rights.
const ACCESS_MASK kSecureAccess = READ_CONTROL | WRITE_DAC | WRITE_OWNER;

class TreeSecurer {
public:
    explicit TreeSecurer(TreeSecuring* result)
        : m_result(result), m_folderRights(InheritedEntrySddl(true)),
          m_fileRights(InheritedEntrySddl(false))
    {
    }

    void Folder(HANDLE folder, const std::wstring& shown)
    {
        const DWORD volume = VolumeOf(folder);
        std::vector<FolderEntry> entries;
        // An incomplete listing would leave entries unsecured without notice, so the folder itself
        // is reported as refused.
        if (!ListFolder(folder, &entries)) {
            m_result->refused = shown;
            return;
        }
        for (const FolderEntry& entry : entries) {
            Entry(folder, volume, entry, shown);
            // A failure deeper down shows here too, because nested calls share the result; every
            // level then returns without touching its remaining entries.
            if (!m_result->Secured())
                return;
        }
    }

private:
    void Entry(HANDLE parent, DWORD volume, const FolderEntry& entry, const std::wstring& parentShown)
    {
        const std::wstring shown = parentShown + L"\\" + entry.name;
        const bool folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        FileHandle opened;
        // A folder also needs walk access, since this same handle becomes the parent when its own
        // entries are listed and opened.
        const Opened how = OpenListed(parent, volume, entry,
                                      kSecureAccess | (folder ? kFolderWalkAccess : 0), &opened);
        switch (how) {
        case Opened::Missing:
            return;
        case Opened::Link:
            // Never walked, and not the suite's: only the link itself goes.
            Remove(parent, entry, parentShown, nullptr);
            return;
        case Opened::Refused:
            Remove(parent, entry, parentShown, kUnopenedRemoved);
            return;
        // What bears the name now is not what was listed, so it is neither secured nor deleted.
        case Opened::Changed:
            m_result->refused = shown;
            return;
        case Opened::Same:
            break;
        }
        if (OwnerInDescriptor(FolderSecuritySystem().readSecurity(opened)) == FolderOwner::Other) {
            // The removal opens the entry again by name, and a handle still open here could keep
            // the deletion from completing.
            opened.Close();
            Remove(parent, entry, parentShown, kForeignRemoved);
            return;
        }
        // A folder is secured before what is in it, so nothing can be added
        // to it behind the walk.
        if (!GiveToAdministrators(opened, folder ? m_folderRights : m_fileRights)) {
            m_result->refused = shown;
            return;
        }
        if (folder)
            Folder(opened, shown);
    }

    void Remove(HANDLE parent, const FolderEntry& entry, const std::wstring& parentShown,
                const wchar_t* why)
    {
        const std::wstring shown = parentShown + L"\\" + entry.name;
        std::vector<std::wstring> lines;
        const bool gone = RemoveListedEntry(parent, entry, parentShown, &lines);
        // A link passes a null reason, so only the removal's own line reports it.
        if (gone && why)
            m_result->lines.push_back(why + shown);
        m_result->lines.insert(m_result->lines.end(), lines.begin(), lines.end());
        // An entry that stays ends the walk, even if part of its contents is already gone.
        if (!gone)
            m_result->refused = shown;
    }

    // The Administrators as owner, and only what the data folder passes on.
    static bool GiveToAdministrators(HANDLE entry, const SuiteFolderDescriptor& rights)
    {
        return rights.Get() &&
               FolderSecuritySystem().setSecurity(
                   entry, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, rights.Get());
    }

    TreeSecuring* m_result;
    const SuiteFolderDescriptor m_folderRights;
    const SuiteFolderDescriptor m_fileRights;
};

} // namespace

TreeSecuring SecureTreeBelow(HANDLE folder, const std::wstring& shown)
{
    TreeSecuring result;
    TreeSecurer(&result).Folder(folder, shown);
    return result;
}
