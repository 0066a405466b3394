#include "FolderCheck.h"

#include "FolderLinks.h"
#include "SuiteData.h"
#include "SysUtils.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace {

const wchar_t kRootPathValue[] = L"RootPath";
const wchar_t kSuiteSubFolder[] = L"NORVIK\\Tessera III\\";
const wchar_t kCannotUse[] = L"Setup cannot use the folder\n";
const wchar_t kNotInCodePage[] =
    L"\nIts name cannot be written in the system's code page. Setup has changed nothing; start "
    L"it from (or install into) a folder whose name the system's language can write.";
const wchar_t kThroughLink[] = L"\nIt is reached through the link\n";
const wchar_t kRemoveLink[] = L"\nSetup has changed nothing; remove the link and start it again.";

std::wstring WithBackslash(std::wstring path)
{
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

std::wstring ReadRootPathW()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSuiteRegKeyW, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return std::wstring();
    std::wstring value;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, kRootPathValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t)) {
        std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, kRootPathValue, nullptr, nullptr,
                             reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS)
            value = buf.data();
    }
    RegCloseKey(key);
    return value;
}

} // namespace

std::wstring ProgramFolderW()
{
    return ExtractFilePath(ProgramFileName());
}

bool SurvivesAnsiCodePage(const std::wstring& text)
{
    // A character the code page lacks comes back as another one.
    return AnsiToWide(WideToAnsi(text)) == text;
}

std::wstring SuiteInstallRootW()
{
    const std::wstring root = ReadRootPathW();
    if (!root.empty())
        return root;
    wchar_t programFiles[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT,
                                programFiles)) ||
        programFiles[0] == L'\0')
        return std::wstring();
    return WithBackslash(programFiles) + kSuiteSubFolder;
}

FolderRefusal CheckSuiteFolders(const std::wstring& programFolder)
{
    FolderRefusal refusal;
    const std::wstring data = SuiteDataFolderPathW();
    const std::wstring maker = SuiteMakerDataFolderW();
    if (!SurvivesAnsiCodePage(programFolder)) {
        refusal.problem = kFolderNotInCodePage;
        refusal.folder = WithBackslash(programFolder);
    } else if (!SurvivesAnsiCodePage(data)) {
        refusal.problem = kFolderNotInCodePage;
        refusal.folder = data;
        refusal.dataFolder = true;
    } else {
        const std::wstring link = FirstLinkOnPath(maker, data);
        if (!link.empty()) {
            refusal.problem = kFolderThroughLink;
            refusal.folder = data;
            refusal.link = link;
            refusal.dataFolder = true;
        } else {
            const std::wstring root = SuiteInstallRootW();
            if (!SurvivesAnsiCodePage(root)) {
                refusal.problem = kFolderNotInCodePage;
                refusal.folder = WithBackslash(root);
            }
        }
    }
    return refusal;
}

std::wstring FolderRefusalText(const FolderRefusal& refusal)
{
    if (refusal.problem == kFolderThroughLink)
        return kCannotUse + refusal.folder + kThroughLink + refusal.link + kRemoveLink;
    if (refusal.problem == kFolderNotInCodePage)
        return kCannotUse + refusal.folder + kNotInCodePage;
    return std::wstring();
}
