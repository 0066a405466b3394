/*
 * Puts the test process into a job object that kills its members on close, and uses the job's
 * member list to find programs a test left behind. JoinKillOnCloseJob has to succeed first: it
 * sets g_job, and without it JobProcessesLeft returns an empty list. EndJobProcessesLeft polls
 * that list for a grace period and terminates what remains. The listener that AddLeftRunningCheck
 * installs calls it after each test and turns a non-empty result into a failure of that test.
 */
#include "TestJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

namespace nvtest {

namespace {

HANDLE g_job = nullptr;

// The programs Wine runs in the background of a prefix; the harness knows
// the same list.
const wchar_t* const kWinePrograms[] = {
    L"services.exe", L"winedevice.exe", L"plugplay.exe", L"explorer.exe", L"rpcss.exe",
    L"svchost.exe",  L"conhost.exe",    L"wineboot.exe", L"start.exe",    L"rundll32.exe"};

std::wstring Lowered(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// A process that cannot be opened, for instance because it has just ended, keeps the image "?" and
// an empty path. IsWineProgram says no to an empty path, so such a process still counts as left
// running.
JobProcess ProcessOf(DWORD pid)
{
    JobProcess p{pid, L"?", L""};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return p;
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        p.path = path;
        p.image = p.path.substr(p.path.find_last_of(L"\\/") + 1);
    }
    CloseHandle(process);
    return p;
}

class LeftRunningCheck : public testing::EmptyTestEventListener {
public:
    explicit LeftRunningCheck(DWORD graceMs) : m_graceMs(graceMs) {}

private:
    void OnTestEnd(const testing::TestInfo&) override
    {
        const auto left = EndJobProcessesLeft(m_graceMs);
        if (left.empty())
            return;
        std::string names;
        for (const JobProcess& p : left)
            names += " " + std::to_string(p.pid) + ":" +
                     std::string(p.image.begin(), p.image.end());
        // Listeners hear of a test's end in reverse order, so this failure
        // still reaches the printer's report of the test.
        ADD_FAILURE() << "left running after the test:" << names;
    }

    DWORD m_graceMs;
};

} // namespace

bool IsWineProgram(const std::wstring& path)
{
    wchar_t windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    // The trailing backslash is part of the prefix, so a sibling such as C:\windows2 does not pass
    // for C:\windows.
    const std::wstring folder = Lowered(std::wstring(windows) + L"\\");
    const std::wstring lowered = Lowered(path);
    if (lowered.compare(0, folder.size(), folder) != 0)
        return false;
    const std::wstring name = lowered.substr(lowered.find_last_of(L'\\') + 1);
    return std::find_if(std::begin(kWinePrograms), std::end(kWinePrograms),
                        [&name](const wchar_t* p) { return name == p; }) !=
           std::end(kWinePrograms);
}

bool JoinKillOnCloseJob()
{
    if (g_job)
        return true;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // A process already in a job (a child case of a test) gets a job nested in
    // its parent's, so its own children end with it too.
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits)) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        // Closing the job ends nothing here, as this process did not become a member.
        CloseHandle(job);
        return false;
    }
    // Held, never closed: the end of this process closes it.
    g_job = job;
    return true;
}

std::vector<JobProcess> JobProcessesLeft()
{
    std::vector<JobProcess> left;
    if (!g_job)
        return left;
    // The structure itself ends in an array of one id; the extra bytes make room for 1024 more.
    std::vector<char> buf(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 1024 * sizeof(ULONG_PTR));
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buf.data());
    if (!QueryInformationJobObject(g_job, JobObjectBasicProcessIdList, list,
                                   static_cast<DWORD>(buf.size()), nullptr))
        return left;
    for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
        const DWORD pid = static_cast<DWORD>(list->ProcessIdList[i]);
        // This process is a member of its own job. Listing it would make EndJobProcessesLeft
        // terminate the test run.
        if (pid == GetCurrentProcessId())
            continue;
        const JobProcess p = ProcessOf(pid);
        if (!IsWineProgram(p.path))
            left.push_back(p);
    }
    return left;
}

std::vector<JobProcess> EndJobProcessesLeft(DWORD ms)
{
    const DWORD start = GetTickCount();
    std::vector<JobProcess> left = JobProcessesLeft();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 0x20, which is 32 ms.
    while (!left.empty() && GetTickCount() - start < ms) {
        Sleep(50);
        left = JobProcessesLeft();
    }
    for (const JobProcess& p : left) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.pid)) {
            TerminateProcess(process, 1);
            // TerminateProcess only starts the ending; the wait keeps the process from reaching
            // into the next test.
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
    }
    return left;
}

void AddLeftRunningCheck(DWORD graceMs)
{
    // The listener list owns the object from here on and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new LeftRunningCheck(graceMs));
}

} // namespace nvtest
