#include "ChildCase.h"
#include "TestDesktop.h"
#include "TestJob.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Time a test's programs get to end by themselves after the test, before
// they count as left running.
const DWORD kLeftRunningGraceMs = 30000;

} // namespace

int main(int argc, char** argv)
{
    // No "program has stopped" dialogs: a crash must end the test, not wait.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const bool child = nvtest::IsChildCommandLine();
    int code = 0;
    // The runner's process hands the run over to a process on a desktop of
    // its own and ends with it; everything the run starts, the desktop's
    // window process included, is in its job and ends then too.
    if (!child && !nvtest::OnOwnDesktop() && nvtest::RunOnOwnDesktop(&code))
        return code;
    // The desktop's window process, which the runner's process started and
    // which serves the whole run of this process and of its child cases; it
    // is in the runner's process's job, not in the one below. A child case
    // loads nothing before its own code (some watch what the process loads).
    if (!child)
        GetDesktopWindow();
    // Before anything starts a process, child cases included.
    const bool guarded = nvtest::JoinKillOnCloseJob();
    if (nvtest::RunChildFromCommandLine(&code))
        return code;
    testing::InitGoogleMock(&argc, argv);
    if (guarded)
        nvtest::AddLeftRunningCheck(kLeftRunningGraceMs);
    return RUN_ALL_TESTS();
}
