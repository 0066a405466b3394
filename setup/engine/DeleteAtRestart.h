#pragma once
// Removal of a folder tree that may hold files in use: the running program
// started from it, a library loaded from it. What cannot go now goes at the
// next restart of the computer. Paths are narrow text in the ANSI code page.
// A link (junction or symbolic link) met on the way is removed as a link and
// never walked (FolderLinks.h); one that cannot be removed so is left, and
// never scheduled.

#include <string>
#include <vector>

// Deletes `folder` (with or without a trailing backslash) and everything in
// it as far as it can; every file and folder that cannot be deleted now is
// scheduled for deletion at the next restart (MOVEFILE_DELAY_UNTIL_REBOOT),
// the contents of a folder before the folder itself. True when nothing is
// left now; false also for an empty text or a folder that does not exist.
// The links that stay are added to `leftLinks` when given.
bool DeleteTreeOrScheduleAtRestart(const std::string& folder,
                                   std::vector<std::string>* leftLinks = nullptr);

// The same walk without scheduling anything: what cannot go now stays.
bool DeleteTreeNow(const std::string& folder, std::vector<std::string>* leftLinks = nullptr);

// Removes `folder` when it exists, is no link and is empty; true when it was
// removed.
bool RemoveFolderWhenEmpty(const std::string& folder);
