#include "InstallLog.h"

#include "FolderLinks.h"
#include "StandardError.h"
#include "SuiteData.h"
#include "SysUtils.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

const wchar_t kInstallLogName[] = L"install.log";
const char kSectionHeader[] = "[Tessera 3 Setup]";
const char kLineEnd[] = "\r\n";
const int kOpenTries = 50;
const DWORD kOpenRetryMs = 20;

std::mutex g_lock;
std::vector<std::wstring> g_lines;  // every line this process appended
size_t g_linesOnStandardError = 0;  // how many of them went to the standard error
bool g_retired = false;             // the data folder is being removed with the log

// Where this process adds its lines: the log, its folder made again when it
// has gone. Empty when the lines go to the standard error instead: the log
// was retired with the data folder, the system has no data folder, or the
// data folder is reached through a link (nothing is created or written
// behind one).
std::wstring LogPath()
{
    if (g_retired)
        return std::wstring();
    const std::wstring folder = SuiteDataFolderPathW();
    if (folder.empty() || !FirstLinkOnPath(SuiteMakerDataFolderW(), folder).empty())
        return std::wstring();
    return SuiteDataFolderW().empty() ? std::wstring() : InstallLogPath();
}

// Every line of this process that has not gone to the standard error yet
// goes there: the log that held them is gone or out of reach.
void WriteLinesToStandardError()
{
    for (; g_linesOnStandardError < g_lines.size(); ++g_linesOnStandardError)
        WriteStandardError(g_lines[g_linesOnStandardError]);
}

// The last section header of the text, empty when there is none.
std::string LastSection(const std::string& text)
{
    for (size_t end = text.size(); end > 0;) {
        const size_t start = text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            return line;
        if (start == std::string::npos)
            break;
        end = start;
    }
    return std::string();
}

// Appends the lines, under our own section header unless the log already
// ends inside it. The setups hold the file only while they write it; a
// moment's sharing conflict is waited out.
void AppendLines(const std::wstring& path, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    const std::string current = ReadLogFile(path);
    std::string text;
    if (!current.empty() && current.back() != '\n')
        text += kLineEnd;
    if (LastSection(current) != kSectionHeader)
        text += std::string(kSectionHeader) + kLineEnd;
    for (const std::string& line : lines)
        text += line + kLineEnd;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(file);
            return;
        }
        Sleep(kOpenRetryMs);
    }
}

} // namespace

std::wstring InstallLogPath()
{
    static const std::wstring path = [] {
        const std::wstring folder = SuiteDataFolderPathW();
        // Made for the setups to write into, but never behind a link.
        if (!folder.empty() && FirstLinkOnPath(SuiteMakerDataFolderW(), folder).empty())
            SuiteDataFolderW();
        return folder + kInstallLogName;
    }();
    return path;
}

void AppendInstallLog(const std::wstring& text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    std::wstring flat = text;
    for (wchar_t& c : flat)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    while (!flat.empty() && flat.back() == L' ')
        flat.pop_back();
    const std::wstring line = AnsiToWide(stamp) + flat;

    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.push_back(line);
    const std::wstring path = LogPath();
    if (path.empty())
        WriteLinesToStandardError();
    else
        AppendLines(path, {WideToAnsi(line)});
}

void RestoreInstallLogLines()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_lines.empty())
        return;
    const std::wstring path = LogPath();
    if (path.empty()) {
        WriteLinesToStandardError();
        return;
    }
    const std::string current = ReadLogFile(path);
    std::vector<std::string> missing;
    for (const std::wstring& line : g_lines) {
        const std::string narrow = WideToAnsi(line);
        if (current.find(narrow) == std::string::npos)
            missing.push_back(narrow);
    }
    AppendLines(path, missing);
}

void RetireInstallLog()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_retired = true;
}

std::string ReadLogFile(const std::wstring& path)
{
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(file, buf, sizeof(buf), &got, nullptr) && got > 0)
        text.append(buf, got);
    CloseHandle(file);
    return text;
}
