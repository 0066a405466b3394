/*
 * Starts small recording programs through RunProgram and the start-up functions, then reads back
 * what each one logged about its command line, current directory and show state. PlaceRecorder
 * copies a recorder and writes its .ini, the launcher runs it, and RecordedLines picks the lines
 * with a given prefix from the record. The start-up sequence runs in a child process made from a
 * copy of this executable, beside the recorders placed for it. The tests share the process's
 * current directory and the QRTP registry keys, so both are reset around the tests that change
 * them.
 */
#include "ProcessLauncher.h"

#include "Registry.h"

#include "ChildCase.h"
#include "EngineTestSupport.h"
#include "MessageBoxWatcher.h"
#include "TestJob.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Drops the last character whatever it is, so the folder passed must end in a backslash: "C:\a\"
// becomes "C:\a", the form in which Windows reports a current directory below the root.
std::wstring NoBackslash(const std::wstring& folder)
{
    return folder.substr(0, folder.size() - 1);
}

std::wstring CurrentFolder()
{
    wchar_t buf[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, buf);
    return buf;
}

// Places a copy of a recording stand-in of build\bin at `target`, recording
// to `record`, with extra "Key=Value" lines in its configuration.
void PlaceRecorder(const std::wstring& binRelative, const std::wstring& target,
                   const std::wstring& record, const std::wstring& extra = L"")
{
    ASSERT_TRUE(nvtest::MakeDirs(target.substr(0, target.find_last_of(L'\\') + 1)));
    // FALSE lets the copy replace an existing file, so a test can place the same recorder again
    // with other settings. A failed ASSERT_ here leaves only this helper; the calling test goes
    // on.
    ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + binRelative).c_str(), target.c_str(), FALSE))
        << nvtest::Narrow(binRelative);
    // The configuration takes the name of the copy, not of the original: SetupHelper.exe placed as
    // Slow.exe gets Slow.ini.
    std::wstring config = target.substr(0, target.find_last_of(L'.')) + L".ini";
    ASSERT_TRUE(
        enginetest::WriteTextFile(config, L"[StandIn]\r\nRecord=" + record + L"\r\n" + extra));
}

// Restores the process's current directory, which RunProgram changes.
class LauncherTest : public testing::Test {
protected:
    // Runs before m_dir is destroyed. Windows does not remove a folder that is a process's current
    // directory, so leaving it has to come first.
    void TearDown() override { SetCurrentDirectoryW(nvtest::ExeDir().c_str()); }
    nvtest::TempDir m_dir;
};

const wchar_t kQrtpClassKey[] =
    L"SOFTWARE\\Classes\\CLSID\\{9D14B6E3-72C8-4A05-B3F9-28E6C1D4A0B2}";
const wchar_t kQrtpKey[] = L"SOFTWARE\\NORVIK\\QRTP";

// Results are ignored, so keys that are already absent do no harm and this can run both before and
// after a test.
void RemoveQrtpRegistration()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQrtpClassKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kQrtpClassKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQrtpKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kQrtpKey);
}

} // namespace

