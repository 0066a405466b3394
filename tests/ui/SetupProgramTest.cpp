// The program end to end: a copy of the built distribution folder in a
// temporary folder, Setup.exe started from it as a user would, and its effects
// checked in the registry, the file system and the Start menu. Everything the
// runs leave (suite key, uninstall entry, shortcuts, data folder, install
// folder) is removed afterwards.
#include "DistCopy.h"
#include "FolderSecurity.h"
#include "MessageBoxWatcher.h"
#include "PendingRenames.h"
#include "ProgramRun.h"
#include "SuiteKeyGuard.h"
#include "SuiteState.h"
#include "TestJob.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using uitest::ProgramRun;
using nvtest::Seen;

namespace {

const char kSuiteKey[] = "SOFTWARE\\NORVIK\\TESSERA_II";
const char kUninstallEntry[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";
const wchar_t kMutexName[] = L"7A3C1E50-4B9D-4F26-8E41-C0B5D92A6F18";
const char kForceValue[] = "ForceInstallTessera3";
const wchar_t kQrtpClassKey[] = L"SOFTWARE\\Classes\\CLSID\\{9D14B6E3-72C8-4A05-B3F9-28E6C1D4A0B2}";
const wchar_t kQrtpKey[] = L"SOFTWARE\\NORVIK\\QRTP";
const char kForceSentence[] = "We accept full blame for a forced setup onto a board we chose.";
// The main window's private message that closes it at the end of a run.
const UINT kSetupCloseMessage = WM_USER + 10;
// The end of a run, and the refusal of a run, which closes the window.
const UINT kSetupCompleteMessage = WM_USER + 20;
const UINT kSetupTryAgainMessage = WM_USER + 30;

std::string DataFolder() { return uitest::SuiteDataFolder(); }
std::string ShortcutFolder() { return uitest::SuiteStartMenuFolder(); }
std::string InstallShieldFolder()
{
    return uitest::SpecialFolder(CSIDL_PROGRAM_FILES) + "InstallShield Installation Information\\";
}

bool KeyExists(const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ReadValue(const char* name, std::string* text, DWORD* number = nullptr)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    char buf[1024] = {};
    DWORD size = sizeof(buf) - 1;
    DWORD type = 0;
    const bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf),
                                     &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (ok && text)
        *text = buf;
    if (ok && number && type == REG_DWORD)
        *number = *reinterpret_cast<DWORD*>(buf);
    return ok;
}

void WriteValue(const char* name, const std::string& text)
{
    uitest::SuiteKeyGuard::SetValue(name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

// Lumen registered as its own setup would: its installed AppSetup.ini and
// its sub-key of the suite key, with an uninstaller when one is given.
void RegisterLumen(const std::string& appSetup, const char* uninstall)
{
    ASSERT_TRUE(nvtest::WriteFileBytes(nvtest::Widen(appSetup + "\\AppSetup.ini"),
                                       "[Setup]\r\nName=Lumen\r\nVersion=1.4.2\r\n"));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\Lumen").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr));
    if (uninstall)
        RegSetValueExA(key, "Uninstall", 0, REG_SZ, reinterpret_cast<const BYTE*>(uninstall),
                       static_cast<DWORD>(std::strlen(uninstall) + 1));
    RegSetValueExA(key, "AppSetup", 0, REG_SZ, reinterpret_cast<const BYTE*>(appSetup.c_str()),
                   static_cast<DWORD>(appSetup.size() + 1));
    RegCloseKey(key);
}

std::string ReadText(const std::wstring& path)
{
    std::string bytes;
    nvtest::ReadFileBytes(path, bytes);
    return bytes;
}

// A copy of the distribution, an install folder of its own and a clean
// machine state before and after.
class SetupProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clean();
        // Every start tests for the service-platform component's COM server.
        ASSERT_TRUE(uitest::RestartComService());
        m_dist = m_dir.Path() + L"dist\\";
        m_root = m_dir.PathA() + "root\\";
        ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), m_dist));
        ASSERT_TRUE(nvtest::FileExists(m_dist + L"Setup.exe"));
        // The board check lets the suite in; the install folder is ours.
        WriteValue(kForceValue, kForceSentence);
        WriteValue("RootPath", m_root);
    }
    void TearDown() override { Clean(); }

    static void Clean() { uitest::ResetSuiteState(); }

    // Runs the copied Setup.exe; its exit code, STILL_ACTIVE on a time-out.
    DWORD Run(const std::wstring& args, nvtest::MessageBoxWatcher* watcher = nullptr,
              DWORD ms = nvtest::kHangMs)
    {
        return RunProgram(m_dist, args, watcher, ms);
    }

    // Runs the Setup.exe of `folder` there, as the system's program list or
    // the user does.
    static DWORD RunProgram(const std::wstring& folder, const std::wstring& args,
                            nvtest::MessageBoxWatcher* watcher = nullptr,
                            DWORD ms = nvtest::kHangMs)
    {
        return uitest::RunSetupToEnd(folder, args, watcher, ms);
    }

    // Gives an application's setup in the copied distribution a configuration.
    void ConfigureSetup(const wchar_t* app, const std::string& lines)
    {
        ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + app + L"\\AppSetup\\SetupStub.ini",
                                           "[Stub]\r\n" + lines + "\r\n"));
    }

    // The board check rejects the board: no override, a board library that
    // does not start.
    void RejectBoard()
    {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0,
                                               KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key));
        RegDeleteValueA(key, kForceValue);
        RegCloseKey(key);
        ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + L"NvAcpi.ini", "[NvAcpi]\r\nInitResult=0\r\n"));
    }

    // No service-platform server is registered nor its program named, and
    // the distribution's installer registers none.
    void ForgetServicePlatform()
    {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQrtpClassKey);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQrtpKey);
        ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + L"DrvResource\\QRTP\\qrIns.ini",
                                           "[StandIn]\r\nRegister=0\r\n"));
    }

    static std::string InstallLog() { return ReadText(nvtest::Widen(DataFolder() + "install.log")); }

    // Uninstalls a suite with odd names planted in its data folder (below).
    void UninstallPlantedNames(bool silent);

    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    nvtest::TempDir m_dir;
    std::wstring m_dist;
    std::string m_root;
};

} // namespace

