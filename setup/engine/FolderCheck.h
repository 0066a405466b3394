#pragma once
// The folders the program must use, checked at its start before anything is
// written: the program's own folder, the suite data folder and the install
// root. The program hands them on as text in the ANSI code page (to the
// shell's copy, to the setups, to the registry); a name that code page cannot
// hold would reach them as another path. The data folder is also refused
// when it is reached through a link at or below the maker's folder: the
// elevated program would write and delete wherever that link points.

#include <string>

enum FolderProblem {
    kFolderFine,
    kFolderNotInCodePage,  // the name does not survive the ANSI code page
    kFolderThroughLink     // a link lies at or below the maker's folder
};

struct FolderRefusal {
    FolderProblem problem = kFolderFine;
    std::wstring folder;    // the folder refused, with its trailing backslash
    std::wstring link;      // for kFolderThroughLink: the link on its path
    bool dataFolder = false;  // the refused folder is the suite data folder
};

// The running program's folder, with its trailing backslash; empty when the
// system does not give it.
std::wstring ProgramFolderW();

// True when the text converts to the ANSI code page and back unchanged.
bool SurvivesAnsiCodePage(const std::wstring& text);

// The install root as the catalogue takes it: the suite key's "RootPath",
// else Program Files followed by "NORVIK\Tessera III\"; empty when neither
// is known. Nothing is created.
std::wstring SuiteInstallRootW();

// The first refused folder, in the order: program folder, data folder,
// install root.
FolderRefusal CheckSuiteFolders(const std::wstring& programFolder);

// What the user or the log is told: which folder, and why.
std::wstring FolderRefusalText(const FolderRefusal& refusal);
