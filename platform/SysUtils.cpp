/*
 * Converts text between UTF-16 and the ANSI code page and finds the program's path and folder.
 * Both conversions call the system twice, first for the length and then for the text, and give an
 * empty string when the length cannot be had. The folder is cut from the path, so a failed path
 * lookup makes it empty too.
 */
#include "SysUtils.h"

#include <windows.h>

#include <vector>

UnicodeString AnsiToWide(const AnsiString& text)
{
    if (text.empty())
        return UnicodeString();
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    UnicodeString w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &w[0], n);
    return w;
}

// Characters that the code page lacks are replaced, so a round trip can change the text.
AnsiString WideToAnsi(const UnicodeString& text)
{
    if (text.empty())
        return AnsiString();
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    AnsiString s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &s[0], n,
                            nullptr, nullptr);
    return s;
}

UnicodeString ProgramFileName()
{
    // Paths can be longer than MAX_PATH; grow until the name fits, up to the
    // longest path the system allows.
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return UnicodeString();
        // A name that does not fit is cut and n equals the buffer size. The buffer doubles from
        // 260 and stops at 33280, the first size past the limit.
        if (n < buf.size() || buf.size() >= 32768)
            return UnicodeString(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

UnicodeString ProgramFolderW()
{
    return ExtractFilePath(ProgramFileName());
}

UnicodeString ExtractFilePath(const UnicodeString& path)
{
    // "C:\Suite\a.exe" gives "C:\Suite\", "C:a.exe" gives "C:", and a bare name gives an empty
    // string.
    const size_t cut = path.find_last_of(L"\\:");
    return cut == UnicodeString::npos ? UnicodeString() : path.substr(0, cut + 1);
}
