#pragma once
// Text conversion through the ANSI code page and the program's own path,
// shared by every unit that needs them.

#include "SysTypes.h"

// Whole strings, embedded NULs included; CP_ACP both ways.
UnicodeString AnsiToWide(const AnsiString& text);
AnsiString WideToAnsi(const UnicodeString& text);

// Full path of the running program, however long it is; empty when the
// system gives none.
UnicodeString ProgramFileName();
// The running program's folder, with its trailing backslash; empty when the
// system gives none.
UnicodeString ProgramFolderW();

// The path up to and including its last backslash or drive colon.
UnicodeString ExtractFilePath(const UnicodeString& path);
