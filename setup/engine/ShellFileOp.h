#pragma once
// Whole-folder copy through the shell's file operation, silent and without
// questions. Paths are narrow text in the ANSI code page: the program's own
// folders, which the start-up proved to survive it. (Deleting under the
// suite's folders is SuiteFolderRemoval's alone.)

// Copies everything inside `source` (files and sub-folders) into
// `destination`, creating the destination folder (one level) when missing;
// files of the same name are overwritten. True when the shell copied without
// error and without aborting.
bool CopyFolderContents(const char* source, const char* destination);
