#include "SuiteData.h"

#include "FolderSecurity.h"
#include "SysUtils.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

const char* const kSuiteRegKey = "SOFTWARE\\NORVIK\\TESSERA_II\\";
const wchar_t* const kSuiteRegKeyW = L"SOFTWARE\\NORVIK\\TESSERA_II\\";
const char* const kRootPathValue = "RootPath";

HRESULT(WINAPI* g_ShellFolderPath)(HWND, int, HANDLE, DWORD, LPWSTR) = &SHGetFolderPathW;

namespace {

const wchar_t kRootPathValueW[] = L"RootPath";
const wchar_t kMakerFolderName[] = L"NORVIK";
const wchar_t kSuiteFolderName[] = L"Tessera III";

std::wstring WithBackslash(std::wstring path)
{
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

} // namespace

std::wstring MakerFolderIn(const std::wstring& base)
{
    return WithBackslash(base) + kMakerFolderName + L'\\';
}

namespace {

// "<base>\NORVIK\Tessera III\": the data folder in the common
// application-data folder, the default install root in Program Files.
std::wstring SuiteFolderIn(const std::wstring& base)
{
    return InstallRootIn(MakerFolderIn(base));
}

// A folder of the shell, without creating it; empty when it supplies none.
std::wstring ShellFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(g_ShellFolderPath(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return std::wstring();
    return folder;
}

// Creates every missing folder of `path` (which ends with a backslash).
void CreateFolderChain(const std::wstring& path)
{
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != L'\\' || i == 0 || path[i - 1] == L':' || path[i - 1] == L'\\')
            continue;
        CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
}

// The suite key's "RootPath" as its writer stored it (REG_SZ; also the
// other string types, as the registry accessor takes them), without
// creating the key; empty when missing.
std::wstring ReadRootPathValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSuiteRegKeyW, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                      &key) != ERROR_SUCCESS)
        return std::wstring();
    std::wstring value;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, kRootPathValueW, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
        // A value stored without its terminator still ends here.
        std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, kRootPathValueW, nullptr, nullptr,
                             reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS)
            value = buf.data();
    }
    RegCloseKey(key);
    return value;
}

} // namespace

std::wstring SuiteDataFolderPathW()
{
    const std::wstring base = ShellFolder(CSIDL_COMMON_APPDATA);
    return base.empty() ? std::wstring() : SuiteFolderIn(base);
}

std::wstring SuiteMakerDataFolderW()
{
    const std::wstring base = ShellFolder(CSIDL_COMMON_APPDATA);
    return base.empty() ? std::wstring() : MakerFolderIn(base);
}

std::wstring SuiteDataFolderW()
{
    const std::wstring base = ShellFolder(CSIDL_COMMON_APPDATA);
    if (base.empty())
        return std::wstring();
    CreateFolderChain(WithBackslash(base));
    // Nothing is made behind a maker's folder that is no plain folder.
    if (PrepareSuiteFolder(MakerFolderIn(base), SuiteFolder::Maker))
        PrepareSuiteFolder(SuiteFolderIn(base), SuiteFolder::Data);
    return SuiteFolderIn(base);
}

std::string SuiteDataFolder()
{
    return WideToAnsi(SuiteDataFolderW());
}

std::string SuiteMakerDataFolder()
{
    return WideToAnsi(SuiteMakerDataFolderW());
}

std::wstring InstallRootIn(const std::wstring& parent)
{
    return WithBackslash(parent) + kSuiteFolderName + L'\\';
}

std::wstring SuiteInstallRootW(bool* fixed)
{
    const std::wstring root = ReadRootPathValue();
    if (fixed)
        *fixed = !root.empty();
    if (!root.empty())
        return root;
    // Without a Program Files folder there is no sound default: the root
    // stays empty rather than becoming a path relative to the current folder.
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    return programFiles.empty() ? std::wstring() : SuiteFolderIn(programFiles);
}
