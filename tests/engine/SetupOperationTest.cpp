#include "SetupOperation.h"

#include "EngineTestSupport.h"
#include "InstallLog.h"
#include "TestJob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using nvtest::Narrow;
using nvtest::Widen;

const wchar_t kApp[] = L"NvTestOpApp";

// Ends the programs the test's setups left running; whether one of them was
// the named one.
bool EndRunning(const wchar_t* image)
{
    bool found = false;
    for (const nvtest::JobProcess& p : nvtest::EndJobProcessesLeft(0))
        found = found || p.image == image;
    return found;
}

long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
}

// A distribution folder (with a space in its path) holding the sample setup
// program and its configuration, and the folder it installs into.
class SetupOperationTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedWaits = SetupWaits();
        SetupWaits().tempFirstPause = 100;
        SetupWaits().tempProcessLimit = 1500;
        SetupWaits().fileGonePoll = 100;
        SetupWaits().servicePass = 0;
        SetupWaits().serviceFinish = 0;
        m_appDir = m_dir.Path() + L"My App\\AppSetup\\";
        m_setup = m_appDir + L"Setup.exe";
        m_record = m_dir.Path() + L"record.log";
        m_installDir = m_dir.Path() + L"Installed App\\";
        ASSERT_TRUE(nvtest::MakeDirs(m_appDir));
        ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"AppSetupStub.exe").c_str(), m_setup.c_str(),
                              FALSE));
        ASSERT_TRUE(enginetest::WriteTextFile(m_appDir + L"AppSetup.ini",
                                              L"[Setup]\r\nName=" + std::wstring(kApp) +
                                                  L"\r\nVersion=1.0\r\n"));
        Configure(L"");
        enginetest::DeleteSuiteSubKey(kApp);
    }

    void TearDown() override
    {
        SetupWaits() = m_savedWaits;
        enginetest::DeleteSuiteSubKey(kApp);
        DeleteFileW(InstallLogPath().c_str());
    }

    // Writes the sample setup's configuration, with extra "Key=Value" lines.
    void Configure(const std::wstring& extra)
    {
        ASSERT_TRUE(enginetest::WriteTextFile(
            m_appDir + L"SetupStub.ini", L"[Stub]\r\nRecord=" + m_record + L"\r\nInstallDir=" +
                                             m_installDir + L"\r\n" + extra));
    }

    std::wstring Uninstaller() const { return m_installDir + L"Uninstall\\Setup.exe"; }
    std::wstring ResponseFile() const { return m_installDir + L"Uninstall\\setup.iss"; }

    void InstallSample()
    {
        InstallOperation op;
        ASSERT_EQ(1, op.Execute(m_setup, false));
        ASSERT_TRUE(nvtest::FileExists(Uninstaller()));
        ASSERT_TRUE(nvtest::FileExists(ResponseFile()));
        DeleteFileW(m_record.c_str());
    }

    nvtest::TempDir m_dir;
    std::wstring m_appDir, m_setup, m_record, m_installDir;
    SetupWaitTimes m_savedWaits;
};

} // namespace

