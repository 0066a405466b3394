#pragma once
// Where the suite keeps its state: the suite's registry key under
// HKEY_LOCAL_MACHINE (32-bit view) and the suite data folder in the common
// application-data folder.

#include <string>

// The suite key, ending with a backslash so an application's name can be
// appended to reach its sub-key.
extern const char* const kSuiteRegKey;
extern const wchar_t* const kSuiteRegKeyW;

// The suite data folder: the common application-data folder, a backslash,
// "NORVIK\Tessera III\". Every call creates the folder with its missing
// parents and gives it with its trailing backslash; when the shell supplies
// no common application-data folder the result is empty and nothing is
// created. Narrow text is in the ANSI code page.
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
