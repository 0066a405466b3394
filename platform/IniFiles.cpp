/*
 * Reads string values from an INI file through the Windows profile API.
 */
#include "IniFiles.h"

#include <windows.h>

namespace {
const DWORD kValueBufferChars = 2048;
}

TIniFile::TIniFile(const UnicodeString& FileName) : m_FileName(FileName) {}

UnicodeString TIniFile::ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                   const UnicodeString& Default) const
{
    wchar_t buf[kValueBufferChars] = {};
    DWORD n = GetPrivateProfileStringW(Section.c_str(), Ident.c_str(), Default.c_str(), buf,
                                       kValueBufferChars, m_FileName.c_str());
    // n leaves out the terminator; a value too long for buf arrives cut to 2047 characters.
    return UnicodeString(buf, n < kValueBufferChars ? n : kValueBufferChars - 1);
}
