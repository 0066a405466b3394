/*
 * Starts a folder's Setup.exe inside a job object, so that ending the job also ends the processes
 * it started. The constructor creates the job, starts the program suspended, assigns it and only
 * then lets it run. Wait and Describe read the process and job handles, which the destructor
 * releases after ending what still runs. RunSetupToEnd wraps this life cycle in one call, and
 * RedirectStandardError prepares the startup data for any process.
 */
#include "ProgramRun.h"

#include "MessageBoxWatcher.h"
#include "TestUtil.h"

#include <tlhelp32.h>

#include <vector>

namespace uitest {

ProgramRun::ProgramRun(const std::wstring& folder, const std::wstring& args,
                       const std::wstring& stdErrFile)
{
    m_job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // Closing the last handle to the job ends every process still in it.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (m_job)
        SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits,
                                sizeof(limits));
    std::wstring cmd = L"\"" + folder + L"Setup.exe\" " + args;
    STARTUPINFOW si = {sizeof(si)};
    const HANDLE err = RedirectStandardError(stdErrFile, &si);
    // Suspended, the program cannot start a child before it is in the job; such a child would stay
    // outside it.
    const BOOL started =
        CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, err != INVALID_HANDLE_VALUE,
                       CREATE_SUSPENDED, nullptr, folder.c_str(), &si, &m_pi);
    if (err != INVALID_HANDLE_VALUE)
        CloseHandle(err);
    if (!started) {
        // A null hProcess is what Started, Running, Wait and the destructor take as not started.
        m_pi = {};
        return;
    }
    if (m_job)
        AssignProcessToJobObject(m_job, m_pi.hProcess);
    ResumeThread(m_pi.hThread);
}

HANDLE RedirectStandardError(const std::wstring& file, STARTUPINFOW* si)
{
    if (file.empty())
        return INVALID_HANDLE_VALUE;
    // The TRUE makes the handle inheritable, without which the child could not use it.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    const HANDLE err = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // This flag makes all three handles count, so input and output are filled with the parent's
    // own.
    si->dwFlags |= STARTF_USESTDHANDLES;
    si->hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si->hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si->hStdError = err;
    return err;
}

ProgramRun::~ProgramRun()
{
    if (m_pi.hProcess) {
        // Ends the program itself even when no job could be made; closing the job below ends the
        // rest.
        TerminateProcess(m_pi.hProcess, 1);
        WaitForSingleObject(m_pi.hProcess, 5000);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }
    if (m_job)
        CloseHandle(m_job);
}

DWORD ProgramRun::Wait(DWORD ms) const
{
    DWORD code = STILL_ACTIVE;
    if (m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, ms) == WAIT_OBJECT_0)
        GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

namespace {

// Passed through EnumWindows as the LPARAM; Proc appends each visible top-level window of pid to
// text.
struct WindowList {
    DWORD pid;
    std::wstring text;
    static BOOL CALLBACK Proc(HWND hwnd, LPARAM lp)
    {
        auto* list = reinterpret_cast<WindowList*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        // TRUE continues the enumeration; FALSE would stop it at the first foreign window.
        if (owner != list->pid || !IsWindowVisible(hwnd))
            return TRUE;
        wchar_t name[64] = {};
        wchar_t title[128] = {};
        GetClassNameW(hwnd, name, 64);
        GetWindowTextW(hwnd, title, 128);
        list->text += std::wstring(L" [") + name + L" \"" + title + L"\"]";
        return TRUE;
    }
};

std::wstring ImageName(DWORD pid)
{
    // Stays "?" when the snapshot fails or the process is already gone.
    std::wstring name = L"?";
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return name;
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry))
        if (entry.th32ProcessID == pid)
            name = entry.szExeFile;
    CloseHandle(snap);
    return name;
}

} // namespace

std::string ProgramRun::Describe() const
{
    std::vector<DWORD> pids;
    // The system structure ends in an array of one id; the 63 after it give room for 64.
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[63];
    } ids = {};
    ids.list.NumberOfAssignedProcesses = 64;
    if (m_job && QueryInformationJobObject(m_job, JobObjectBasicProcessIdList, &ids,
                                           sizeof(ids), nullptr))
        for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i)
            pids.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
    // Without a usable job list, the program itself is still described while it runs.
    if (pids.empty() && Running())
        pids.push_back(m_pi.dwProcessId);
    // Tells of Setup.exe alone: "ended;" may be followed by children that outlive it.
    std::wstring text = Running() ? L"running:" : L"ended;";
    for (DWORD pid : pids) {
        WindowList windows{pid, std::wstring()};
        EnumWindows(&WindowList::Proc, reinterpret_cast<LPARAM>(&windows));
        text += L" " + ImageName(pid) + L"(" + std::to_wstring(pid) + L")" + windows.text;
    }
    return nvtest::Narrow(text);
}

DWORD RunSetupToEnd(const std::wstring& folder, const std::wstring& args,
                    nvtest::MessageBoxWatcher* watcher, DWORD ms, const std::wstring& stdErrFile)
{
    // Leaving this function destroys program, so after a timeout it and its children are ended.
    ProgramRun program(folder, args, stdErrFile);
    if (!program.Started())
        return 0xFFFFFFFF;
    if (watcher)
        watcher->SetPid(program.Pid());
    return program.Wait(ms);
}

} // namespace uitest