TEST_F(SetupOperationTest, InstallRunsSetupSilentlyWithQuotedLogPath)
{
    ASSERT_TRUE(SetCurrentDirectoryW(m_dir.Path().c_str()));
    InstallOperation op;
    EXPECT_EQ(1, op.Execute(m_setup, false));

    auto cmds = enginetest::RecordedLines(m_record, L"cmd: ");
    ASSERT_EQ(1u, cmds.size());
    EXPECT_EQ(L"\"" + m_setup + L"\" -s -f2\"" + InstallLogPath() + L"\"", cmds[0]);
    // No working folder is given: the setup inherits the current one.
    auto cwds = enginetest::RecordedLines(m_record, L"cwd: ");
    ASSERT_EQ(1u, cwds.size());
    EXPECT_EQ(m_dir.Path().substr(0, m_dir.Path().size() - 1), cwds[0]);
    EXPECT_EQ(std::vector<std::wstring>{L"0"}, enginetest::RecordedLines(m_record, L"show: "));

    // The log lies in the suite data folder and the setup wrote it there.
    std::wstring log = InstallLogPath();
    EXPECT_NE(std::wstring::npos, log.find(L"\\NORVIK\\Tessera III\\install.log"));
    EXPECT_TRUE(nvtest::FileExists(log));
    EXPECT_EQ(log, InstallLogPath());

    // A second install in the process keeps the path and does not make the
    // data folder again.
    const std::wstring data = log.substr(0, log.size() - wcslen(L"\\install.log"));
    const std::wstring aside = data + L".aside";
    ASSERT_TRUE(MoveFileW(data.c_str(), aside.c_str()));
    const int second = op.Execute(m_setup, false);
    const bool madeAgain = nvtest::FileExists(data);
    nvtest::RemoveTree(data);
    ASSERT_TRUE(MoveFileW(aside.c_str(), data.c_str()));
    EXPECT_EQ(1, second);
    EXPECT_FALSE(madeAgain);
    EXPECT_EQ(2u, enginetest::RecordedLines(m_record, L"cmd: ").size());

    // What the sample setup registers is what the removal reads.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            (std::wstring(L"SOFTWARE\\NORVIK\\TESSERA_II\\") + kApp).c_str(), 0,
                            KEY_READ, &key));
    RegCloseKey(key);
    SetCurrentDirectoryW(nvtest::ExeDir().c_str());
}

TEST_F(SetupOperationTest, InstallWaitsForTheSetupAndItsTemporaryProcess)
{
    // The setup runs on for 800 ms and leaves a temporary process that
    // outlives its wait: the install gives 1, only after the setup has ended
    // and the wait has given up, while the temporary process still runs.
    Configure(L"RunMs=800\r\nTempProcessMs=60000\r\nTempProcessName=SetQ7w1.tmp\r\n");
    auto start = std::chrono::steady_clock::now();
    InstallOperation op;
    EXPECT_EQ(1, op.Execute(m_setup, true));
    EXPECT_GE(MsSince(start), 800 + 100 + 1500);
    EXPECT_TRUE(EndRunning(L"SetQ7w1.tmp"));
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    DeleteFileW((std::wstring(temp) + L"SetQ7w1.tmp").c_str());
}

TEST_F(SetupOperationTest, InstallTellsASetupThatFailedFromOneThatWorked)
{
    // What an earlier setup left in the log is not this setup's verdict; the
    // earlier log here is what the sample setup writes for ResultCode=-3.
    const std::string staleFailure =
        "[InstallShield Silent]\r\nVersion=v7.00\r\nFile=Log File\r\n[ResponseResult]\r\n"
        "ResultCode=-3\r\n";
    struct Case {
        const wchar_t* config;
        const char* logBefore;
        int expected;
    } cases[] = {
        {L"", "", 1},
        {L"ExitCode=5", "", 4},
        {L"ExitCode=3010", "", 1},  // done, a restart is needed
        {L"Crash=1", "", 4},
        {L"ResultCode=-3", "", 4},
        {L"ResultCode=-3", staleFailure.c_str(), 4},  // the same text written again
        {L"ResultCode=0", staleFailure.c_str(), 1},
        {L"WriteLog=0", staleFailure.c_str(), 1},
    };
    for (const Case& c : cases) {
        const std::string what = Narrow(c.config) + " after '" + c.logBefore + "'";
        Configure(std::wstring(c.config) + L"\r\n");
        DeleteFileW(InstallLogPath().c_str());
        if (*c.logBefore) {
            ASSERT_TRUE(nvtest::WriteFileBytes(InstallLogPath(), c.logBefore));
            Sleep(50);  // a rewrite of the log gets a later time
        }
        InstallOperation op;
        EXPECT_EQ(c.expected, op.Execute(m_setup, false)) << what;
        EXPECT_TRUE(nvtest::FileExists(m_record)) << what;
        DeleteFileW(m_record.c_str());
        enginetest::DeleteSuiteSubKey(kApp);
    }
}

