// The program the harness's own test runs as its cases. It marks the state
// that every program of a prefix, its wineserver or its display shares (a
// registry key, a named mutex, the screen pointer) and fails when it finds
// the mark of another case:
//   mark <n> <ready file|-> <other ready file|->
//       fails when an earlier case's key or program is still there, or when a
//       case beside it shares its key, mutex or pointer; with ready files it
//       waits for the case named by the other one to be marked too
//   hold <ready file>   marks, starts a sleeper, and waits to be killed
//   litter              marks the key and ends, leaving it there
//   leave               starts a sleeper and ends
//   services            fails unless the prefix's background services run
//   sleep               the sleeper: holds its own mutex for ten minutes
//   write <name>        writes into the file of that name beside the program,
//                       in place (fails when there is none)
// Files are host paths as Wine sees them (Z:/...).

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

const wchar_t kKey[] = L"Software\\NvHarnessProbe";
const wchar_t kValue[] = L"Case";
const wchar_t kMutex[] = L"NvHarnessProbe";
const wchar_t kSleeperMutex[] = L"NvHarnessProbe.Sleeper";
const DWORD kWaitMs = 90000;

int Fail(int code, const char* what)
{
    std::printf("HarnessProbe: %s\n", what);
    std::fflush(stdout);
    return code;
}

bool KeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool WriteKey(DWORD n)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExW(key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n),
                                   sizeof(n)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

bool ReadKey(DWORD* n)
{
    DWORD size = sizeof(*n);
    return RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_DWORD, nullptr, n, &size) ==
           ERROR_SUCCESS;
}

bool FileThere(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool Touch(const wchar_t* path)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// Starts this program as the sleeper, with no handle of ours: it must not
// hold the runner's output open.
bool StartSleeper()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" sleep";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, &cmd[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool Running(const wchar_t* name)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snap, &entry); more && !found;
         more = Process32NextW(snap, &entry))
        found = _wcsicmp(entry.szExeFile, name) == 0;
    CloseHandle(snap);
    return found;
}

// The prefix's background services run: Wine brought them back for this
// program if they were gone.
int Services()
{
    if (!Running(L"services.exe"))
        return Fail(17, "the services do not run");
    std::printf("HarnessProbe: the services run\n");
    std::fflush(stdout);
    return 0;
}

// The display moves the pointer a moment after it is told to.
bool PointerAt(POINT spot)
{
    const DWORD start = GetTickCount();
    POINT at{};
    while (GetCursorPos(&at) && (at.x != spot.x || at.y != spot.y)) {
        if (GetTickCount() - start > kWaitMs) {
            std::printf("HarnessProbe: pointer at %ld,%ld, not %ld,%ld\n", at.x, at.y, spot.x, spot.y);
            return false;
        }
        Sleep(20);
    }
    return true;
}

int Mark(DWORD n, const wchar_t* ready, const wchar_t* other)
{
    if (KeyExists())
        return Fail(10, "the key of an earlier case is still there");
    HANDLE sleeper = OpenMutexW(SYNCHRONIZE, FALSE, kSleeperMutex);
    if (sleeper) {
        CloseHandle(sleeper);
        return Fail(11, "a program of an earlier case still runs");
    }
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutex);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
        return Fail(12, "the mutex is shared with another case");
    const POINT spot = {static_cast<LONG>(100 + 40 * n), static_cast<LONG>(80 + 30 * n)};
    if (!WriteKey(n) || !SetCursorPos(spot.x, spot.y) || !PointerAt(spot))
        return Fail(13, "could not mark the state");
    if (wcscmp(ready, L"-") != 0 && !Touch(ready))
        return Fail(13, "could not write the ready file");
    if (wcscmp(other, L"-") != 0) {
        const DWORD start = GetTickCount();
        while (!FileThere(other)) {
            if (GetTickCount() - start > kWaitMs)
                return Fail(14, "the other case did not run beside this one");
            Sleep(50);
        }
    }
    DWORD seen = 0;
    if (!ReadKey(&seen) || seen != n)
        return Fail(15, "the key is shared with another case");
    if (!PointerAt(spot))
        return Fail(16, "the screen pointer is shared with another case");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}

// Writes into an existing file beside the program, in place, as a case that
// changes a file of its program folder would.
int WriteBeside(const wchar_t* name)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path = path.substr(0, path.find_last_of(L'\\') + 1) + name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Fail(18, "no file to write beside the program");
    const char text[] = "changed";
    DWORD written = 0;
    const bool ok = WriteFile(h, text, sizeof(text) - 1, &written, nullptr) && SetEndOfFile(h);
    CloseHandle(h);
    return ok ? 0 : Fail(18, "could not write the file beside the program");
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2)
        return 2;
    const std::wstring mode = argv[1];
    // The pointer moves only on a desktop, which Wine starts on first use,
    // as a test program's start does.
    GetDesktopWindow();
    if (mode == L"mark" && argc == 5)
        return Mark(wcstoul(argv[2], nullptr, 10), argv[3], argv[4]);
    if (mode == L"hold" && argc == 3) {
        if (!WriteKey(1) || !StartSleeper() || !Touch(argv[2]))
            return Fail(13, "could not mark the state");
        Sleep(600000);
        return 0;
    }
    if (mode == L"litter")
        return WriteKey(7) ? 0 : Fail(13, "could not mark the state");
    if (mode == L"leave")
        return StartSleeper() ? 0 : Fail(13, "could not start the sleeper");
    if (mode == L"services")
        return Services();
    if (mode == L"write" && argc == 3)
        return WriteBeside(argv[2]);
    if (mode == L"sleep") {
        CreateMutexW(nullptr, TRUE, kSleeperMutex);
        Sleep(600000);
        return 0;
    }
    return 2;
}
