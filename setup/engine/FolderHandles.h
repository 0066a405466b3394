#pragma once
// Folders and files of the suite's folders reached through handles, one level
// below the other, never through a path checked earlier. The program runs
// elevated, and every user may write in the data folder: a name there may be
// anything, and a folder may be swapped for a link at any moment. So a folder
// is listed through its own handle (wide names, as they are on disk), and an
// entry is opened relative to that handle, without following a link where
// the system can tell, and then checked through its own handle to be the
// entry that was listed (same file id and volume, no link). Nothing here
// deletes anything: that is SuiteFolderRemoval's.
//
// What Wine 8 does (checked): it lists a folder through its handle
// (FileIdBothDirectoryInfo, with the ids its handles give); it opens a name
// relative to a folder handle (NtOpenFile with RootDirectory); it shows a
// host symbolic link to a folder in the listing as 0x410, with the id of its
// target, but opens the target even with FILE_OPEN_REPARSE_POINT and shows no
// reparse flag through that handle; a link to a file it shows as a plain
// file.

#include <windows.h>

#include <string>
#include <vector>

// An open handle, closed with its owner. Move-only.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    operator HANDLE() const { return m_handle; }
    bool IsOpen() const { return m_handle != nullptr; }
    void Close();

private:
    HANDLE m_handle = nullptr;
};

// One entry of a folder's listing, as the folder's handle gives it.
struct FolderEntry {
    std::wstring name;
    DWORD attributes = 0;
    LONGLONG id = 0;
};

// A junction or symbolic link, by its attributes.
bool IsLinkAttr(DWORD attributes);

// True when the listed name opens exactly one entry of its folder: not "."
// or "..", and no separator, drive colon or other character a name cannot
// hold.
bool NameOpensInside(const std::wstring& name);

// True when the name may also be joined to its folder's path: it opens
// inside (above), and neither it nor its ANSI code page's form (whose "best
// fit" turns the full-width U+FF0E into "." and U+FF3C into "\") is "." or
// "..", holds a separator or colon, or ends with a dot or blank (which the
// system cuts from a path).
bool NameJoinsInside(const std::wstring& name);

// The folder's path followed by the name; empty when the folder's path is
// empty, the name may not be joined to it, or the system would read the
// joined path as another one.
std::wstring JoinName(const std::wstring& folder, const std::wstring& name);

// Every entry of the folder open at `folder`, without "." and "..", in the
// order the system gives; false when it could not be listed to its end.
bool ListFolder(HANDLE folder, std::vector<FolderEntry>* entries);

// The volume's serial number of an open handle; 0 when it gives none.
DWORD VolumeOf(HANDLE handle);

enum class Opened {
    Same,     // the listed entry, through its own handle
    Missing,  // gone since it was listed
    Link,     // a link: listed as one, or shown as one through its handle
    Changed,  // another entry (or another kind of entry) than was listed
    Refused   // the system refused the open (in use, denied)
};

// Finds the entry `name` (letters in either case) in the listing of the
// folder open at `folder`: Same when found, Missing when not, Refused when the
// folder could not be listed.
Opened FindListed(HANDLE folder, const std::wstring& name, FolderEntry* found);

// Opens `entry` of the folder open at `parent` (on volume `volume`) with
// `access`, relative to that handle and without following a link where the
// system can tell, and checks through the new handle that it is the listed
// entry. A listed link is not opened. `status` receives the system's status
// of the open when given.
Opened OpenListed(HANDLE parent, DWORD volume, const FolderEntry& entry, ACCESS_MASK access,
                  FileHandle* opened, LONG* status = nullptr);

// Opens `name` of the folder open at `parent` relative to it, as it is,
// without any check; for the tests of a link.
FileHandle OpenBelow(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG options,
                     LONG* status = nullptr);

// The access a walk opens its folders with.
const ACCESS_MASK kFolderWalkAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// True when `folder` is `top` or lies in it (both with or without trailing
// backslashes, letters A to Z in either case), each level below `top` a name
// that opens inside its folder.
bool FolderLiesIn(const std::wstring& folder, const std::wstring& top);

// The result of reaching a folder from the top of its path.
struct ReachedFolder {
    Opened how = Opened::Refused;
    std::wstring at;      // the level where it stopped (as the caller spelled it), or the folder
    FileHandle parent;    // the folder above that level, open
    FolderEntry entry;    // that level as the parent listed it
    FileHandle folder;    // how == Same: the folder itself, open
    ACCESS_MASK access = 0;  // what it was opened with: the access asked for, or the fallback
    DWORD volume = 0;     // the volume of the parent
};

// Opens `folder` (inside `top`, or `top` itself; with or without trailing
// backslashes) one level below the other from the folder above `top`, which
// is taken as it is: every level from `top` down is found in its parent's
// listing and opened as OpenListed does. The folder itself is opened with
// `access`; when the system refuses that, `fallback` is tried (0: none). An
// empty text, a drive's root, a folder outside `top` or a level named "." or
// ".." are refused.
ReachedFolder ReachFolder(const std::wstring& top, const std::wstring& folder, ACCESS_MASK access,
                          ACCESS_MASK fallback = 0);
