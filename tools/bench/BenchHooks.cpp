// Linked only into the benchmark's build of Setup.exe: lets the benchmark
// ask the running program, by a posted message, for a Select All, a Clear All
// or a full repaint of its main window, each between two timing marks. Each
// action ends with the window brought up to date, as the user would see it;
// a mark in between ("select=", "clear=") ends the handler itself.
#include "MainForm.h"

#include <windows.h>

namespace {

HHOOK g_hook = nullptr;
UINT g_action = 0;

enum Action { kSelectAll = 1, kClearAll = 2, kRepaint = 3 };

void Paint(HWND window, UINT flags)
{
    RedrawWindow(window, nullptr, nullptr, flags | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Run(HWND window, WPARAM action)
{
    if (!MainForm)
        return;
    switch (action) {
    case kSelectAll:
        OutputDebugStringA("nvbench select+");
        MainForm->SelectAllButtonClick(MainForm);
        OutputDebugStringA("nvbench select=");
        Paint(window, 0);
        OutputDebugStringA("nvbench select-");
        break;
    case kClearAll:
        OutputDebugStringA("nvbench clear+");
        MainForm->ClearAllButtonClick(MainForm);
        OutputDebugStringA("nvbench clear=");
        Paint(window, 0);
        OutputDebugStringA("nvbench clear-");
        break;
    case kRepaint:
        OutputDebugStringA("nvbench repaint+");
        Paint(window, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        OutputDebugStringA("nvbench repaint-");
        break;
    }
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM removed, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && removed == PM_REMOVE && msg->message == g_action)
        Run(msg->hwnd, msg->wParam);
    return CallNextHookEx(g_hook, code, removed, lParam);
}

// Installed for the main thread before the program's entry runs.
struct Installer {
    Installer()
    {
        g_action = RegisterWindowMessageW(L"NvBenchAction");
        g_hook = SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
    }
} g_installer;

} // namespace
