#pragma once
// Small helpers shared by the tests: folders and files in the real file
// system of the prefix, the test executable's folder, text conversion.

#include <windows.h>

#include <string>
#include <vector>

namespace nvtest {

// Upper bound for waits in tests that only a hang exceeds, however busy the
// machine: a wait for a state ends as soon as the state is there.
constexpr DWORD kHangMs = 90000;

// Puts the screen pointer at (x, y) and waits until the system reads it
// back there: the move reaches the display asynchronously, and a reading
// taken before it lands (on a busy machine) would give the old place.
// False only when it never gets there.
bool PlaceCursor(int x, int y);

// Folder of the running test executable, with a trailing backslash.
std::wstring ExeDir();
std::string ExeDirA();

// A fresh folder under %TEMP%, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // With a trailing backslash.
    const std::wstring& Path() const { return m_path; }
    std::string PathA() const;

private:
    std::wstring m_path;
};

// Writes bytes to a file, creating missing parent folders.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
bool FileExists(const std::wstring& path);
// A file's last write time; a copy that keeps the times sets it back.
bool GetWriteTime(const std::wstring& path, FILETIME* time);
bool SetWriteTime(const std::wstring& path, const FILETIME& time);
FILETIME SecondsLater(const FILETIME& time, ULONGLONG seconds);
bool RemoveTree(const std::wstring& path);
bool MakeDirs(const std::wstring& path);
// True when the key of HKEY_LOCAL_MACHINE exists (32-bit registry view).
bool KeyExists(const char* path);
// The names of the files (not folders) of a folder that match a pattern.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern);

// A folder of the host's file system as the prefix sees it (through drive
// Z:), with backslashes and a trailing backslash.
std::wstring HostFolder(const char* unixFolder);

// Waits up to `ms` for a started process and closes its handles: its exit
// code, or STILL_ACTIVE after a time-out (the process is then ended).
DWORD FinishProcess(PROCESS_INFORMATION& pi, DWORD ms);

std::wstring Widen(const std::string& s);   // CP_ACP
std::string Narrow(const std::wstring& s);  // CP_ACP

// A folder name no single-byte code page holds (Cyrillic and Greek
// letters), and whether the system's code page holds a text.
extern const wchar_t kForeignName[];
bool CodePageHolds(const std::wstring& text);

// A text's lines, each without its line break ("\n" or "\r\n").
std::vector<std::wstring> TextLines(const std::wstring& text);

// A path as the file system compares it: lower case, without trailing
// backslashes; and the path of an open file or folder in that form.
std::wstring ComparablePath(std::wstring path);
std::wstring ComparablePathOf(HANDLE h);

} // namespace nvtest
