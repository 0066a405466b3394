#include "ChildCase.h"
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
    // Wine's desktop process comes and goes with the programs that use it;
    // started now, before the job, it stays outside it and serves the whole
    // run of this process and of its child cases. A child case loads nothing
    // before its own code (some watch what the process loads).
    if (!nvtest::IsChildCommandLine())
        GetDesktopWindow();
    // Before anything starts a process, child cases included.
    const bool guarded = nvtest::JoinKillOnCloseJob();
    int code = 0;
    if (nvtest::RunChildFromCommandLine(&code))
        return code;
    testing::InitGoogleMock(&argc, argv);
    if (guarded)
        nvtest::AddLeftRunningCheck(kLeftRunningGraceMs);
    return RUN_ALL_TESTS();
}
