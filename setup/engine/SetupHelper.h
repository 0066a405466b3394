#pragma once
// What follows the applications' own setups: after an install, the copy of
// the distribution folder into the suite data folder, the Start-menu
// shortcuts and the uninstall registration; after an uninstall of every
// application, their removal together with the suite's registry key. The
// registration follows only a copy that succeeded (its uninstaller must
// exist); the other steps run whatever the one before them did. Links met in
// the data folder or on its path are removed as links, never walked. The
// folders are handed in as narrow text: the program's own, which the start-up
// proved to survive the ANSI code page; they are turned into wide text once,
// here.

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

    // Both folders end with a backslash. False when the distribution could
    // not be copied into the data folder: nothing is then registered and no
    // shortcut made.
    bool InstallComplete(std::string installFolder, std::string dataFolder);
    // The install log goes with the data folder: it is retired first
    // (InstallLog.h), and what the run still has to say goes to the standard
    // error. True when the data folder's removal left entries in place and
    // said which: a run in its window tells its user, who sees no standard
    // error.
    bool UninstallComplete(std::string dataFolder);

    // Copies everything in the running program's folder into `destination`;
    // false when the copy failed or was refused (a link on the destination's
    // path or inside it, a program folder the ANSI code page cannot name).
    bool CopySetupFolder(const std::string& destination);
    // Deletes `folder` with everything in it, and the maker's folder above it
    // when nothing else is left there (SuiteFolderRemoval.h); what is in use
    // (the running program started from it) goes at the next restart, the
    // maker's folder after it. What it left and why goes to the install log
    // (or where the log's lines go once it is retired); `leftSaid`, when
    // given, is set to whether such lines were said and something of the
    // folder is still there.
    // True when nothing of it is left now.
    bool DeleteSetupFolder(const std::string& folder, bool* leftSaid = nullptr);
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
