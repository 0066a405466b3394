// A stand-in for the Program Compatibility Assistant service "PcaSvc", for
// tests that install it into the Wine prefix (own-process service, demand
// start). Configuration and counters live in
// HKLM\SYSTEM\CurrentControlSet\Services\PcaSvc\Parameters:
//   StopDelayMs (DWORD, read)    time spent in STOP_PENDING after a stop
//   IgnoreStop (DWORD, read)     1: a stop control leaves it running
//   Starts, Stops, Interrogations (DWORD, written)  controls received (Wine
//                                answers interrogations itself)

#include <windows.h>

namespace {

// Runs as a service that counts the controls it gets in the registry and can delay or ignore a
// stop. WinMain hands its thread to the dispatcher, which calls Handler there, while ServiceMain
// runs on a second thread and sleeps on g_stopEvent until Handler sets it. Both threads report
// through g_status, guarded by g_lock.
const wchar_t kServiceName[] = L"PcaSvc";
const wchar_t kParametersKey[] = L"SYSTEM\\CurrentControlSet\\Services\\PcaSvc\\Parameters";

SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
SERVICE_STATUS g_status{};
HANDLE g_stopEvent = nullptr;
CRITICAL_SECTION g_lock;

DWORD ReadParameter(const wchar_t* name, DWORD def)
{
    DWORD value = def;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kParametersKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return def;
    return value;
}

// A missing key is created, and a missing or non-DWORD value counts as 0, so the first control
// after the settings are deleted writes 1.
void CountControl(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kParametersKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        value = 0;
    ++value;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void ReportState(DWORD state)
{
    EnterCriticalSection(&g_lock);
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    // Stop is accepted only while running, so the manager turns away a second stop during
    // STOP_PENDING.
    g_status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    g_status.dwWin32ExitCode = NO_ERROR;
    g_status.dwWaitHint = state == SERVICE_STOP_PENDING ? 10000 : 0;
    SetServiceStatus(g_statusHandle, &g_status);
    LeaveCriticalSection(&g_lock);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        CountControl(L"Stops");
        // Only the value 1 ignores the stop, which has been counted by then; RUNNING is reported
        // again.
        if (ReadParameter(L"IgnoreStop", 0) == 1) {
            ReportState(SERVICE_RUNNING);
            return NO_ERROR;
        }
        // Must precede SetEvent: once woken, ServiceMain could report STOPPED first and this late
        // STOP_PENDING would replace it.
        ReportState(SERVICE_STOP_PENDING);
        SetEvent(g_stopEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        CountControl(L"Interrogations");
        EnterCriticalSection(&g_lock);
        SetServiceStatus(g_statusHandle, &g_status);
        LeaveCriticalSection(&g_lock);
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, LPWSTR*)
{
    g_statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, Handler, nullptr);
    if (!g_statusHandle)
        return;
    // Must exist before RUNNING is reported, since from then on a stop may arrive and signal it.
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CountControl(L"Starts");
    ReportState(SERVICE_RUNNING);
    WaitForSingleObject(g_stopEvent, INFINITE);
    // Read only after the stop, so a delay set while the service runs still counts; 1200 keeps it
    // in STOP_PENDING for about 1.2 s.
    Sleep(ReadParameter(L"StopDelayMs", 0));
    ReportState(SERVICE_STOPPED);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    InitializeCriticalSection(&g_lock);
    wchar_t name[] = L"PcaSvc";
    SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    // Blocks until the service has stopped; fails, giving exit code 1, when the program was not
    // started by the service manager.
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
