#pragma once
// What follows the applications' own setups: after an install, the copy of
// the distribution folder into the suite data folder, the Start-menu
// shortcuts and the uninstall registration; after an uninstall of every
// application, their removal together with the suite's registry key. No step
// reports to the caller; each runs whatever the one before it did.

#include <windows.h>

#include <string>

class CRegUnInstall;
class CShortCut;

class CSetupHelper {
public:
    CSetupHelper();
    ~CSetupHelper();
    CSetupHelper(const CSetupHelper&) = delete;
    CSetupHelper& operator=(const CSetupHelper&) = delete;

    // Both folders end with a backslash.
    void InstallComplete(std::string installFolder, std::string dataFolder);
    void UninstallComplete(std::string dataFolder);

    // Copies everything in the running program's folder into `destination`.
    void CopySetupFolder(const std::string& destination);
    // Deletes `folder` with everything in it; what is in use (the running
    // program started from it) goes at the next restart.
    void DeleteSetupFolder(const std::string& folder);
    void DeleteProductKey();

private:
    CRegUnInstall* m_pRegUnInstall;
    CShortCut* m_pShortCut;
};

// Deletes `subKey` of `root` with all its sub-keys (32-bit registry view).
// True when the key is gone or was never there; false when a sub-key could
// not be opened or deleted (the keys above it then stay), for an empty path
// and for a path that does not fit the 520-character key buffer.
bool DeleteRegistryTree(HKEY root, const char* subKey);