TEST_F(LauncherTest, CommandLineIsQuotedPathSpaceAndArgumentsUnchanged)
{
    // Unquoted, "Dir With Space\Prog.exe" would first be tried up to the blank, as "Dir", to which
    // CreateProcess adds ".exe". That is where the decoy goes.
    std::wstring folder = m_dir.Path() + L"Dir With Space\\";
    std::wstring program = folder + L"Prog.exe";
    std::wstring record = m_dir.Path() + L"record.log";
    std::wstring decoyRecord = m_dir.Path() + L"decoy.log";
    PlaceRecorder(L"SetupHelper.exe", program, record);
    // What an unquoted command line would start instead.
    PlaceRecorder(L"SetupHelper.exe", m_dir.Path() + L"Dir.exe", decoyRecord);

    // One space follows the quoted path in each case, so the empty arguments leave a trailing
    // space and " -i" comes after two spaces.
    const wchar_t* cases[] = {L"a \"b c\"  d", L"", L" -i"};
    for (const wchar_t* args : cases) {
        // Recorders add to an existing record, so the lines of the previous pass must go for the
        // counts of one below to hold.
        DeleteFileW(record.c_str());
        // Waiting for the program means its record is complete before it is read.
        EXPECT_EQ(0, RunProgram(program, args, true, false));
        auto cmds = enginetest::RecordedLines(record, L"cmd: ");
        ASSERT_EQ(1u, cmds.size());
        EXPECT_EQ(L"\"" + program + L"\" " + args, cmds[0]);
        auto cwds = enginetest::RecordedLines(record, L"cwd: ");
        ASSERT_EQ(1u, cwds.size());
        EXPECT_EQ(NoBackslash(folder), cwds[0]);
        // The process's own current directory stays at the program's folder.
        EXPECT_EQ(NoBackslash(folder), CurrentFolder());
        // Passing false as the last argument gives show state 0 (SW_HIDE); the run after the loop
        // passes true and gives 1 (SW_SHOWNORMAL).
        EXPECT_EQ(std::vector<std::wstring>{L"0"}, enginetest::RecordedLines(record, L"show: "));
    }
    DeleteFileW(record.c_str());
    EXPECT_EQ(0, RunProgram(program, L"", true, true));
    EXPECT_EQ(std::vector<std::wstring>{L"1"}, enginetest::RecordedLines(record, L"show: "));
    EXPECT_FALSE(nvtest::FileExists(decoyRecord));
}

TEST_F(LauncherTest, WaitFlagWaitsForTheProgramToEnd)
{
    std::wstring program = m_dir.Path() + L"Slow.exe";
    PlaceRecorder(L"SetupHelper.exe", program, m_dir.Path() + L"record.log", L"RunMs=1500\r\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, RunProgram(program, L"", true, true));
    auto waited = std::chrono::steady_clock::now() - start;
    // Only lower bounds are checked, so a slow machine cannot fail the test. A call that did not
    // wait would return well before the 1500 ms run ends.
    EXPECT_GE(waited, std::chrono::milliseconds(1500));

    // Not waited for: the program still runs when the call returns, after
    // the short pause that follows every start.
    PlaceRecorder(L"SetupHelper.exe", program, m_dir.Path() + L"record.log", L"RunMs=60000\r\n");
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, RunProgram(program, L"", false, false));
    auto notWaited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(notWaited, std::chrono::milliseconds(200));
    // With a run time of 60 seconds, Slow.exe is still among the processes left here unless the
    // call waited for it.
    const auto running = nvtest::EndJobProcessesLeft(0);
    EXPECT_TRUE(std::any_of(running.begin(), running.end(),
                            [](const nvtest::JobProcess& p) { return p.image == L"Slow.exe"; }));
}

TEST_F(LauncherTest, ProgramThatCannotStartShowsTheErrorBox)
{
    // The watcher must exist before the call, because a message box blocks its caller until it is
    // closed.
    nvtest::MessageBoxWatcher watcher;
    std::wstring folder = m_dir.Path() + L"Empty Folder\\";
    ASSERT_TRUE(nvtest::MakeDirs(folder));
    EXPECT_EQ(1, RunProgram(folder + L"Missing.exe", L"-x", true, false));
    ASSERT_TRUE(watcher.WaitFor(1));
    auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Error", boxes[0].caption);
    // Error 2 is ERROR_FILE_NOT_FOUND: the folder exists and only the program is missing.
    EXPECT_EQ(L"CreateProcess failed (2).\n", boxes[0].text);
    // The folder was entered even though the start failed.
    EXPECT_EQ(NoBackslash(folder), CurrentFolder());
}

