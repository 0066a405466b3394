// The program end to end: a copy of the built distribution folder in a
// temporary folder, Setup.exe started from it as a user would, and its effects
// checked in the registry, the file system and the Start menu. Everything the
// runs leave (suite key, uninstall entry, shortcuts, data folder, install
// folder) is removed afterwards.
#include "DistCopy.h"
#include "MessageBoxWatcher.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <string>

namespace {

const char kSuiteKey[] = "SOFTWARE\\NORVIK\\TESSERA_II";
const char kUninstallEntry[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";
const wchar_t kMutexName[] = L"7A3C1E50-4B9D-4F26-8E41-C0B5D92A6F18";
const char kForceValue[] = "ForceInstallTessera3";
const char kForceSentence[] = "We accept full blame for a forced setup onto a board we chose.";

std::string Folder(int csidl)
{
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    std::string s = path;
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

std::string DataFolder() { return Folder(CSIDL_COMMON_APPDATA) + "NORVIK\\Tessera III\\"; }
std::string ShortcutFolder() { return Folder(CSIDL_COMMON_PROGRAMS) + "NORVIK\\Tessera 3\\"; }
std::string InstallShieldFolder()
{
    return Folder(CSIDL_PROGRAM_FILES) + "InstallShield Installation Information\\";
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
    HKEY key;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                    nullptr, &key, nullptr);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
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
        m_dist = m_dir.Path() + L"dist\\";
        m_root = m_dir.PathA() + "root\\";
        ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), m_dist));
        ASSERT_TRUE(nvtest::FileExists(m_dist + L"Setup.exe"));
        // The board check lets the suite in; the install folder is ours.
        WriteValue(kForceValue, kForceSentence);
        WriteValue("RootPath", m_root);
    }
    void TearDown() override { Clean(); }

    static void Clean()
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSuiteKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUninstallEntry);
        nvtest::RemoveTree(nvtest::Widen(ShortcutFolder()));
        nvtest::RemoveTree(nvtest::Widen(DataFolder()));
    }

    // Runs the copied Setup.exe; its exit code, STILL_ACTIVE on a time-out.
    DWORD Run(const std::wstring& args, nvtest::MessageBoxWatcher* watcher = nullptr,
              DWORD ms = 90000)
    {
        std::wstring cmd = L"\"" + m_dist + L"Setup.exe\" " + args;
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, m_dist.c_str(),
                            &si, &pi))
            return 0xFFFFFFFF;
        if (watcher)
            watcher->SetPid(pi.dwProcessId);
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &code);
        else
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return code;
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
    const std::string appSetup = m_dir.PathA() + "installed\\Lumen";
    ASSERT_TRUE(nvtest::WriteFileBytes(nvtest::Widen(appSetup + "\\AppSetup.ini"),
                                       "[Setup]\r\nName=Lumen\r\nVersion=1.4.2\r\n"));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\Lumen").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr));
    const char missing[] = "C:\\nowhere\\Setup.exe";
    RegSetValueExA(key, "Uninstall", 0, REG_SZ, reinterpret_cast<const BYTE*>(missing),
                   sizeof(missing));
    RegSetValueExA(key, "AppSetup", 0, REG_SZ, reinterpret_cast<const BYTE*>(appSetup.c_str()),
                   static_cast<DWORD>(appSetup.size() + 1));
    RegCloseKey(key);

    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(L"-u -s", &watcher));
    const auto boxes = watcher.Boxes();
    std::wstring seen;
    for (const auto& b : boxes)
        seen += b.caption + L": " + b.text + L"\n";
    ASSERT_EQ(2u, boxes.size()) << nvtest::Narrow(seen);
    EXPECT_EQ(L"Error", boxes[0].caption);
    EXPECT_EQ(0u, boxes[0].text.find(L"Uninstall Lumen fail! Error code = (0, ")) << nvtest::Narrow(seen);
    EXPECT_EQ(L"Error", boxes[1].caption);
    EXPECT_EQ(0u, boxes[1].text.find(L"Uninstall Atlas fail! Error code = (0, ")) << nvtest::Narrow(seen);
    // Every row was ticked, so the suite's own traces went afterwards.
    EXPECT_FALSE(KeyExists(kSuiteKey));
}

