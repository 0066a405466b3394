#include "SetupOperation.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const wchar_t kService[] = L"PcaSvc";
const wchar_t kParameters[] = L"SYSTEM\\CurrentControlSet\\Services\\PcaSvc\\Parameters";

DWORD Parameter(const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kParameters, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

void SetParameter(const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kParameters, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

DWORD ServiceState()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, kService, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    if (!service || !QueryServiceStatus(service, &status))
        status.dwCurrentState = 0;
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return status.dwCurrentState;
}

bool WaitForState(DWORD state, DWORD ms)
{
    for (DWORD waited = 0; waited < ms; waited += 100) {
        if (ServiceState() == state)
            return true;
        Sleep(100);
    }
    return ServiceState() == state;
}

// Collects this process's debugger output lines through the system's
// DBWIN buffer, as a debug monitor does.
class DebugTraceMonitor {
public:
    DebugTraceMonitor()
    {
        m_bufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
        m_dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
        m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                       L"DBWIN_BUFFER");
        m_view = m_mapping ? static_cast<const char*>(
                                 MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 4096))
                           : nullptr;
        if (m_bufferReady && m_dataReady && m_view)
            m_thread = std::thread([this] { Run(); });
    }
    ~DebugTraceMonitor()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_view)
            UnmapViewOfFile(m_view);
        for (HANDLE h : {m_mapping, m_dataReady, m_bufferReady})
            if (h)
                CloseHandle(h);
    }
    bool Active() const { return m_thread.joinable(); }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    void Run()
    {
        SetEvent(m_bufferReady);
        while (!m_stop) {
            if (WaitForSingleObject(m_dataReady, 50) != WAIT_OBJECT_0)
                continue;
            DWORD pid = *reinterpret_cast<const DWORD*>(m_view);
            std::string text(m_view + sizeof(DWORD), strnlen(m_view + sizeof(DWORD), 4000));
            if (pid == GetCurrentProcessId()) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_lines.push_back(text);
            }
            SetEvent(m_bufferReady);
        }
    }

    HANDLE m_bufferReady = nullptr, m_dataReady = nullptr, m_mapping = nullptr;
    const char* m_view = nullptr;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::thread m_thread;
};

long long TimeMs(int (*fn)())
{
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, fn());
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
}

void ClearParameters()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kParameters);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kParameters);
}

// Ends every process of the stand-in's program in the prefix: one whose case
// was killed keeps running, since the service manager started it outside the
// test's job.
void EndStandInProcesses()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"PcaSvc.exe") != 0)
            continue;
        if (HANDLE process =
                OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, nvtest::kHangMs);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
}

bool WaitStopped(SC_HANDLE service, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED)
            return true;
        if (GetTickCount() - start >= ms)
            return false;
        Sleep(50);
    }
}

// Ends the service's process, whatever a case left: a stop that the
// stand-in honours now (its settings are cleared first), else the end of the
// process. Wine's manager refuses a second stop after an ignored one and
// keeps reporting a service whose process was ended as running, so only the
// delete that follows is waited for, never the stopped state.
void StopForGood(SC_HANDLE service)
{
    ClearParameters();
    if (!WaitStopped(service, 0)) {
        SERVICE_STATUS status{};
        if (!ControlService(service, SERVICE_CONTROL_STOP, &status) ||
            !WaitStopped(service, 5000))
            EndStandInProcesses();
    }
    // The stop counted itself; no case may see that.
    ClearParameters();
}

// Removes the service, stopped first, and waits until the manager has
// dropped it. True when it is gone.
bool RemoveService()
{
    bool gone = false;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < nvtest::kHangMs) {
        SC_HANDLE service = OpenServiceW(manager, kService, SERVICE_ALL_ACCESS);
        if (!service) {
            gone = GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
            if (gone)
                break;
            // Marked for delete already: it goes once its process has.
            EndStandInProcesses();
            Sleep(50);
            continue;
        }
        StopForGood(service);
        DeleteService(service);
        CloseServiceHandle(service);
        Sleep(50);
    }
    CloseServiceHandle(manager);
    ClearParameters();
    return gone;
}

// The stand-in "PcaSvc" installed into the prefix for each test, with the
// program's own waits (500 ms passes, at most 2000 ms, 500 ms at the end).
class CompatibilityServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = SetupWaits();
        SetupWaits() = SetupWaitTimes();
        // A case killed half-way left the service as it was, maybe running.
        ASSERT_TRUE(RemoveService());
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(nullptr, manager);
        std::wstring binary = L"\"" + nvtest::ExeDir() + L"PcaSvc.exe\"";
        SC_HANDLE service = CreateServiceW(
            manager, kService, L"Program Compatibility Assistant Service", SERVICE_ALL_ACCESS,
            SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, binary.c_str(),
            nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, service) << "error " << GetLastError();
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        m_installed = true;
    }

    void TearDown() override
    {
        SetupWaits() = m_saved;
        if (m_installed)
            RemoveService();
    }

    void StartRunning() { ASSERT_TRUE(enginetest::StartServiceAndWait(kService, nvtest::kHangMs)); }

    SetupWaitTimes m_saved;
    bool m_installed = false;
};

} // namespace