TEST_F(SetupProgram, SilentInstallThenSilentUninstall)
{
    // The InstallShield information folder that an earlier setup made: an
    // application with a UUID has its Setup.ini copied there.
    const std::wstring isFolder = nvtest::Widen(InstallShieldFolder());
    const std::wstring isSetupIni = isFolder + L"{3B7E2C90-51AF-4D8B-9C26-E4A1F0B8D735}\\setup.ini";
    ASSERT_TRUE(nvtest::MakeDirs(isFolder + L"{3B7E2C90-51AF-4D8B-9C26-E4A1F0B8D735}"));

    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(L"-s", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty());
    const std::string vaultSetupIni = ReadText(m_dist + L"Vault\\AppSetup\\Setup.ini");
    EXPECT_FALSE(vaultSetupIni.empty());
    EXPECT_EQ(vaultSetupIni, ReadText(isSetupIni));
    nvtest::RemoveTree(isFolder);

    // Each supported application's own setup ran silently with the log path;
    // the one its support library rejects did not; the dashboard ran too.
    const std::string log = DataFolder() + "install.log";
    for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"}) {
        const std::string record = ReadText(m_dist + app + L"\\AppSetup\\SetupStub.log");
        EXPECT_NE(std::string::npos, record.find("-s -f2\"" + log + "\"")) << nvtest::Narrow(app)
                                                                          << record;
    }
    EXPECT_FALSE(nvtest::FileExists(m_dist + L"Beacon\\AppSetup\\SetupStub.log"));

    std::string text;
    EXPECT_TRUE(ReadValue("RootPath", &text));
    EXPECT_EQ(m_root, text);
    EXPECT_TRUE(ReadValue("ExeName", &text));
    EXPECT_EQ("Tessera3.exe", text);
    DWORD starts = 0;
    EXPECT_TRUE(ReadValue("PCA", nullptr, &starts));
    EXPECT_EQ(1u, starts);
    EXPECT_TRUE(KeyExists(std::string(kSuiteKey) + "\\3.0.0.1"));
    EXPECT_TRUE(KeyExists(std::string(kSuiteKey) + "\\Lumen"));
    EXPECT_TRUE(KeyExists(kUninstallEntry));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + "Tessera 3.lnk")));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(DataFolder() + "Setup.exe")));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(DataFolder() + "version.ini")));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(m_root + "Lumen\\AppSetup\\AppSetup.ini")));
    // A restart is pending now.
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(DataFolder() + "lock")));

    // Again, once the restart has removed the lock: -a runs even the
    // applications that are up to date now.
    auto installs = [&](const wchar_t* app) {
        const std::string record = ReadText(m_dist + app + L"\\AppSetup\\SetupStub.log");
        size_t n = 0;
        for (size_t at = record.find("-s -f2"); at != std::string::npos;
             at = record.find("-s -f2", at + 1))
            ++n;
        return n;
    };
    DeleteFileA((DataFolder() + "lock").c_str());
    ASSERT_EQ(0u, Run(L"-s -a", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty());
    for (const wchar_t* app : {L"Lumen", L"Tempo", L"Vault"})
        EXPECT_EQ(2u, installs(app)) << nvtest::Narrow(app);

    // The restart would remove the lock; the uninstall comes after it.
    DeleteFileA((DataFolder() + "lock").c_str());
    ASSERT_EQ(0u, Run(L"-S -U", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty());
    // Each application's uninstaller got the remove-all switch exactly when
    // its DowngradeNotify is 1 (Tempo); the dashboard never does, though its
    // own is 1 too.
    for (const auto& app : {std::make_pair(L"Lumen", false), std::make_pair(L"Tempo", true),
                            std::make_pair(L"Vault", false), std::make_pair(L"Atlas", false)}) {
        const std::string record = ReadText(m_dist + app.first + L"\\AppSetup\\SetupStub.log");
        const std::string switches = app.second ? "-s -u -removeall -f1\"" : "-s -u -f1\"";
        EXPECT_NE(std::string::npos, record.find(switches)) << nvtest::Narrow(app.first) << record;
        EXPECT_EQ(app.second, record.find("-removeall") != std::string::npos)
            << nvtest::Narrow(app.first);
    }
    for (const char* app : {"Lumen", "Tempo", "Vault", "Atlas"})
        EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(m_root + app + "\\AppSetup\\AppSetup.ini")))
            << app;
    EXPECT_FALSE(KeyExists(kSuiteKey));
    EXPECT_FALSE(KeyExists(kUninstallEntry));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + "Tessera 3.lnk")));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder() + "Setup.exe")));
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

TEST_F(SetupProgram, SilentUninstallReportsEveryFailedRemovalAndGoesOn)
{
    // Lumen is registered with an uninstaller that does not exist; the
    // dashboard is not registered at all.
    RegisterLumen(m_dir.PathA() + "installed\\Lumen", "C:\\nowhere\\Setup.exe");

    // Nobody waits at the screen: the failures go to the install log, and the
    // exit code says that an application failed.
    nvtest::MessageBoxWatcher watcher(0);
    EXPECT_EQ(1u, Run(L"-u -s", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    const std::string log = InstallLog();
    EXPECT_EQ(1u, Count(log, "Error: Uninstall Lumen fail! Error code = (0, ")) << log;
    // The dashboard is not there: nothing to remove, and no failure.
    EXPECT_EQ(0u, Count(log, "Atlas")) << log;
    // Lumen is still installed: its record stays for another run.
    EXPECT_TRUE(KeyExists(std::string(kSuiteKey) + "\\Lumen"));
}

TEST_F(SetupProgram, FailedRemovalLeavesWhatASecondUninstallNeeds)
{
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(L"-s", &watcher));
    const std::wstring data = nvtest::Widen(DataFolder());
    // Vault's uninstaller (the copy its setup left, with its configuration)
    // crashes before it removes anything.
    const std::wstring vaultConfig = nvtest::Widen(m_root) + L"Vault\\Uninstall\\SetupStub.ini";
    ASSERT_TRUE(nvtest::FileExists(vaultConfig));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Stub", L"Crash", L"1", vaultConfig.c_str()));
    auto installed = [&](const char* app) {
        return nvtest::FileExists(nvtest::Widen(m_root + app + "\\AppSetup\\AppSetup.ini"));
    };

    // The uninstall as the program list starts it, after the install's restart.
    nvtest::PendingRenamesGuard restoreRenames;
    DeleteFileW((data + L"lock").c_str());
    const auto before = nvtest::ReadPendingRenames();
    EXPECT_EQ(1u, RunProgram(data, L"-s -u", &watcher));
    // Nothing but the run's restart lock is left to the restart.
    for (const auto& added : nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()))
        EXPECT_EQ(0, _wcsicmp((data + L"lock").c_str(), added.source.c_str()))
            << nvtest::Narrow(added.source);
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    EXPECT_EQ(1u, Count(InstallLog(), "Error: Uninstall Vault fail! Error code = (4, "))
        << InstallLog();
    // What was removed is gone; Vault and what it takes to remove it stay.
    for (const char* app : {"Lumen", "Tempo", "Atlas"}) {
        EXPECT_FALSE(installed(app)) << app;
        EXPECT_FALSE(KeyExists(std::string(kSuiteKey) + "\\" + app)) << app;
    }
    EXPECT_TRUE(installed("Vault"));
    EXPECT_TRUE(KeyExists(std::string(kSuiteKey) + "\\Vault"));
    EXPECT_TRUE(KeyExists(kUninstallEntry));
    EXPECT_TRUE(nvtest::FileExists(data + L"Setup.exe"));
    EXPECT_TRUE(nvtest::FileExists(data + L"version.ini"));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + "Tessera 3.lnk")));

    // Once the uninstaller works, a second run (after the restart) removes
    // the rest and the suite with it.
    ASSERT_TRUE(WritePrivateProfileStringW(L"Stub", L"Crash", L"0", vaultConfig.c_str()));
    DeleteFileW((data + L"lock").c_str());
    EXPECT_EQ(0u, RunProgram(data, L"-s -u", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    EXPECT_FALSE(installed("Vault"));
    EXPECT_FALSE(KeyExists(kSuiteKey));
    EXPECT_FALSE(KeyExists(kUninstallEntry));
    EXPECT_FALSE(nvtest::FileExists(data + L"version.ini"));
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

TEST_F(SetupProgram, SilentUninstallOfASuiteWithoutItsDashboardSucceeds)
{
    // A distribution without the dashboard installs the suite without it.
    nvtest::RemoveTree(m_dist + L"Atlas");
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(L"-s", &watcher));
    DeleteFileA((DataFolder() + "lock").c_str());
    EXPECT_EQ(0u, Run(L"-s -u", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    const std::string log = InstallLog();
    EXPECT_EQ(0u, Count(log, "fail")) << log;
    for (const char* app : {"Lumen", "Tempo", "Vault"})
        EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(m_root + app + "\\AppSetup\\AppSetup.ini")))
            << app;
    EXPECT_FALSE(KeyExists(kSuiteKey));
    EXPECT_FALSE(KeyExists(kUninstallEntry));
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

TEST_F(SetupProgram, SilentInstallGoesOnPastFailedSetupsAndSaysWhichFailed)
{
    // Lumen's setup is missing, Tempo's crashes, Vault's writes a failed
    // result to its log; the dashboard's works.
    ASSERT_TRUE(DeleteFileW((m_dist + L"Lumen\\AppSetup\\Setup.exe").c_str()));
    ConfigureSetup(L"Tempo", "Crash=1");
    ConfigureSetup(L"Vault", "ResultCode=-3");
    nvtest::MessageBoxWatcher watcher(0);
    EXPECT_EQ(1u, Run(L"-s", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());

    // Each failed application is named once in the log, under the program's
    // own section after what the last setup wrote.
    const std::string log = InstallLog();
    for (const char* app : {"Lumen Light Control", "Tempo Fan Tuner", "Vault Backup"})
        EXPECT_EQ(1u, Count(log, std::string("Error: The setup of this utility failed, so it has "
                                             "not been installed. Setup goes on with the other "
                                             "utilities: ") + app))
            << app << "\n" << log;
    EXPECT_EQ(0u, log.find("[InstallShield Silent]")) << log;
    EXPECT_LT(log.find("ResultCode=-3"), log.find("[Tessera 3 Setup]")) << log;
    EXPECT_EQ(std::string::npos, log.find("Atlas")) << log;

    // The dashboard went in, and the suite registered itself for it.
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(m_root + "Atlas\\AppSetup\\AppSetup.ini")));
    EXPECT_TRUE(KeyExists(std::string(kSuiteKey) + "\\3.0.0.1"));
    EXPECT_TRUE(KeyExists(kUninstallEntry));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + "Tessera 3.lnk")));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(m_root + "Tempo\\AppSetup\\AppSetup.ini")));
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

