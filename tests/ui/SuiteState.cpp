#include "SuiteState.h"

#include "SuiteKeyGuard.h"
#include "TestUtil.h"

#include <shlobj.h>
#include <windows.h>

namespace uitest {

const char kUninstallEntryPath[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";

namespace {

std::string Folder(int csidl)
{
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    std::string s = path;
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

} // namespace

std::string SuiteDataFolder()
{
    return Folder(CSIDL_COMMON_APPDATA) + "NORVIK\\Tessera III\\";
}

std::string SuiteStartMenuFolder()
{
    return Folder(CSIDL_COMMON_PROGRAMS) + "NORVIK\\Tessera 3\\";
}

void ResetSuiteState()
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSuiteKeyPath);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSuiteKeyPath);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUninstallEntryPath);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallEntryPath);
    nvtest::RemoveTree(nvtest::Widen(SuiteStartMenuFolder()));
    nvtest::RemoveTree(nvtest::Widen(SuiteDataFolder()));
}

} // namespace uitest
