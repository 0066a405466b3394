#pragma once
// Whole-folder copy and delete through the shell's file operation, silent
// and without questions. Paths are narrow text in the ANSI code page.

// Copies everything inside `source` (files and sub-folders) into
// `destination`, creating the destination folder (one level) when missing;
// files of the same name are overwritten. True when the shell copied without
// error and without aborting.
bool CopyFolderContents(const char* source, const char* destination);

// Deletes `folder` with everything in it, not through the recycle bin. False
// at once for an empty text or a folder that does not exist. A link in the
// tree, or the folder itself being one, is removed as a link and never
// walked; what cannot go so stays, and the result is false.
bool DeleteFolder(const char* folder);
