#pragma once
// Everything below an existing data folder made the Administrators' own
// before anything in it is used. A data folder made by an earlier version of
// the program had ProgramData's rights, which let every user add files and
// folders below it; the elevated program later runs the driver installers
// from there, loads what they load and decodes its pictures. So each entry
// below it is reached through the handles of the removal's walk (each level
// opened once, relative to the one above, never through a link): an entry of
// another account (or whose owner cannot be read), one that cannot be
// opened to be secured, and a link are removed (a link as a link) through
// the one removal (SuiteFolderRemoval.h); every other entry gets the
// Administrators as owner and only the rights it inherits from the data
// folder (FolderSecurity.h).

#include <windows.h>

#include <string>
#include <vector>

struct TreeSecuring {
    std::vector<std::wstring> lines;  // what was removed, and why, one line each
    std::wstring refused;  // the first entry that could be neither secured nor removed
    bool Secured() const { return refused.empty(); }
};

// Secures everything below the folder open at `folder` (with list and
// traverse access), which `shown` names in the lines; stops at the first
// entry that can be neither secured nor removed.
TreeSecuring SecureTreeBelow(HANDLE folder, const std::wstring& shown);