TEST_F(SetupOperationTest, UninstallPassesSwitchesAndResponseFile)
{
    struct Case {
        bool removeAll;
        const wchar_t* switches;
    } cases[] = {
        {false, L" -s -u -f1\""},
        {true, L" -s -u -removeall -f1\""},
    };
    for (const Case& c : cases) {
        InstallSample();
        UnInstallOperation op;
        EXPECT_EQ(1, op.Execute(kApp, c.removeAll));
        auto cmds = enginetest::RecordedLines(m_record, L"cmd: ");
        ASSERT_EQ(1u, cmds.size());
        EXPECT_EQ(L"\"" + Uninstaller() + L"\"" + c.switches + ResponseFile() + L"\"", cmds[0]);
        EXPECT_EQ(std::vector<std::wstring>{L"0"}, enginetest::RecordedLines(m_record, L"show: "));
        EXPECT_FALSE(nvtest::FileExists(ResponseFile()));
    }
}

TEST_F(SetupOperationTest, UninstallTellsARemovalThatFailedFromOneThatWorked)
{
    struct Case {
        const wchar_t* config;  // of the installed uninstaller
        int expected;
    } cases[] = {
        {L"", 1},
        {L"ResultCode=-3", 4},  // in setup.log beside the response file
        // A removal that ends with a failure code has given up: its response
        // file stays, and is not waited for.
        {L"ExitCode=1603\r\nKeepResponseFile=1", 4},
        {L"Crash=1", 4},
    };
    // A wait for a response file that stays would outlast the hang bound.
    SetupWaits().fileGonePoll = 2 * nvtest::kHangMs;
    SetupWaits().fileGoneTests = 1;
    for (const Case& c : cases) {
        InstallSample();
        const std::wstring config = m_installDir + L"Uninstall\\SetupStub.ini";
        std::string text;
        ASSERT_TRUE(nvtest::ReadFileBytes(config, text));
        ASSERT_TRUE(nvtest::WriteFileBytes(config, text + "\r\n" + Narrow(c.config) + "\r\n"));
        auto start = std::chrono::steady_clock::now();
        UnInstallOperation op;
        EXPECT_EQ(c.expected, op.Execute(kApp, false)) << Narrow(c.config);
        EXPECT_LT(MsSince(start), nvtest::kHangMs) << Narrow(c.config);
        EXPECT_TRUE(nvtest::FileExists(m_record)) << Narrow(c.config);
        DeleteFileW(ResponseFile().c_str());
        DeleteFileW((m_installDir + L"Uninstall\\setup.log").c_str());
        enginetest::DeleteSuiteSubKey(kApp);
    }
}

TEST_F(SetupOperationTest, UninstallWaitsUntilTheResponseFileIsGone)
{
    Configure(L"ResponseFileDelayMs=1200\r\n");
    InstallSample();
    auto start = std::chrono::steady_clock::now();
    UnInstallOperation op;
    EXPECT_EQ(1, op.Execute(kApp, false));
    EXPECT_GE(MsSince(start), 1200);
    EXPECT_FALSE(nvtest::FileExists(ResponseFile()));
}

TEST_F(SetupOperationTest, UninstallGivesThreeWhenTheResponseFileStays)
{
    Configure(L"KeepResponseFile=1\r\n");
    InstallSample();
    SetupWaits().fileGoneTests = 5;
    auto start = std::chrono::steady_clock::now();
    UnInstallOperation op;
    EXPECT_EQ(3, op.Execute(kApp, false));
    EXPECT_GE(MsSince(start), 5 * 100);
    EXPECT_TRUE(nvtest::FileExists(ResponseFile()));
}

