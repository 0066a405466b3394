#pragma once
// Small helpers shared by the stand-in programs: their own path, a config
// INI beside them, and the record of each start (command line and working
// folder) that the tests read back.

#include <windows.h>

#include <string>

namespace standin {

inline std::wstring OwnPath()
{
    wchar_t buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return buf;
}

// Folder of a path, with its trailing backslash.
inline std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

inline std::wstring OwnFolder()
{
    return FolderOf(OwnPath());
}

inline std::wstring ReadIni(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* def = L"")
{
    wchar_t buf[1024] = {};
    GetPrivateProfileStringW(section, key, def, buf, 1024, file.c_str());
    return buf;
}

inline DWORD ReadIniInt(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                        DWORD def = 0)
{
    return GetPrivateProfileIntW(section, key, def, file.c_str());
}

inline std::wstring CurrentFolder()
{
    wchar_t buf[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, buf);
    return buf;
}

// Appends "cmd: <command line>", "cwd: <working folder>", "show: <show
// command the starter asked for, or 'default'>" and "tick: <GetTickCount at
// the start>" lines (ANSI code page) to the record file.
inline void AppendStartRecord(const std::wstring& recordFile)
{
    if (recordFile.empty())
        return;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    GetStartupInfoW(&si);
    std::wstring show = (si.dwFlags & STARTF_USESHOWWINDOW) ? std::to_wstring(si.wShowWindow)
                                                            : L"default";
    std::wstring text = L"cmd: " + std::wstring(GetCommandLineW()) + L"\r\ncwd: " +
                        CurrentFolder() + L"\r\nshow: " + show + L"\r\ntick: " +
                        std::to_wstring(GetTickCount()) + L"\r\n";
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n,
                        nullptr, nullptr);
    // Several stand-ins may record to one file; retry while another holds it.
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE h = CreateFileW(recordFile.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(h);
            return;
        }
        Sleep(20);
    }
}

// Appends one line (bytes as they are, then CR LF) to a file, creating it;
// false when the file cannot be opened.
inline bool AppendLine(const std::wstring& file, const std::string& line)
{
    HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const std::string bytes = line + "\r\n";
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return true;
}

// Creates every missing folder of a path that ends with a backslash.
inline void MakeFolders(const std::wstring& folder)
{
    for (size_t i = 1; i < folder.size(); ++i) {
        if (folder[i] == L'\\' && folder[i - 1] != L':' && folder[i - 1] != L'\\')
            CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
    }
}

} // namespace standin

namespace standin {

// The configuration of the small recording stand-ins: "<name>.ini" beside
// the program (name without ".exe"), section [StandIn]:
//   Record=<file>   append this start's command line and working folder
//   RunMs=<ms>      keep running this long before exiting
//   ExitCode=<n>    exit code
inline std::wstring OwnConfigFile()
{
    std::wstring path = OwnPath();
    size_t dot = path.find_last_of(L'.');
    return path.substr(0, dot) + L".ini";
}

// Records the start, runs on as configured and gives the exit code.
inline int RecordAndRunOn()
{
    std::wstring config = OwnConfigFile();
    AppendStartRecord(ReadIni(config, L"StandIn", L"Record"));
    DWORD runMs = ReadIniInt(config, L"StandIn", L"RunMs");
    if (runMs > 0)
        Sleep(runMs);
    return static_cast<int>(ReadIniInt(config, L"StandIn", L"ExitCode"));
}

} // namespace standin
