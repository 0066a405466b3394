#pragma once
// Where the suite keeps its state: the suite's registry key under
// HKEY_LOCAL_MACHINE (32-bit view), the suite data folder in the common
// application-data folder, and the install root.

#include <windows.h>

#include <string>

// The suite key, ending with a backslash so an application's name can be
// appended to reach its sub-key.
extern const char* const kSuiteRegKey;
extern const wchar_t* const kSuiteRegKeyW;

// The suite key's value that holds the install root of the last install.
extern const char* const kRootPathValue;

// The suite data folder: the common application-data folder, a backslash,
// "NORVIK\Tessera III\". Every call creates the folder with its missing
// parents and gives it with its trailing backslash; when the shell supplies
// no common application-data folder the result is empty and nothing is
// created. The maker's folder and the data folder are made with the suite's
// own descriptor, and an existing data folder gets it (FolderSecurity.h).
// Narrow text is in the ANSI code page.
std::string SuiteDataFolder();
std::wstring SuiteDataFolderW();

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
