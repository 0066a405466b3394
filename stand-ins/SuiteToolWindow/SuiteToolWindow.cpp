// Stand-in of a running suite tool: shows one top-level window of the class
// and title given on the command line and waits for its exit message.
//
//   SuiteToolWindow.exe <class> <title> <exit message> [<log file>]
//
// <exit message> (decimal or 0x-hex) ends the program with exit code 0 when it
// arrives; 0 makes the tool ignore every message, so that only termination
// ends it. Each private message (WM_USER and above) that reaches the window is
// appended to <log file> as "0x<hex> @<time>", the time (GetTickCount) at which
// the message was posted, so that tests can tell the order and spacing of the
// messages of several tools. The tool ends by itself after a minute, so that a
// failed test leaves nothing running.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const UINT_PTR kLifetimeTimer = 1;
const UINT kLifetimeMs = 60000;

UINT g_exitMessage = 0;
std::wstring g_log;

void LogMessage(UINT msg)
{
    if (g_log.empty())
        return;
    FILE* f = _wfopen(g_log.c_str(), L"ab");
    if (f) {
        fprintf(f, "0x%X @%lu\n", msg, static_cast<unsigned long>(GetMessageTime()));
        fclose(f);
    }
}

LRESULT CALLBACK ToolWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg >= WM_USER && msg < 0xC000) {
        LogMessage(msg);
        if (g_exitMessage != 0 && msg == g_exitMessage) {
            DestroyWindow(hwnd);
            return 0;
        }
    }
    switch (msg) {
    case WM_TIMER:
        if (wp == kLifetimeTimer)
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 4)
        return 2;
    std::wstring className = argv[1];
    std::wstring title = argv[2];
    g_exitMessage = static_cast<UINT>(wcstoul(argv[3], nullptr, 0));
    if (argc > 4)
        g_log = argv[4];
    LocalFree(argv);

    WNDCLASSW wc{};
    wc.lpfnWndProc = ToolWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = className.c_str();
    if (!RegisterClassW(&wc))
        return 4;
    HWND hwnd = CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0,
                                200, 100, nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return 5;
    SetTimer(hwnd, kLifetimeTimer, kLifetimeMs, nullptr);

    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