TEST_F(SetupOperationTest, UninstallGivesTwoWhenATemporaryProcessOutlivesItsWait)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    struct Case {
        const wchar_t* name;
        int expected;
        DWORD responseFileMs;  // the removal deletes the response file this late
    } cases[] = {
        // Matches: waited for 1.5 s, then given up; the response file, gone
        // long after, is not waited for then.
        {L"SetX9k2.tmp", 2, 60000},
        // Does not match: not waited for; the response file is.
        {L"setup.tmp", 1, 2500},
        {L"setX9k2.tmp", 1, 2500},  // the match is case-sensitive
    };
    for (const Case& c : cases) {
        Configure(L"TempProcessMs=60000\r\nResponseFileDelayMs=" +
                  std::to_wstring(c.responseFileMs) + L"\r\nTempProcessName=" +
                  std::wstring(c.name) + L"\r\n");
        InstallSample();
        // The installed copy leaves its own temporary process on removal;
        // the one of the install goes first.
        EndRunning(c.name);
        UnInstallOperation op;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.expected, op.Execute(kApp, false)) << c.name;
        if (c.expected == 2) {
            EXPECT_GE(MsSince(start), 1500);
            // The response file is not waited for after a failed wait.
            EXPECT_TRUE(nvtest::FileExists(ResponseFile())) << c.name;
        } else {
            EXPECT_GE(MsSince(start), 2500);
        }
        EXPECT_TRUE(EndRunning(c.name)) << c.name;
        DeleteFileW((std::wstring(temp) + c.name).c_str());
        enginetest::DeleteSuiteSubKey(kApp);
    }
}

TEST_F(SetupOperationTest, NothingIsRunWhenTheTargetCannotBeResolved)
{
    InstallSample();
    const std::wstring key = std::wstring(L"SOFTWARE\\NORVIK\\TESSERA_II\\") + kApp;
    const std::wstring tooLong(260, L'a');
    struct Case {
        const char* what;
        const wchar_t* target;
        bool hasUninstallValue;
        std::wstring value;
        bool withoutNul;
    } cases[] = {
        {"empty name", L"", true, Uninstaller(), false},
        {"missing sub-key", L"NvTestNoSuchApp", true, Uninstaller(), false},
        {"missing value", kApp, false, L"", false},
        {"value of 260 characters", kApp, true, L"C:\\" + tooLong.substr(3), false},
        // Exactly fills the buffer, with no terminator to end the text.
        {"260 characters without NUL", kApp, true, L"C:\\" + tooLong.substr(3), true},
        {"program not startable", kApp, true, m_installDir + L"Uninstall\\Missing.exe", false},
    };
    for (const Case& c : cases) {
        enginetest::DeleteSuiteSubKey(kApp);
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &k, nullptr));
        RegCloseKey(k);
        if (c.withoutNul) {
            ASSERT_EQ(ERROR_SUCCESS,
                      RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Uninstall", REG_SZ,
                                      c.value.c_str(),
                                      static_cast<DWORD>(c.value.size() * sizeof(wchar_t))));
        } else if (c.hasUninstallValue) {
            ASSERT_TRUE(enginetest::SetHklmString(key, L"Uninstall", c.value));
        }
        UnInstallOperation op;
        EXPECT_EQ(0, op.Execute(c.target, false)) << c.what;
        EXPECT_FALSE(nvtest::FileExists(m_record)) << c.what;
        EXPECT_TRUE(nvtest::FileExists(ResponseFile())) << c.what;
    }

    InstallOperation install;
    EXPECT_EQ(0, install.Execute(L"", false));
    EXPECT_EQ(0, install.Execute(m_dir.Path() + L"Missing\\Setup.exe", false));
    EXPECT_FALSE(nvtest::FileExists(m_record));
}