TEST_F(SetupProgram, SilentInstallWhereEverySetupFailsRegistersNoSuite)
{
    for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"})
        ConfigureSetup(app, "ExitCode=1603");
    nvtest::MessageBoxWatcher watcher(0);
    EXPECT_EQ(1u, Run(L"-s", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    const std::string log = InstallLog();
    EXPECT_EQ(4u, Count(log, "Error: The setup of this utility failed")) << log;
    EXPECT_FALSE(KeyExists(std::string(kSuiteKey) + "\\3.0.0.1"));
    EXPECT_FALSE(KeyExists(kUninstallEntry));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + "Tessera 3.lnk")));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder() + "Setup.exe")));
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

TEST_F(SetupProgram, SilentUninstallWithNothingInstalledSaysSo)
{
    // The suite key holds no application. The run still removes what is left
    // of the suite, the data folder with the log among it: what it says then
    // goes to the standard error, and the log is not made again.
    nvtest::MessageBoxWatcher watcher(0);
    const std::wstring err = m_dir.Path() + L"stderr.txt";
    EXPECT_EQ(5u, uitest::RunSetupToEnd(m_dist, L"-s -u", &watcher, nvtest::kHangMs, err));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    const std::string said = ReadText(err);
    EXPECT_EQ(1u, Count(said, "Uninstall Failed: Tessera III is not installed yet...")) << said;
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder() + "install.log")));
}

TEST_F(SetupProgram, SilentRunRefusedWhileTheSuitesToolsRunDoesNothing)
{
    // The energy-saving tool's program keeps running: the run is refused.
    const std::wstring lux = nvtest::ExeDir() + L"LuxShortcut.exe";
    std::wstring cmd = L"\"" + lux + L"\" 60000";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                               &pi));
    Sleep(300);
    nvtest::MessageBoxWatcher watcher(0);
    const DWORD code = Run(L"-s", &watcher);
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(6u, code);
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    const std::string log = InstallLog();
    EXPECT_EQ(1u, Count(log, "Error: Setup could not close the running Tessera 3 tools.")) << log;
    EXPECT_FALSE(nvtest::FileExists(m_dist + L"Lumen\\AppSetup\\SetupStub.log"));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder() + "lock")));
}

TEST_F(SetupProgram, RefusedStartsWaitForNobodyInSilentMode)
{
    // A refusal in a silent run gives no box, a line in the log and its exit
    // code; in window mode the box, then 0 (the pending restart's window
    // start has a test of its own).
    struct Case {
        const char* what;
        bool pendingRestart;
        const wchar_t* args;
        DWORD exitCode;
        size_t boxes;
        const char* logLine;
    } cases[] = {
        {"pending restart, silent", true, L"-s", 2, 0, "Warning: An earlier setup is waiting"},
        {"unsupported board, silent", false, L"-s", 4, 0,
         "Error: The model does not support this application"},
        {"unsupported board, window", false, L"", 0, 1, nullptr},
    };
    RejectBoard();
    for (const Case& c : cases) {
        nvtest::RemoveTree(nvtest::Widen(DataFolder()));
        if (c.pendingRestart) {
            ASSERT_TRUE(nvtest::MakeDirs(nvtest::Widen(DataFolder())));
            ASSERT_TRUE(nvtest::WriteFileBytes(nvtest::Widen(DataFolder() + "lock"), ""));
        }
        nvtest::MessageBoxWatcher watcher(0);
        EXPECT_EQ(c.exitCode, Run(c.args, &watcher)) << c.what;
        const auto boxes = watcher.Boxes();
        EXPECT_EQ(c.boxes, boxes.size()) << c.what << "\n" << Seen(boxes);
        if (c.boxes == 1 && boxes.size() == 1) {
            EXPECT_EQ(c.pendingRestart ? L"Warning" : L"Error", boxes[0].caption) << c.what;
        }
        const std::string log = InstallLog();
        if (c.logLine)
            EXPECT_EQ(1u, Count(log, c.logLine)) << c.what << "\n" << log;
        else
            EXPECT_TRUE(log.empty()) << c.what << "\n" << log;
        // Neither start got as far as the applications.
        EXPECT_FALSE(nvtest::FileExists(m_dist + L"Lumen\\AppSetup\\SetupStub.log")) << c.what;
    }
}

