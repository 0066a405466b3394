/*
 * Runs a test case in a second copy of the test executable, placed in a temporary folder so that
 * the case finds only the files put beside it. The constructor makes the copy, CopyFromBin adds
 * files around it, and RunChild hands its path to RunChildAt, which starts the child and waits for
 * it. Nothing here checks the result of the copy, so ask Ready before running a child.
 */
#include "ProgramFolder.h"

#include "MessageBoxWatcher.h"
#include "ProgramRun.h"

namespace uitest {

ProgramFolder::ProgramFolder() : m_bReady(false)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    m_exe = m_dir.Path() + L"probe.exe";
    m_bReady = CopyFileW(self, m_exe.c_str(), FALSE) != FALSE;
}

bool ProgramFolder::CopyFromBin(const std::wstring& binRelative, const std::wstring& asName) const
{
    std::wstring target = Path() + asName;
    // Path() ends in a backslash, so a cut is always found; CopyFileW makes no folders, so those
    // in asName must exist first.
    size_t cut = target.find_last_of(L'\\');
    nvtest::MakeDirs(target.substr(0, cut));
    return CopyFileW((nvtest::ExeDir() + binRelative).c_str(), target.c_str(), FALSE) != FALSE;
}

DWORD ProgramFolder::RunChild(const std::string& caseName, const std::wstring& args, DWORD ms,
                              nvtest::MessageBoxWatcher* watcher,
                              const std::wstring& stdErrFile) const
{
    return RunChildAt(m_exe, caseName, args, ms, watcher, stdErrFile);
}

DWORD RunChildAt(const std::wstring& exe, const std::string& caseName, const std::wstring& args,
                 DWORD ms, nvtest::MessageBoxWatcher* watcher, const std::wstring& stdErrFile)
{
    std::wstring cmd = L"\"" + exe + L"\" --nv-child=" + nvtest::Widen(caseName);
    if (!args.empty())
        cmd += L" " + args;
    const std::wstring folder = exe.substr(0, exe.find_last_of(L'\\') + 1);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    const HANDLE err = RedirectStandardError(stdErrFile, &si);
    PROCESS_INFORMATION pi{};
    // Handles are inherited only when standard error is redirected.
    const BOOL started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr,
                                        err != INVALID_HANDLE_VALUE, 0, nullptr, folder.c_str(),
                                        &si, &pi);
    if (err != INVALID_HANDLE_VALUE)
        CloseHandle(err);
    if (!started)
        return STILL_ACTIVE;
    if (watcher)
        watcher->SetPid(pi.dwProcessId);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        // The code of a killed child is not read, so the caller still gets STILL_ACTIVE.
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace uitest
