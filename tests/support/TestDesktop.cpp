#include "TestDesktop.h"

#include "TestJob.h"

#include <windows.h>

#include <string>

namespace nvtest {

namespace {

const wchar_t kNamePrefix[] = L"nvtest-";
const wchar_t kWindowStation[] = L"WinSta0\\";

std::wstring ThreadDesktopName()
{
    wchar_t name[256] = {};
    HDESK desk = GetThreadDesktop(GetCurrentThreadId());
    if (!desk || !GetUserObjectInformationW(desk, UOI_NAME, name, sizeof(name) - sizeof(wchar_t),
                                            nullptr))
        return std::wstring();
    return name;
}

// An inheritable copy of a standard handle, null when there is none.
HANDLE InheritableStdHandle(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (h && h != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    return copy;
}

} // namespace

bool OnOwnDesktop()
{
    return ThreadDesktopName().compare(0, wcslen(kNamePrefix), kNamePrefix) == 0;
}

bool RunOnOwnDesktop(int* exitCode)
{
    const std::wstring name = kNamePrefix + std::to_wstring(GetCurrentProcessId());
    // Inheritable: the new process takes it as the desktop of every thread.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HDESK desk = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, &inherit);
    if (!desk)
        return false;
    // Everything on the desktop, its window process included, is started
    // from the new process and so ends with this one.
    if (!JoinKillOnCloseJob()) {
        CloseDesktop(desk);
        return false;
    }
    std::wstring desktop = kWindowStation + name;
    STARTUPINFOW si = {sizeof(si)};
    si.lpDesktop = &desktop[0];
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = InheritableStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = InheritableStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = InheritableStdHandle(STD_ERROR_HANDLE);
    std::wstring cmd = GetCommandLineW();
    PROCESS_INFORMATION pi = {};
    SetThreadDesktop(desk);
    const bool started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &si, &pi) != FALSE;
    for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError})
        if (h)
            CloseHandle(h);
    if (!started) {
        CloseDesktop(desk);
        return false;
    }
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    *exitCode = static_cast<int>(code);
    return true;
}

} // namespace nvtest
