/*
 * Gets running tools out of the way in three stages: messages posted to tool windows, termination
 * of the processes behind windows still found, and a scan of the process list. The tables below
 * drive the stages; the first two find their targets by window class and title, the last by image
 * name. Only the scan's answer reaches the caller of CloseSuiteTools, and failures in the earlier
 * stages are passed over.
 */
#include "SuiteTools.h"

#include <psapi.h>

#include <cwchar>

const SuiteToolExitRequest SuiteToolExitRequests[3] = {
    {"TMainForm", "TesseraIIIAtlas", WM_ATLAS_EXIT},
    {"TMainForm", "LuxShortCut", WM_LUX_EXIT},
    {"TMainForm", "Glimra", WM_GLIMRA_EXIT},
};

const SuiteToolWindow SuiteToolWindows[6] = {
    {"TMainForm", "TesseraIIIAtlas"},
    {"TMainForm", "LuxShortCut"},
    {"TMainForm", "Glimra"},
    {"TMainForm", "RavelAwayMode"},
    {"Qt5QWindowToolSaveBits", "NvPowerBar"},
    {"", "Ventello"},
};

const SuiteToolProcess SuiteToolProcesses[2] = {
    {L"Tessera3.exe", stWaitForEnd},
    {L"LuxShortcut.exe", stRefuse},
};

namespace {

const DWORD kTerminatedExitCode = 9;
const DWORD kMaxProcessIds = 1024;
const DWORD kModuleNameChars = 260;
const wchar_t kUnknownModule[] = L"<unknown>";

void RequestToolExits()
{
    for (const SuiteToolExitRequest& req : SuiteToolExitRequests) {
        HWND hwnd = FindWindowA(req.className, req.title);
        if (!hwnd)
            continue;
        // Posting returns at once, so the pause after it is the tool's time to exit by itself
        // before the termination stage. With all three windows present the pauses add up to 9
        // seconds.
        PostMessageA(hwnd, req.message, 0, 0);
        Sleep(kSuiteToolExitPauseMs);
    }
}

const SuiteToolProcess* FindSuiteProcess(const wchar_t* imageName)
{
    for (const SuiteToolProcess& p : SuiteToolProcesses) {
        if (wcscmp(p.imageName, imageName) == 0)
            return &p;
    }
    return nullptr;
}

// False when a process of the suite still runs, or when the processes cannot
// be listed at all.
bool CheckSuiteProcesses()
{
    DWORD ids[kMaxProcessIds] = {};
    DWORD bytes = 0;
    if (!EnumProcesses(ids, sizeof(ids), &bytes))
        return false;
    const DWORD count = bytes / sizeof(DWORD);
    for (DWORD i = 0; i < count && i < kMaxProcessIds; ++i) {
        if (ids[i] == 0)
            continue;
        wchar_t name[kModuleNameChars];
        // Keeps the name a valid string when the module lookup fails; it matches no table entry,
        // so such a process is passed over.
        wcscpy(name, kUnknownModule);
        HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, ids[i]);
        // A process that cannot be opened is skipped and does not count against the result.
        if (!process)
            continue;
        // The first module is the program's image; a process whose modules
        // this 32-bit program cannot read (a 64-bit one) keeps "<unknown>".
        HMODULE first = nullptr;
        DWORD needed = 0;
        if (EnumProcessModules(process, &first, sizeof(first), &needed))
            GetModuleBaseNameW(process, first, name, kModuleNameChars);
        const SuiteToolProcess* tool = FindSuiteProcess(name);
        if (tool && tool->treatment == stWaitForEnd) {
            // The wait starts anew for each matching process, and one that ends in time lets the
            // scan go on.
            if (WaitForSingleObject(process, kSuiteMainProgramWaitMs) != WAIT_OBJECT_0) {
                CloseHandle(process);
                return false;
            }
        } else if (tool && tool->treatment == stRefuse) {
            CloseHandle(process);
            return false;
        }
        CloseHandle(process);
    }
    return true;
}

} // namespace

bool TerminateWindowProcess(const char* className, const char* title)
{
    HWND hwnd = FindWindowA(className, title);
    if (!hwnd)
        return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process)
        return false;
    // This starts the termination without waiting for it, so the process may still exist for a
    // moment after the return.
    TerminateProcess(process, kTerminatedExitCode);
    CloseHandle(process);
    return true;
}

bool TerminateSuiteTools()
{
    for (const SuiteToolWindow& w : SuiteToolWindows)
        TerminateWindowProcess(w.className, w.title);
    return true;
}

bool TMainFormChecks::CloseSuiteTools()
{
    // Requests go first because termination gives a tool no chance to clean up.
    RequestToolExits();
    TerminateSuiteTools();
    return CheckSuiteProcesses();
}
