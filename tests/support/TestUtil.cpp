/*
 * Gives tests their access to real files, folders, the registry, the pointer and started
 * processes, and converts text and paths. Failures come back as false, an empty value or
 * STILL_ACTIVE, so callers have to look at the result. The tree helpers build on each other:
 * WriteFileBytes makes parent folders through MakeDirs, and TempDir clears its folder through
 * RemoveTree. ComparablePath brings paths, including those ComparablePathOf reads from handles,
 * into one form that can be compared with ==.
 */
#include "TestUtil.h"

#include "FolderLink.h"

#include <vector>

namespace nvtest {

std::wstring ExeDir()
{
    wchar_t buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p = buf;
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

std::string ExeDirA()
{
    return Narrow(ExeDir());
}

// The process id keeps test executables running side by side apart, and the counter keeps the
// objects of one process apart: process 1234 starts with nvt1234_1. CreateDirectoryW fails on a
// name that exists, so a leftover folder is passed over for the next number and not reused.
TempDir::TempDir()
{
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    static LONG counter = 0;
    for (;;) {
        std::wstring p = std::wstring(tmp) + L"nvt" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                         std::to_wstring(InterlockedIncrement(&counter));
        if (CreateDirectoryW(p.c_str(), nullptr)) {
            m_path = p + L"\\";
            return;
        }
    }
}

TempDir::~TempDir()
{
    RemoveTree(m_path);
}

std::string TempDir::PathA() const
{
    return Narrow(m_path);
}

bool KeyExists(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool PlaceCursor(int x, int y)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Set again on each pass, so that a move overridden by a late pointer event is repeated
        // and not just waited for.
        if (!SetCursorPos(x, y))
            return false;
        POINT at = {};
        if (GetCursorPos(&at) && at.x == x && at.y == y)
            return true;
        if (GetTickCount() - start > kHangMs)
            return false;
        Sleep(10);
    }
}

bool MakeDirs(const std::wstring& path)
{
    std::wstring p = path;
    while (!p.empty() && (p.back() == L'\\' || p.back() == L'/'))
        p.pop_back();
    if (p.empty())
        return false;
    DWORD attr = GetFileAttributesW(p.c_str());
    // An existing folder is a success; a file of that name is a failure.
    if (attr != INVALID_FILE_ATTRIBUTES)
        return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t cut = p.find_last_of(L"\\/");
    // Parents are made first, and a cut of 2 or less stops the recursion at the drive. For C:\a\b
    // the cut is 4, so C:\a is made first; for C:\a it is 2, so C: is not tried. The parent's
    // result can be ignored, because without the parent the call below fails too.
    if (cut != std::wstring::npos && cut > 2)
        MakeDirs(p.substr(0, cut));
    // Another process may make the folder between the check above and this call, which is as good
    // as making it here.
    return CreateDirectoryW(p.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

// Reads the time when `get` is given and otherwise sets it from `set`, which then must not be
// null. The file is opened with both attribute rights either way. Folders fail, since opening one
// would need FILE_FLAG_BACKUP_SEMANTICS.
bool WriteTime(const std::wstring& path, FILETIME* get, const FILETIME* set)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = get ? GetFileTime(file, nullptr, nullptr, get) != FALSE
                        : SetFileTime(file, nullptr, nullptr, set) != FALSE;
    CloseHandle(file);
    return ok;
}

} // namespace

bool GetWriteTime(const std::wstring& path, FILETIME* time)
{
    return WriteTime(path, time, nullptr);
}

bool SetWriteTime(const std::wstring& path, const FILETIME& time)
{
    return WriteTime(path, nullptr, &time);
}

FILETIME SecondsLater(const FILETIME& time, ULONGLONG seconds)
{
    ULARGE_INTEGER v;
    v.LowPart = time.dwLowDateTime;
    v.HighPart = time.dwHighDateTime;
    // FILETIME counts units of 100 ns, 10,000,000 to the second, so 2 seconds add 20,000,000.
    // Adding to the 64-bit QuadPart carries from the low half into the high one.
    v.QuadPart += seconds * 10000000ull;
    return FILETIME{v.LowPart, v.HighPart};
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    size_t cut = path.find_last_of(L"\\/");
    if (cut != std::wstring::npos)
        MakeDirs(path.substr(0, cut));
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

bool ReadFileBytes(const std::wstring& path, std::string& bytes)
{
    // Sharing for writing lets a test read a file, such as a log, that another process still holds
    // open for writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Cleared only after the open has succeeded, so a missing file leaves the caller's `bytes` as
    // they were.
    bytes.clear();
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
        bytes.append(buf, got);
    CloseHandle(h);
    return true;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveTree(const std::wstring& path)
{
    std::wstring p = path;
    while (!p.empty() && (p.back() == L'\\' || p.back() == L'/'))
        p.pop_back();
    DWORD attr = GetFileAttributesW(p.c_str());
    // A path that is already gone counts as removed.
    if (attr == INVALID_FILE_ATTRIBUTES)
        return true;
    // A link left by a test goes as a link, never with what it points to.
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT)
        return RemoveFolderLink(p);
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) {
        // DeleteFileW refuses a read-only file, so the attributes are reset first.
        SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW(p.c_str()) != FALSE;
    }
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((p + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = fd.cFileName;
            // Following "." or ".." would lead the recursion back into this folder or out into its
            // parent.
            if (n != L"." && n != L"..")
                RemoveTree(p + L"\\" + n);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    // Results of the entries are not collected above: whatever could not be removed keeps the
    // folder non-empty, so this call fails and the false travels up to the caller. The search
    // handle is closed before, as an open one can hold the folder.
    return RemoveDirectoryW(p.c_str()) != FALSE;
}

std::wstring HostFolder(const char* unixFolder)
{
    // For example, /tmp/x becomes Z:\tmp\x\.
    std::wstring p = L"Z:" + Widen(unixFolder) + L"\\";
    for (auto& ch : p)
        if (ch == L'/')
            ch = L'\\';
    return p;
}

std::wstring Widen(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    // The first call only measures. With an explicit length, embedded NULs are converted too and
    // no terminator is counted. A length of 0 is an error to the API, hence the early return.
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string Narrow(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr,
                        nullptr);
    return s;
}

DWORD FinishProcess(PROCESS_INFORMATION& pi, DWORD ms)
{
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        // `code` stays STILL_ACTIVE although the process ends with 1, so the caller can tell a
        // time-out from an exit code.
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern)
{
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW fd;
    // The pattern is appended as it is, so `folder` must end with a backslash.
    HANDLE find = FindFirstFileW((folder + pattern).c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            files.push_back(fd.cFileName);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return files;
}

const wchar_t kForeignName[] =
    L"\x0423\x0441\x0442\x0430\x043D\x043E\x0432\x043A\x0430 \x03A9\x03BC\x03AD\x03B3\x03B1";

bool CodePageHolds(const std::wstring& text)
{
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a similar-looking character could stand in for a missing one
    // and the text would wrongly count as held.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0,
                                      nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}

std::vector<std::wstring> TextLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t from = 0;
    for (size_t at; (at = text.find(L'\n', from)) != std::wstring::npos; from = at + 1) {
        std::wstring line = text.substr(from, at - from);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(line);
    }
    // The rest after the last break is a line too, even when empty: "a\r\nb\n" gives "a", "b" and
    // "", and an empty text gives one empty line.
    lines.push_back(text.substr(from));
    return lines;
}

std::wstring ComparablePath(std::wstring path)
{
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    if (!path.empty())
        CharLowerBuffW(&path[0], static_cast<DWORD>(path.size()));
    return path;
}

std::wstring ComparablePathOf(HANDLE h)
{
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED);
    // On success n leaves out the terminator and is below the buffer size. A failure gives 0 and a
    // longer path gives the size needed; both end as an empty path.
    std::wstring path(buf.data(), n < buf.size() ? n : 0);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        path.erase(0, 4);
    return ComparablePath(path);
}

} // namespace nvtest
