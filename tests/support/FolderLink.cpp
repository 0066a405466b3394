/*
 * Makes and removes symbolic links by running the host's ln and rm from inside Wine, and sets up
 * marked folders for links to point to. Paths are first translated to host names; then the program
 * is started and the file system is polled until the change shows. A failed translation or start,
 * or a change that does not show within kHangMs, gives false.
 */
#include "FolderLink.h"

#include "TestUtil.h"

#include <windows.h>

namespace nvtest {

namespace {

const DWORD kPollMs = 20;

// A trailing separator would make the host tools treat the name as the folder behind the link
// instead of the link itself.
std::wstring StripBackslash(std::wstring path)
{
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

// The host's name of a path of the prefix, as Wine gives it.
std::string UnixName(const std::wstring& path)
{
    using UnixNameFn = char*(CDECL*)(LPCWSTR);
    // Looked up at run time because only Wine's kernel32 exports it. Elsewhere the pointer is
    // null, the name comes back empty and the callers return false.
    static const auto fn = reinterpret_cast<UnixNameFn>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (!fn)
        return std::string();
    char* name = fn(path.c_str());
    if (!name)
        return std::string();
    std::string result = name;
    // Wine allocates the name on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Starts a host program. Wine gives no waitable handle of a host process,
// so the callers poll for its effect.
bool StartHostProgram(const std::string& commandLine)
{
    std::wstring cmd = Widen(commandLine);
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread)
        CloseHandle(pi.hThread);
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    return true;
}

template <class F>
bool PollFor(F done)
{
    // The condition is tested before the first sleep and once more when the limit is reached. Only
    // the sleeps are counted, so slow checks lengthen the real wait.
    for (DWORD waited = 0;; waited += kPollMs) {
        if (done())
            return true;
        if (waited >= kHangMs)
            return false;
        Sleep(kPollMs);
    }
}

} // namespace

bool IsLink(const std::wstring& path)
{
    const DWORD attr = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a link.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeFolderLink(const std::wstring& link, const std::wstring& target)
{
    const std::wstring path = StripBackslash(link);
    const std::string from = UnixName(StripBackslash(target));
    const std::string at = UnixName(path);
    if (from.empty() || at.empty())
        return false;
    if (!StartHostProgram("Z:\\bin\\ln -s \"" + from + "\" \"" + at + "\""))
        return false;
    return PollFor([&] { return IsLink(path); });
}

bool RemoveFolderLink(const std::wstring& link)
{
    const std::wstring path = StripBackslash(link);
    // When no link is there, success means that nothing is there at all; an ordinary folder is
    // left alone and gives false.
    if (!IsLink(path))
        return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    const std::string at = UnixName(path);
    // Not -r: rm removes the link, never the folder it points to.
    if (at.empty() || !StartHostProgram("Z:\\bin\\rm -f \"" + at + "\""))
        return false;
    return PollFor([&] { return !IsLink(path); });
}

bool MakeFileLink(const std::wstring& link, const std::wstring& target)
{
    const std::string from = UnixName(target);
    const std::string at = UnixName(link);
    // The poll below sees the link only through its target, so with a missing target it would run
    // to its time-out.
    if (from.empty() || at.empty() || !FileExists(target))
        return false;
    if (!StartHostProgram("Z:\\bin\\ln -s \"" + from + "\" \"" + at + "\""))
        return false;
    return PollFor([&] { return FileExists(link); });
}

bool RemoveFileLink(const std::wstring& link)
{
    const std::string at = UnixName(link);
    if (at.empty() || !StartHostProgram("Z:\\bin\\rm -f \"" + at + "\""))
        return false;
    return PollFor([&] { return !FileExists(link); });
}

LinkTarget::LinkTarget(const std::wstring& folder, bool empty) : path(folder)
{
    MakeDirs(path);
    if (!empty) {
        WriteFileBytes(path + L"canary.txt", "canary");
        WriteFileBytes(path + L"inner\\canary.txt", "canary");
    }
}

bool LinkTarget::Intact() const
{
    // The names are appended directly, so path must end in a backslash. A target made with `empty`
    // has no canaries and gives false here.
    return FileExists(path + L"canary.txt") && FileExists(path + L"inner\\canary.txt");
}

} // namespace nvtest
