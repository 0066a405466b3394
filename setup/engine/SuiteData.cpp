#include "SuiteData.h"

#include "FolderSecurity.h"
#include "PathUtil.h"
#include "SuiteTreeSecurity.h"
#include "SysUtils.h"

#include <windows.h>
#include <shlobj.h>

#include <mutex>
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

namespace {

std::mutex g_dataLock;
FolderRefusal g_dataRefusal;
// The data folder whose tree this process has secured (or made): its volume
// and file id.
DWORD g_securedVolume = 0;
LONGLONG g_securedId = -1;
std::vector<std::wstring> g_securingLines;

LONGLONG FileIdOf(HANDLE h, DWORD* volume)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(h, &info))
        return -1;
    *volume = info.dwVolumeSerialNumber;
    return (static_cast<LONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Records why the data folder may not be used; the log lies in it.
void RefuseDataFolder(FolderProblem problem, const std::wstring& folder,
                      const std::wstring& entry = std::wstring())
{
    g_dataRefusal = Refused(problem, folder);
    g_dataRefusal.entry = entry;
    g_dataRefusal.logFolderRefused = true;
}

// Why a suite folder that may not be used was not.
FolderProblem ProblemOf(const PreparedFolder& prepared)
{
    const FolderProblem problem = ProblemOf(prepared.verdict);
    return !prepared.plain || prepared.unsecured || problem == kFolderFine ? kFolderNotUsable
                                                                           : problem;
}

} // namespace

HeldSuiteDataFolder HoldSuiteDataFolder()
{
    HeldSuiteDataFolder held;
    const std::wstring base = ShellFolder(CSIDL_COMMON_APPDATA);
    if (base.empty())
        return held;
    std::lock_guard<std::mutex> hold(g_dataLock);
    if (g_dataRefusal.problem != kFolderFine)
        return held;
    CreateFolderChain(WithBackslash(base));
    // Nothing is made behind a maker's folder that may not be used.
    const std::wstring makerPath = MakerFolderIn(base);
    PreparedFolder maker = PrepareSuiteFolder(makerPath, SuiteFolder::Maker);
    if (!maker.Usable()) {
        RefuseDataFolder(ProblemOf(maker), makerPath);
        return held;
    }
    const std::wstring dataPath = SuiteFolderIn(base);
    PreparedFolder data = PrepareSuiteFolder(dataPath, SuiteFolder::Data);
    if (!data.Usable()) {
        RefuseDataFolder(ProblemOf(data), dataPath);
        return held;
    }
    DWORD volume = 0;
    const LONGLONG id = FileIdOf(data.handle, &volume);
    if (!data.made && (id != g_securedId || volume != g_securedVolume)) {
        const TreeSecuring tree = SecureTreeBelow(data.handle, StripTrailingBackslashes(dataPath));
        g_securingLines.insert(g_securingLines.end(), tree.lines.begin(), tree.lines.end());
        if (!tree.Secured()) {
            RefuseDataFolder(kFolderEntryNotSecured, dataPath, tree.refused);
            return held;
        }
    }
    g_securedId = id;
    g_securedVolume = volume;
    held.m_path = dataPath;
    held.m_maker = std::move(maker.handle);
    held.m_folder = std::move(data.handle);
    return held;
}

std::wstring SuiteDataFolderW()
{
    return HoldSuiteDataFolder().Path();
}

FolderRefusal SuiteDataFolderRefusal()
{
    std::lock_guard<std::mutex> hold(g_dataLock);
    return g_dataRefusal;
}

void ForgetSuiteDataFolderState()
{
    std::lock_guard<std::mutex> hold(g_dataLock);
    g_dataRefusal = FolderRefusal();
    g_securedId = -1;
    g_securedVolume = 0;
    g_securingLines.clear();
}

std::vector<std::wstring> TakeDataFolderSecuringLines()
{
    std::lock_guard<std::mutex> hold(g_dataLock);
    std::vector<std::wstring> lines;
    lines.swap(g_securingLines);
    return lines;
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