TEST_F(LauncherTest, CommandLineThatTheAnsiBufferCannotHoldIsRefused)
{
    // Cut or best-fit converted, the command line would name another
    // program; it is refused with the failure box instead.
    std::wstring record = m_dir.Path() + L"record.log";
    std::wstring program = m_dir.Path() + L"Prog.exe";
    PlaceRecorder(L"SetupHelper.exe", program, record);
    // In the first case path and arguments make 300 characters, 303 with two quotes and a space,
    // and the refusal is 206 (ERROR_FILENAME_EXCED_RANGE). The program's path must stay under 300
    // characters for the subtraction to hold. In the second, the character has no form in the ANSI
    // code page, which gives 1113 (ERROR_NO_UNICODE_TRANSLATION).
    struct Case {
        std::wstring path;
        std::wstring args;
        const wchar_t* text;
    } cases[] = {
        {program, std::wstring(300 - program.size(), L'x'), L"CreateProcess failed (206).\n"},
        {program, L"\x4E2D", L"CreateProcess failed (1113).\n"},
    };
    for (const Case& c : cases) {
        nvtest::MessageBoxWatcher watcher;
        EXPECT_EQ(1, RunProgram(c.path, c.args, true, false));
        ASSERT_TRUE(watcher.WaitFor(1));
        EXPECT_EQ(c.text, watcher.Boxes()[0].text);
    }
    EXPECT_FALSE(nvtest::FileExists(record));
}

// Runs the three start-up programs beside this (copied) executable and writes
// the current directory that they leave to the file named by argv[2].
NV_CHILD_CASE(startup_programs)
{
    // The order of these calls sets the order of the recorded lines. Each start moves the current
    // directory, so the folder of the last program is the one written below.
    RunSetupHelper();
    InstallNVIO2Driver();
    InstallQRTP();
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    return argc > 2 && enginetest::WriteTextFile(argv[2], cwd) ? 0 : 1;
}

