#include "SuiteTools.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    // Exit code after waiting up to `ms`, STILL_ACTIVE while it runs.
    DWORD ExitCode(DWORD ms = 5000) const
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
    for (int i = 0; i < 200 && !FindWindowA(cls.c_str(), title.c_str()); ++i)
        Sleep(50);
    return p;
}

std::string ReadLog(const std::wstring& path)
{
    std::string s;
    nvtest::ReadFileBytes(path, s);
    return s;
}

DWORD Elapsed(DWORD since)
{
    return GetTickCount() - since;
}

TEST(CloseSuiteTools, NothingRunningGoesOnWithoutPause)
{
    const DWORD t0 = GetTickCount();
    EXPECT_TRUE(TMainFormChecks::CloseSuiteTools());
    EXPECT_LT(Elapsed(t0), 2500u);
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
        const DWORD took = Elapsed(t0);
        EXPECT_GE(took, 2950u);
        EXPECT_LT(took, 6000u);
        EXPECT_EQ(c.exitCode, tool->ExitCode());
        EXPECT_EQ("0x7E8\n", ReadLog(log));
    }
}

TEST(CloseSuiteTools, EachToolGetsItsOwnExitMessage)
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

    const DWORD t0 = GetTickCount();
    EXPECT_TRUE(TMainFormChecks::CloseSuiteTools());
    EXPECT_GE(Elapsed(t0), 3 * 2950u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(tools[i].title);
        EXPECT_EQ(tools[i].message,
                  ReadLog(dir.Path() + nvtest::Widen(tools[i].title) + L".log"));
        EXPECT_EQ(9u, running[i]->ExitCode());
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

    const DWORD t0 = GetTickCount();
    EXPECT_TRUE(TerminateSuiteTools());
    EXPECT_LT(Elapsed(t0), 1500u);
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
    Sleep(300);
    const DWORD t0 = GetTickCount();
    EXPECT_TRUE(TMainFormChecks::CloseSuiteTools());
    EXPECT_LT(Elapsed(t0), 9000u);
    EXPECT_EQ(0u, main.ExitCode(0));
}

// A handle left open by the check would take the slot that a fresh handle
// gets next: the slot of a probe closed just before the check (the process
// reuses the lowest free slot, and this test makes no other handles meanwhile).
TEST(CloseSuiteTools, MainProgramRunningOnRefusesAndClosesItsHandle)
{
    Program main(nvtest::ExeDir() + L"Tessera3.exe", L"60000");
    ASSERT_TRUE(main.Started());
    Sleep(300);
    HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(probe);
    const DWORD t0 = GetTickCount();
    EXPECT_FALSE(TMainFormChecks::CloseSuiteTools());
    const DWORD took = Elapsed(t0);
    HANDLE next = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(probe, next);
    CloseHandle(next);
    EXPECT_GE(took, 9950u);
    EXPECT_LT(took, 14000u);
    EXPECT_TRUE(main.Running());  // refused, not terminated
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
    Sleep(300);
    const DWORD t0 = GetTickCount();
    EXPECT_FALSE(TMainFormChecks::CloseSuiteTools());
    EXPECT_LT(Elapsed(t0), 2500u);
    EXPECT_TRUE(lux.Running());
}

TEST(CloseSuiteTools, ImageNameCaseMatters)
{
    nvtest::TempDir dir;
    ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"Tessera3.exe").c_str(),
                          (dir.Path() + L"tessera3.exe").c_str(), FALSE));
    Program lower(dir.Path() + L"tessera3.exe", L"60000");
    ASSERT_TRUE(lower.Started());
    Sleep(300);
    const DWORD t0 = GetTickCount();
    EXPECT_TRUE(TMainFormChecks::CloseSuiteTools());
    EXPECT_LT(Elapsed(t0), 2500u);
    EXPECT_TRUE(lower.Running());
}

} // namespace
