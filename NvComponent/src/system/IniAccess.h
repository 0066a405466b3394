#pragma once
// Reader of INI files through the private-profile functions, and the
// conversion of narrow (ANSI code page) text to UTF-16.

#include <windows.h>

#include <string>
#include <vector>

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

// The value of `key` in the sections named `section` of INI text held in
// memory, such as a log that another program wrote and may have appended a
// section to more than once: the last value there, as the newest is written
// last (the private-profile functions would give the first). Section and key
// names match with the letters A to Z in either case, and blanks around names
// and values do not count. False, with `out` unchanged, when no such section
// holds the key.
bool LastIniTextValue(const std::string& text, const std::string& section,
                      const std::string& key, std::string& out);

} // namespace lm

// One UTF-16 value of an INI file, at most 4095 characters.
void ReadIniStringW(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                    const std::wstring& def, std::wstring& out);

// The key names of one section of an INI file as the UTF-16 private-profile
// function lists them, in the file's order; empty for a missing file or
// section.
std::vector<std::wstring> ReadIniKeyNamesW(const std::wstring& path, const std::wstring& section);

std::wstring NarrowToWide(const std::string& text);
