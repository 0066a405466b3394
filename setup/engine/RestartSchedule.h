#pragma once
// Every request of the program for the next restart of the computer: the
// deletions it asks the system to carry out then, and their withdrawal.
//
// The system keeps the requests by path in "PendingFileRenameOperations"
// (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, REG_MULTI_SZ of
// source and target pairs, "\??\" before the source, an empty target for a
// deletion) and carries them out at the boot, following every link on the
// way. A pending deletion below a folder that is gone would delete whatever
// an ordinary user puts there under that name before the restart, so what the
// program removes now takes its pending deletions with it.

#include <windows.h>

#include <string>

// Where the system keeps the requests: the key under HKEY_LOCAL_MACHINE and
// its value.
extern const wchar_t kRestartListKey[];
extern const wchar_t kRestartListValue[];

// Asks the system to delete `path` at the next restart. True when the system
// took the request.
bool DeleteAtRestart(const std::wstring& path);

// Withdraws every pending deletion whose source is `folder` (with or without
// trailing backslashes) or lies in it, letters compared in either case and a
// level ending at a separator; every other pair stays, in its order, and the
// value goes when nothing is left. True when none of those is pending
// afterwards (also when nothing was).
bool WithdrawDeletionsIn(const std::wstring& folder);

// The system's call that takes a request for the restart. Only tests set it:
// under Wine an administrator's request is always taken, so a refusal cannot
// be made there.
extern BOOL(WINAPI* g_MoveFileAtRestart)(LPCWSTR existing, LPCWSTR newName, DWORD flags);