TEST_F(SetupOperationTest, UninstallValueOf259CharactersIsRun)
{
    // A program path of exactly 259 characters: a deep folder and a long name.
    std::wstring folder = m_dir.Path();
    while (folder.size() < 200)
        folder += L"deep\\";
    ASSERT_TRUE(nvtest::MakeDirs(folder));
    std::wstring program = folder + L"U" + std::wstring(259 - folder.size() - 5, L'n') + L".exe";
    ASSERT_EQ(259u, program.size());
    ASSERT_TRUE(
        CopyFileW((nvtest::ExeDir() + L"AppSetupStub.exe").c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(enginetest::WriteTextFile(folder + L"SetupStub.ini",
                                          L"[Stub]\r\nRecord=" + m_record + L"\r\n"));
    ASSERT_TRUE(enginetest::SetHklmString(std::wstring(L"SOFTWARE\\NORVIK\\TESSERA_II\\") + kApp,
                                          L"Uninstall", program));
    UnInstallOperation op;
    EXPECT_EQ(1, op.Execute(kApp, false));
    auto cmds = enginetest::RecordedLines(m_record, L"cmd: ");
    ASSERT_EQ(1u, cmds.size());
    EXPECT_EQ(L"\"" + program + L"\" -s -u -f1\"" + folder + L"setup.iss\"", cmds[0]);
}

TEST(SetupTempProcessWait, WithNoMatchTakesTheFirstPauseAndOnePass)
{
    // The program's own 3 s pause.
    SetupWaitTimes saved = SetupWaits();
    SetupWaits() = SetupWaitTimes();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitSetupTempProcesses());
    long long took = MsSince(start);
    SetupWaits() = saved;
    EXPECT_GE(took, 3000);
    EXPECT_LT(took, nvtest::kHangMs);
}

TEST(SetupWaitTimes, TheProgramsOwnWaits)
{
    const SetupWaitTimes waits;
    EXPECT_EQ(3000u, waits.tempFirstPause);
    EXPECT_EQ(180000u, waits.tempProcessLimit);
    EXPECT_EQ(1000u, waits.fileGonePoll);
    EXPECT_EQ(300u, waits.fileGoneTests);
    EXPECT_EQ(500u, waits.servicePass);
    EXPECT_EQ(2000u, waits.serviceLimit);
    EXPECT_EQ(500u, waits.serviceFinish);
}

TEST(SetupFileWait, EndsAtOnceWithoutAFileAndCountsItsTests)
{
    nvtest::TempDir dir;
    SetupWaitTimes saved = SetupWaits();
    // Without the file no poll pause is taken: a single one would take long.
    SetupWaits().fileGonePoll = 2 * nvtest::kHangMs;
    SetupWaits().fileGoneTests = 4;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFileGone(dir.Path() + L"none.iss"));
    EXPECT_LT(MsSince(start), nvtest::kHangMs);
    SetupWaits().fileGonePoll = 50;
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"setup.iss", "x"));
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitFileGone(dir.Path() + L"setup.iss"));
    long long took = MsSince(start);
    EXPECT_GE(took, 4 * 50);
    EXPECT_LT(took, nvtest::kHangMs);

    // The file goes during the sleep after the last test: the count is up,
    // so no further test finds it gone. With one test more allowed, it would.
    struct Case {
        DWORD tests;
        bool gone;
    } cases[] = {{1, false}, {2, true}};
    for (const Case& c : cases) {
        const std::wstring iss = dir.Path() + L"late.iss";
        ASSERT_TRUE(nvtest::WriteFileBytes(iss, "x"));
        SetupWaits().fileGonePoll = 5000;
        SetupWaits().fileGoneTests = c.tests;
        std::thread remover([&] {
            Sleep(1500);
            DeleteFileW(iss.c_str());
        });
        EXPECT_EQ(c.gone, WaitFileGone(iss)) << c.tests << " tests";
        remover.join();
    }
    SetupWaits() = saved;
}

