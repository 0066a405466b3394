#pragma once
#include <windows.h>
#include <shellapi.h>

// Whole-folder copy through the shell's file operation, silent and without
// questions. Paths are narrow text in the ANSI code page: the program's own
// folders, which the start-up proved to survive it. (Deleting under the
// suite's folders is SuiteFolderRemoval's alone.)

// Copies everything inside `source` (files and sub-folders) into
// `destination`, creating the destination folder (one level) when missing;
// files of the same name are overwritten. True when the shell copied without
// error and without aborting.
// The copies take the rights of the folder they land in, never the
// source's: a distribution on a medium that ordinary users may write must not
// hand them the copy that the program list starts with administrator rights.
bool CopyFolderContents(const char* source, const char* destination);

// The shell's file operation that the copy calls. Only tests set it: Wine
// keeps no security descriptor, so which rights a copy takes is seen only in
// what the shell is asked.
extern int(WINAPI* g_ShellFileOperation)(LPSHFILEOPSTRUCTA op);
