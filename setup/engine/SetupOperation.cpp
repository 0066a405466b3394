#include "SetupOperation.h"

#include "FileStamp.h"
#include "IniAccess.h"
#include "InstallLog.h"
#include "ProcessLauncher.h"
#include "SuiteData.h"

#include <psapi.h>
#include <shellapi.h>

#include <cstdlib>

namespace {

const wchar_t kOpenVerb[] = L"Open";
const wchar_t kInstallSwitches[] = L"-s -f2";
const wchar_t kUninstallSwitches[] = L"-s -u ";
const wchar_t kRemoveAllSwitch[] = L"-removeall ";
const wchar_t kResponseFileSwitch[] = L"-f1";
const wchar_t kResponseFileName[] = L"setup.iss";
// Without "-f2" a setup writes its log beside its response file.
const wchar_t kResponseLogName[] = L"setup.log";
const char kResultSection[] = "ResponseResult";
const char kResultKey[] = "ResultCode";
const wchar_t kUninstallValue[] = L"Uninstall";
const wchar_t kServiceName[] = L"PcaSvc";
const wchar_t kUnknownProcessName[] = L"<unknown>";
const wchar_t kTraceFinishStop[] = L"Finish STOP";

const DWORD kMaxProcessIds = 1024;
const DWORD kPathChars = 260;

// Starts a program hidden through the shell; the process handle, null when
// the shell gave none, and false when the program could not be started.
bool ShellStartHidden(const std::wstring& file, const std::wstring& params, HANDLE* process)
{
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof(sei);
    // No error box from the shell: a start failure is reported by the result.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    sei.hwnd = nullptr;
    sei.lpVerb = kOpenVerb;
    sei.lpFile = file.c_str();
    sei.lpParameters = params.c_str();
    sei.lpDirectory = nullptr;
    sei.nShow = SW_HIDE;
    if (!ShellExecuteExW(&sei))
        return false;
    *process = sei.hProcess;
    return true;
}

// Waits for a started setup and gives its exit code; a setup started
// without a process handle has nothing to wait for and counts as ending well.
DWORD WaitAndClose(HANDLE process)
{
    DWORD exitCode = 0;
    if (!process)
        return exitCode;
    WaitAnsweringSentMessages(process, INFINITE);
    if (!GetExitCodeProcess(process, &exitCode))
        exitCode = 0;
    CloseHandle(process);
    return exitCode;
}

// 0, and the two "success, restart needed / started" codes of Windows
// setups; anything else (an error code, a crash's exception code) failed.
bool IsSuccessExitCode(DWORD code)
{
    return code == ERROR_SUCCESS || code == ERROR_SUCCESS_REBOOT_REQUIRED ||
           code == ERROR_SUCCESS_REBOOT_INITIATED;
}

// The setup's own verdict in its log: "ResultCode" of the last
// "[ResponseResult]" section (the newest, should a setup append). Setups of
// this kind write 0 for success and a negative number for each error. True
// only when such a result says the setup failed.
bool LogReportsFailure(const std::string& text)
{
    std::string code;
    return lm::LastIniTextValue(text, kResultSection, kResultKey, code) &&
           std::strtol(code.c_str(), nullptr, 10) < 0;
}

// What a log was before its setup ran, so that only a result this setup
// wrote is read: an earlier setup's result may still be in the file.
class SetupLogWatch {
public:
    explicit SetupLogWatch(const std::wstring& path)
        : m_path(path), m_before(ReadLogFile(path)), m_written(lm::StampOf(path))
    {
    }
    bool SetupReportedFailure() const
    {
        const std::string after = ReadLogFile(m_path);
        const bool written = after != m_before || lm::StampOf(m_path) != m_written;
        return written && LogReportsFailure(after);
    }

private:
    std::wstring m_path;
    std::string m_before;
    lm::FileStamp m_written;
};

bool IsSetupTempName(const std::wstring& name)
{
    return name.size() >= 11 && name.compare(0, 3, L"Set") == 0 &&
           name.compare(7, 4, L".tmp") == 0;
}

std::wstring ProcessName(HANDLE process)
{
    wchar_t name[kPathChars] = {};
    if (GetModuleBaseNameW(process, nullptr, name, kPathChars) == 0)
        return kUnknownProcessName;
    return name;
}

const wchar_t* StateName(DWORD state)
{
    switch (state) {
    case SERVICE_START_PENDING: return L"START_PENDING";
    case SERVICE_STOP_PENDING: return L"STOP_PENDING";
    case SERVICE_RUNNING: return L"RUNNING";
    case SERVICE_CONTINUE_PENDING: return L"CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return L"PAUSE_PENDING";
    case SERVICE_PAUSED: return L"PAUSED";
    default: return nullptr;
    }
}

} // namespace

SetupWaitTimes& SetupWaits()
{
    static SetupWaitTimes times;
    return times;
}

BasicSetupOperation::~BasicSetupOperation() = default;

InstallOperation::~InstallOperation() = default;

