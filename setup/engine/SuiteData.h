#pragma once
// Where the suite keeps its state: the suite's registry key under
// HKEY_LOCAL_MACHINE (32-bit view), the suite data folder in the common
// application-data folder, and the install root.

#include "FolderCheck.h"
#include "FolderHandles.h"

#include <windows.h>

#include <string>
#include <vector>

// The suite key, ending with a backslash so an application's name can be
// appended to reach its sub-key.
extern const char* const kSuiteRegKey;
extern const wchar_t* const kSuiteRegKeyW;

// The suite key's value that holds the install root of the last install.
extern const char* const kRootPathValue;

// The suite data folder held for a step that writes into it, copies into it,
// runs from it or registers it: while this lives nobody can rename or delete
// the data folder or its maker's folder, so the folder that was made or
// secured is the one the step's paths reach.
class HeldSuiteDataFolder {
public:
    // With its trailing backslash; empty when there is none to use.
    const std::wstring& Path() const { return m_path; }

private:
    friend HeldSuiteDataFolder HoldSuiteDataFolder();
    std::wstring m_path;
    FileHandle m_maker;
    FileHandle m_folder;
};

// Makes or reaches the suite data folder: the common application-data
// folder, a backslash, "NORVIK\Tessera III\", with its missing parents. The
// maker's folder and the data folder are made with the suite's own
// descriptor; an existing maker's folder must be one its owner and rights
// let be used, and an existing data folder is given the descriptor, and the
// first time the process reaches it everything below it is made the
// Administrators' own (SuiteTreeSecurity.h). Held, or empty when the shell
// supplies no common application-data folder (nothing is created then) or
// the folder is refused: from the first refusal on, the process never uses
// the data folder again (SuiteDataFolderRefusal).
HeldSuiteDataFolder HoldSuiteDataFolder();

// The same path, not held; for what only names the folder. Narrow text is in
// the ANSI code page.
std::string SuiteDataFolder();
std::wstring SuiteDataFolderW();

// Why the data folder was refused when it was made or reached; problem
// kFolderFine while it never was.
FolderRefusal SuiteDataFolderRefusal();

// What securing an existing data folder removed from it, one line each;
// taken once.
std::vector<std::wstring> TakeDataFolderSecuringLines();

// Forgets the refusal and the secured tree, as a new process would start.
// Only tests call it, between the cases of one table.
void ForgetSuiteDataFolderState();

// The same paths without creating anything: for the checks that must come
// before anything is written.
std::wstring SuiteDataFolderPathW();
std::wstring SuiteMakerDataFolderW();

// The maker's folder that holds the suite data folder: the common
// application-data folder, a backslash, "NORVIK\", with its trailing
// backslash; not created. Empty when the shell supplies no common
// application-data folder.
std::string SuiteMakerDataFolder();

// The maker's folder in `base` (the common application-data folder, Program
// Files, the common Programs folder of the Start menu): `base`, a backslash
// unless it ends with one, "NORVIK" and a backslash.
std::wstring MakerFolderIn(const std::wstring& base);

// The install root in a folder the user picked: the folder, a backslash
// unless it ends with one, "Tessera III" and a backslash.
std::wstring InstallRootIn(const std::wstring& parent);

// The install root as the catalogue takes it: the suite key's "RootPath"
// when it is not empty (then `fixed` is set), else the Program Files folder
// followed by "NORVIK\Tessera III\"; empty when neither is known. Nothing is
// created.
std::wstring SuiteInstallRootW(bool* fixed = nullptr);

// The shell's folder query (SHGetFolderPathW). Only tests set it: a Wine
// prefix always has a common application-data folder.
extern HRESULT(WINAPI* g_ShellFolderPath)(HWND owner, int csidl, HANDLE token, DWORD flags,
                                          LPWSTR path);
