#pragma once
// Helpers of the engine tests: a copy of the test executable run as a child
// case from a folder of the test's choosing (for code that looks beside the
// running program, or changes process-wide state), and the suite key.

#include "TestUtil.h"

#include <windows.h>

#include <string>
#include <vector>

namespace enginetest {

// Copies this executable into `dir` (ending with a backslash) under `exeName`
// and runs it there as the named child case; the exit code, or STILL_ACTIVE
// when it did not end within `ms` (it is then killed).
inline DWORD RunCopyAsChild(const std::wstring& dir, const std::string& name,
                            const std::wstring& args = L"", DWORD ms = nvtest::kHangMs,
                            const std::wstring& exeName = L"EngineChild.exe")
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring copy = dir + exeName;
    if (!CopyFileW(self, copy.c_str(), FALSE))
        return static_cast<DWORD>(-1);
    std::wstring cmd = L"\"" + copy + L"\" --nv-child=" + std::wstring(name.begin(), name.end());
    if (!args.empty())
        cmd += L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                        &pi))
        return static_cast<DWORD>(-2);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

inline bool WriteTextFile(const std::wstring& path, const std::wstring& text)
{
    return nvtest::WriteFileBytes(path, nvtest::Narrow(text));
}

inline std::wstring ReadTextFile(const std::wstring& path)
{
    std::string bytes;
    if (!nvtest::ReadFileBytes(path, bytes))
        return L"<missing>";
    return nvtest::Widen(bytes);
}

// The lines of a stand-in's start record that begin with `prefix` ("cmd: ",
// "cwd: ", "show: "), without it, in the order of the starts.
inline std::vector<std::wstring> RecordedLines(const std::wstring& recordFile, const wchar_t* prefix)
{
    std::vector<std::wstring> lines;
    std::wstring text = ReadTextFile(recordFile);
    size_t pos = 0;
    const size_t n = wcslen(prefix);
    while (pos < text.size()) {
        size_t end = text.find(L"\r\n", pos);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(pos, end - pos);
        if (line.compare(0, n, prefix) == 0)
            lines.push_back(line.substr(n));
        pos = end + 2;
    }
    return lines;
}

inline void DeleteSuiteSubKey(const std::wstring& name)
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\NORVIK\\TESSERA_II\\" + name).c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\NORVIK\\TESSERA_II\\" + name).c_str());
}

inline bool SetHklmString(const std::wstring& key, const std::wstring& name,
                          const std::wstring& value)
{
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &k, nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(k, name.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

// Starts a service of the prefix and waits until it runs; a start that the
// service manager turns down while it is busy is tried again.
inline bool StartServiceAndWait(const wchar_t* name, DWORD ms)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_START | SERVICE_QUERY_STATUS);
    bool running = false;
    const DWORD start = GetTickCount();
    while (service && GetTickCount() - start < ms) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status))
            break;
        if (status.dwCurrentState == SERVICE_RUNNING) {
            running = true;
            break;
        }
        if (status.dwCurrentState == SERVICE_STOPPED)
            StartServiceW(service, 0, nullptr);
        Sleep(100);
    }
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return running;
}

} // namespace enginetest