TEST_F(SetupProgram, UnsupportedBoardEndsTheStartWithOneBox)
{
    // No override, and a board library that does not start.
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key));
    RegDeleteValueA(key, kForceValue);
    RegCloseKey(key);
    ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + L"NvAcpi.ini", "[NvAcpi]\r\nInitResult=0\r\n"));
    nvtest::MessageBoxWatcher watcher(0);
    EXPECT_EQ(0u, Run(L"-s", &watcher));
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Error", boxes[0].caption);
    EXPECT_EQ(L"The model does not support this application", boxes[0].text);
    // The start-up got as far as the board check and no further.
    std::string text;
    EXPECT_TRUE(ReadValue("ExeName", &text));
    EXPECT_FALSE(nvtest::FileExists(m_dist + L"Lumen\\AppSetup\\SetupStub.log"));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder() + "lock")));
}

TEST_F(SetupProgram, ServicePlatformStartedOnceWhenItsServerComesUpThen)
{
    // The installer registers nothing. The component's program registers its
    // server when started by name, so the first retry finds it; a program
    // that never registers it is run three times, each after a pause of 1 s
    // (the installer, which records its starts too, is one more start).
    const wchar_t classKey[] = L"SOFTWARE\\Classes\\CLSID\\{9D14B6E3-72C8-4A05-B3F9-28E6C1D4A0B2}";
    const wchar_t qrtpKey[] = L"SOFTWARE\\NORVIK\\QRTP";
    const std::wstring record = m_dir.Path() + L"qrtp.log";
    const std::wstring qrtp = m_dist + L"DrvResource\\QRTP\\";
    ASSERT_TRUE(nvtest::WriteFileBytes(qrtp + L"qrIns.ini", "[StandIn]\r\nRegister=0\r\nRecord=" +
                                                                nvtest::Narrow(record) + "\r\n"));
    ASSERT_TRUE(nvtest::WriteFileBytes(qrtp + L"QrtpServer.ini",
                                       "[StandIn]\r\nRecord=" + nvtest::Narrow(record) + "\r\n"));
    // The start ends at the board check, after the presence test.
    ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + L"NvAcpi.ini", "[NvAcpi]\r\nInitResult=0\r\n"));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key));
    RegDeleteValueA(key, kForceValue);
    RegCloseKey(key);

    const struct {
        const wchar_t* program;
        size_t starts;
        DWORD atLeastMs;
    } cases[] = {{L"QrtpServer.exe", 1, 1000}, {L"qrIns.exe", 1 + 3, 3000}};
    for (const auto& c : cases) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, classKey);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, qrtpKey);
        DeleteFileW(record.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, qrtpKey, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        const std::wstring server = qrtp + c.program;
        RegSetValueExW(key, L"EXEPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                       static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);

        nvtest::MessageBoxWatcher watcher(0);
        const DWORD start = GetTickCount();
        EXPECT_EQ(0u, Run(L"-s", &watcher));
        const DWORD took = GetTickCount() - start;
        ASSERT_EQ(1u, watcher.Boxes().size());

        const std::string log = ReadText(record);
        size_t byName = 0;
        const std::string name = nvtest::Narrow(c.program);
        for (size_t at = log.find("cmd:"); at != std::string::npos; at = log.find("cmd:", at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            if (line.find(name) != std::string::npos && line.find("Embedding") == std::string::npos)
                ++byName;
        }
        EXPECT_EQ(c.starts, byName) << log;
        EXPECT_GE(took, c.atLeastMs);
    }

    RegDeleteTreeW(HKEY_LOCAL_MACHINE, classKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, qrtpKey);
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
    EXPECT_EQ(0u, Run(L"-s", &watcher));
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
    EXPECT_EQ(0u, Run(L"-s", &watcher, 20000));
    CloseHandle(mutex);
    EXPECT_TRUE(watcher.Boxes().empty());
    DWORD starts = 0;
    EXPECT_TRUE(ReadValue("PCA", nullptr, &starts));
    EXPECT_EQ(1u, starts);
    EXPECT_FALSE(ReadValue("ExeName", nullptr));
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(DataFolder() + "lock")));
}