namespace {

// Adds "Key=Value" lines to the configuration of the installed uninstaller.
void ConfigureInstalledCopy(const std::wstring& config, const std::wstring& extra)
{
    std::string text;
    ASSERT_TRUE(nvtest::ReadFileBytes(config, text));
    ASSERT_TRUE(nvtest::WriteFileBytes(config, text + "\r\n" + Narrow(extra) + "\r\n"));
}

// A crash's exit code as the starter sees it.
const wchar_t kAccessViolation[] = L"3221225477";

} // namespace

TEST_F(SetupOperationTest, OnlyTheThreeSuccessCodesCountAsSuccess)
{
    // 0, "done, restart needed" and "done, restart started"; every neighbour
    // of them, a negative code and a crash's code are failures.
    struct Case {
        const wchar_t* exitCode;
        int expected;
    } cases[] = {
        {L"0", 1},     {L"3010", 1}, {L"1641", 1}, {L"1", 4},    {L"3009", 4},
        {L"3011", 4},  {L"1640", 4}, {L"1642", 4}, {L"-1", 4},   {L"-3010", 4},
        {kAccessViolation, 4},
    };
    for (const Case& c : cases) {
        Configure(L"ExitCode=" + std::wstring(c.exitCode) + L"\r\n");
        InstallOperation op;
        EXPECT_EQ(c.expected, op.Execute(m_setup, false)) << "install, " << Narrow(c.exitCode);
        EXPECT_TRUE(nvtest::FileExists(m_record)) << Narrow(c.exitCode);
        DeleteFileW(m_record.c_str());
        enginetest::DeleteSuiteSubKey(kApp);
    }
    // The removal: the installed copy exits with the code; a failed removal
    // keeps its response file, which is not waited for (a removal taken for
    // done would wait for it, and give 3).
    SetupWaits().fileGoneTests = 20;
    for (const Case& c : cases) {
        Configure(L"");
        InstallSample();
        ConfigureInstalledCopy(m_installDir + L"Uninstall\\SetupStub.ini",
                               L"ExitCode=" + std::wstring(c.exitCode) +
                                   (c.expected == 4 ? L"\r\nKeepResponseFile=1" : L""));
        UnInstallOperation op;
        EXPECT_EQ(c.expected, op.Execute(kApp, false)) << "removal, " << Narrow(c.exitCode);
        EXPECT_TRUE(nvtest::FileExists(m_record)) << Narrow(c.exitCode);
        DeleteFileW(ResponseFile().c_str());
        enginetest::DeleteSuiteSubKey(kApp);
    }
}

TEST_F(SetupOperationTest, TheLastResultOfTheLogDecides)
{
    // Logs with several sections, as a setup that appends its results writes
    // them; only "ResultCode" of the last "[ResponseResult]" counts.
    struct Case {
        const char* what;
        const char* log;
        int expected;
    } cases[] = {
        {"failure, then success", "[ResponseResult]\r\nResultCode=-3\r\n[ResponseResult]\r\nResultCode=0\r\n", 1},
        {"success, then failure", "[ResponseResult]\r\nResultCode=0\r\n[ResponseResult]\r\nResultCode=-3\r\n", 4},
        {"failure, then another section",
         "[ResponseResult]\r\nResultCode=-3\r\n[Application]\r\nName=x\r\n", 4},
        {"a result code outside the result section",
         "[ResponseResult]\r\nResultCode=0\r\n[Application]\r\nResultCode=-1\r\n", 1},
        {"no result section", "[InstallShield Silent]\r\nResultCode=-1\r\n", 1},
        {"a positive result", "[ResponseResult]\r\nResultCode=1\r\n", 1},
    };
    const std::wstring logText = m_dir.Path() + L"log.txt";
    for (const Case& c : cases) {
        ASSERT_TRUE(nvtest::WriteFileBytes(logText, c.log));
        Configure(L"LogText=" + logText + L"\r\n");
        DeleteFileW(InstallLogPath().c_str());
        InstallOperation install;
        EXPECT_EQ(c.expected, install.Execute(m_setup, false)) << "install.log: " << c.what;
        std::string written;
        EXPECT_TRUE(nvtest::ReadFileBytes(InstallLogPath(), written)) << c.what;
        EXPECT_EQ(c.log, written) << c.what;
        enginetest::DeleteSuiteSubKey(kApp);

        // The removal writes setup.log beside its response file.
        Configure(L"");
        InstallSample();
        ConfigureInstalledCopy(m_installDir + L"Uninstall\\SetupStub.ini", L"LogText=" + logText);
        UnInstallOperation removal;
        EXPECT_EQ(c.expected, removal.Execute(kApp, false)) << "setup.log: " << c.what;
        DeleteFileW(ResponseFile().c_str());
        DeleteFileW((m_installDir + L"Uninstall\\setup.log").c_str());
        enginetest::DeleteSuiteSubKey(kApp);
    }
}

