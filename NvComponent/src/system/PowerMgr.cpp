/*
 * Restarts the computer by enabling a privilege in the process token, sending the request through
 * a replaceable function pointer and disabling the privilege again whether or not the request
 * succeeded. Both directions share SetPrivilege; off the NT platform that step is skipped and
 * counts as done.
 */
#include "PowerMgr.h"

namespace {

const char kShutdownPrivilege[] = "SeShutdownPrivilege";

bool SetPrivilege(const char* privilege, const char* system, bool enable)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    // Zero disables the privilege but leaves it in the token, so it can be enabled again.
    tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!LookupPrivilegeValueA(system, privilege, &tp.Privileges[0].Luid)) {
        CloseHandle(token);
        return false;
    }
    const BOOL adjusted = AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    // A privilege that the token does not hold still "succeeds" with
    // ERROR_NOT_ALL_ASSIGNED; only a clean last error means it was set.
    const DWORD error = GetLastError();
    // Closed only after the error is read, since CloseHandle may overwrite it.
    CloseHandle(token);
    return adjusted && error == ERROR_SUCCESS;
}

} // namespace

InitiateSystemShutdownFn pfnInitiateSystemShutdown = InitiateSystemShutdownA;

bool RebootSystem()
{
    if (!EnableShutdownPrivilege()) {
        DisableShutdownPrivilege();
        return false;
    }
    // This computer, no message, no delay, applications not forced to close, and a restart instead
    // of a power-off.
    const BOOL initiated = pfnInitiateSystemShutdown(nullptr, nullptr, 0, FALSE, TRUE);
    DisableShutdownPrivilege();
    return initiated != FALSE;
}

bool EnableShutdownPrivilege()
{
    return IsWinNT() ? EnablePrivilege(kShutdownPrivilege, nullptr) : true;
}

bool DisableShutdownPrivilege()
{
    return IsWinNT() ? DisablePrivilege(kShutdownPrivilege, nullptr) : true;
}

bool EnablePrivilege(const char* privilege, const char* system)
{
    return SetPrivilege(privilege, system, true);
}

bool DisablePrivilege(const char* privilege, const char* system)
{
    return SetPrivilege(privilege, system, false);
}

bool IsWinNT()
{
    OSVERSIONINFOA info{};
    // GetVersionExA fails unless the size is filled in first.
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}
