#include "SuiteTools.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stand-in process started by the test; killed at the end if still running.
class Program {
public:
    Program(const std::wstring& exe, const std::wstring& args)
    {
        std::wstring cmd = L"\"" + exe + L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        m_bStarted = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &si, &m_pi) != FALSE;
    }
    ~Program()
    {
        if (!m_bStarted)
            return;
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_pi.hProcess, 1);
            WaitForSingleObject(m_pi.hProcess, 5000);
        }
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_bStarted; }
    bool Running() const { return WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD Pid() const { return m_pi.dwProcessId; }
    HANDLE Handle() const { return m_pi.hProcess; }
    // Waits until the program's image can be read from outside, as the
    // check reads it; false when that does not happen within a minute.
    bool WaitLoaded() const
    {
        for (int i = 0; i < 1200 && Running(); ++i) {
            HMODULE first = nullptr;
            DWORD needed = 0;
            wchar_t name[MAX_PATH] = {};
            if (EnumProcessModules(m_pi.hProcess, &first, sizeof(first), &needed) &&
                GetModuleBaseNameW(m_pi.hProcess, first, name, MAX_PATH) > 0)
                return true;
            Sleep(50);
        }
        return false;
    }
    // Exit code after waiting up to `ms`, STILL_ACTIVE while it runs.
    DWORD ExitCode(DWORD ms = 60000) const
    {
        WaitForSingleObject(m_pi.hProcess, ms);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_pi.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_pi{};
    bool m_bStarted = false;
};

// A tool window of the given class and title; `exitMessage` 0 ignores every
// message. The private messages it receives are logged into `log`.
std::unique_ptr<Program> StartToolWindow(const std::string& cls, const std::string& title,
                                         UINT exitMessage, const std::wstring& log)
{
    auto p = std::make_unique<Program>(
        nvtest::ExeDir() + L"SuiteToolWindow.exe",
        L"\"" + nvtest::Widen(cls) + L"\" \"" + nvtest::Widen(title) + L"\" " +
            std::to_wstring(exitMessage) + L" \"" + log + L"\"");
    for (int i = 0; i < 1200 && !FindWindowA(cls.c_str(), title.c_str()); ++i)
        Sleep(50);
    return p;
}

struct LoggedMessage {
    std::string message;  // "0x7E8"
    DWORD postedAt;       // GetTickCount when it was posted
};

std::vector<LoggedMessage> ReadMessages(const std::wstring& path)
{
    std::string s;
    nvtest::ReadFileBytes(path, s);
    std::vector<LoggedMessage> messages;
    std::istringstream in(s);
    std::string message, at;
    while (in >> message >> at)
        messages.push_back({message, static_cast<DWORD>(std::stoul(at.substr(1)))});
    return messages;
}

// The messages of a log, one a line, without their times.
std::string ReadLog(const std::wstring& path)
{
    std::string s;
    for (const LoggedMessage& m : ReadMessages(path))
        s += m.message + "\n";
    return s;
}

DWORD Elapsed(DWORD since)
{
    return GetTickCount() - since;
}

// The tests never take the suite's tools for granted: each starts the ones it
// needs, and the test process guard ends them with it, so a test cut short
// leaves none behind for the next.
TEST(CloseSuiteTools, NothingRunningLetsTheRunGoOn)
{
    EXPECT_TRUE(TMainFormChecks::CloseSuiteTools());
}

TEST(CloseSuiteTools, StartupScreenToolIsAskedThenTerminated)
{
    struct {
        const char* name;
        UINT reactsTo;
        DWORD exitCode;
    } cases[] = {
        {"ignores its exit message", 0, 9},
        {"exits on its message", WM_GLIMRA_EXIT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nvtest::TempDir dir;
        const std::wstring log = dir.Path() + L"glimra.log";
        auto tool = StartToolWindow("TMainForm", "Glimra", c.reactsTo, log);
        ASSERT_TRUE(FindWindowA("TMainForm", "Glimra"));

        const DWORD t0 = GetTickCount();
        EXPECT_TRUE(TMainFormChecks::CloseSuiteTools());
        EXPECT_GE(Elapsed(t0), 2950u);
        // A tool that exits on its message may be terminated all the same
        // when the machine is too busy for it to get there within the pause.
        const DWORD code = tool->ExitCode();
        if (c.exitCode == 9)
            EXPECT_EQ(9u, code);
        else
            EXPECT_TRUE(code == 0 || code == 9) << code;
        EXPECT_EQ("0x7E8\n", ReadLog(log));
    }
}

// In the table's order, each followed by the pause: the posting times lie
// at least the pause apart.
TEST(CloseSuiteTools, EachToolGetsItsOwnExitMessageInOrder)
{
    nvtest::TempDir dir;
    struct {
        const char* title;
        const char* message;
    } tools[] = {
        {"TesseraIIIAtlas", "0x401\n"},
        {"LuxShortCut", "0x7E9\n"},
        {"Glimra", "0x7E8\n"},
    };
    std::unique_ptr<Program> running[3];
    for (int i = 0; i < 3; ++i)
        running[i] = StartToolWindow("TMainForm", tools[i].title, 0,
                                     dir.Path() + nvtest::Widen(tools[i].title) + L".log");

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(FindWindowA("TMainForm", tools[i].title)) << tools[i].title;

    const DWORD t0 = GetTickCount();
    EXPECT_TRUE(TMainFormChecks::CloseSuiteTools());
    EXPECT_GE(Elapsed(t0), 3 * 2950u);
    long previous = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(tools[i].title);
        const auto log = ReadMessages(dir.Path() + nvtest::Widen(tools[i].title) + L".log");
        EXPECT_EQ(tools[i].message, ReadLog(dir.Path() + nvtest::Widen(tools[i].title) + L".log"));
        EXPECT_EQ(9u, running[i]->ExitCode());
        if (log.size() != 1)
            continue;
        const long since = static_cast<long>(log[0].postedAt - t0);
        if (i > 0) {
            EXPECT_GE(since - previous, 2950) << "posted " << since << " ms in, the one before "
                                              << previous << " ms in";
        }
        previous = since;
    }
}

TEST(TerminateSuiteTools, TerminatesOnlyTheListedWindows)
{
    nvtest::TempDir dir;
    struct {
        const char* cls;
        const char* title;
        bool listed;
    } windows[] = {
        {"TMainForm", "RavelAwayMode", true},
        {"Qt5QWindowToolSaveBits", "NvPowerBar", true},
        {"TMainForm", "NvPowerBar", false},
        {"TOtherForm", "RavelAwayMode", false},
        {"TMainForm", "Glimra Monitor", false},
    };
    std::unique_ptr<Program> running[5];
    for (int i = 0; i < 5; ++i)
        running[i] = StartToolWindow(windows[i].cls, windows[i].title, 0, dir.Path() + L"x.log");

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(FindWindowA(windows[i].cls, windows[i].title)) << windows[i].title;
    EXPECT_TRUE(TerminateSuiteTools());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(windows[i].title);
        if (windows[i].listed)
            EXPECT_EQ(9u, running[i]->ExitCode());
        else
            EXPECT_TRUE(running[i]->Running());
    }
    EXPECT_EQ("", ReadLog(dir.Path() + L"x.log"));
}

