#pragma once
// The renames and deletions the system will carry out at the next restart
// (the list RestartSchedule.h names: REG_MULTI_SZ of source and target
// pairs; an empty target deletes the source). Tests compare the list before and after
// an action, and put it back as it was.

#include "RestartSchedule.h"
#include "TestUtil.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

namespace nvtest {

struct PendingRename {
    std::wstring source;  // without the "\??\" prefix
    std::wstring target;  // empty for a deletion
};

inline bool ReadPendingRenamesRaw(std::wstring* data)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRestartListKey,
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    bool ok = RegQueryValueExW(key, kRestartListValue, nullptr, nullptr, nullptr,
                               &size) == ERROR_SUCCESS;
    data->assign(size / sizeof(wchar_t), L'\0');
    if (ok && size)
        ok = RegQueryValueExW(key, kRestartListValue, nullptr, nullptr,
                              reinterpret_cast<BYTE*>(&(*data)[0]), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// The list in its order. Pairs are read by the value's size, not up to the
// first empty string: an empty target is itself an empty string.
inline std::vector<PendingRename> ReadPendingRenames()
{
    std::wstring data;
    std::vector<PendingRename> list;
    if (!ReadPendingRenamesRaw(&data))
        return list;
    std::vector<std::wstring> strings;
    size_t at = 0;
    while (at < data.size()) {
        const size_t end = data.find(L'\0', at);
        if (end == std::wstring::npos)
            break;
        strings.push_back(data.substr(at, end - at));
        at = end + 1;
    }
    // The closing NUL of the list reads as one more empty string.
    if (strings.size() % 2 == 1 && strings.back().empty())
        strings.pop_back();
    for (size_t i = 0; i + 1 < strings.size(); i += 2) {
        std::wstring source = strings[i];
        if (source.compare(0, 4, L"\\??\\") == 0)
            source.erase(0, 4);
        list.push_back({source, strings[i + 1]});
    }
    return list;
}

// What `after` holds beyond `before` (the system appends new entries).
inline std::vector<PendingRename> AddedPendingRenames(const std::vector<PendingRename>& before,
                                                      const std::vector<PendingRename>& after)
{
    std::vector<PendingRename> added;
    for (size_t i = before.size(); i < after.size(); ++i)
        added.push_back(after[i]);
    return added;
}

// Lower case, to compare paths as the file system does.
inline std::wstring LowerPath(std::wstring path)
{
    std::transform(path.begin(), path.end(), path.begin(), towlower);
    return path;
}

// The sources of `renames` that are `folder` (given with its trailing
// backslash) or lie inside it.
inline std::vector<std::wstring> SourcesUnder(const std::wstring& folder,
                                              const std::vector<PendingRename>& renames)
{
    std::vector<std::wstring> under;
    const std::wstring f = LowerPath(folder.substr(0, folder.size() - 1));
    for (const auto& r : renames) {
        const std::wstring source = LowerPath(r.source);
        if (source == f || source.compare(0, f.size() + 1, f + L"\\") == 0)
            under.push_back(r.source);
    }
    return under;
}

// Paths one a line, for a failure message.
inline std::string ListedPaths(const std::vector<std::wstring>& paths)
{
    std::wstring text;
    for (const auto& p : paths)
        text += p + L"\n";
    return Narrow(text);
}

// The next restart, as far as a prefix has one: Wine's "wineboot -r" carries
// out the pending renames (then the RunOnce entries) and ends. Run inside the
// test's prefix and waited for; true when it ended with 0.
inline bool RestartPrefix()
{
    wchar_t command[] = L"wineboot.exe -r";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, kHangMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == 0;
}

// Puts the list back as it was, so nothing a test scheduled happens at the
// prefix's next start.
class PendingRenamesGuard {
public:
    PendingRenamesGuard() { m_bHad = ReadPendingRenamesRaw(&m_data); }
    ~PendingRenamesGuard()
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          kRestartListKey, 0,
                          KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return;
        if (m_bHad)
            RegSetValueExW(key, kRestartListValue, 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(m_data.data()),
                           static_cast<DWORD>(m_data.size() * sizeof(wchar_t)));
        else
            RegDeleteValueW(key, kRestartListValue);
        RegCloseKey(key);
    }
    PendingRenamesGuard(const PendingRenamesGuard&) = delete;
    PendingRenamesGuard& operator=(const PendingRenamesGuard&) = delete;

private:
    bool m_bHad = false;
    std::wstring m_data;
};

} // namespace nvtest
