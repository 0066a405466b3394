#include "SetupManager.h"

#include "ExitCodes.h"
#include "IniAccess.h"
#include "LmAssert.h"
#include "PathUtil.h"
#include "PlainBox.h"
#include "SuiteData.h"
#include "SysUtils.h"
#include "TextUtil.h"
#include "WinFileFind.h"
#include "WinRegistry.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <clocale>

namespace {

const wchar_t kUninstallSwitch[] = L"-u";
const char kDrvResourceFolder[] = "DrvResource";
const char kImageResourceFolder[] = "ImageResource";
const char kAppSetupIni[] = "\\AppSetup\\AppSetup.ini";
const char kAppSetupExe[] = "\\AppSetup\\Setup.exe";
const char kAppSetupFolder[] = "\\AppSetup\\";
const char kIsSupportedExport[] = "IsSupported";
const char kDisplayNameExport[] = "DisplayName";
const wchar_t kDashboardName[] = L"Atlas";
const char kAppSetupValue[] = "AppSetup";
const char kUninstallValue[] = "Uninstall";
const char kInstalledIniName[] = "AppSetup.ini";
const char kInstalledIniSuffix[] = "\\AppSetup.ini";
const wchar_t kNotInstalledText[] = L"Tessera III is not installed yet...";
const wchar_t kNotInstalledCaption[] = L"Uninstall Failed";
const wchar_t kSetupIniName[] = L"Setup.ini";
const wchar_t kInstallShieldSetupIni[] =
    L"InstallShield Installation Information\\{3B7E2C90-51AF-4D8B-9C26-E4A1F0B8D735}\\setup.ini";

const char kSection[] = "Setup";
const char kKeyName[] = "Name";
const char kKeyDisplayName[] = "DisplayName";
const char kKeyVersion[] = "Version";
const char kKeyIsSupported[] = "IsSupported";
const char kKeyDowngradeNotify[] = "DowngradeNotify";
const char kKeyUUID[] = "UUID";
const char kKeyReboot[] = "Reboot";
const char kKeyUninstallReboot[] = "UninstallReboot";
const char kKeyAppID[] = "AppID";
const char kKeySize[] = "Size";
const char kKeySetupIcon[] = "SetupIcon";

// Values of an application's sub-key are read into a buffer of this many
// bytes; a value that fills it is taken as missing.
const DWORD MAX_BUFFER = 1024;
// Longest text taken from an AppSetup.ini value.
const size_t kMaxIniTextChars = 255;
// Sub-key names are read into this many characters, NUL included.
const DWORD kSubKeyNameChars = 255;

typedef bool(WINAPI* IsSupportedProc)();
typedef void(WINAPI* DisplayNameProc)(wchar_t* name);

// Copies text into a record field, cut to the field's size and NUL-ended;
// the rest of the field is cleared.
void SetField(wchar_t (&field)[APP_INFO_TEXT_CHARS], const std::wstring& text)
{
    std::memset(field, 0, sizeof(field));
    size_t n = text.size() < APP_INFO_TEXT_CHARS - 1 ? text.size() : APP_INFO_TEXT_CHARS - 1;
    std::wmemcpy(field, text.data(), n);
}

std::wstring FieldText(const wchar_t (&field)[APP_INFO_TEXT_CHARS])
{
    return std::wstring(field, wcsnlen(field, APP_INFO_TEXT_CHARS));
}

// An AppSetup.ini text in UTF-16. A text with byte sequences that the ANSI
// code page does not define gives an empty text rather than a half-converted
// one; a longer text is cut to 255 characters, never inside a surrogate pair.
std::wstring ConvertIniText(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), &wide[0], n) != n)
        return std::wstring();
    if (wide.size() > kMaxIniTextChars) {
        size_t cut = kMaxIniTextChars;
        if (IS_HIGH_SURROGATE(wide[cut - 1]))
            --cut;
        wide.resize(cut);
    }
    return wide.substr(0, wide.find(L'\0'));
}

