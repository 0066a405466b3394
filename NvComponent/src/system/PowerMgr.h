#pragma once
// Restart of the computer, with the shutdown privilege enabled in the
// process token only for the request.

#include <windows.h>

// Asks Windows to restart at once; true when the restart was initiated.
bool RebootSystem();

bool EnableShutdownPrivilege();
bool DisableShutdownPrivilege();
// Enable or disable a privilege in the process token; false also when the
// token does not hold the privilege.
bool EnablePrivilege(const char* privilege, const char* system);
bool DisablePrivilege(const char* privilege, const char* system);
bool IsWinNT();

// The system's restart request. Tests point it at a recorder, since the real
// call would restart the machine that runs them; nothing else changes it.
typedef BOOL(WINAPI* InitiateSystemShutdownFn)(LPSTR machine, LPSTR message, DWORD timeout,
                                                BOOL forceAppsClosed, BOOL rebootAfterShutdown);
extern InitiateSystemShutdownFn pfnInitiateSystemShutdown;
