#include "RestartSchedule.h"

#include "PathUtil.h"

#include <vector>

BOOL(WINAPI* g_MoveFileAtRestart)(LPCWSTR, LPCWSTR, DWORD) = &MoveFileExW;

const wchar_t kRestartListKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kRestartListValue[] = L"PendingFileRenameOperations";

namespace {

// How the system writes a source: as an object path.
const wchar_t kObjectPrefix[] = L"\\??\\";
const size_t kObjectPrefixLen = 4;

// The value's strings, in order. An empty target is itself an empty string,
// so the pairs are read by the value's size; the closing NULs of the list
// read as empty strings at its end, which are dropped.
bool SplitPairs(const std::wstring& data, std::vector<std::wstring>* strings)
{
    size_t at = 0;
    while (at < data.size()) {
        const size_t end = data.find(L'\0', at);
        if (end == std::wstring::npos) {
            strings->push_back(data.substr(at));
            break;
        }
        strings->push_back(data.substr(at, end - at));
        at = end + 1;
    }
    while (!strings->empty() && strings->back().empty() &&
           (strings->size() % 2 == 1 || (*strings)[strings->size() - 2].empty()))
        strings->pop_back();
    // A source without its target: not a list the system wrote.
    return strings->size() % 2 == 0;
}

bool SameText(const wchar_t* a, size_t aLen, const std::wstring& b)
{
    return aLen == b.size() &&
           CompareStringOrdinal(a, static_cast<int>(aLen), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// True when the pair deletes `folder` (no trailing backslash) or something in it.
bool DeletesIn(const std::wstring& source, const std::wstring& target, const std::wstring& folder)
{
    if (!target.empty())
        return false;
    const size_t from = source.compare(0, kObjectPrefixLen, kObjectPrefix) == 0 ? kObjectPrefixLen : 0;
    const size_t length = source.size() - from;
    if (length < folder.size() || !SameText(source.c_str() + from, folder.size(), folder))
        return false;
    return length == folder.size() || source[from + folder.size()] == L'\\';
}

} // namespace

bool DeleteAtRestart(const std::wstring& path)
{
    return !path.empty() &&
           g_MoveFileAtRestart(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

bool WithdrawDeletionsIn(const std::wstring& folder)
{
    const std::wstring within = StripTrailingBackslashes(folder);
    // A drive's root (or a name without a folder) is never one removed.
    if (within.find(L'\\') == std::wstring::npos)
        return false;
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRestartListKey, 0,
                                      KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (opened != ERROR_SUCCESS)
        return opened == ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    DWORD size = 0;
    LONG read = RegQueryValueExW(key, kRestartListValue, nullptr, &type, nullptr, &size);
    std::wstring data(size / sizeof(wchar_t), L'\0');
    if (read == ERROR_SUCCESS && size)
        read = RegQueryValueExW(key, kRestartListValue, nullptr, &type,
                                reinterpret_cast<BYTE*>(&data[0]), &size);
    bool done = read == ERROR_FILE_NOT_FOUND;
    std::vector<std::wstring> strings;
    if (read == ERROR_SUCCESS && type == REG_MULTI_SZ &&
        SplitPairs(data.substr(0, size / sizeof(wchar_t)), &strings)) {
        std::wstring kept;
        size_t keptPairs = 0;
        for (size_t i = 0; i < strings.size(); i += 2) {
            if (DeletesIn(strings[i], strings[i + 1], within))
                continue;
            kept += strings[i] + L'\0' + strings[i + 1] + L'\0';
            ++keptPairs;
        }
        if (keptPairs * 2 == strings.size())
            done = true;
        else if (keptPairs == 0)
            done = RegDeleteValueW(key, kRestartListValue) == ERROR_SUCCESS;
        else {
            kept += L'\0';
            done = RegSetValueExW(key, kRestartListValue, 0, REG_MULTI_SZ,
                                  reinterpret_cast<const BYTE*>(kept.data()),
                                  static_cast<DWORD>(kept.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
        }
    }
    RegCloseKey(key);
    return done;
}
