#include "ChildCase.h"
#include "TestJob.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Time a test's programs get to end by themselves after the test, before
// they count as left running.
const DWORD kLeftRunningGraceMs = 30000;

// After each test: a process the test started and did not end fails that
// test, and is ended so that it cannot disturb the next one.
class LeftRunningCheck : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        const auto left = nvtest::EndJobProcessesLeft(kLeftRunningGraceMs);
        if (left.empty())
            return;
        std::string names;
        for (const nvtest::JobProcess& p : left)
            names += " " + std::to_string(p.pid) + ":" +
                     std::string(p.image.begin(), p.image.end());
        // Listeners hear of a test's end in reverse order, so this failure
        // still reaches the printer's report of the test.
        ADD_FAILURE() << "left running after the test:" << names;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // No "program has stopped" dialogs: a crash must end the test, not wait.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Before anything starts a process, child cases included.
    const bool guarded = nvtest::JoinKillOnCloseJob();
    int code = 0;
    if (nvtest::RunChildFromCommandLine(&code))
        return code;
    testing::InitGoogleMock(&argc, argv);
    if (guarded)
        testing::UnitTest::GetInstance()->listeners().Append(new LeftRunningCheck);
    return RUN_ALL_TESTS();
}
