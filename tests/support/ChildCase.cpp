/*
 * Runs registered functions in a second process of the same test executable and reports how that
 * process ended. Registration fills a table of names, which the child's main consults through
 * RunChildFromCommandLine. On the parent's side ChildProcess starts and waits for the child, and
 * RunChildWatched does so while a watcher answers its message boxes.
 */
#include "ChildCase.h"

#include <map>
#include <shellapi.h>

namespace nvtest {

namespace {
// The map is built on first use because registrations run from static initialisers of other source
// files, whose order is not defined; a namespace-level map might not exist yet.
std::map<std::string, ChildFn>& Cases()
{
    static std::map<std::string, ChildFn> cases;
    return cases;
}
const wchar_t kSwitch[] = L"--nv-child=";
} // namespace

bool RegisterChildCase(const char* name, ChildFn fn)
{
    Cases()[name] = std::move(fn);
    return true;
}

bool IsChildCommandLine()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return false;
    const bool child = argc > 1 && wcsncmp(argv[1], kSwitch, wcslen(kSwitch)) == 0;
    LocalFree(argv);
    return child;
}

bool RunChildFromCommandLine(int* exitCode)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return false;
    bool ran = false;
    const size_t n = wcslen(kSwitch);
    if (argc > 1 && wcsncmp(argv[1], kSwitch, n) == 0) {
        std::wstring w = argv[1] + n;
        std::string name(w.begin(), w.end());
        // An unknown name still counts as a child run and exits with 99. A known case gets the
        // whole argv, so its own arguments begin at argv[2].
        auto it = Cases().find(name);
        *exitCode = it == Cases().end() ? 99 : it->second(argc, argv);
        ran = true;
    }
    LocalFree(argv);
    return ran;
}

ChildProcess::~ChildProcess()
{
    if (m_pi.hProcess) {
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_pi.hProcess, 1);
        CloseHandle(m_pi.hProcess);
        CloseHandle(m_pi.hThread);
    }
}

bool ChildProcess::Start(const std::string& name, const std::wstring& extraArgs)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" " + kSwitch +
                       std::wstring(name.begin(), name.end());
    if (!extraArgs.empty())
        cmd += L" " + extraArgs;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    return CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &m_pi) != FALSE;
}

DWORD ChildProcess::Wait(DWORD ms)
{
    if (!m_pi.hProcess)
        return STILL_ACTIVE;
    if (WaitForSingleObject(m_pi.hProcess, ms) != WAIT_OBJECT_0) {
        TerminateProcess(m_pi.hProcess, 1);
        // TerminateProcess only requests the end, so this waits until the process is really gone.
        WaitForSingleObject(m_pi.hProcess, 5000);
        return STILL_ACTIVE;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

ChildOutcome RunChildWatched(const std::string& name, const std::wstring& extraArgs, DWORD ms)
{
    // The process id is not known before Start, so the watcher begins with 0, which matches no
    // window's process.
    MessageBoxWatcher watcher(0);
    ChildProcess child;
    if (!child.Start(name, extraArgs))
        return {STILL_ACTIVE, {}};
    watcher.SetPid(child.Pid());
    const DWORD code = child.Wait(ms);
    return {code, watcher.Boxes()};
}

} // namespace nvtest
