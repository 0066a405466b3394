/*
 * Clears the suite's traces from the registry and the file system, and restarts the RPC service.
 * ResetSuiteState ignores the results of its deletions, so something already absent does not stop
 * the later steps. RestartComService polls the service manager through the two helpers, first
 * until the service has stopped and then until it runs, with a time limit on each wait.
 */
#include "SuiteState.h"

#include "SuiteKeyGuard.h"
#include "FolderLink.h"
#include "TestUtil.h"

#include <shlobj.h>
#include <windows.h>

namespace uitest {

const char kUninstallEntryPath[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";

namespace {

const wchar_t kRpcService[] = L"RpcSs";

// A failed query gives 0, which is none of the service states, so callers simply keep polling.
DWORD ServiceState(SC_HANDLE service, DWORD* pid)
{
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof(status), &needed))
        return 0;
    if (pid)
        *pid = status.dwProcessId;
    return status.dwCurrentState;
}

// Polls the service until it is in `state`, up to `ms`.
bool WaitServiceState(SC_HANDLE service, DWORD state, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (ServiceState(service, nullptr) == state)
            return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The state is tested first, so even `ms` 0 gets one look.
        if (GetTickCount() - start > ms)
            return false;
        Sleep(50);
    }
}

} // namespace

bool RestartComService()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceW(manager, kRpcService,
                                     SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP);
    bool running = false;
    if (service) {
        // Taken while the service runs, because a stopped service no longer reports a process id.
        DWORD pid = 0;
        if (ServiceState(service, &pid) == SERVICE_RUNNING) {
            // Asked to stop first; a service that does not stop is ended.
            SERVICE_STATUS status{};
            ControlService(service, SERVICE_CONTROL_STOP, &status);
            if (!WaitServiceState(service, SERVICE_STOPPED, 10000) && pid) {
                if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
                    TerminateProcess(process, 1);
                    // TerminateProcess only begins the ending, so the wait, which needs
                    // SYNCHRONIZE, sees it through.
                    WaitForSingleObject(process, nvtest::kHangMs);
                    CloseHandle(process);
                }
                WaitServiceState(service, SERVICE_STOPPED, nvtest::kHangMs);
            }
        }
        const DWORD start = GetTickCount();
        while (!running && GetTickCount() - start < nvtest::kHangMs) {
            const DWORD state = ServiceState(service, nullptr);
            running = state == SERVICE_RUNNING;
            // Start is requested only from the stopped state; pending states are waited out. A
            // start that fails leaves the service stopped and is tried again on the next round,
            // about 50 ms later.
            if (state == SERVICE_STOPPED)
                StartServiceW(service, 0, nullptr);
            if (!running)
                Sleep(50);
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return running;
}

std::string SpecialFolder(int csidl)
{
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    std::string s = path;
    // "C:\ProgramData" gains a backslash, while a drive root such as "C:\" already has one.
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

std::string SuiteDataFolder()
{
    return SpecialFolder(CSIDL_COMMON_APPDATA) + "NORVIK\\Tessera III\\";
}

std::string SuiteStartMenuFolder()
{
    return SpecialFolder(CSIDL_COMMON_PROGRAMS) + "NORVIK\\Tessera 3\\";
}

void ResetSuiteState()
{
    // RegDeleteKeyA refuses a key that has sub-keys, so the tree below it is deleted first.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSuiteKeyPath);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSuiteKeyPath);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUninstallEntryPath);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallEntryPath);
    nvtest::RemoveTree(nvtest::Widen(SuiteStartMenuFolder()));
    // A link left at the maker folder goes first, as a link: the data
    // folder's removal would otherwise reach through it.
    nvtest::RemoveFolderLink(nvtest::Widen(SpecialFolder(CSIDL_COMMON_APPDATA) + "NORVIK"));
    nvtest::RemoveTree(nvtest::Widen(SuiteDataFolder()));
}

} // namespace uitest
