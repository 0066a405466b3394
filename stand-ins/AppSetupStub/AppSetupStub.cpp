// A sample application's setup program in the manner of a silent
// InstallShield setup. The distribution places it as <App>\AppSetup\Setup.exe
// beside the application's AppSetup.ini; tests run it from build\bin.
//
// Switches:
//   -s -f2"<log>"                      silent install; writes a line to <log>
//   -s -u [-removeall] -f1"<iss>"      silent removal with the response file
// Every start first appends its command line and working folder to the
// record file (lines "cmd: ..." and "cwd: ...").
//
// Configuration: SetupStub.ini beside the program, section [Stub]; all keys
// optional:
//   Record=<file>            record file (default SetupStub.log beside it)
//   Name=<app>               the application's name (default: "Name" of
//                            [Setup] in AppSetup.ini beside the program)
//   InstallDir=<folder>      where the application goes (default: the
//                            suite's "RootPath" + Name, or else
//                            <Program Files>\NORVIK\Tessera III\<Name>)
//   RunMs=<ms>               keep running this long before exiting
//   ExitCode=<n>             exit code of every start (negative, or above
//                            the signed range, as the 32-bit code it makes)
//   Crash=1                  every start ends at once in an unhandled access
//                            violation, before doing anything else
//   ResultCode=<n>           the result written to the log as InstallShield
//                            setups do (0 success, negative an error); an
//                            install writes it to its -f2 log, a removal to
//                            setup.log beside its response file
//   WriteLog=0               write no log at all
//   LogText=<file>           the log written is this file's bytes instead
//                            (a log with several results, say)
//   TempProcessMs=<ms>       leave a temporary process running this long
//   TempProcessName=<name>   its file name in %TEMP% (default SetA1B2.tmp)
//   KeepResponseFile=1       a removal leaves setup.iss in place
//   ResponseFileDelayMs=<ms> a removal deletes setup.iss only this long
//                            after it ended
//
// An install puts AppSetup.ini into <InstallDir>AppSetup\, itself and its
// configuration into <InstallDir>Uninstall\ as Setup.exe with a setup.iss,
// and writes the sub-key <Name> of HKLM\SOFTWARE\NORVIK\TESSERA_II with
// "AppSetup" and "Uninstall". A removal deletes the installed AppSetup.ini,
// the sub-key and (unless told otherwise) setup.iss.

#include "../common/StandInCommon.h"

#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

const wchar_t kConfigName[] = L"SetupStub.ini";
const wchar_t kSection[] = L"Stub";
const wchar_t kSuiteKey[] = L"SOFTWARE\\NORVIK\\TESSERA_II\\";
const wchar_t kResponseFileText[] =
    L"[InstallShield Silent]\r\nVersion=v7.00\r\nFile=Response File\r\n";

struct Config {
    std::wstring file;
    std::wstring record;
    std::wstring name;
    std::wstring installDir;
    DWORD runMs = 0;
    DWORD exitCode = 0;
    bool crash = false;
    int resultCode = 0;
    bool writeLog = true;
    std::wstring logText;
    DWORD tempMs = 0;
    std::wstring tempName;
    bool keepIss = false;
    DWORD issDelayMs = 0;
};

std::wstring WithBackslash(std::wstring s)
{
    if (!s.empty() && s.back() != L'\\')
        s += L'\\';
    return s;
}

std::wstring ReadRootPath()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSuiteKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return L"";
    wchar_t buf[MAX_PATH + 1] = {};
    DWORD bytes = MAX_PATH * sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key, L"RootPath", nullptr, nullptr, reinterpret_cast<BYTE*>(buf),
                               &bytes);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? buf : L"";
}

Config LoadConfig()
{
    Config c;
    std::wstring own = standin::OwnFolder();
    c.file = own + kConfigName;
    c.record = standin::ReadIni(c.file, kSection, L"Record", (own + L"SetupStub.log").c_str());
    c.name = standin::ReadIni(c.file, kSection, L"Name");
    if (c.name.empty())
        c.name = standin::ReadIni(own + L"AppSetup.ini", L"Setup", L"Name");
    c.installDir = WithBackslash(standin::ReadIni(c.file, kSection, L"InstallDir"));
    if (c.installDir.empty() && !c.name.empty()) {
        std::wstring root = WithBackslash(ReadRootPath());
        if (root.empty()) {
            wchar_t pf[MAX_PATH] = {};
            SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, pf);
            root = WithBackslash(pf) + L"NORVIK\\Tessera III\\";
        }
        c.installDir = root + c.name + L"\\";
    }
    c.runMs = standin::ReadIniInt(c.file, kSection, L"RunMs");
    // As text: the profile functions give no negative integers, and a
    // crash's code lies above the signed range.
    c.exitCode = static_cast<DWORD>(
        wcstoll(standin::ReadIni(c.file, kSection, L"ExitCode", L"0").c_str(), nullptr, 10));
    c.crash = standin::ReadIniInt(c.file, kSection, L"Crash") != 0;
    c.writeLog = standin::ReadIniInt(c.file, kSection, L"WriteLog", 1) != 0;
    c.logText = standin::ReadIni(c.file, kSection, L"LogText");
    // Read as text: the profile functions give no negative integers.
    c.resultCode = static_cast<int>(
        wcstol(standin::ReadIni(c.file, kSection, L"ResultCode", L"0").c_str(), nullptr, 10));
    c.tempMs = standin::ReadIniInt(c.file, kSection, L"TempProcessMs");
    c.tempName = standin::ReadIni(c.file, kSection, L"TempProcessName", L"SetA1B2.tmp");
    c.keepIss = standin::ReadIniInt(c.file, kSection, L"KeepResponseFile") != 0;
    c.issDelayMs = standin::ReadIniInt(c.file, kSection, L"ResponseFileDelayMs");
    return c;
}

