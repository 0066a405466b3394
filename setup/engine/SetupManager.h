#pragma once
// The application catalogue: the list of applications that one run of the
// setup program offers, built from the distribution folder (install mode) or
// from the suite's registry key (uninstall mode, "-u"), and the operation
// that installs or removes one of them.

#include "SetupOperation.h"
#include "SysTypes.h"

#include <windows.h>

#include <string>
#include <vector>

// Characters of every text field of the record, the terminating NUL included.
const int APP_INFO_TEXT_CHARS = 260;

// One application, a plain value type: copied whole and cleared whole.
struct _TESSERA_APP_INFOW {
    DWORD dwReserved;
    BOOL bReboot;
    BOOL bUninstallReboot;
    double dSize;  // MB
    int nAppID;
    wchar_t szReserved1[APP_INFO_TEXT_CHARS];
    wchar_t szName[APP_INFO_TEXT_CHARS];
    wchar_t szDisplayName[APP_INFO_TEXT_CHARS];
    wchar_t szVersion[APP_INFO_TEXT_CHARS];
    wchar_t szInstalledVersion[APP_INFO_TEXT_CHARS];
    wchar_t szIsSupported[APP_INFO_TEXT_CHARS];
    wchar_t szSetupIcon[APP_INFO_TEXT_CHARS];
    wchar_t szSetupPath[APP_INFO_TEXT_CHARS];
    wchar_t szReserved2[APP_INFO_TEXT_CHARS];
    BOOL bDowngradeNotify;
    BOOL bHasUUID;
};

// Sets every byte of the record to zero.
void InitAppInfo(_TESSERA_APP_INFOW& info);

class CSetupManager : public BasicSetupOperation {
public:
    // Reads the program's own command line and folder.
    CSetupManager();
    // The same catalogue for a given program folder (ending with a
    // backslash, ANSI code page) and command line (program name first), so
    // tests can build it on a folder of their own.
    CSetupManager(const AnsiString& programFolder, const UnicodeString& commandLine);
    ~CSetupManager() override;
    CSetupManager(const CSetupManager&) = delete;
    CSetupManager& operator=(const CSetupManager&) = delete;

    // Hands the call to the operation of the catalogue's mode.
    int Execute(UnicodeString target, bool flag) override;

    AnsiString GetRootPath() const;
    void SetRootPath(AnsiString rootPath);
    bool IsRootPathFixed() const;

    unsigned GetAppCount() const;
    // index from 0 to GetAppCount() - 1.
    _TESSERA_APP_INFOW GetAppInfo(int index) const;
    // All zero when the catalogue holds no dashboard application.
    _TESSERA_APP_INFOW GetMainAppInfo() const;

    // Copies the "Setup.ini" beside the record's setup program into the
    // InstallShield information folder; reports nothing.
    void CopyInstallShieldSetupIni(int index);

    // The plain box of an uninstall that finds nothing of the suite
    // installed (in a silent run, its line in the install log).
    static void ShowNotInstalledBox();

private:
    void Build(const AnsiString& programFolder, const UnicodeString& commandLine);
    void ReadRootPath();
    void BuildInstallList(const AnsiString& programFolder);
    void ScanApplicationFolders(const AnsiString& folder);
    bool ReadAppSetupIni(const AnsiString& path, _TESSERA_APP_INFOW& info);
    AnsiString ReadAppRegValue(const AnsiString& appName, const AnsiString& valueName);
    void EnumInstalledApps();

    _TESSERA_APP_INFOW m_MainAppInfo;
    std::vector<_TESSERA_APP_INFOW> m_AppInfoList;
    BasicSetupOperation* m_pOperation;
    bool m_bUninstallMode;
    AnsiString m_RootPath;
    bool m_bRootPathFixed;
};
