// The guard that keeps tests from leaving programs running: every process a
// test starts, and every process those start, ends with the test process.
#include "ChildCase.h"
#include "TestJob.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

NV_CHILD_CASE(job_sleeper)
{
    Sleep(120000);
    return 0;
}

// Starts a sleeper, writes its process id into the file named by the last
// argument, and sleeps until it is killed.
NV_CHILD_CASE(job_starter)
{
    nvtest::ChildProcess sleeper;
    if (!sleeper.Start("job_sleeper"))
        return 2;
    nvtest::WriteFileBytes(argv[argc - 1], std::to_string(sleeper.Pid()));
    Sleep(120000);
    return 0;
}

namespace {

bool Contains(const std::vector<nvtest::JobProcess>& list, DWORD pid)
{
    return std::any_of(list.begin(), list.end(),
                       [pid](const nvtest::JobProcess& p) { return p.pid == pid; });
}

TEST(TestProcesses, ProgramsOfAKilledProcessEndWithIt)
{
    BOOL inJob = FALSE;
    ASSERT_TRUE(IsProcessInJob(GetCurrentProcess(), nullptr, &inJob));
    EXPECT_TRUE(inJob);

    // A runner's time-out kills the test process alone; what it started
    // must not outlive it.
    nvtest::TempDir dir;
    const std::wstring pidFile = dir.Path() + L"sleeper.pid";
    nvtest::ChildProcess starter;
    ASSERT_TRUE(starter.Start("job_starter", L"\"" + pidFile + L"\""));
    std::string text;
    for (int i = 0; i < 1200 && !(nvtest::ReadFileBytes(pidFile, text) && !text.empty()); ++i)
        Sleep(50);
    ASSERT_FALSE(text.empty());
    HANDLE sleeper = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(text));
    ASSERT_NE(nullptr, sleeper);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(sleeper, 0));

    HANDLE killed = OpenProcess(PROCESS_TERMINATE, FALSE, starter.Pid());
    ASSERT_NE(nullptr, killed);
    TerminateProcess(killed, 1);
    CloseHandle(killed);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sleeper, 60000));
    CloseHandle(sleeper);
}

TEST(TestProcesses, ProgramsLeftRunningAreFoundAndEnded)
{
    nvtest::ChildProcess sleeper;
    ASSERT_TRUE(sleeper.Start("job_sleeper"));
    EXPECT_TRUE(Contains(nvtest::JobProcessesLeft(), sleeper.Pid()));
    EXPECT_TRUE(Contains(nvtest::EndJobProcessesLeft(0), sleeper.Pid()));
    EXPECT_EQ(1u, sleeper.Wait(0));
    EXPECT_TRUE(nvtest::JobProcessesLeft().empty());
}

} // namespace