bool StartDetached(const std::wstring& exe, const std::wstring& args)
{
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// The temporary process: a copy of this program under the configured name.
void LeaveTempProcess(const Config& c)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring copy = std::wstring(temp) + c.tempName;
    CopyFileW(standin::OwnPath().c_str(), copy.c_str(), FALSE);
    StartDetached(copy, L"--linger " + std::to_wstring(c.tempMs));
}

void WriteRegString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

void WriteText(const std::wstring& path, const std::wstring& text)
{
    WriteBytes(path, std::string(text.begin(), text.end()));
}

std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
        bytes.append(buf, got);
    CloseHandle(h);
    return bytes;
}

// The setup's log, rewritten whole as such setups do.
void WriteLog(const Config& c, const std::wstring& path)
{
    if (!c.logText.empty()) {
        WriteBytes(path, ReadBytes(c.logText));
        return;
    }
    WriteText(path, L"[InstallShield Silent]\r\nVersion=v7.00\r\nFile=Log File\r\n"
                    L"[ResponseResult]\r\nResultCode=" +
                        std::to_wstring(c.resultCode) + L"\r\n");
}

void Install(const Config& c, const std::wstring& logPath)
{
    if (!logPath.empty() && c.writeLog)
        WriteLog(c, logPath);
    if (c.name.empty())
        return;
    std::wstring own = standin::OwnFolder();
    std::wstring appSetupDir = c.installDir + L"AppSetup\\";
    std::wstring uninstallDir = c.installDir + L"Uninstall\\";
    standin::MakeFolders(appSetupDir);
    standin::MakeFolders(uninstallDir);
    CopyFileW((own + L"AppSetup.ini").c_str(), (appSetupDir + L"AppSetup.ini").c_str(), FALSE);
    std::wstring uninstaller = uninstallDir + L"Setup.exe";
    CopyFileW(standin::OwnPath().c_str(), uninstaller.c_str(), FALSE);
    // The installed copy keeps this configuration and learns where it lives.
    std::wstring config = uninstallDir + kConfigName;
    CopyFileW(c.file.c_str(), config.c_str(), FALSE);
    WritePrivateProfileStringW(kSection, L"Record", c.record.c_str(), config.c_str());
    WritePrivateProfileStringW(kSection, L"Name", c.name.c_str(), config.c_str());
    WritePrivateProfileStringW(kSection, L"InstallDir", c.installDir.c_str(), config.c_str());
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, config.c_str());
    WriteText(uninstallDir + L"setup.iss", kResponseFileText);

    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kSuiteKey + c.name).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        WriteRegString(key, L"AppSetup", c.installDir + L"AppSetup");
        WriteRegString(key, L"Uninstall", uninstaller);
        RegCloseKey(key);
    }
}

void Uninstall(const Config& c, const std::wstring& issPath)
{
    if (!issPath.empty() && c.writeLog)
        WriteLog(c, standin::FolderOf(issPath) + L"setup.log");
    if (!c.name.empty()) {
        DeleteFileW((c.installDir + L"AppSetup\\AppSetup.ini").c_str());
        RemoveDirectoryW((c.installDir + L"AppSetup").c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kSuiteKey + c.name).c_str());
    }
    if (issPath.empty() || c.keepIss)
        return;
    if (c.issDelayMs == 0)
        DeleteFileW(issPath.c_str());
    else
        StartDetached(standin::OwnPath(),
                      L"--delete-later " + std::to_wstring(c.issDelayMs) + L" \"" + issPath + L"\"");
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    LocalFree(argv);

    // Helper roles of the program itself: the lingering temporary process and
    // the late removal of a response file.
    if (args.size() >= 2 && args[0] == L"--linger") {
        Sleep(wcstoul(args[1].c_str(), nullptr, 10));
        return 0;
    }
    if (args.size() >= 3 && args[0] == L"--delete-later") {
        Sleep(wcstoul(args[1].c_str(), nullptr, 10));
        DeleteFileW(args[2].c_str());
        return 0;
    }

    Config c = LoadConfig();
    standin::AppendStartRecord(c.record);
    if (c.crash) {
        // No crash dialog or debugger: the starter sees only the exit status.
        SetErrorMode(SEM_NOGPFAULTERRORBOX);
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    }

    bool silent = false, uninstall = false;
    std::wstring logPath, issPath;
    for (const std::wstring& a : args) {
        if (a == L"-s")
            silent = true;
        else if (a == L"-u")
            uninstall = true;
        else if (a.compare(0, 3, L"-f2") == 0)
            logPath = a.substr(3);
        else if (a.compare(0, 3, L"-f1") == 0)
            issPath = a.substr(3);
    }
    if (silent) {
        if (uninstall)
            Uninstall(c, issPath);
        else
            Install(c, logPath);
    }
    if (c.tempMs > 0)
        LeaveTempProcess(c);
    if (c.runMs > 0)
        Sleep(c.runMs);
    return static_cast<int>(c.exitCode);
}
