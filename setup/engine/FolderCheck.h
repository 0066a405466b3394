#pragma once
// The folders the program must use, checked at its start before anything is
// written: the program's own folder, the suite data folder and the install
// root; and a destination the user picks. The program hands them on as text
// in the ANSI code page (to the shell's copy, to the setups, to the
// registry); a name that code page cannot hold would reach them as another
// path. The data folder is also refused when it is reached through a link at
// or below the maker's folder, where the elevated program would write and
// delete wherever that link points, and when it or the maker's folder
// belongs to an account that could change what the program list starts with
// an administrator's rights (FolderSecurity.h).

#include "FolderSecurity.h"

#include <string>

enum FolderProblem {
    kFolderFine,
    kFolderNotInCodePage,  // the name does not survive the ANSI code page
    kFolderThroughLink,    // a link lies on the folder's path
    kFolderForeignOwner,   // the folder belongs to another account
    kFolderOpenToOthers,   // its rights let other accounts change it
    kFolderNotUsable,      // no folder can be made or opened there (a file, say)
    kFolderEntryNotSecured // an entry inside can neither be secured nor removed
};

struct FolderRefusal {
    FolderProblem problem = kFolderFine;
    std::wstring folder;    // the folder refused, with its trailing backslash
    std::wstring link;      // for kFolderThroughLink: the link on its path
    std::wstring entry;     // for kFolderEntryNotSecured: that entry
    // The data folder (where the install log lies) is refused, whichever
    // folder is named: nothing may be written there.
    bool logFolderRefused = false;
    // Refused during a run, after its first steps: not everything is as it
    // was before the start.
    bool duringRun = false;
};

// A refusal of `problem` naming `folder` (given a trailing backslash).
FolderRefusal Refused(FolderProblem problem, const std::wstring& folder);

// The problem of a suite folder judged `verdict`; kFolderFine when it may be
// used.
FolderProblem ProblemOf(FolderVerdict verdict);

// True when the text converts to the ANSI code page and back unchanged.
bool SurvivesAnsiCodePage(const std::wstring& text);

// The first refused folder, in the order: program folder, data folder (its
// name, a link on its path, then the owners of the maker's folder and of
// itself, and the rights of the maker's folder), install root.
FolderRefusal CheckSuiteFolders(const std::wstring& programFolder);

// An install root that the user picked, checked as the install root at the
// start: its name only; a link on its path is the administrator's choice.
FolderRefusal CheckPickedInstallRoot(const std::wstring& root);

// Why the folder is refused, and what to do: for the refusal at the start,
// or for a folder that was picked (`picked`). In the language chosen, with
// English where the language files cannot be read.
std::wstring FolderRefusalText(const FolderRefusal& refusal, bool picked = false);