TEST(TerminateWindowProcess, NoWindowNoTermination)
{
    EXPECT_FALSE(TerminateWindowProcess("TMainForm", "No Such Tool"));
    EXPECT_FALSE(TerminateWindowProcess("", "Ventello"));
}

TEST(CloseSuiteTools, MainProgramEndingWithinTheWait)
{
    Program main(nvtest::ExeDir() + L"Tessera3.exe", L"1500");
    ASSERT_TRUE(main.Started());
    ASSERT_TRUE(main.WaitLoaded());
    EXPECT_TRUE(TMainFormChecks::CloseSuiteTools());
    EXPECT_EQ(0u, main.ExitCode(0));
}

// Each process of the main program's name is waited for in turn, with a wait
// of its own: the one the check meets first ends during its wait, the other
// runs on and is given the whole wait after that.
TEST(CloseSuiteTools, TwoMainProgramsAreEachWaitedFor)
{
    Program a(nvtest::ExeDir() + L"Tessera3.exe", L"600000");
    Program b(nvtest::ExeDir() + L"Tessera3.exe", L"600000");
    ASSERT_TRUE(a.WaitLoaded());
    ASSERT_TRUE(b.WaitLoaded());
    // The check meets the processes in the order the system lists them.
    DWORD ids[1024] = {};
    DWORD bytes = 0;
    ASSERT_TRUE(EnumProcesses(ids, sizeof(ids), &bytes));
    const DWORD* begin = ids;
    const DWORD* end = ids + bytes / sizeof(DWORD);
    const DWORD* atA = std::find(begin, end, a.Pid());
    const DWORD* atB = std::find(begin, end, b.Pid());
    ASSERT_TRUE(atA != end && atB != end);
    const Program& first = atA < atB ? a : b;
    const Program& second = atA < atB ? b : a;

    bool result = true;
    std::thread check([&result] { result = TMainFormChecks::CloseSuiteTools(); });
    // Some time into the first wait, the first program ends.
    Sleep(1000);
    TerminateProcess(first.Handle(), 0);
    WaitForSingleObject(first.Handle(), INFINITE);
    const DWORD firstEnded = GetTickCount();
    check.join();
    EXPECT_FALSE(result);
    EXPECT_GE(Elapsed(firstEnded), 9950u);
    EXPECT_TRUE(second.Running());  // refused, not terminated
}

