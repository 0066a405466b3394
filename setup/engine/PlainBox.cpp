#include "PlainBox.h"

#include "InstallLog.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace {
std::atomic<bool> g_silent{false};
} // namespace

void SetSilentRun(bool silent)
{
    g_silent = silent;
}

bool IsSilentRun()
{
    return g_silent;
}

void ShowPlainBox(const std::wstring& text, const std::wstring& caption)
{
    if (g_silent)
        AppendInstallLog(caption + L": " + text);
    else
        MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

void WriteStandardError(const std::wstring& text)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (!err || err == INVALID_HANDLE_VALUE)
        return;
    std::wstring line = text;
    for (wchar_t& c : line)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    line += L"\r\n";
    const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return;
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], n,
                        nullptr, nullptr);
    DWORD written = 0;
    WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
