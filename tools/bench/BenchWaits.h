#pragma once
// Force-included into the benchmark's build of the program (never into the
// shipped one): every pause, every start of and wait for a child process and
// every activation of a local COM server becomes a pair of timing marks, so
// the benchmark can tell the program's own time from the waits the design
// mandates, the child programs and the COM activation.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>

namespace nvbench {

inline void Mark(const char* tag, unsigned long value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "nvbench %s %lu", tag, value);
    OutputDebugStringA(text);
}

inline void MarkedSleep(DWORD ms)
{
    Mark("pause+", ms);
    ::Sleep(ms);
    Mark("pause-", ms);
}

// Only waits that can block for a process count; a thread handle or a poll
// (no time) is the program's own business.
inline DWORD MarkedWait(HANDLE handle, DWORD ms)
{
    if (ms == 0 || GetProcessId(handle) == 0)
        return ::WaitForSingleObject(handle, ms);
    Mark("child+", GetProcessId(handle));
    const DWORD result = ::WaitForSingleObject(handle, ms);
    Mark("child-", GetProcessId(handle));
    return result;
}

inline HRESULT MarkedCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                      LPVOID* object)
{
    if (context != CLSCTX_LOCAL_SERVER)
        return ::CoCreateInstance(clsid, outer, context, iid, object);
    Mark("com+", 0);
    const HRESULT hr = ::CoCreateInstance(clsid, outer, context, iid, object);
    Mark("com-", 0);
    return hr;
}

// Starting a child program counts with the child.
inline BOOL MarkedCreateProcessA(LPCSTR app, LPSTR cmd, LPSECURITY_ATTRIBUTES pa,
                                 LPSECURITY_ATTRIBUTES ta, BOOL inherit, DWORD flags, LPVOID env,
                                 LPCSTR dir, LPSTARTUPINFOA si, LPPROCESS_INFORMATION pi)
{
    Mark("child+", 0);
    const BOOL ok = ::CreateProcessA(app, cmd, pa, ta, inherit, flags, env, dir, si, pi);
    Mark("child-", 0);
    return ok;
}

inline BOOL MarkedShellExecuteExW(SHELLEXECUTEINFOW* info)
{
    Mark("child+", 0);
    const BOOL ok = ::ShellExecuteExW(info);
    Mark("child-", 0);
    return ok;
}

} // namespace nvbench

#define Sleep(ms) nvbench::MarkedSleep(ms)
#define WaitForSingleObject(h, ms) nvbench::MarkedWait((h), (ms))
#define CreateProcessA(...) nvbench::MarkedCreateProcessA(__VA_ARGS__)
#define ShellExecuteExW(info) nvbench::MarkedShellExecuteExW(info)
#define CoCreateInstance(c, o, x, i, p) nvbench::MarkedCoCreateInstance((c), (o), (x), (i), (p))
