#include "FolderHandles.h"

#include "PathUtil.h"
#include "WinFileFind.h"
#include "SysUtils.h"
#include "TextUtil.h"

#include <shlwapi.h>
#include <winternl.h>

#include <cwchar>

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const ULONG kListBufferBytes = 64 * 1024;

// The system's statuses that the checks tell apart.
const LONG kStatusObjectNameNotFound = static_cast<LONG>(0xC0000034);
const LONG kStatusObjectPathNotFound = static_cast<LONG>(0xC000003A);
const LONG kStatusNotADirectory = static_cast<LONG>(0xC0000103);
const LONG kStatusFileIsADirectory = static_cast<LONG>(0xC00000BA);

// Characters that would take a path out of a folder: the separators and the
// drive and stream colon; and those no name of an entry may hold besides.
const wchar_t kLeadingOut[] = L"\\/:";
const wchar_t kNotInAName[] = L"*?\"<>|";

using NtOpenFileFn = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                  ULONG, ULONG);

// The one call that opens a name relative to a folder handle; ntdll is in
// every process, so it is looked up there rather than imported.
NtOpenFileFn NtOpenFileCall()
{
    static const NtOpenFileFn fn = reinterpret_cast<NtOpenFileFn>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtOpenFile"));
    return fn;
}

// True when the name, joined to a folder's path, would name something else
// than one entry of that folder.
bool LeadsOut(const std::wstring& name)
{
    if (name.empty() || tarn::IsDotOrDotDotEntry(name) || name.back() == L'.' || name.back() == L' ')
        return true;
    for (wchar_t c : name)
        if (c < 0x20 || std::wcschr(kLeadingOut, c))
            return true;
    return false;
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool IsDirectoryAttr(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Splits `path` below `top` into its levels; false when `path` does not lie
// in `top` or a level is empty, "." or "..".
bool LevelsBelow(const std::wstring& top, const std::wstring& path, std::vector<std::wstring>* levels)
{
    if (path.size() < top.size() ||
        lm::LowerAsciiLetters(path.substr(0, top.size())) != lm::LowerAsciiLetters(top) ||
        (path.size() > top.size() && path[top.size()] != L'\\'))
        return false;
    size_t at = top.size();
    while (at < path.size()) {
        const size_t from = at + 1;
        const size_t end = path.find(L'\\', from);
        const std::wstring level =
            path.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
        if (level.empty() || !NameOpensInside(level))
            return false;
        levels->push_back(level);
        at = end == std::wstring::npos ? path.size() : end;
    }
    return true;
}

} // namespace

Opened FindListed(HANDLE folder, const std::wstring& name, FolderEntry* found)
{
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, &entries))
        return Opened::Refused;
    for (const FolderEntry& e : entries) {
        if (SameName(e.name, name)) {
            *found = e;
            return Opened::Same;
        }
    }
    return Opened::Missing;
}

bool FolderLiesIn(const std::wstring& folder, const std::wstring& top)
{
    std::vector<std::wstring> levels;
    const std::wstring from = StripTrailingBackslashes(top);
    return !from.empty() && LevelsBelow(from, StripTrailingBackslashes(folder), &levels);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

void FileHandle::Close()
{
    if (m_handle && m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = nullptr;
}

bool IsLinkAttr(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool NameOpensInside(const std::wstring& name)
{
    if (name.empty() || tarn::IsDotOrDotDotEntry(name))
        return false;
    for (wchar_t c : name)
        if (c < 0x20 || std::wcschr(kLeadingOut, c) || std::wcschr(kNotInAName, c))
            return false;
    return true;
}

bool NameJoinsInside(const std::wstring& name)
{
    // The system cuts trailing dots and blanks from a path's last level (the
    // joined path would name another entry); and a narrow reader of the path
    // takes the name in the code page's form.
    return NameOpensInside(name) && !LeadsOut(name) && !LeadsOut(AnsiToWide(WideToAnsi(name)));
}

std::wstring JoinName(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || !NameJoinsInside(name))
        return std::wstring();
    const std::wstring path = StripTrailingBackslashes(folder) + L"\\" + name;
    // The system must read the path as it is written: one more level inside
    // the folder, nothing cut and nothing resolved (a device's name, such as
    // "con", reads as the device).
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 4 || path != full)
        return std::wstring();
    return path;
}

bool ListFolder(HANDLE folder, std::vector<FolderEntry>* entries)
{
    std::vector<LONGLONG> buffer(kListBufferBytes / sizeof(LONGLONG));
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(),
                                          kListBufferBytes))
            return GetLastError() == ERROR_NO_MORE_FILES;
        const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            FolderEntry entry;
            entry.name.assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
            entry.attributes = info->FileAttributes;
            entry.id = info->FileId.QuadPart;
            if (!tarn::IsDotOrDotDotEntry(entry.name))
                entries->push_back(entry);
            if (info->NextEntryOffset == 0)
                break;
            at += info->NextEntryOffset;
        }
    }
}

