#include "ShellFileOp.h"

#include "SysUtils.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

// FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI, and
// FOF_NOCOPYSECURITYATTRIBS: what is copied takes the destination's rights.
const FILEOP_FLAGS kCopyFlags = 0x614 | FOF_NOCOPYSECURITYATTRIBS;

const DWORD kPathBufSize = 260;
// Longest full path that still leaves room for "\*" and the two closing NULs.
const DWORD kMaxSourceLen = 256;
// Longest full path that still leaves room for the two closing NULs.
const DWORD kMaxDestLen = 258;

bool DirectoryExists(const std::wstring& path)
{
    const DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RunFileOp(SHFILEOPSTRUCTA& op)
{
    int rc = g_ShellFileOperation(&op);
    return rc == 0 && !op.fAnyOperationsAborted;
}

} // namespace

int(WINAPI* g_ShellFileOperation)(LPSHFILEOPSTRUCTA op) = SHFileOperationA;

bool CopyFolderContents(const char* source, const char* destination)
{
    if (!source || !*source || !destination)
        return false;

    // The destination as it is named on disk.
    const std::wstring folder = AnsiToWide(destination);
    if (!DirectoryExists(folder))
        CreateDirectoryW(folder.c_str(), nullptr);

    // The shell takes lists of paths, each closed by a NUL, the list by a
    // second NUL; the pattern picks up files and folders alike.
    char from[kPathBufSize] = {};
    DWORD n = GetFullPathNameA(source, kPathBufSize, from, nullptr);
    if (n == 0 || n > kMaxSourceLen)
        return false;
    from[n] = '\\';
    from[n + 1] = '*';
    from[n + 2] = '\0';
    from[n + 3] = '\0';

    char to[kPathBufSize] = {};
    n = GetFullPathNameA(destination, kPathBufSize, to, nullptr);
    if (n == 0 || n > kMaxDestLen)
        return false;
    to[n] = '\0';
    to[n + 1] = '\0';

    SHFILEOPSTRUCTA op = {};
    op.hwnd = nullptr;
    op.wFunc = FO_COPY;
    op.pFrom = from;
    op.pTo = to;
    op.fFlags = kCopyFlags;
    op.lpszProgressTitle = nullptr;
    return RunFileOp(op);
}