TEST_F(SetupOperationTest, ARemovalsLogIsReadOnlyWhenThisRemovalWroteIt)
{
    // What an earlier removal left in setup.log is not this removal's verdict.
    const std::string staleFailure =
        "[InstallShield Silent]\r\nVersion=v7.00\r\nFile=Log File\r\n[ResponseResult]\r\n"
        "ResultCode=-3\r\n";
    struct Case {
        const wchar_t* config;
        int expected;
    } cases[] = {
        {L"WriteLog=0", 1},
        {L"ResultCode=0", 1},
        {L"ResultCode=-3", 4},  // the same text written again
    };
    for (const Case& c : cases) {
        InstallSample();
        const std::wstring setupLog = m_installDir + L"Uninstall\\setup.log";
        ASSERT_TRUE(nvtest::WriteFileBytes(setupLog, staleFailure));
        Sleep(50);  // a rewrite of the log gets a later time
        ConfigureInstalledCopy(m_installDir + L"Uninstall\\SetupStub.ini", c.config);
        UnInstallOperation op;
        EXPECT_EQ(c.expected, op.Execute(kApp, false)) << Narrow(c.config);
        DeleteFileW(ResponseFile().c_str());
        DeleteFileW(setupLog.c_str());
        enginetest::DeleteSuiteSubKey(kApp);
    }
}

TEST_F(SetupOperationTest, OurLogLinesOutliveTheSetupsThatRewriteTheLog)
{
    // A line of the run before the setups: each setup that rewrites the log
    // is followed by the line again, once; a setup that leaves it alone adds
    // nothing.
    DeleteFileW(InstallLogPath().c_str());
    AppendInstallLog(L"before the setups");
    struct Case {
        const wchar_t* config;
        bool rewrites;
    } cases[] = {{L"", true}, {L"WriteLog=0", false}, {L"ResultCode=-3", true}};
    for (const Case& c : cases) {
        Configure(std::wstring(c.config) + L"\r\n");
        std::string before;
        ASSERT_TRUE(nvtest::ReadFileBytes(InstallLogPath(), before));
        InstallOperation op;
        op.Execute(m_setup, false);
        std::string after;
        ASSERT_TRUE(nvtest::ReadFileBytes(InstallLogPath(), after));
        if (c.rewrites)
            EXPECT_EQ(0u, after.find("[InstallShield Silent]")) << Narrow(c.config) << after;
        else
            EXPECT_EQ(before, after) << Narrow(c.config);
        size_t lines = 0;
        for (size_t at = after.find(" before the setups\r\n"); at != std::string::npos;
             at = after.find(" before the setups\r\n", at + 1))
            ++lines;
        EXPECT_EQ(1u, lines) << Narrow(c.config) << after;
        EXPECT_LT(after.find("[Tessera 3 Setup]"), after.find(" before the setups")) << after;
        enginetest::DeleteSuiteSubKey(kApp);
    }
}