TEST_F(CompatibilityServiceTest, StopWaitsWhileTheServiceIsStopping)
{
    SetParameter(L"StopDelayMs", 1200);
    StartRunning();
    DebugTraceMonitor traces;
    ASSERT_TRUE(traces.Active());
    long long took = TimeMs(StopCompatibilityService);
    EXPECT_TRUE(WaitForState(SERVICE_STOPPED, nvtest::kHangMs));
    EXPECT_EQ(1u, Parameter(L"Stops"));
    // Passes of 500 ms, each tracing the state it found, until the stopped
    // state shows (which traces nothing), then the last 500 ms.
    auto lines = traces.Lines();
    ASSERT_GE(lines.size(), 3u);
    ASSERT_LE(lines.size(), 5u);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ("STOP_PENDING", lines[i]);
    EXPECT_EQ("Finish STOP", lines.back());
    EXPECT_GE(took, 500 * static_cast<long long>(lines.size()));
    EXPECT_LT(took, nvtest::kHangMs);
}

TEST_F(CompatibilityServiceTest, StopGivesUpAfterFourPasses)
{
    SetParameter(L"IgnoreStop", 1);
    StartRunning();
    DebugTraceMonitor traces;
    ASSERT_TRUE(traces.Active());
    long long took = TimeMs(StopCompatibilityService);
    std::vector<std::string> expected = {"RUNNING", "RUNNING", "RUNNING", "RUNNING",
                                         "Finish STOP"};
    EXPECT_EQ(expected, traces.Lines());
    EXPECT_GE(took, 2500);
    EXPECT_LT(took, nvtest::kHangMs);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    SetParameter(L"IgnoreStop", 0);
}

TEST_F(CompatibilityServiceTest, StopOfAStoppedServiceMakesNoPass)
{
    DebugTraceMonitor traces;
    ASSERT_TRUE(traces.Active());
    long long took = TimeMs(StopCompatibilityService);
    EXPECT_EQ(std::vector<std::string>{"Finish STOP"}, traces.Lines());
    EXPECT_GE(took, 500);
    EXPECT_LT(took, nvtest::kHangMs);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), ServiceState());
}

TEST_F(CompatibilityServiceTest, StartRunsTheServiceAgainAndToleratesARunningOne)
{
    StartRunning();
    EXPECT_EQ(1u, Parameter(L"Starts"));
    EXPECT_EQ(1, StopCompatibilityService());
    ASSERT_TRUE(WaitForState(SERVICE_STOPPED, nvtest::kHangMs));
    EXPECT_EQ(1, StartCompatibilityService());
    EXPECT_TRUE(WaitForState(SERVICE_RUNNING, nvtest::kHangMs));
    EXPECT_EQ(2u, Parameter(L"Starts"));
    EXPECT_EQ(1, StartCompatibilityService());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
}

TEST_F(CompatibilityServiceTest, EmptyTargetLeavesTheServiceAlone)
{
    StartRunning();
    InstallOperation install;
    UnInstallOperation uninstall;
    EXPECT_EQ(0, install.Execute(L"", false));
    EXPECT_EQ(0, uninstall.Execute(L"", true));
    EXPECT_EQ(0u, Parameter(L"Stops"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    // A name that resolves to nothing still stops the service first.
    EXPECT_EQ(0, uninstall.Execute(L"NvTestNoSuchApp", false));
    EXPECT_EQ(1u, Parameter(L"Stops"));
}

TEST(CompatibilityServiceMissing, StopEndsAtOnceWithoutTheService)
{
    SetupWaitTimes saved = SetupWaits();
    SetupWaits() = SetupWaitTimes();
    ASSERT_TRUE(RemoveService());
    DebugTraceMonitor traces;
    ASSERT_TRUE(traces.Active());
    long long took = TimeMs(StopCompatibilityService);
    // No stop control reached a service: only the final pause remains.
    EXPECT_EQ(std::vector<std::string>{"Finish STOP"}, traces.Lines());
    EXPECT_GE(took, 500);
    EXPECT_LT(took, nvtest::kHangMs);
    EXPECT_EQ(1, StartCompatibilityService());
    SetupWaits() = saved;
}
