// nvbench: starts a program as its debugger and reports, in milliseconds from
// just before its creation, every "nvbench <tag> [value]" line it writes with
// OutputDebugString and the moment its first top-level window becomes visible.
//
//   nvbench start <program> [args...]   until a window shows, then ends it
//   nvbench run   <program> [args...]   until the program ends by itself
//   nvbench ui <reps> <program> [args...]
//       until a window shows, then <reps> times Clear All, Select All and a
//       full repaint (through the benchmark build's hook), then ends it
//
// Output, one event a line: "visible <ms>", "exit <ms> <code>",
// "mark <ms> <thread> <tag> [value]". The bench script reads it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

LARGE_INTEGER g_freq, g_start;

double Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart - g_start.QuadPart) /
           static_cast<double>(g_freq.QuadPart);
}

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    RECT r;
    if (pid == s->pid && IsWindowVisible(window) && GetWindowRect(window, &r) &&
        r.right > r.left && r.bottom > r.top) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleWindow(DWORD pid)
{
    Search s = {pid, nullptr};
    EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    std::string text;
    if (info.fUnicode || info.nDebugStringLength == 0)
        return text;
    text.resize(info.nDebugStringLength);
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, info.lpDebugStringData, &text[0], text.size(), &read))
        return std::string();
    text.resize(read);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

enum Mode { kStart, kRun, kUi };

struct Session {
    Mode mode;
    int reps;
    PROCESS_INFORMATION pi{};
    HWND window = nullptr;
    bool exited = false;
    // The ui steps: each is sent when the previous one's end mark arrived.
    int step = 0;
    bool stepPending = false;
    std::string waitFor;
    UINT action = 0;
};

// The next ui step; false when all are done.
bool NextUiStep(Session& s)
{
    const int total = s.reps * 3;
    if (s.step >= total)
        return false;
    static const char* const ends[3] = {"nvbench clear-", "nvbench select-", "nvbench repaint-"};
    static const WPARAM actions[3] = {2, 1, 3};
    const int kind = s.step % 3;
    s.waitFor = ends[kind];
    s.stepPending = true;
    ++s.step;
    PostMessageW(s.window, s.action, actions[kind], 0);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: nvbench start|run <program> [args...]\n"
                         "       nvbench ui <reps> <program> [args...]\n");
    return 2;
}

} // namespace

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 3)
        return Usage();
    Session s;
    int first = 2;
    const std::wstring mode = argv[1];
    if (mode == L"start")
        s.mode = kStart;
    else if (mode == L"run")
        s.mode = kRun;
    else if (mode == L"ui" && argc >= 4) {
        s.mode = kUi;
        s.reps = _wtoi(argv[2]);
        first = 3;
    } else
        return Usage();
    s.action = RegisterWindowMessageW(L"NvBenchAction");

    std::wstring command;
    for (int i = first; i < argc; ++i) {
        if (i > first)
            command += L' ';
        command += L'"';
        command += argv[i];
        command += L'"';
    }
    const std::wstring program = argv[first];
    const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);

    QueryPerformanceFrequency(&g_freq);
    QueryPerformanceCounter(&g_start);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        DEBUG_ONLY_THIS_PROCESS, nullptr, folder.empty() ? nullptr : folder.c_str(),
                        &si, &s.pi)) {
        std::fprintf(stderr, "nvbench: cannot start the program (%lu)\n", GetLastError());
        return 1;
    }

    const DWORD pid = s.pi.dwProcessId;
    bool ending = false;
    while (!s.exited) {
        DEBUG_EVENT ev;
        if (!WaitForDebugEvent(&ev, 1)) {
            if (s.mode != kRun && !s.window && !ending) {
                if (HWND w = VisibleWindow(pid)) {
                    s.window = w;
                    std::printf("visible %.2f\n", Now());
                    if (s.mode == kStart || !NextUiStep(s)) {
                        ending = true;
                        TerminateProcess(s.pi.hProcess, 0);
                    }
                }
            }
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (ev.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (ev.u.CreateProcessInfo.hFile)
                CloseHandle(ev.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (ev.u.LoadDll.hFile)
                CloseHandle(ev.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case OUTPUT_DEBUG_STRING_EVENT: {
            const double t = Now();
            const std::string text = ReadDebugString(s.pi.hProcess, ev.u.DebugString);
            if (text.compare(0, 8, "nvbench ") == 0) {
                std::printf("mark %.2f %lu %s\n", t, ev.dwThreadId, text.c_str() + 8);
                if (s.stepPending && text == s.waitFor) {
                    s.stepPending = false;
                    if (!NextUiStep(s)) {
                        ending = true;
                        TerminateProcess(s.pi.hProcess, 0);
                    }
                }
            }
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            if (ev.dwProcessId == pid) {
                s.exited = true;
                if (!ending)
                    std::printf("exit %.2f %lu\n", Now(), ev.u.ExitProcess.dwExitCode);
            }
            break;
        default:
            break;
        }
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
    }
    WaitForSingleObject(s.pi.hProcess, 10000);
    CloseHandle(s.pi.hThread);
    CloseHandle(s.pi.hProcess);
    std::fflush(stdout);
    return 0;
}