TEST_F(SetupProgram, MissingServicePlatformProgramIsLoggedInSilentMode)
{
    // The installer registers no server and no program is named for it: each
    // of the three tries fails to start the program.
    ForgetServicePlatform();
    RejectBoard();
    nvtest::MessageBoxWatcher watcher(0);
    EXPECT_EQ(4u, Run(L"-s", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    const std::string log = InstallLog();
    EXPECT_EQ(3u, Count(log, "Error: CreateProcess failed (")) << log;
    EXPECT_EQ(1u, Count(log, "Error: The model does not support this application")) << log;
}

TEST_F(SetupProgram, ExceptionOfASilentRunGoesToTheLog)
{
    // A service-platform program path stored as a number makes its read
    // raise an error, which reaches the entry point.
    ForgetServicePlatform();
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kQrtpKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const DWORD number = 7;
    RegSetValueExW(key, L"EXEPATH", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof(number));
    RegCloseKey(key);

    struct Case {
        const wchar_t* args;
        DWORD exitCode;
        size_t boxes;
    } cases[] = {
        {L"-s", 8, 0},  // the message in the log, the exit code says the run stopped
        {L"", 0, 1},    // the application's exception box
    };
    for (const Case& c : cases) {
        nvtest::RemoveTree(nvtest::Widen(DataFolder()));
        nvtest::MessageBoxWatcher watcher(0);
        EXPECT_EQ(c.exitCode, Run(c.args, &watcher)) << nvtest::Narrow(c.args);
        EXPECT_EQ(c.boxes, watcher.Boxes().size()) << Seen(watcher.Boxes());
        const std::string log = InstallLog();
        EXPECT_EQ(c.boxes == 0 ? 1u : 0u, Count(log, "Setup: Invalid data type for 'EXEPATH'"))
            << log;
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQrtpKey);
}

TEST_F(SetupProgram, ServicePlatformStartedOnceWhenItsServerComesUpThen)
{
    // The installer registers nothing. The component's program registers its
    // server when started by name, so the first retry finds it; a program
    // that never registers it is run three times, each after a pause of 1 s
    // (the installer, which records its starts too, is one more start).
    const std::wstring record = m_dir.Path() + L"qrtp.log";
    const std::wstring qrtp = m_dist + L"DrvResource\\QRTP\\";
    ASSERT_TRUE(nvtest::WriteFileBytes(qrtp + L"qrIns.ini", "[StandIn]\r\nRegister=0\r\nRecord=" +
                                                                nvtest::Narrow(record) + "\r\n"));
    ASSERT_TRUE(nvtest::WriteFileBytes(qrtp + L"QrtpServer.ini",
                                       "[StandIn]\r\nRecord=" + nvtest::Narrow(record) + "\r\n"));
    // The start ends at the board check, after the presence test.
    RejectBoard();

    const struct {
        const wchar_t* program;
        size_t retries;  // starts by name after the installer's own
    } cases[] = {{L"QrtpServer.exe", 1}, {L"qrIns.exe", 3}};
    for (const auto& c : cases) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQrtpClassKey);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQrtpKey);
        DeleteFileW(record.c_str());
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kQrtpKey, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        const std::wstring server = qrtp + c.program;
        RegSetValueExW(key, L"EXEPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                       static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);

        nvtest::MessageBoxWatcher watcher(0);
        EXPECT_EQ(4u, Run(L"-s", &watcher));
        EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());

        // Each start's command line and the time it started: the installer's
        // start first, then the starts by name, each after a pause of 1 s.
        const std::string log = ReadText(record);
        const std::string name = nvtest::Narrow(c.program);
        DWORD installerAt = 0;
        std::vector<DWORD> byNameAt;
        for (size_t at = log.find("cmd:"); at != std::string::npos; at = log.find("cmd:", at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            const size_t tick = log.find("tick: ", at);
            const DWORD startedAt =
                tick == std::string::npos ? 0 : static_cast<DWORD>(std::stoul(log.substr(tick + 6)));
            if (installerAt == 0 && line.find("qrIns.exe") != std::string::npos)
                installerAt = startedAt;
            else if (line.find(name) != std::string::npos &&
                     line.find("Embedding") == std::string::npos)
                byNameAt.push_back(startedAt);
        }
        ASSERT_NE(0u, installerAt) << log;
        ASSERT_EQ(c.retries, byNameAt.size()) << log;
        for (size_t k = 0; k < byNameAt.size(); ++k)
            EXPECT_GE(byNameAt[k] - installerAt, 1000u * (k + 1)) << log;
    }

    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQrtpClassKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQrtpKey);
    // A server started by COM ends once its object is released.
    const std::wstring server = qrtp + L"QrtpServer.exe";
    for (int i = 0; i < 100 && nvtest::FileExists(server) && !DeleteFileW(server.c_str()); ++i)
        Sleep(100);
}

TEST_F(SetupProgram, PendingRestartRefusesTheStart)
{
    ASSERT_TRUE(nvtest::MakeDirs(nvtest::Widen(DataFolder())));
    ASSERT_TRUE(nvtest::WriteFileBytes(nvtest::Widen(DataFolder() + "lock"), ""));
    // The check comes before the language is chosen: the box is English
    // although version.ini asks for German.
    ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + L"version.ini",
                                       "[common]\r\nversion=3.0.0.1\r\nlangid=0407\r\n"));
    nvtest::MessageBoxWatcher watcher(0);
    EXPECT_EQ(0u, Run(L"", &watcher));
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Warning", boxes[0].caption);
    EXPECT_EQ(0u, boxes[0].text.find(L"An earlier setup is waiting for the computer to restart."))
        << nvtest::Narrow(boxes[0].text);
    DWORD starts = 0;
    EXPECT_TRUE(ReadValue("PCA", nullptr, &starts));
    EXPECT_EQ(1u, starts);
    EXPECT_FALSE(ReadValue("ExeName", nullptr));
    EXPECT_FALSE(nvtest::FileExists(m_dist + L"Lumen\\AppSetup\\SetupStub.log"));
}

TEST_F(SetupProgram, SecondInstanceOnlyCountsItsStart)
{
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    ASSERT_NE(nullptr, mutex);
    nvtest::MessageBoxWatcher watcher(0);
    // A silent start says with its exit code that it did nothing.
    EXPECT_EQ(7u, Run(L"-s", &watcher));
    EXPECT_EQ(0u, Run(L"", &watcher));
    CloseHandle(mutex);
    EXPECT_TRUE(watcher.Boxes().empty());
    DWORD starts = 0;
    EXPECT_TRUE(ReadValue("PCA", nullptr, &starts));
    EXPECT_EQ(2u, starts);
    EXPECT_FALSE(ReadValue("ExeName", nullptr));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder() + "lock")));
}

namespace {

std::wstring Lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), towlower);
    return s;
}

// Every file and folder inside `folder` (no trailing backslash), then the
// folder itself; empty when it does not exist.
void TreeOf(const std::wstring& folder, std::vector<std::wstring>* paths)
{
    const DWORD attr = GetFileAttributesW(folder.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES)
        return;
    if (attr & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = fd.cFileName;
                if (name != L"." && name != L"..")
                    TreeOf(folder + L"\\" + name, paths);
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
    }
    paths->push_back(folder);
}

} // namespace

