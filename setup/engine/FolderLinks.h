#pragma once
// Links met on the way to the suite's folders and inside them. The program
// runs elevated; a junction or symbolic link found in or above one of the
// suite's folders may have been made by an ordinary user to point at
// anything: nothing is written or copied through one, and the removal
// (SuiteFolderRemoval.h) walks none. Paths are wide, as the names are on
// disk; every level is found in its folder's listing and opened relative to
// that folder's handle (FolderHandles.h).

#include <string>

// True when the folder tree (without following links) holds a link, or a
// folder that changed between being listed and being opened.
bool TreeHoldsLink(const std::wstring& folder);

// The first of `base` and the folders below it down to `folder` (both with
// or without a trailing backslash; `folder` lies inside `base`) that is a
// link, or that changed between being listed and being opened, without its
// trailing backslash; empty when none is. Folders that do not exist are no
// link. For a `folder` outside `base`, only `folder` itself is looked at.
std::wstring FirstLinkOnPath(const std::wstring& base, const std::wstring& folder);
