#pragma once
// The one place that deletes under the suite's folders (the data folder and
// its maker's folder under ProgramData, the suite's Start-menu folder and its
// maker's folder), now or at the next restart of the computer.
//
// The program runs elevated, and every user may write in the data folder, so
// the removal works on the real names and through handles only
// (FolderHandles.h): each folder is opened once, relative to the folder above
// it, checked through its handle to be the folder that was listed and no
// link, and its entries are listed and removed through or relative to that
// handle (SetFileInformationByHandle with FileDispositionInfo, which Wine 8
// carries out as well). A link is never walked: it goes only through a handle
// shown to be the link itself, which Wine cannot give, so there it stays. A
// folder or file that changed between the listing and the open is left. Each
// of these is reported. A name is joined to a path only to schedule what is
// in use for the restart, and only when it stays inside its folder
// (NameJoinsInside); the schedule names only files found in use and folders
// checked this way, never a link, and only below folders of the walk that are
// the administrators' own (their owner read through their handles). Every
// request for the restart goes through RestartSchedule.h.

#include "FolderHandles.h"

#include <string>
#include <vector>

// What becomes of what cannot be removed now (a file held open, the running
// program started from the folder).
enum class InUse {
    Stays,           // left as it is
    GoesAtRestart    // scheduled for deletion at the next restart
};

struct FolderRemoval {
    bool gone = false;                // nothing of the folder is left now
    std::vector<std::wstring> lines;  // what was left and why, one line each
};

// Removes the suite's `folder`, which lies in the maker's folder `maker`
// (both with or without trailing backslashes), with everything in it; then
// the maker's folder when nothing else is in it. The maker's folder is never
// left to the restart: an emptied one that waits for the suite's folder
// stays. What is gone now takes its pending deletions at the restart with it
// (GoesAtRestart), those of earlier runs too. The folders from `maker` down to
// `folder` are reached one below the other (ReachFolder): a link or a change
// on that path stops the removal there, and the link itself is removed when
// the system can. `gone` is true also when the folder did not exist.
FolderRemoval RemoveSuiteFolder(const std::wstring& maker, const std::wstring& folder, InUse inUse);

// Removes the entry listed as `entry` in the folder open at `parent` now,
// with everything in it, as the removal above does (a link as a link only;
// nothing is scheduled for the restart); `parentShown` names that folder in
// the lines. True when it is gone.
bool RemoveListedEntry(HANDLE parent, const FolderEntry& entry, const std::wstring& parentShown,
                       std::vector<std::wstring>* lines);

// Schedules the file `name` of the suite's `folder` (in `maker`, reached as
// above) for deletion at the next restart, when it is a file of that folder
// and no link, and its name stays inside it. True when the system took the
// request.
bool RemoveSuiteFileAtRestart(const std::wstring& maker, const std::wstring& folder,
                              const std::wstring& name);

// Called between a folder's listing and the opening of one of its folders,
// with the listed folder's path and the entry's name. Only tests set it: the
// swap of a folder for a link in that moment cannot be timed from outside.
extern void (*g_BetweenListingAndOpen)(const std::wstring& folder, const std::wstring& name);