bool FileExistsA(const std::string& path)
{
    DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileExistsW(const std::wstring& path)
{
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool HasUninstallSwitch(const UnicodeString& commandLine)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine.c_str(), &argc);
    if (argv == nullptr)
        return false;
    bool found = false;
    for (int i = 1; i < argc; ++i)
        if (lm::LowerAsciiLetters(argv[i]) == kUninstallSwitch)
            found = true;
    LocalFree(argv);
    return found;
}

bool IsSizeUnitChar(wchar_t c)
{
    return c == L'M' || c == L'B';
}

// "Size" in MB: the characters of "MB" are dropped from both ends and the
// rest read as a decimal number with a point; 0 without a number.
double ParseAppSize(const std::wstring& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSizeUnitChar(text[begin]))
        ++begin;
    while (end > begin && IsSizeUnitChar(text[end - 1]))
        --end;
    size_t i = begin;
    while (i < end && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    std::string number;
    if (i < end && (text[i] == L'+' || text[i] == L'-'))
        number += static_cast<char>(text[i++]);
    bool digits = false;
    while (i < end && text[i] >= L'0' && text[i] <= L'9') {
        number += static_cast<char>(text[i++]);
        digits = true;
    }
    if (i < end && text[i] == L'.') {
        number += '.';
        ++i;
        while (i < end && text[i] >= L'0' && text[i] <= L'9') {
            number += static_cast<char>(text[i++]);
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // The text holds nothing but a sign, digits and the point; the point
    // becomes the C library's own separator, so the reading does not depend
    // on the process's locale. (No stream here: a stream pulls the whole
    // locale machinery into the program.)
    const char* localPoint = localeconv()->decimal_point;
    const size_t point = number.find('.');
    if (point != std::string::npos && localPoint && *localPoint)
        number.replace(point, 1, localPoint);
    return std::strtod(number.c_str(), nullptr);
}

} // namespace

void InitAppInfo(_TESSERA_APP_INFOW& info)
{
    std::memset(&info, 0, sizeof(info));
}

CSetupManager::CSetupManager()
    : m_pOperation(nullptr), m_bUninstallMode(false), m_bRootPathFixed(false)
{
    Build(WideToAnsi(ProgramFolderW()), GetCommandLineW());
}

CSetupManager::CSetupManager(const AnsiString& programFolder, const UnicodeString& commandLine)
    : m_pOperation(nullptr), m_bUninstallMode(false), m_bRootPathFixed(false)
{
    Build(programFolder, commandLine);
}

CSetupManager::~CSetupManager()
{
    delete m_pOperation;
    m_pOperation = nullptr;
}

void CSetupManager::Build(const AnsiString& programFolder, const UnicodeString& commandLine)
{
    InitAppInfo(m_MainAppInfo);
    m_AppInfoList.clear();
    m_bUninstallMode = HasUninstallSwitch(commandLine);
    ReadRootPath();
    if (m_bUninstallMode) {
        EnumInstalledApps();
        m_pOperation = new UnInstallOperation();
    } else {
        BuildInstallList(programFolder);
        m_pOperation = new InstallOperation();
    }
}

int CSetupManager::Execute(UnicodeString target, bool flag)
{
    LM_ASSERT(m_pOperation != nullptr);
    return m_pOperation->Execute(target, flag);
}

AnsiString CSetupManager::GetRootPath() const
{
    return m_RootPath;
}

void CSetupManager::SetRootPath(AnsiString rootPath)
{
    m_RootPath = rootPath;
}

bool CSetupManager::IsRootPathFixed() const
{
    return m_bRootPathFixed;
}

unsigned CSetupManager::GetAppCount() const
{
    return static_cast<unsigned>(m_AppInfoList.size());
}

_TESSERA_APP_INFOW CSetupManager::GetAppInfo(int index) const
{
    // Callers iterate below GetAppCount(); anything else is a call fault.
    LM_ASSERT(index >= 0 && static_cast<size_t>(index) < m_AppInfoList.size());
    return m_AppInfoList[static_cast<size_t>(index)];
}

_TESSERA_APP_INFOW CSetupManager::GetMainAppInfo() const
{
    return m_MainAppInfo;
}

void CSetupManager::ReadRootPath()
{
    // As every reader of a single value of the suite key, the catalogue
    // creates the key when it is missing.
    tarn::RegAccessor reg;
    reg.Open(HKEY_LOCAL_MACHINE, kSuiteRegKey, true, false);
    reg.Close();
    bool fixed = false;
    m_RootPath = WideToAnsi(SuiteInstallRootW(&fixed));
    m_bRootPathFixed = fixed;
}

void CSetupManager::BuildInstallList(const AnsiString& programFolder)
{
    m_AppInfoList.clear();
    ScanApplicationFolders(programFolder);
}

void CSetupManager::ScanApplicationFolders(const AnsiString& folder)
{
    tarn::WinDirTraverser walk;
    walk.Open(folder.c_str(), false);
    for (; !walk.IsDone(); walk.Next()) {
        const WIN32_FIND_DATAA* entry = walk.GetFindData();
        const char* name = entry->cFileName;
        if (tarn::IsDotEntry(name) || tarn::IsDotDotEntry(name))
            continue;
        if ((entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            continue;
        if (std::strcmp(name, kDrvResourceFolder) == 0 ||
            std::strcmp(name, kImageResourceFolder) == 0)
            continue;

        const std::string appFolder = folder + name;
        const std::wstring setupPath = AnsiToWide(appFolder + kAppSetupExe);

        _TESSERA_APP_INFOW info;
        InitAppInfo(info);
        if (!ReadAppSetupIni(appFolder + kAppSetupIni, info))
            continue;

        // The application's own library decides; one that does not load or
        // lacks "IsSupported" does not exclude it.
        bool supported = true;
        const std::string library =
            appFolder + kAppSetupFolder + WideToAnsi(FieldText(info.szIsSupported));
        if (HMODULE module = LoadLibraryA(library.c_str())) {
            auto isSupported =
                reinterpret_cast<IsSupportedProc>(GetProcAddress(module, kIsSupportedExport));
            auto displayName =
                reinterpret_cast<DisplayNameProc>(GetProcAddress(module, kDisplayNameExport));
            if (isSupported != nullptr)
                supported = isSupported();
            if (displayName != nullptr) {
                std::memset(info.szDisplayName, 0, sizeof(info.szDisplayName));
                displayName(info.szDisplayName);
                // The library is not ours: make sure the name ends in the field.
                info.szDisplayName[APP_INFO_TEXT_CHARS - 1] = L'\0';
            }
            FreeLibrary(module);
        }
        if (!supported)
            continue;

        // A path that would not fit whole is left empty rather than cut to
        // the path of some other file.
        if (setupPath.size() < APP_INFO_TEXT_CHARS)
            SetField(info.szSetupPath, setupPath);

        if (std::wcscmp(info.szName, kDashboardName) == 0) {
            // A code-unit comparison, as the suite has always compared them.
            if (std::wcscmp(info.szVersion, info.szInstalledVersion) >= 0)
                m_MainAppInfo = info;
            continue;
        }
        m_AppInfoList.push_back(info);
    }
}

bool CSetupManager::ReadAppSetupIni(const AnsiString& path, _TESSERA_APP_INFOW& info)
{
    if (!FileExistsA(path))
        return false;

    // A file that cannot be opened gives no record, as a missing one.
    lm::IniAccessor ini;
    if (!ini.Open(path.c_str()))
        return false;
    std::string text;
    int value = 0;

    ini.ReadString(kSection, kKeyName, "", text);
    SetField(info.szName, ConvertIniText(text));
    const std::string name = text;

    ini.ReadString(kSection, kKeyDisplayName, name.c_str(), text);
    SetField(info.szDisplayName, ConvertIniText(text));

    ini.ReadString(kSection, kKeyVersion, "", text);
    SetField(info.szVersion, ConvertIniText(text));

    ini.ReadString(kSection, kKeyIsSupported, "", text);
    SetField(info.szIsSupported, ConvertIniText(text));

    value = 0;
    ini.ReadInt(kSection, kKeyDowngradeNotify, 0, &value);
    info.bDowngradeNotify = value == 1 ? TRUE : FALSE;

    ini.ReadString(kSection, kKeyUUID, "", text);
    info.bHasUUID = ConvertIniText(text).empty() ? FALSE : TRUE;

    value = 0;
    ini.ReadInt(kSection, kKeyReboot, 0, &value);
    info.bReboot = value != 0 ? TRUE : FALSE;

    value = 0;
    ini.ReadInt(kSection, kKeyUninstallReboot, 0, &value);
    info.bUninstallReboot = value != 0 ? TRUE : FALSE;

    value = 0;
    ini.ReadInt(kSection, kKeyAppID, 0, &value);
    info.nAppID = value;

    ini.ReadString(kSection, kKeySize, "", text);
    info.dSize = ParseAppSize(ConvertIniText(text));

    ini.ReadString(kSection, kKeySetupIcon, "", text);
    SetField(info.szSetupIcon, ConvertIniText(text));

    // Installed version: from the installed copy of this file, found through
    // the application's sub-key.
    const std::string installed =
        ReadAppRegValue(WideToAnsi(FieldText(info.szName)), kAppSetupValue);
    if (installed.size() > 3) {
        const std::string installedIni = installed + kInstalledIniSuffix;
        lm::IniAccessor installedReader;
        if (FileExistsA(installedIni) && installedReader.Open(installedIni.c_str())) {
            installedReader.ReadString(kSection, kKeyVersion, "", text);
            SetField(info.szInstalledVersion, ConvertIniText(text));
        } else {
            SetField(info.szInstalledVersion, std::wstring());
        }
    }
    return true;
}

AnsiString CSetupManager::ReadAppRegValue(const AnsiString& appName, const AnsiString& valueName)
{
    const std::string keyPath = std::string(kSuiteRegKey) + appName;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return AnsiString();
    char buffer[MAX_BUFFER] = {};
    DWORD size = MAX_BUFFER;
    LONG rc = RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr,
                               reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // A value that fills the buffer to its last byte has no room for its end.
    if (rc != ERROR_SUCCESS || size >= MAX_BUFFER)
        return AnsiString();
    return AnsiString(buffer, strnlen(buffer, MAX_BUFFER));
}

void CSetupManager::ShowNotInstalledBox()
{
    ShowPlainBox(kNotInstalledText, kNotInstalledCaption);
}

void CSetupManager::EnumInstalledApps()
{
    HKEY suite = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteRegKey, 0, KEY_READ, &suite) != ERROR_SUCCESS) {
        ShowNotInstalledBox();
        std::exit(IsSilentRun() ? kExitNotInstalled : 0);
    }

    DWORD count = 0;
    if (RegQueryInfoKeyA(suite, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        count = 0;

    for (DWORD i = 0; i < count; ++i) {
        char name[kSubKeyNameChars] = {};
        DWORD nameChars = kSubKeyNameChars;
        if (RegEnumKeyExA(suite, i, name, &nameChars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            continue;

        std::string appSetup = ReadAppRegValue(name, kAppSetupValue);
        if (appSetup.empty())
            continue;
        if (ReadAppRegValue(name, kUninstallValue).empty())
            continue;

        if (appSetup.back() != '\\')
            appSetup += '\\';
        _TESSERA_APP_INFOW info;
        InitAppInfo(info);
        if (!ReadAppSetupIni(appSetup + kInstalledIniName, info))
            continue;

        if (std::wcscmp(info.szName, kDashboardName) == 0)
            m_MainAppInfo = info;
        else
            m_AppInfoList.push_back(info);
    }
    RegCloseKey(suite);
}

void CSetupManager::CopyInstallShieldSetupIni(int index)
{
    LM_ASSERT(index >= 0 && static_cast<size_t>(index) < m_AppInfoList.size());
    const std::wstring setupPath = FieldText(m_AppInfoList[static_cast<size_t>(index)].szSetupPath);
    const std::wstring folder = AppendBackslash(GetParentPath(setupPath));
    // A record without a setup path (uninstall mode) has no folder; the bare
    // file name would name a file in the current folder instead.
    if (folder.empty())
        return;
    const std::wstring source = folder + kSetupIniName;
    if (!FileExistsW(source))
        return;

    wchar_t programFiles[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT,
                                programFiles)))
        return;
    const std::wstring target = AppendBackslash(programFiles) + kInstallShieldSetupIni;
    CopyFileW(source.c_str(), target.c_str(), FALSE);
}
