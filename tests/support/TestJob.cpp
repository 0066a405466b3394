#include "TestJob.h"

namespace nvtest {

namespace {

HANDLE g_job = nullptr;

std::wstring ImageOf(DWORD pid)
{
    std::wstring name = L"?";
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return name;
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        name = path;
        name = name.substr(name.find_last_of(L"\\/") + 1);
    }
    CloseHandle(process);
    return name;
}

} // namespace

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
    std::vector<char> buf(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 1024 * sizeof(ULONG_PTR));
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buf.data());
    if (!QueryInformationJobObject(g_job, JobObjectBasicProcessIdList, list,
                                   static_cast<DWORD>(buf.size()), nullptr))
        return left;
    for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
        const DWORD pid = static_cast<DWORD>(list->ProcessIdList[i]);
        if (pid != GetCurrentProcessId())
            left.push_back({pid, ImageOf(pid)});
    }
    return left;
}

std::vector<JobProcess> EndJobProcessesLeft(DWORD ms)
{
    const DWORD start = GetTickCount();
    std::vector<JobProcess> left = JobProcessesLeft();
    while (!left.empty() && GetTickCount() - start < ms) {
        Sleep(50);
        left = JobProcessesLeft();
    }
    for (const JobProcess& p : left) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.pid)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
    }
    return left;
}

} // namespace nvtest