TEST_F(SetupProgram, UninstallFromTheDataFolderLeavesOnlyWhatTheRestartRemoves)
{
    nvtest::PendingRenamesGuard restoreRenames;
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(L"-s", &watcher));
    const std::wstring data = nvtest::Widen(DataFolder());
    ASSERT_TRUE(nvtest::FileExists(data + L"Setup.exe"));
    // The restart that the install asked for.
    DeleteFileW((data + L"lock").c_str());

    // The uninstall as the system's program list starts it.
    const auto before = nvtest::ReadPendingRenames();
    ASSERT_EQ(0u, RunProgram(data, L"-s -u", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty());
    const auto added = nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames());

    EXPECT_FALSE(KeyExists(kSuiteKey));
    EXPECT_FALSE(KeyExists(kUninstallEntry));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + "Tessera 3.lnk")));
    for (const char* app : {"Lumen", "Tempo", "Vault", "Atlas"})
        EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(m_root + app + "\\AppSetup\\AppSetup.ini")))
            << app;

    // Only paths of the data folder are scheduled, each for deletion, and a
    // folder only after everything inside it; the data folder last. The
    // maker folder is never named: every user may make a folder of its name
    // in ProgramData before the restart.
    const std::wstring folder = Lower(data.substr(0, data.size() - 1));
    const std::wstring maker = folder.substr(0, folder.find_last_of(L'\\'));
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(folder, Lower(added.back().source));
    std::wstring listed;
    for (size_t i = 0; i < added.size(); ++i) {
        const std::wstring path = Lower(added[i].source);
        listed += path + L"\n";
        EXPECT_TRUE(path == folder || path.compare(0, folder.size() + 1, folder + L"\\") == 0)
            << nvtest::Narrow(path);
        EXPECT_TRUE(added[i].target.empty()) << nvtest::Narrow(path);
        for (size_t k = i + 1; k < added.size(); ++k)
            EXPECT_NE(0, Lower(added[k].source).compare(0, path.size() + 1, path + L"\\"))
                << nvtest::Narrow(added[k].source) << " after its folder";
    }
    // Every entry pending, the install's lock among them, lies in a folder
    // that exists and is the administrators' own.
    for (const auto& r : nvtest::ReadPendingRenames()) {
        const std::wstring path = Lower(r.source);
        if (path != folder && path.compare(0, folder.size() + 1, folder + L"\\") != 0)
            continue;
        const std::wstring above = r.source.substr(0, r.source.find_last_of(L'\\'));
        bool exists = false;
        EXPECT_NE(FolderOwner::Other, OwnerInDescriptor(ReadFolderSecurity(above, &exists)))
            << nvtest::Narrow(above);
        EXPECT_TRUE(exists) << nvtest::Narrow(above);
    }
    // Whatever is left of the data folder goes at the restart.
    std::vector<std::wstring> left;
    TreeOf(nvtest::Widen(uitest::SpecialFolder(CSIDL_COMMON_APPDATA)) + L"NORVIK", &left);
    for (const std::wstring& path : left)
        EXPECT_TRUE(Lower(path) == maker || listed.find(Lower(path) + L"\n") != std::wstring::npos)
            << nvtest::Narrow(path) << " stays after the restart; scheduled:\n"
            << nvtest::Narrow(listed);

    // After the restart nothing of the data folder is left; the emptied
    // maker folder stays.
    ASSERT_TRUE(nvtest::RestartPrefix());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(data.c_str()));
    left.clear();
    TreeOf(nvtest::Widen(uitest::SpecialFolder(CSIDL_COMMON_APPDATA)) + L"NORVIK", &left);
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(maker, Lower(left[0]));
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

namespace {

// A visible top-level window of the process with the given class.
struct WindowSearch {
    DWORD pid;
    const wchar_t* className;
    bool visibleOnly;
    HWND found;
    static BOOL CALLBACK Proc(HWND hwnd, LPARAM lp)
    {
        auto* s = reinterpret_cast<WindowSearch*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (owner == s->pid && (!s->visibleOnly || IsWindowVisible(hwnd)) &&
            wcscmp(name, s->className) == 0) {
            s->found = hwnd;
            return FALSE;
        }
        return TRUE;
    }
};

// The process's top-level window of the class; a hidden one only when asked.
HWND FindProcessWindow(DWORD pid, const wchar_t* className, bool visibleOnly = true)
{
    WindowSearch search{pid, className, visibleOnly, nullptr};
    EnumWindows(&WindowSearch::Proc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The skinned button whose top-left corner lies at (x, y) of the window.
struct ButtonSearch {
    HWND window;
    POINT at;
    HWND found;
    static BOOL CALLBACK Proc(HWND child, LPARAM lp)
    {
        auto* s = reinterpret_cast<ButtonSearch*>(lp);
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, s->window, reinterpret_cast<POINT*>(&r), 2);
        if (wcscmp(name, L"LmButton") == 0 && r.left == s->at.x && r.top == s->at.y) {
            s->found = child;
            return FALSE;
        }
        return TRUE;
    }
};

HWND FindButtonAt(HWND window, int x, int y)
{
    ButtonSearch search{window, {x, y}, nullptr};
    EnumChildWindows(window, &ButtonSearch::Proc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls until `done` holds or `ms` have passed (then false).
template <class F>
bool WaitFor(F done, DWORD ms)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms)
            return false;
        Sleep(50);
    }
    return true;
}

// A click as the mouse gives it, on the button's face.
void Click(HWND button)
{
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// Clicks the window's button at (x, y) once it is enabled.
void ClickButtonAt(HWND window, int x, int y)
{
    HWND button = FindButtonAt(window, x, y);
    ASSERT_NE(nullptr, button);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(button) != FALSE; }, nvtest::kHangMs));
    Click(button);
}

// Waits for the program's window, then presses its Install button (first
// Select All when `selectAll`: an uninstall ticks no row of its own).
void PressInstall(const ProgramRun& program, HWND* window, bool selectAll = false)
{
    ASSERT_TRUE(program.Running());
    ASSERT_TRUE(
        WaitFor([&] { return (*window = FindProcessWindow(program.Pid(), L"TMainForm")); },
                nvtest::kHangMs))
        << program.Describe();
    if (selectAll) {
        ASSERT_NO_FATAL_FAILURE(ClickButtonAt(*window, 174, 402));
    }
    ASSERT_NO_FATAL_FAILURE(ClickButtonAt(*window, 473, 506));
}

// Closes the skinned box that the program shows next (OK, or No to a
// question); false when the program ended without it.
bool CloseNextBox(const ProgramRun& program)
{
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindProcessWindow(program.Pid(), L"TMsgDlg")) ||
                              !program.Running(); },
                 nvtest::kHangMs) ||
        !box)
        return false;
    PostMessageW(box, WM_CLOSE, 0, 0);
    return WaitFor([&] { return !IsWindowVisible(box); }, nvtest::kHangMs);
}

// What another program could put into lParam of the run's private messages
// without knowing the run's token: nothing, small counts, all bits, and
// numbers anyone can read off the program (its process id, its window).
std::vector<LPARAM> GuessableTokens(DWORD pid, HWND window)
{
    return {0, 1, 2, 3, static_cast<LPARAM>(-1), static_cast<LPARAM>(pid),
            reinterpret_cast<LPARAM>(window)};
}

// Another program's imitation of the run's own end: the completion, the
// refusal that closes the window and the close, with each guessable token.
void PostForgedRunMessages(DWORD pid, HWND window)
{
    for (const LPARAM token : GuessableTokens(pid, window))
        for (const UINT message : {kSetupCloseMessage, kSetupCompleteMessage,
                                   kSetupTryAgainMessage})
            PostMessageW(window, message, 0, token);
}

