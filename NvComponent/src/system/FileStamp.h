#pragma once
// What identifies a file's content cheaply: present or not, last write time
// and size. A file rewritten since the last look differs in one of them, so
// what was read from it may be kept while its stamp stays the same.

#include <windows.h>

#include <string>

namespace lm {

struct FileStamp {
    bool present = false;  // an existing file, not a folder
    FILETIME written{};
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;

    bool operator==(const FileStamp& o) const
    {
        return present == o.present && written.dwLowDateTime == o.written.dwLowDateTime &&
               written.dwHighDateTime == o.written.dwHighDateTime && sizeHigh == o.sizeHigh &&
               sizeLow == o.sizeLow;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

FileStamp StampOf(const std::wstring& path);

} // namespace lm
