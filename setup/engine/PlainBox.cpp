/*
 * Sends each message to a modal box or the install log. The atomic flag starts false, so boxes
 * appear until SetSilentRun(true) is called.
 */
#include "PlainBox.h"

#include "InstallLog.h"

#include <windows.h>

#include <atomic>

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