int InstallOperation::Execute(std::wstring target, bool /*flag*/)
{
    if (target.empty())
        return kSetupNotRun;
    StopCompatibilityService();
    return RunSetup(target);
}

int InstallOperation::RunSetup(const std::wstring& setupPath)
{
    const std::wstring logPath = InstallLogPath();
    std::wstring params = std::wstring(kInstallSwitches) + L"\"" + logPath + L"\"";
    const SetupLogWatch log(logPath);
    HANDLE process = nullptr;
    if (!ShellStartHidden(setupPath, params, &process))
        return kSetupNotRun;
    const DWORD exitCode = WaitAndClose(process);
    WaitSetupTempProcesses();
    // The setup's engine, a temporary process, writes the log; it has ended now.
    const bool failed = !IsSuccessExitCode(exitCode) || log.SetupReportedFailure();
    RestoreInstallLogLines();
    return failed ? kSetupFailed : kSetupDone;
}

UnInstallOperation::~UnInstallOperation() = default;

int UnInstallOperation::Execute(std::wstring target, bool flag)
{
    if (target.empty())
        return kSetupNotRun;
    StopCompatibilityService();
    return RunUninstall(target, flag);
}

int UnInstallOperation::RunUninstall(const std::wstring& appName, bool removeAll)
{
    std::wstring keyPath = std::wstring(kSuiteRegKeyW) + appName;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                      &key) != ERROR_SUCCESS)
        return kSetupNotRun;
    // One character more than offered, so the text always ends with a NUL.
    wchar_t value[kPathChars + 1] = {};
    DWORD bytes = kPathChars * sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key, kUninstallValue, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    // A value stored without its NUL that fills all 260 characters is as
    // overlong as one that does not fit.
    if (rc != ERROR_SUCCESS || value[kPathChars - 1] != L'\0')
        return kSetupNotRun;

    std::wstring program = value;
    std::wstring folder = program.substr(0, program.find_last_of(L"\\:") + 1);
    std::wstring responseFile = folder + kResponseFileName;
    std::wstring params = kUninstallSwitches;
    if (removeAll)
        params += kRemoveAllSwitch;
    params += std::wstring(kResponseFileSwitch) + L"\"" + responseFile + L"\"";

    const SetupLogWatch log(folder + kResponseLogName);
    HANDLE process = nullptr;
    if (!ShellStartHidden(program, params, &process))
        return kSetupNotRun;
    const DWORD exitCode = WaitAndClose(process);
    if (!WaitSetupTempProcesses())
        return kSetupTempProcessLeft;
    if (!IsSuccessExitCode(exitCode))
        return kSetupFailed;
    if (!WaitFileGone(responseFile))
        return kSetupResponseFileLeft;
    return log.SetupReportedFailure() ? kSetupFailed : kSetupDone;
}

bool WaitSetupTempProcesses()
{
    const SetupWaitTimes& waits = SetupWaits();
    Sleep(waits.tempFirstPause);
    for (;;) {
        DWORD ids[kMaxProcessIds] = {};
        DWORD bytes = 0;
        if (!EnumProcesses(ids, sizeof(ids), &bytes))
            return true;
        bool matched = false;
        for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
            if (ids[i] == 0)
                continue;
            HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, ids[i]);
            if (!process)
                continue;
            // A process that has already ended but is still listed is no
            // longer waited for; counting it would repeat passes without end.
            if (IsSetupTempName(ProcessName(process)) &&
                WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                matched = true;
                if (WaitAnsweringSentMessages(process, waits.tempProcessLimit) != WAIT_OBJECT_0) {
                    CloseHandle(process);
                    return false;
                }
            }
            CloseHandle(process);
        }
        if (!matched)
            return true;
    }
}

bool WaitFileGone(const std::wstring& path)
{
    const SetupWaitTimes& waits = SetupWaits();
    DWORD tests = 0;
    while (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        Sleep(waits.fileGonePoll);
        if (++tests >= waits.fileGoneTests)
            return false;
    }
    return true;
}

int StopCompatibilityService()
{
    const SetupWaitTimes& waits = SetupWaits();
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager)
        return 0;
    SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS);
    // When no stop control reaches the service there is no state to wait
    // for: the loop below ends at once.
    SERVICE_STATUS status{};
    status.dwCurrentState = SERVICE_STOPPED;
    if (service)
        ControlService(service, SERVICE_CONTROL_STOP, &status);
    for (DWORD waited = 0; status.dwCurrentState != SERVICE_STOPPED && waited < waits.serviceLimit;
         waited += waits.servicePass) {
        ControlService(service, SERVICE_CONTROL_INTERROGATE, &status);
        if (const wchar_t* name = StateName(status.dwCurrentState))
            OutputDebugStringW(name);
        Sleep(waits.servicePass);
    }
    OutputDebugStringW(kTraceFinishStop);
    Sleep(waits.serviceFinish);
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return 1;
}

int StartCompatibilityService()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager)
        return 0;
    if (SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS)) {
        StartServiceW(service, 0, nullptr);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return 1;
}
