#pragma once
// The suite's two shortcuts in the Start menu of all users: the suite's main
// program in the install folder, and the setup copy in the suite data folder
// started in uninstall mode. Paths are narrow text in the ANSI code page.

#include <string>

class CShortCut {
public:
    // Both folders end with a backslash. Initialises COM on the calling
    // thread (and leaves it initialised), then writes both shortcuts.
    void Create(const std::string& installFolder, const std::string& dataFolder);
    // Deletes the suite's Start-menu folder, then the maker's folder when
    // nothing else is left in it (SuiteFolderRemoval.h); neither is created
    // for that. What is in use stays as it is; what was left and why goes to
    // the install log.
    void Remove();
    // Writes one shortcut file; a failure leaves it missing.
    void CreateLink(const std::string& linkPath, const std::string& target,
                    const std::string& description, const std::string& arguments);

    // Each folder getter creates its folder with all missing parents. Every
    // getter gives the empty text when the shell has no common Programs
    // folder.
    std::string GetMakerFolder();
    std::string GetSuiteFolder();
    std::string GetProductLinkPath();
    std::string GetUninstallLinkPath();
};
