#pragma once
// Wrapper of one open registry key, over the narrow registry functions.
// Every operation reports its outcome as a boolean; nothing is thrown.

#include <windows.h>

#include <string>

namespace tarn {

// Longest sub-key name of the held key; its existence marks the accessor open.
class RegSubKeyBase {
public:
    explicit RegSubKeyBase(HKEY key);
    ~RegSubKeyBase();
    RegSubKeyBase(const RegSubKeyBase&) = delete;
    RegSubKeyBase& operator=(const RegSubKeyBase&) = delete;

private:
    HKEY m_hKey;
    char* m_pNameBuf;
    DWORD m_dwBufSize;
};

namespace detail {
// Longest value name of the held key.
class RegValueBase {
public:
    explicit RegValueBase(HKEY key);
    ~RegValueBase();
    RegValueBase(const RegValueBase&) = delete;
    RegValueBase& operator=(const RegValueBase&) = delete;

private:
    HKEY m_hKey;
    char* m_pNameBuf;
    DWORD m_dwBufSize;
};
} // namespace detail

// True when this 32-bit process runs under WOW64.
bool IsWow64();

class RegAccessor {
public:
    RegAccessor();
    ~RegAccessor();
    RegAccessor(const RegAccessor&) = delete;
    RegAccessor& operator=(const RegAccessor&) = delete;

    bool Open(HKEY root, const char* subKey, bool create, bool view64);
    bool Attach(HKEY key);
    bool IsOpen() const { return m_pSubKeys != nullptr; }
    void Close();
    void Flush();

    bool DeleteSubKey(const char* name);
    bool SetDwordValue(const char* name, DWORD value);
    bool GetDwordValue(const char* name, DWORD* value);
    bool SetStringValue(const char* name, const std::string& value);
    bool GetStringValue(const char* name, std::string& value);

private:
    HKEY m_hKey;
    bool m_bOwnsKey;
    RegSubKeyBase* m_pSubKeys;
    detail::RegValueBase* m_pValues;
};

} // namespace tarn
