#pragma once
// Child cases: code that must run in a process of its own (an assertion that
// ends the process, a state that must not leak into the test process). The
// test executable starts itself with "--nv-child=<name>"; its main runs the
// registered function and exits with its result.

#include <windows.h>

#include "MessageBoxWatcher.h"
#include "TestUtil.h"

#include <functional>
#include <string>
#include <vector>

namespace nvtest {

using ChildFn = std::function<int(int argc, wchar_t** argv)>;

bool RegisterChildCase(const char* name, ChildFn fn);
// True when the command line names a child case.
bool IsChildCommandLine();
// Called by main: runs the child case named on the command line, if any.
bool RunChildFromCommandLine(int* exitCode);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts this executable as the named child case, with extra arguments.
    bool Start(const std::string& name, const std::wstring& extraArgs = L"");
    DWORD Pid() const { return m_pi.dwProcessId; }
    // Exit code, or STILL_ACTIVE when it did not end within `ms` (then killed).
    DWORD Wait(DWORD ms = kHangMs);

private:
    PROCESS_INFORMATION m_pi{};
};

struct ChildOutcome {
    DWORD exitCode;
    std::vector<SeenBox> boxes;  // message boxes it showed, each answered with OK
};

// Runs the named child case to its end (killed after `ms`) while watching its
// message boxes.
ChildOutcome RunChildWatched(const std::string& name, const std::wstring& extraArgs = L"",
                             DWORD ms = kHangMs);

} // namespace nvtest

#define NV_CHILD_CASE(name)                                                              \
    static int nvChild_##name(int argc, wchar_t** argv);                                 \
    static const bool nvChildReg_##name = ::nvtest::RegisterChildCase(#name, nvChild_##name); \
    static int nvChild_##name([[maybe_unused]] int argc, [[maybe_unused]] wchar_t** argv)