// Those, then every ordinary way of closing the window.
void PostImitatedEnds(DWORD pid, HWND window)
{
    PostForgedRunMessages(pid, window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The running setup program of an application of the distribution `dist`,
// among the processes this test started.
DWORD RunningSetupOf(const std::wstring& dist, const wchar_t* app)
{
    const std::wstring image = nvtest::LowerPath(dist + app + L"\\AppSetup\\Setup.exe");
    for (const nvtest::JobProcess& p : nvtest::JobProcessesLeft())
        if (nvtest::LowerPath(p.path) == image)
            return p.pid;
    return 0;
}

} // namespace

TEST_F(SetupProgram, WindowRefusesToCloseWhileItsInstallRuns)
{
    // The dashboard's setup takes its time: the close requests come while it
    // runs.
    ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + L"Atlas\\AppSetup\\SetupStub.ini",
                                       "[Stub]\r\nRunMs=5000\r\n"));
    const std::wstring atlasRecord = m_dist + L"Atlas\\AppSetup\\SetupStub.log";
    const std::wstring lumenRecord = m_dist + L"Lumen\\AppSetup\\SetupStub.log";
    nvtest::MessageBoxWatcher watcher(0);
    ProgramRun program(m_dist, L"");
    watcher.SetPid(program.Pid());
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(PressInstall(program, &window));
    ASSERT_TRUE(WaitFor([&] { return nvtest::FileExists(atlasRecord); }, nvtest::kHangMs));

    // Every way of closing the window, the end of the session, and another
    // program's imitation of the run's own end with any token it can guess.
    PostImitatedEnds(program.Pid(), window);
    DWORD_PTR endSession = 1;
    EXPECT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, nvtest::kHangMs,
                                    &endSession));
    EXPECT_EQ(0u, endSession);
    EXPECT_FALSE(nvtest::FileExists(lumenRecord)) << "the requests came too late";
    // The run has moved on to the next application, and no box came.
    ASSERT_TRUE(WaitFor([&] { return nvtest::FileExists(lumenRecord); }, nvtest::kHangMs));
    EXPECT_EQ(nullptr, FindProcessWindow(program.Pid(), L"TMsgDlg")) << "a box before the end";
    EXPECT_TRUE(IsWindow(window));

    // The run goes on to its completion box; it is closed (OK), and so is the
    // restart question (No), after which the window closes itself. Once the
    // work is done, the end of the session may come; the run's own messages
    // are still taken only with its token. The box's close is posted after
    // the forged messages, so these have been handled when the box goes.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(program.Pid(), L"TMsgDlg"); },
                            nvtest::kHangMs))
            << "no box " << i + 1;
        endSession = 0;
        EXPECT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, nvtest::kHangMs,
                                        &endSession));
        EXPECT_NE(0u, endSession) << "box " << i + 1;
        PostForgedRunMessages(program.Pid(), window);
        ASSERT_TRUE(CloseNextBox(program)) << "the program ended before box " << i + 1;
        EXPECT_TRUE(IsWindow(window)) << i;
        // Until the restart question is answered, the window stays open.
        if (i == 0) {
            EXPECT_TRUE(IsWindowVisible(window)) << "a forged close was taken";
        }
    }
    EXPECT_EQ(0u, program.Wait(nvtest::kHangMs));
    EXPECT_TRUE(watcher.Boxes().empty());

    // Everything of the install is there.
    const std::string log = DataFolder() + "install.log";
    for (const wchar_t* app : {L"Lumen", L"Tempo", L"Vault"}) {
        const std::string record = ReadText(m_dist + app + L"\\AppSetup\\SetupStub.log");
        EXPECT_NE(std::string::npos, record.find("-s -f2\"" + log + "\"")) << nvtest::Narrow(app);
    }
    EXPECT_TRUE(KeyExists(std::string(kSuiteKey) + "\\3.0.0.1"));
    EXPECT_TRUE(KeyExists(kUninstallEntry));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + "Tessera 3.lnk")));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(DataFolder() + "Setup.exe")));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(DataFolder() + "lock")));
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

TEST_F(SetupProgram, SilentRunGoesOnPastTheEndOfTheSessionAndOtherProgramsMessages)
{
    // The dashboard's setup runs until the test ends it: everything below
    // comes while the silent run waits for it.
    ConfigureSetup(L"Atlas", "RunMs=600000");
    nvtest::MessageBoxWatcher watcher(0);
    ProgramRun program(m_dist, L"-s");
    watcher.SetPid(program.Pid());
    DWORD atlas = 0;
    ASSERT_TRUE(WaitFor([&] { return (atlas = RunningSetupOf(m_dist, L"Atlas")) != 0; },
                        nvtest::kHangMs));
    // A silent run shows no window, but it has one, as the system sees it.
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] { return (window = FindProcessWindow(program.Pid(), L"TMainForm", false)); },
        nvtest::kHangMs));
    EXPECT_FALSE(IsWindowVisible(window));

    PostImitatedEnds(program.Pid(), window);
    // The end of the session is refused while the run works: the silent run
    // answers what is sent to its window while it waits for a setup.
    DWORD_PTR endSession = 1;
    EXPECT_NE(0, SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL,
                                     nvtest::kHangMs, &endSession))
        << "the end of the session was left unanswered";
    EXPECT_EQ(0u, endSession) << "the end of the session was granted";
    ASSERT_EQ(atlas, RunningSetupOf(m_dist, L"Atlas")) << "the setup ended too early";
    EXPECT_TRUE(program.Running());

    // The dashboard's setup ends as one that did its work; the run goes on
    // to its end as if nothing had come.
    HANDLE setup = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, atlas);
    ASSERT_NE(nullptr, setup);
    TerminateProcess(setup, 0);
    WaitForSingleObject(setup, nvtest::kHangMs);
    CloseHandle(setup);
    EXPECT_EQ(0u, program.Wait(nvtest::kHangMs));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    for (const wchar_t* app : {L"Lumen", L"Tempo", L"Vault"})
        EXPECT_TRUE(nvtest::FileExists(m_dist + app + L"\\AppSetup\\SetupStub.log"))
            << nvtest::Narrow(app);
    EXPECT_TRUE(KeyExists(std::string(kSuiteKey) + "\\3.0.0.1"));
    EXPECT_TRUE(KeyExists(kUninstallEntry));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + "Tessera 3.lnk")));
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(DataFolder() + "Setup.exe")));
    // Nothing of a refused run or an error reached the log.
    const std::string log = InstallLog();
    EXPECT_EQ(std::string::npos, log.find("[Tessera 3 Setup]")) << log;
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

// A Setup.exe of an earlier suite in the data folder, as large as this
// program but of another build and time, held open without sharing by
// another program: the shell's copy cannot replace it, and the program list
// and the shortcuts would start the old program. The copy counts as failed:
// the applications are installed, the suite is not registered and the run
// says it failed.
TEST_F(SetupProgram, StaleSetupOfTheSameSizeHeldOpenInTheDataFolderFailsTheCopy)
{
    const std::wstring own = m_dist + L"Setup.exe";
    const std::wstring stale = nvtest::Widen(DataFolder()) + L"Setup.exe";
    std::string bytes;
    ASSERT_TRUE(nvtest::ReadFileBytes(own, bytes));
    bytes[bytes.size() / 2] ^= 0x5A;
    ASSERT_TRUE(nvtest::WriteFileBytes(stale, bytes));
    FILETIME written;
    ASSERT_TRUE(nvtest::GetWriteTime(own, &written));
    ULARGE_INTEGER dayBefore = {{written.dwLowDateTime, written.dwHighDateTime}};
    dayBefore.QuadPart -= 24ULL * 3600 * 10000000;
    ASSERT_TRUE(nvtest::SetWriteTime(stale, {dayBefore.LowPart, dayBefore.HighPart}));
    HANDLE held = CreateFileW(stale.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);

    nvtest::MessageBoxWatcher watcher(0);
    const DWORD code = Run(L"-s", &watcher);
    CloseHandle(held);
    EXPECT_EQ(1u, code);
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    std::string left;
    ASSERT_TRUE(nvtest::ReadFileBytes(stale, left));
    EXPECT_TRUE(left == bytes) << "the stale program was replaced";
    EXPECT_FALSE(KeyExists(kUninstallEntry));
    for (const char* link : {"Tessera 3.lnk", "Uninstall Tessera 3.lnk"})
        EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + link))) << link;
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(m_root + "Lumen\\AppSetup\\AppSetup.ini")));
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

