#pragma once
// Setup.exe of a folder started as a user or the system's program list
// starts it, with that folder as its current folder; the program and every
// process it starts are ended together when the test ends, whatever its
// outcome.

#include <windows.h>

#include <string>

namespace nvtest {
class MessageBoxWatcher;
}

namespace uitest {

class ProgramRun {
public:
    // `stdErrFile`, when given, receives the program's standard error.
    ProgramRun(const std::wstring& folder, const std::wstring& args,
               const std::wstring& stdErrFile = std::wstring());
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return m_pi.hProcess != nullptr; }
    DWORD Pid() const { return m_pi.dwProcessId; }
    bool Running() const
    {
        return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT;
    }
    // Exit code, STILL_ACTIVE when it did not end within `ms`.
    DWORD Wait(DWORD ms) const;
    // What runs in the program's job and the windows each shows, for the
    // message of a test that waited in vain.
    std::string Describe() const;

private:
    HANDLE m_job = nullptr;
    PROCESS_INFORMATION m_pi = {};
};

// Points the standard error of a process about to be started at `file`,
// made anew and inheritable: the handle to close once the process is
// started; INVALID_HANDLE_VALUE (and `si` unchanged) when no file is given.
HANDLE RedirectStandardError(const std::wstring& file, STARTUPINFOW* si);

// Runs the Setup.exe of `folder` to its end, its boxes watched by `watcher`
// when given; its exit code, STILL_ACTIVE when it did not end within `ms`
// (it is then ended), 0xFFFFFFFF when it did not start.
DWORD RunSetupToEnd(const std::wstring& folder, const std::wstring& args,
                    nvtest::MessageBoxWatcher* watcher, DWORD ms,
                    const std::wstring& stdErrFile = std::wstring());

} // namespace uitest
