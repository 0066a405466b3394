#pragma once
// What the main window's units share: the caption of its plain error boxes
// and the printf-style formatting of the texts it shows.

#include "SysTypes.h"

#include <cstdarg>
#include <cwchar>

namespace mainform {

const wchar_t kErrorCaption[] = L"Error";

inline UnicodeString Format(const wchar_t* format, ...)
{
    wchar_t buf[1024];
    va_list args;
    va_start(args, format);
    vswprintf(buf, sizeof(buf) / sizeof(buf[0]), format, args);
    va_end(args);
    return buf;
}

} // namespace mainform