TEST_F(SetupProgram, RefusedRunInWindowModeStillClosesItsWindow)
{
    // The energy-saving tool runs on: the run is refused at once.
    struct Tool {
        PROCESS_INFORMATION pi = {};
        ~Tool()
        {
            if (!pi.hProcess)
                return;
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, 5000);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    } tool;
    std::wstring cmd = L"\"" + nvtest::ExeDir() + L"LuxShortcut.exe\" 120000";
    STARTUPINFOW si = {sizeof(si)};
    ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                               &tool.pi));

    ProgramRun program(m_dist, L"");
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(PressInstall(program, &window));
    ASSERT_TRUE(CloseNextBox(program));
    // The refusal's own close goes through.
    EXPECT_EQ(0u, program.Wait(nvtest::kHangMs));
    EXPECT_FALSE(nvtest::FileExists(m_dist + L"Atlas\\AppSetup\\SetupStub.log"));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder() + "lock")));
}

namespace {

// The rows of the program's list whose check box is ticked (the state
// images: 1 unticked, 2 ticked); -1 when the list is not there.
int TickedRows(HWND window)
{
    const HWND list = FindWindowExW(window, nullptr, L"SysListView32", nullptr);
    if (!list)
        return -1;
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    int ticked = 0;
    for (int i = 0; i < rows; ++i)
        if ((SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) >> 12) == 2)
            ++ticked;
    return ticked;
}

// True when the child lies wholly inside the window's client area.
bool Inside(HWND window, HWND child)
{
    RECT client, r;
    GetClientRect(window, &client);
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom;
}

} // namespace

TEST_F(SetupProgram, WithoutItsBackgroundPictureTheWindowCanBeUsed)
{
    const std::wstring picture = m_dist + L"ImageResource\\setup_back.png";
    ASSERT_TRUE(DeleteFileW(picture.c_str()));
    nvtest::MessageBoxWatcher watcher(0);
    ProgramRun program(m_dist, L"");
    watcher.SetPid(program.Pid());
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = FindProcessWindow(program.Pid(), L"TMainForm")); },
                        nvtest::kHangMs));

    // The missing picture was told once, and the window has the skin's size.
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size()) << Seen(boxes);
    EXPECT_EQ(L"LoadPng", boxes[0].caption);
    EXPECT_EQ(L"Can not load " + picture, boxes[0].text);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(750, client.right);
    EXPECT_EQ(550, client.bottom);

    // Select All and Leave are where the skin puts them, inside the window.
    const HWND selectAll = FindButtonAt(window, 174, 402);
    const HWND leave = FindButtonAt(window, 605, 506);
    ASSERT_NE(nullptr, selectAll);
    ASSERT_NE(nullptr, leave);
    EXPECT_TRUE(Inside(window, selectAll));
    EXPECT_TRUE(Inside(window, leave));
    // The list fill ticks the three applications that are not installed;
    // untick them, so that Select All has something to do.
    const HWND clearAll = FindButtonAt(window, 42, 402);
    ASSERT_NE(nullptr, clearAll);
    Click(clearAll);
    ASSERT_TRUE(WaitFor([&] { return TickedRows(window) == 0; }, nvtest::kHangMs));
    Click(selectAll);
    EXPECT_TRUE(WaitFor([&] { return TickedRows(window) == 3; }, nvtest::kHangMs)) << TickedRows(window);
    Click(leave);
    EXPECT_EQ(0u, program.Wait(nvtest::kHangMs));
    EXPECT_EQ(1u, watcher.Boxes().size()) << Seen(watcher.Boxes());
}

namespace {

// The suite key refuses to be read or listed (its owner may still change
// that); the key's former security comes back at the end.
class UnreadableSuiteKey {
public:
    UnreadableSuiteKey()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0, READ_CONTROL | WRITE_DAC, &key) !=
            ERROR_SUCCESS)
            return;
        DWORD size = 0;
        RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
        m_saved.resize(size);
        if (size == 0 || RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, m_saved.data(),
                                           &size) != ERROR_SUCCESS)
            m_saved.clear();
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
        std::vector<BYTE> acl(1024);
        SECURITY_DESCRIPTOR sd;
        m_denied = everyone && InitializeAcl(reinterpret_cast<PACL>(acl.data()), 1024, ACL_REVISION) &&
                   AddAccessDeniedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION,
                                      KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, everyone) &&
                   AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION,
                                       KEY_ALL_ACCESS, everyone) &&
                   InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
                   SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE) &&
                   RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
        if (everyone)
            FreeSid(everyone);
        RegCloseKey(key);
    }
    ~UnreadableSuiteKey()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0, WRITE_DAC, &key) != ERROR_SUCCESS)
            return;
        SECURITY_DESCRIPTOR open;
        InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION,
                          m_saved.empty() ? &open
                                          : reinterpret_cast<PSECURITY_DESCRIPTOR>(m_saved.data()));
        RegCloseKey(key);
    }
    UnreadableSuiteKey(const UnreadableSuiteKey&) = delete;
    UnreadableSuiteKey& operator=(const UnreadableSuiteKey&) = delete;

    bool Denied() const
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return m_denied;
        RegCloseKey(key);
        return false;
    }

private:
    std::vector<BYTE> m_saved;
    bool m_denied = false;
};

} // namespace

TEST_F(SetupProgram, UninstallThatCannotReadTheSuiteKeySaysNothingIsInstalled)
{
    // An application is registered, but the suite key cannot be listed.
    const std::string appSetup = m_dir.PathA() + "installed\\Lumen";
    RegisterLumen(appSetup, nullptr);
    struct Case {
        const wchar_t* args;
        DWORD exitCode;
        size_t boxes;
        size_t linesInLog;
    } cases[] = {{L"-s -u", 5, 0, 1}, {L"-u", 0, 1, 0}};
    for (const Case& c : cases) {
        nvtest::RemoveTree(nvtest::Widen(DataFolder()));
        nvtest::MessageBoxWatcher watcher(0);
        DWORD code = 0;
        {
            UnreadableSuiteKey unreadable;
            ASSERT_TRUE(unreadable.Denied());
            code = Run(c.args, &watcher);
        }
        EXPECT_EQ(c.exitCode, code) << nvtest::Narrow(c.args);
        const auto boxes = watcher.Boxes();
        ASSERT_EQ(c.boxes, boxes.size()) << Seen(boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(L"Tessera III is not installed yet...", boxes[0].text) << Seen(boxes);
        }
        const std::string log = InstallLog();
        EXPECT_EQ(c.linesInLog, Count(log, "Uninstall Failed: Tessera III is not installed yet..."))
            << nvtest::Narrow(c.args) << "\n" << log;
        // Nothing was removed.
        EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(appSetup + "\\AppSetup.ini")));
    }
}

TEST_F(SetupProgram, SilentUninstallWhereOnlyTheDashboardFailsSaysSo)
{
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(L"-s", &watcher));
    // The restart that the install asked for.
    DeleteFileA((DataFolder() + "lock").c_str());
    // The dashboard's installed uninstaller gives up with an error code.
    const std::wstring config = nvtest::Widen(m_root) + L"Atlas\\Uninstall\\SetupStub.ini";
    std::string text;
    ASSERT_TRUE(nvtest::ReadFileBytes(config, text));
    ASSERT_TRUE(nvtest::WriteFileBytes(config, text + "\r\nExitCode=1603\r\nKeepResponseFile=1\r\n"));

    EXPECT_EQ(1u, Run(L"-s -u", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    const std::string log = InstallLog();
    EXPECT_EQ(1u, Count(log, "Error: Uninstall Atlas fail! Error code = (4, ")) << log;
    EXPECT_EQ(1u, Count(log, " fail! Error code = (")) << log;
    for (const char* app : {"Lumen", "Tempo", "Vault"})
        EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(m_root + app + "\\AppSetup\\AppSetup.ini")))
            << app;
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

