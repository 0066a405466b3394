#include "ShellFileOp.h"

#include "DeleteAtRestart.h"
#include "FolderLinks.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstring>
#include <vector>

namespace {

// FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI
const FILEOP_FLAGS kCopyFlags = 0x614;
// FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI; no FOF_ALLOWUNDO, so
// nothing goes to the recycle bin.
const FILEOP_FLAGS kDeleteFlags = 0x414;

const DWORD kPathBufSize = 260;
// Longest full path that still leaves room for "\*" and the two closing NULs.
const DWORD kMaxSourceLen = 256;
// Longest full path that still leaves room for the two closing NULs.
const DWORD kMaxDestLen = 258;

bool DirectoryExists(const char* path)
{
    DWORD attr = GetFileAttributesA(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RunFileOp(SHFILEOPSTRUCTA& op)
{
    int rc = SHFileOperationA(&op);
    return rc == 0 && !op.fAnyOperationsAborted;
}

} // namespace

bool CopyFolderContents(const char* source, const char* destination)
{
    if (!source || !*source || !destination)
        return false;

    if (!DirectoryExists(destination))
        CreateDirectoryA(destination, nullptr);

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

bool DeleteFolder(const char* folder)
{
    if (!folder || !*folder)
        return false;
    if (!DirectoryExists(folder))
        return false;
    // The shell's delete walks into a link inside the tree and deletes what
    // it points to: a tree with a link is taken by our own walk, which
    // removes only the link.
    if (TreeHoldsLink(folder))
        return DeleteTreeNow(folder);

    const size_t len = std::strlen(folder);
    std::vector<char> from(len + 5, '\0');
    std::memcpy(from.data(), folder, len);
    PathRemoveBackslashA(from.data());

    SHFILEOPSTRUCTA op = {};
    op.hwnd = nullptr;
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.pTo = nullptr;
    op.fFlags = kDeleteFlags;
    op.hNameMappings = nullptr;
    op.lpszProgressTitle = nullptr;
    return RunFileOp(op);
}
