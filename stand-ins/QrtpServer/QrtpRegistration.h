#pragma once
// Registration of the service-platform component: its COM local server
// under the component's class id (32-bit view) and the "EXEPATH" value of
// HKLM\SOFTWARE\NORVIK\QRTP, both naming QrtpServer.exe in `folder`.

#include <windows.h>

#include <string>

namespace qrtp {

const wchar_t kClassId[] = L"{9D14B6E3-72C8-4A05-B3F9-28E6C1D4A0B2}";
const wchar_t kServerName[] = L"QrtpServer.exe";

inline bool SetDefaultString(const std::wstring& keyPath, const wchar_t* name,
                             const std::wstring& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

inline bool Register(const std::wstring& folder)
{
    std::wstring server = folder + kServerName;
    std::wstring clsidKey = std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + kClassId;
    return SetDefaultString(clsidKey, nullptr, L"Service platform") &&
           SetDefaultString(clsidKey + L"\\LocalServer32", nullptr, L"\"" + server + L"\"") &&
           SetDefaultString(L"SOFTWARE\\NORVIK\\QRTP", L"EXEPATH", server);
}

} // namespace qrtp