DWORD VolumeOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    return GetFileInformationByHandle(handle, &info) ? info.dwVolumeSerialNumber : 0;
}

FileHandle OpenBelow(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG options,
                     LONG* status)
{
    const NtOpenFileFn open = NtOpenFileCall();
    if (!open || name.size() * sizeof(wchar_t) > 0xFFFF) {
        if (status)
            *status = kStatusObjectNameNotFound;
        return FileHandle();
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE handle = nullptr;
    const LONG result = open(&handle, access | SYNCHRONIZE, &attributes, &io, kShareAll,
                             options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT);
    if (status)
        *status = result;
    return result == 0 ? FileHandle(handle) : FileHandle();
}

Opened OpenListed(HANDLE parent, DWORD volume, const FolderEntry& entry, ACCESS_MASK access,
                  FileHandle* opened, LONG* status)
{
    if (status)
        *status = 0;
    if (IsLinkAttr(entry.attributes))
        return Opened::Link;
    if (!NameOpensInside(entry.name))
        return Opened::Refused;
    const bool folder = IsDirectoryAttr(entry.attributes);
    LONG result = 0;
    FileHandle handle = OpenBelow(parent, entry.name, access | FILE_READ_ATTRIBUTES,
                                  FILE_OPEN_REPARSE_POINT |
                                      (folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE),
                                  &result);
    if (status)
        *status = result;
    if (!handle.IsOpen()) {
        if (result == kStatusObjectNameNotFound || result == kStatusObjectPathNotFound)
            return Opened::Missing;
        // A folder where a file was listed, or the other way round.
        if (result == kStatusNotADirectory || result == kStatusFileIsADirectory)
            return Opened::Changed;
        return Opened::Refused;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)))
        return Opened::Refused;
    if (IsLinkAttr(tag.FileAttributes) || IsLinkAttr(info.dwFileAttributes))
        return Opened::Link;
    const LONGLONG id =
        (static_cast<LONGLONG>(info.nFileIndexHigh) << 32) | static_cast<LONGLONG>(info.nFileIndexLow);
    if (id != entry.id || info.dwVolumeSerialNumber != volume ||
        IsDirectoryAttr(info.dwFileAttributes) != folder)
        return Opened::Changed;
    *opened = std::move(handle);
    return Opened::Same;
}

ReachedFolder ReachFolder(const std::wstring& top, const std::wstring& folder, ACCESS_MASK access,
                          ACCESS_MASK fallback)
{
    ReachedFolder reached;
    const std::wstring from = StripTrailingBackslashes(top);
    const std::wstring to = StripTrailingBackslashes(folder);
    const size_t slash = from.rfind(L'\\');
    std::vector<std::wstring> levels;
    // The folder above the top is taken as it is; a drive's root is never
    // one of the suite's folders.
    if (from.empty() || to.empty() || slash == std::wstring::npos || slash + 1 == from.size() ||
        !NameOpensInside(from.substr(slash + 1)) || !LevelsBelow(from, to, &levels))
        return reached;
    levels.insert(levels.begin(), from.substr(slash + 1));
    std::wstring above = from.substr(0, slash);
    // A drive's or share's root is opened with its backslash.
    if (PathIsRootW((above + L"\\").c_str()))
        above += L'\\';
    reached.parent = FileHandle(CreateFileW(above.c_str(), kFolderWalkAccess, kShareAll, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (reached.parent == INVALID_HANDLE_VALUE) {
        reached.parent = FileHandle();
        return reached;
    }
    reached.at = from.substr(0, slash);
    for (size_t i = 0; i < levels.size(); ++i) {
        reached.at += L"\\" + levels[i];
        reached.volume = VolumeOf(reached.parent);
        reached.how = FindListed(reached.parent, levels[i], &reached.entry);
        if (reached.how != Opened::Same)
            return reached;
        if (!IsDirectoryAttr(reached.entry.attributes) && !IsLinkAttr(reached.entry.attributes)) {
            reached.how = Opened::Missing;  // a file where a folder should be: no such folder
            return reached;
        }
        const bool last = i + 1 == levels.size();
        FileHandle next;
        ACCESS_MASK granted = last ? access | kFolderWalkAccess : kFolderWalkAccess;
        reached.how = OpenListed(reached.parent, reached.volume, reached.entry, granted, &next);
        if (reached.how == Opened::Refused && last && fallback) {
            granted = fallback | kFolderWalkAccess;
            reached.how = OpenListed(reached.parent, reached.volume, reached.entry, granted, &next);
        }
        if (reached.how != Opened::Same)
            return reached;
        if (last) {
            reached.folder = std::move(next);
            reached.access = granted;
        }
        else
            reached.parent = std::move(next);
    }
    return reached;
}