// A handle left open by the check would take the slot that a fresh handle
// gets next: the slot of a probe closed just before the check (the process
// reuses the lowest free slot, and this test makes no other handles meanwhile).
TEST(CloseSuiteTools, MainProgramRunningOnRefusesAndClosesItsHandle)
{
    Program main(nvtest::ExeDir() + L"Tessera3.exe", L"600000");
    ASSERT_TRUE(main.Started());
    ASSERT_TRUE(main.WaitLoaded());
    HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(probe);
    const DWORD t0 = GetTickCount();
    EXPECT_FALSE(TMainFormChecks::CloseSuiteTools());
    const DWORD took = Elapsed(t0);
    HANDLE next = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(probe, next);
    CloseHandle(next);
    EXPECT_GE(took, 9950u);
    // Given up on, not waited for to its end, and not terminated.
    EXPECT_TRUE(main.Running());
}

TEST(CloseSuiteTools, EnergySavingToolRefusesAtOnce)
{
    // Other programs start first, so the tool is not the first process seen.
    nvtest::TempDir dir;
    ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"Tessera3.exe").c_str(),
                          (dir.Path() + L"Helper.exe").c_str(), FALSE));
    Program before(dir.Path() + L"Helper.exe", L"60000");
    Program lux(nvtest::ExeDir() + L"LuxShortcut.exe", L"60000");
    Program after(dir.Path() + L"Helper.exe", L"60000");
    ASSERT_TRUE(lux.Started());
    ASSERT_TRUE(before.WaitLoaded());
    ASSERT_TRUE(lux.WaitLoaded());
    ASSERT_TRUE(after.WaitLoaded());
    EXPECT_FALSE(TMainFormChecks::CloseSuiteTools());
    EXPECT_TRUE(lux.Running());
}

TEST(CloseSuiteTools, ImageNameCaseMatters)
{
    nvtest::TempDir dir;
    ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"Tessera3.exe").c_str(),
                          (dir.Path() + L"tessera3.exe").c_str(), FALSE));
    Program lower(dir.Path() + L"tessera3.exe", L"600000");
    ASSERT_TRUE(lower.Started());
    ASSERT_TRUE(lower.WaitLoaded());
    // Taken for the main program, it would be waited for and refuse the run.
    EXPECT_TRUE(TMainFormChecks::CloseSuiteTools());
    EXPECT_TRUE(lower.Running());
}

} // namespace
