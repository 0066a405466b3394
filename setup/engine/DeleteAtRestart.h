#pragma once
// Removal of a folder tree that may hold files in use: the running program
// started from it, a library loaded from it. What cannot go now goes at the
// next restart of the computer. Paths are narrow text in the ANSI code page.

#include <string>

// Deletes `folder` (with or without a trailing backslash) and everything in
// it as far as it can; every file and folder that cannot be deleted now is
// scheduled for deletion at the next restart (MOVEFILE_DELAY_UNTIL_REBOOT),
// the contents of a folder before the folder itself. True when nothing is
// left now; false also for an empty text or a folder that does not exist.
bool DeleteTreeOrScheduleAtRestart(const std::string& folder);

// Removes `folder` when it exists and is empty; true when it was removed.
bool RemoveFolderWhenEmpty(const std::string& folder);
