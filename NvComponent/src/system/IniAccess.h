#pragma once
// Reader of INI files through the private-profile functions, and the
// conversion of narrow (ANSI code page) text to UTF-16.

#include <windows.h>

#include <string>

namespace lm {

class IniAccessor {
public:
    IniAccessor();
    ~IniAccessor();
    IniAccessor(const IniAccessor&) = delete;
    IniAccessor& operator=(const IniAccessor&) = delete;

    // Keeps the path; the file itself is not touched (a missing file only
    // makes every read give its default).
    bool Open(const char* path);
    bool IsOpen() const { return m_pBuffer != nullptr; }
    // While the reader is not open (never opened, closed, or its Open
    // failed) the default is the value, as for a missing file.
    void ReadString(const char* section, const char* key, const char* def, std::string& out);
    void ReadInt(const char* section, const char* key, int def, int* out);
    void Close();
    // Current size of the read buffer in bytes (0 while closed).
    DWORD BufferSize() const { return m_dwBufSize; }

private:
    std::string m_FileName;
    char* m_pBuffer;
    DWORD m_dwBufSize;
};

// Narrow text converted to UTF-16 through CP_ACP; throws the long
// 0x8007000E when the conversion yields nothing or cannot allocate.
class AnsiToUnicode {
public:
    explicit AnsiToUnicode(const char* text);
    ~AnsiToUnicode();
    AnsiToUnicode(const AnsiToUnicode&) = delete;
    AnsiToUnicode& operator=(const AnsiToUnicode&) = delete;

    const wchar_t* Buffer() const { return m_pText; }
    int Length() const { return m_nLength; }

private:
    wchar_t* m_pText;
    int m_nLength;
};

} // namespace lm

// One UTF-16 value of an INI file, at most 4095 characters.
void ReadIniStringW(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                    const std::wstring& def, std::wstring& out);

std::wstring NarrowToWide(const std::string& text);
