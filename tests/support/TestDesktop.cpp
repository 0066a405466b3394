#include "TestDesktop.h"

#include "TestJob.h"
#include "TestUtil.h"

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

// Starts the desktop's window process as Wine does when a program first
// needs the desktop's window, and waits until it serves the desktop. Wine
// waits only ten seconds for it and then gives the desktop a window of no
// process, on which no window can be made: on a busy machine, tests then got
// no paint, sent messages to no window and showed no box. It is given no
// standard handle, so that it holds no output of the runner's.
void StartDesktopProcess(std::wstring desktop)
{
    wchar_t windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    // Wine's own, the 64-bit one, as Wine starts it.
    std::wstring program = std::wstring(windows) + L"\\system32\\explorer.exe";
    std::wstring cmd = L"\"" + program + L"\" /desktop";
    STARTUPINFOW si = {sizeof(si)};
    si.lpDesktop = &desktop[0];
    si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi = {};
    PVOID redirection = nullptr;
    const BOOL unredirected = Wow64DisableWow64FsRedirection(&redirection);
    const BOOL started = CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0,
                                        nullptr, windows, &si, &pi);
    if (unredirected)
        Wow64RevertWow64FsRedirection(redirection);
    if (!started)
        return;
    // A bound only against a hang: a busy machine may take long to start it.
    WaitForInputIdle(pi.hProcess, kHangMs);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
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
    // from here on and so ends with this process.
    if (!JoinKillOnCloseJob()) {
        CloseDesktop(desk);
        return false;
    }
    std::wstring desktop = kWindowStation + name;
    StartDesktopProcess(desktop);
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