// Only the dashboard is left installed: the list has no row to tick, but
// the run has its one step, and removes it; it is not told as nothing
// installed.
TEST_F(SetupProgram, SilentUninstallOfTheDashboardAloneRemovesIt)
{
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(L"-s", &watcher));
    // The restart that the install asked for.
    DeleteFileA((DataFolder() + "lock").c_str());
    for (const char* app : {"Lumen", "Tempo", "Vault"})
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyExA(HKEY_LOCAL_MACHINE,
                                                 (std::string(kSuiteKey) + "\\" + app).c_str(),
                                                 KEY_WOW64_32KEY, 0))
            << app;

    const std::wstring err = m_dir.Path() + L"stderr.txt";
    EXPECT_EQ(0u, uitest::RunSetupToEnd(m_dist, L"-s -u", &watcher, nvtest::kHangMs, err));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    const std::string said = ReadText(err);
    EXPECT_EQ(std::string::npos, said.find("not installed")) << said;
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(m_root + "Atlas\\AppSetup\\AppSetup.ini")));
    EXPECT_FALSE(KeyExists(kUninstallEntry));
    nvtest::RemoveTree(nvtest::Widen(m_root));
}

namespace {

// What an ordinary user may put into the data folder of an installed suite:
// a folder and a file whose names, in full-width letters, the code page's
// "best fit" turns into "..\..\victim" and "../victim2"; and the canaries
// those fitted names would reach from inside the data folder.
class PlantedNames {
public:
    PlantedNames()
        : m_data(nvtest::Widen(DataFolder())),
          m_common(nvtest::Widen(uitest::SpecialFolder(CSIDL_COMMON_APPDATA)))
    {
        m_planted = {m_data + L"\xFF0E\xFF0E\xFF3C\xFF0E\xFF0E\xFF3Cvictim\\user.txt",
                     m_data + L"\xFF0E\xFF0E\xFF0Fvictim2"};
        m_canaries = {m_common + L"victim\\canary.txt", m_common + L"NORVIK\\victim2"};
    }
    ~PlantedNames()
    {
        nvtest::RemoveTree(m_common + L"victim");
        DeleteFileW(m_canaries[1].c_str());
    }
    PlantedNames(const PlantedNames&) = delete;
    PlantedNames& operator=(const PlantedNames&) = delete;

    // True when the code page fits them as told.
    static bool Fitted()
    {
        return nvtest::Widen(nvtest::Narrow(L"\xFF0E\xFF0E\xFF3C\xFF0E\xFF0E\xFF3C")) == L"..\\..\\" &&
               nvtest::Widen(nvtest::Narrow(L"\xFF0F")) == L"/";
    }
    bool Plant() const
    {
        for (const std::wstring& path : m_planted)
            if (!nvtest::WriteFileBytes(path, "the user's"))
                return false;
        for (const std::wstring& path : m_canaries)
            if (!nvtest::WriteFileBytes(path, "canary"))
                return false;
        return true;
    }
    bool PlantedGone() const
    {
        return !nvtest::FileExists(m_planted[0].substr(0, m_planted[0].rfind(L'\\'))) &&
               !nvtest::FileExists(m_planted[1]);
    }
    bool CanariesAlive() const
    {
        for (const std::wstring& path : m_canaries)
            if (ReadText(path) != "canary")
                return false;
        return true;
    }

private:
    std::wstring m_data;
    std::wstring m_common;
    std::vector<std::wstring> m_planted;
    std::vector<std::wstring> m_canaries;
};

} // namespace

// Installs the suite, plants the names into its data folder, and uninstalls
// it from the distribution and from the data folder (as the program list
// starts it), silent or in its window: the planted entries go as what they
// are, the canaries stay, and only the suite's folders are scheduled for the
// restart.
void SetupProgram::UninstallPlantedNames(bool silent)
{
    if (!PlantedNames::Fitted())
        GTEST_SKIP() << "the code page does not fit full-width letters to ASCII";
    nvtest::PendingRenamesGuard restoreRenames;
    struct InstallFolder {
        std::wstring path;
        ~InstallFolder() { nvtest::RemoveTree(path); }
    } installed{nvtest::Widen(m_root)};
    const std::wstring data = nvtest::Widen(DataFolder());
    const std::wstring folder = Lower(data.substr(0, data.size() - 1));
    const std::wstring maker = folder.substr(0, folder.find_last_of(L'\\'));
    for (const bool fromData : {false, true}) {
        SCOPED_TRACE(fromData ? "from the data folder" : "from the distribution");
        // The uninstall before removed the suite key with the board's override.
        WriteValue(kForceValue, kForceSentence);
        WriteValue("RootPath", m_root);
        nvtest::MessageBoxWatcher watcher(0);
        ASSERT_EQ(0u, Run(L"-s", &watcher));
        DeleteFileW((data + L"lock").c_str());  // the restart the install asked for
        PlantedNames planted;
        ASSERT_TRUE(planted.Plant());

        const std::wstring from = fromData ? data : m_dist;
        const auto before = nvtest::ReadPendingRenames();
        if (silent) {
            EXPECT_EQ(0u, uitest::RunSetupToEnd(from, L"-s -u", &watcher, nvtest::kHangMs));
        } else {
            ProgramRun program(from, L"-u");
            watcher.SetPid(program.Pid());
            HWND window = nullptr;
            ASSERT_NO_FATAL_FAILURE(PressInstall(program, &window, true));
            // The completion box, then the restart question (No).
            ASSERT_TRUE(CloseNextBox(program));
            ASSERT_TRUE(CloseNextBox(program));
            EXPECT_EQ(0u, program.Wait(nvtest::kHangMs));
        }
        const auto added = nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames());
        EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());

        EXPECT_TRUE(planted.CanariesAlive());
        EXPECT_TRUE(planted.PlantedGone());
        EXPECT_FALSE(KeyExists(kUninstallEntry));
        for (const auto& r : added) {
            const std::wstring path = Lower(r.source);
            EXPECT_TRUE(path == folder || path == maker ||
                        path.compare(0, folder.size() + 1, folder + L"\\") == 0)
                << nvtest::Narrow(r.source) << " lies outside the suite's folders";
        }
    }
}

// Names that the code page fits to "..", "\" and "/" inside the data folder:
// a silent uninstall removes them as what they are and nothing outside the
// suite's folders.
TEST_F(SetupProgram, SilentUninstallRemovesOddNamesOfTheDataFolderAndNothingOutsideIt)
{
    UninstallPlantedNames(true);
}

// The same, the uninstall run in its window.
TEST_F(SetupProgram, WindowUninstallRemovesOddNamesOfTheDataFolderAndNothingOutsideIt)
{
    UninstallPlantedNames(false);
}

// After an uninstall that removed everything, nothing of the suite is left in
// the data folder's place: the install log went with the data folder and is
// not written again; what the run had to say (here the failed starts of the
// service-platform program) goes to the standard error, each line once.
TEST_F(SetupProgram, FullUninstallLeavesNoLogAndSaysItsLinesOnStandardError)
{
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(L"-s", &watcher));
    DeleteFileA((DataFolder() + "lock").c_str());
    ForgetServicePlatform();

    const std::wstring err = m_dir.Path() + L"stderr.txt";
    EXPECT_EQ(0u, uitest::RunSetupToEnd(m_dist, L"-s -u", &watcher, nvtest::kHangMs, err));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    EXPECT_FALSE(KeyExists(kUninstallEntry));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder() + "install.log")));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder())));
    const std::string said = ReadText(err);
    EXPECT_EQ(3u, Count(said, "Error: CreateProcess failed (")) << said;
    nvtest::RemoveTree(nvtest::Widen(m_root));
}
