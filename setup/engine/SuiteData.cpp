#include "SuiteData.h"

#include "SysUtils.h"

#include <windows.h>
#include <shlobj.h>

const char* const kSuiteRegKey = "SOFTWARE\\NORVIK\\TESSERA_II\\";
const wchar_t* const kSuiteRegKeyW = L"SOFTWARE\\NORVIK\\TESSERA_II\\";

namespace {

const wchar_t kMakerSubFolder[] = L"NORVIK\\";
const wchar_t kDataSubFolder[] = L"NORVIK\\Tessera III\\";

// Creates every missing folder of `path` (which ends with a backslash).
void CreateFolderChain(const std::wstring& path)
{
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != L'\\' || i == 0 || path[i - 1] == L':' || path[i - 1] == L'\\')
            continue;
        CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
}

// The common application-data folder followed by `sub`; empty when the
// shell supplies none.
std::wstring CommonDataPath(const wchar_t* sub)
{
    wchar_t base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)) ||
        base[0] == L'\0')
        return std::wstring();
    std::wstring folder = base;
    if (folder.back() != L'\\')
        folder += L'\\';
    return folder + sub;
}

} // namespace

std::wstring SuiteDataFolderPathW()
{
    return CommonDataPath(kDataSubFolder);
}

std::wstring SuiteMakerDataFolderW()
{
    return CommonDataPath(kMakerSubFolder);
}

std::wstring SuiteDataFolderW()
{
    std::wstring folder = SuiteDataFolderPathW();
    if (!folder.empty())
        CreateFolderChain(folder);
    return folder;
}

std::string SuiteDataFolder()
{
    return WideToAnsi(SuiteDataFolderW());
}

std::string SuiteMakerDataFolder()
{
    return WideToAnsi(SuiteMakerDataFolderW());
}
