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

// A test that starts a program and leaves it running.
class ProgramLeaver : public testing::Test {
public:
    ProgramLeaver(std::wstring program, std::wstring args, bool waitIdle)
        : m_program(std::move(program)), m_args(std::move(args)), m_waitIdle(waitIdle)
    {
    }

private:
    void TestBody() override
    {
        std::wstring cmd = L"\"" + m_program + L"\" " + m_args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(m_program.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &si, &pi));
        if (m_waitIdle)
            WaitForInputIdle(pi.hProcess, nvtest::kHangMs);
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(pi.hProcess, 0)) << "ended by itself";
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }

    std::wstring m_program;
    std::wstring m_args;
    bool m_waitIdle;
};

} // namespace

// Runs one test that starts the program named by the arguments (path,
// arguments, "idle" to wait until it is ready for input) and leaves it
// running, under the check that every test has; exits with the run's result.
NV_CHILD_CASE(left_running_probe)
{
    if (argc < 5)
        return 2;
    const std::wstring program = argv[argc - 3];
    const std::wstring args = argv[argc - 2];
    const bool waitIdle = std::wstring(argv[argc - 1]) == L"idle";
    int gtestArgc = 1;
    char name[] = "probe";
    char* gtestArgv[] = {name, nullptr};
    testing::InitGoogleTest(&gtestArgc, gtestArgv);
    GTEST_FLAG_SET(filter, "LeftRunningProbe.*");
    testing::RegisterTest("LeftRunningProbe", "LeavesAProgram", nullptr, nullptr, __FILE__,
                          __LINE__, [=]() -> testing::Test* {
                              return new ProgramLeaver(program, args, waitIdle);
                          });
    nvtest::AddLeftRunningCheck(1000);
    return RUN_ALL_TESTS();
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
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sleeper, nvtest::kHangMs));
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

// Wine starts its desktop process from whichever program first needs it,
// inside that program's job; it is Wine's and fails no test, while a program
// of ours left running still fails the test that left it.
TEST(TestProcesses, OnlyOurProgramsLeftRunningFailATest)
{
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(0u, GetWindowsDirectoryW(windows, MAX_PATH));
    struct Case {
        std::wstring program;
        const wchar_t* args;
        const wchar_t* wait;
        DWORD result;
    } cases[] = {
        {std::wstring(windows) + L"\\system32\\explorer.exe", L"/desktop=NvProbe,320x240", L"idle", 0},
        {nvtest::ExeDir() + L"Tessera3.exe", L"120000", L"-", 1},
    };
    for (const Case& c : cases) {
        nvtest::ChildProcess probe;
        ASSERT_TRUE(probe.Start("left_running_probe",
                                L"\"" + c.program + L"\" \"" + c.args + L"\" " + c.wait));
        EXPECT_EQ(c.result, probe.Wait()) << nvtest::Narrow(c.program);
    }
}

} // namespace
