#pragma once
// Links met by the suite's deletions and copies. The program runs elevated;
// a junction or symbolic link found in or above one of the suite's folders
// may have been made by an ordinary user to point at anything. A link is
// therefore removed as a link and never walked, and nothing is copied
// through one. Paths are narrow text in the ANSI code page.

#include <windows.h>

#include <string>
#include <vector>

// A junction or symbolic link (by its file attributes).
bool IsLinkAttr(DWORD attr);
bool IsLink(const std::string& path);

// Removes the link at `path` itself, never what it points to. The link is
// removed only through a handle that is shown to be the link and not its
// target; a system that cannot open the link itself (Wine opens the
// target) leaves it, and the result is false. Never scheduled for the
// restart: what the system would remove then is not known now.
bool RemoveLinkOnly(const std::string& path);

// True when the folder tree (without following links) holds a link.
bool TreeHoldsLink(const std::string& folder);

// The first of `base` and the folders below it down to `folder` (both with
// or without a trailing backslash; `folder` lies inside `base`) that is a
// link, without its trailing backslash; empty when none is. Folders that do
// not exist are no link.
std::string FirstLinkOnPath(const std::string& base, const std::string& folder);
