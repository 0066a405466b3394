#include "ShortCut.h"

#include "InstallLog.h"
#include "SuiteData.h"
#include "SuiteFolderRemoval.h"
#include "SysUtils.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

namespace {

const char kSuiteSubFolder[] = "Tessera 3\\";
const char kProductLinkName[] = "Tessera 3.lnk";
const char kUninstallLinkName[] = "Uninstall Tessera 3.lnk";
const char kProductExeName[] = "Tessera3.exe";
const char kSetupExeName[] = "Setup.exe";
const char kUninstallSwitch[] = "-u";

// Creates every missing folder of the path up to its last backslash, as
// dbghelp's MakeSureDirectoryPathExists would; made here because dbghelp is
// not a library that Windows always takes from the system folder. Walked in
// UTF-16, where no byte of a double-byte character passes for a backslash.
void MakeSureFolderPathExists(const std::string& path)
{
    const std::wstring wide = AnsiToWide(path);
    for (size_t at = wide.find(L'\\'); at != std::wstring::npos; at = wide.find(L'\\', at + 1)) {
        if (at == 0 || wide[at - 1] == L':' || wide[at - 1] == L'\\')
            continue;
        CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
    }
}

// The maker folder's path, wide and not created: what is to be removed is
// never made first. Empty without a common Programs folder.
std::wstring MakerFolderPath()
{
    wchar_t base[MAX_PATH + 1] = {};
    if (!SHGetSpecialFolderPathW(nullptr, base, CSIDL_COMMON_PROGRAMS, FALSE) || !base[0])
        return std::wstring();
    return MakerFolderIn(base);
}

} // namespace

std::string CShortCut::GetMakerFolder()
{
    // Without a common Programs folder there is no base to build on; a
    // relative maker folder would land wherever the current directory is.
    const std::string folder = WideToAnsi(MakerFolderPath());
    if (!folder.empty())
        MakeSureFolderPathExists(folder);
    return folder;
}

std::string CShortCut::GetSuiteFolder()
{
    std::string maker = GetMakerFolder();
    if (maker.empty())
        return std::string();
    std::string folder = maker + kSuiteSubFolder;
    MakeSureFolderPathExists(folder);
    return folder;
}

std::string CShortCut::GetProductLinkPath()
{
    std::string suite = GetSuiteFolder();
    return suite.empty() ? std::string() : suite + kProductLinkName;
}

std::string CShortCut::GetUninstallLinkPath()
{
    std::string suite = GetSuiteFolder();
    return suite.empty() ? std::string() : suite + kUninstallLinkName;
}

void CShortCut::Create(const std::string& installFolder, const std::string& dataFolder)
{
    CoInitialize(nullptr);
    CreateLink(GetProductLinkPath(), installFolder + kProductExeName, "", "");
    CreateLink(GetUninstallLinkPath(), dataFolder + kSetupExeName, "", kUninstallSwitch);
}

void CShortCut::CreateLink(const std::string& linkPath, const std::string& target,
                           const std::string& description, const std::string& arguments)
{
    if (linkPath.empty())
        return;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return;
    link->SetPath(target.c_str());
    link->SetDescription(description.c_str());
    link->SetArguments(arguments.c_str());
    link->SetIconLocation(target.c_str(), 0);

    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t widePath[MAX_PATH] = {};
        if (MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, widePath, MAX_PATH) > 0)
            file->Save(widePath, TRUE);
        file->Release();
    }
    link->Release();
}

void CShortCut::Remove()
{
    // Another product of the maker may keep its shortcuts beside ours. What
    // is in use stays: nothing of the Start menu waits for the restart.
    const std::wstring maker = MakerFolderPath();
    if (maker.empty())
        return;
    const FolderRemoval removal =
        RemoveSuiteFolder(maker, maker + AnsiToWide(kSuiteSubFolder), InUse::Stays);
    for (const std::wstring& line : removal.lines)
        AppendInstallLog(line);
}