class StartupProgramsTest : public LauncherTest {
protected:
    void SetUp() override
    {
        RemoveQrtpRegistration();
        m_dist = m_dir.Path() + L"Dist Folder\\";
        m_record = m_dir.Path() + L"record.log";
        // All four recorders share one record, which makes the order of the starts visible across
        // programs.
        PlaceRecorder(L"SetupHelper.exe", m_dist + L"SetupHelper.exe", m_record);
        PlaceRecorder(L"DrvResource\\NVIO2\\InstDrv.exe",
                      m_dist + L"DrvResource\\NVIO2\\InstDrv.exe", m_record);
        PlaceRecorder(L"DrvResource\\QRTP\\qrIns.exe", m_dist + L"DrvResource\\QRTP\\qrIns.exe",
                      m_record);
        PlaceRecorder(L"DrvResource\\QRTP\\QrtpServer.exe",
                      m_dist + L"DrvResource\\QRTP\\QrtpServer.exe", m_record);
    }
    void TearDown() override
    {
        RemoveQrtpRegistration();
        // A server started by COM ends once its object is released.
        std::wstring server = m_dist + L"DrvResource\\QRTP\\QrtpServer.exe";
        // A running executable cannot be deleted, so this retries up to 100 times, 100 ms apart,
        // about ten seconds in all, and stops as soon as the file is gone.
        for (int i = 0; i < 100 && nvtest::FileExists(server) && !DeleteFileW(server.c_str()); ++i)
            Sleep(100);
        LauncherTest::TearDown();
    }
    DWORD RunStartup()
    {
        // The quotes keep a path with spaces in one piece, so that the child finds it whole in
        // argv[2].
        return enginetest::RunCopyAsChild(m_dist, "startup_programs",
                                          L"\"" + m_dir.Path() + L"cwd.txt\"");
    }
    // COM reaches a local server through Wine's RPC service.
    static void StartCom()
    {
        // COM is initialized for the calling thread, so a test that calls this ends with
        // CoUninitialize on the same thread.
        ASSERT_TRUE(enginetest::StartServiceAndWait(L"RpcSs", nvtest::kHangMs));
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    std::wstring m_dist, m_record;
};

TEST_F(StartupProgramsTest, RunsHelperDriverAndPlatformInstallersInOrder)
{
    ASSERT_EQ(0u, RunStartup());
    auto cmds = enginetest::RecordedLines(m_record, L"cmd: ");
    ASSERT_EQ(3u, cmds.size());
    // The helper receives the distribution folder unquoted, with its closing backslash. The
    // driver's installer gets " -i", hence the two spaces, and the platform's installer gets
    // nothing, hence the trailing one.
    EXPECT_EQ(L"\"" + m_dist + L"SetupHelper.exe\" " + m_dist, cmds[0]);
    EXPECT_EQ(L"\"" + m_dist + L"DrvResource\\NVIO2\\InstDrv.exe\"  -i", cmds[1]);
    EXPECT_EQ(L"\"" + m_dist + L"DrvResource\\QRTP\\qrIns.exe\" ", cmds[2]);
    auto cwds = enginetest::RecordedLines(m_record, L"cwd: ");
    ASSERT_EQ(3u, cwds.size());
    EXPECT_EQ(NoBackslash(m_dist), cwds[0]);
    EXPECT_EQ(m_dist + L"DrvResource\\NVIO2", cwds[1]);
    EXPECT_EQ(m_dist + L"DrvResource\\QRTP", cwds[2]);
    EXPECT_EQ((std::vector<std::wstring>{L"0", L"0", L"0"}), enginetest::RecordedLines(m_record, L"show: "));
    EXPECT_EQ(m_dist + L"DrvResource\\QRTP", enginetest::ReadTextFile(m_dir.Path() + L"cwd.txt"));
}

TEST_F(StartupProgramsTest, ComServerIsAvailableOnceThePlatformInstallerRegisteredIt)
{
    StartCom();
    // These two checks show that nothing was registered beforehand, so the later results come from
    // the start-up run.
    EXPECT_FALSE(IsQRTPServerAvailable());
    EXPECT_EQ(L"", GetQRTPExePath());

    ASSERT_EQ(0u, RunStartup());
    EXPECT_EQ(m_dist + L"DrvResource\\QRTP\\QrtpServer.exe", GetQRTPExePath());
    EXPECT_TRUE(IsQRTPServerAvailable());
    CoUninitialize();
}

TEST_F(StartupProgramsTest, ProgramNamedByExePathRegistersTheServer)
{
    // The installer leaves the server unregistered; starting the program
    // that "EXEPATH" names (as the start-up's retries do) registers it.
    PlaceRecorder(L"DrvResource\\QRTP\\qrIns.exe", m_dist + L"DrvResource\\QRTP\\qrIns.exe",
                  m_record, L"Register=0\r\n");
    StartCom();
    ASSERT_EQ(0u, RunStartup());
    // The server is still unregistered here, so its availability below comes from running
    // QrtpServer.exe itself.
    EXPECT_FALSE(IsQRTPServerAvailable());
    std::wstring server = m_dist + L"DrvResource\\QRTP\\QrtpServer.exe";
    EXPECT_EQ(0, RunProgram(server, L"", true, false));
    EXPECT_EQ(server, GetQRTPExePath());
    EXPECT_TRUE(IsQRTPServerAvailable());
    CoUninitialize();
}

TEST(QrtpExePath, ValueOfAnotherTypeRaisesTheRegistryError)
{
    RemoveQrtpRegistration();
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kQrtpKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The key exists but has no EXEPATH yet: a missing value reads as empty text, while the
    // REG_DWORD written next makes the same call throw.
    EXPECT_EQ(L"", GetQRTPExePath());
    DWORD number = 7;
    RegSetValueExW(key, L"EXEPATH", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof(number));
    RegCloseKey(key);
    EXPECT_THROW(GetQRTPExePath(), ERegistryException);
    RemoveQrtpRegistration();
}
