// Stand-in support library of a suite application.
//
// Its answers come from "<this DLL's base name>.ini" in the DLL's folder,
// section "Support":
//   Supported=1|0      what IsSupported returns (1 when the key is missing)
//   DisplayName=text   what DisplayName writes (nothing written when missing)
//   LogCalls=1         append each call's name, one a line, to
//                      "<base name>.log" beside the DLL, so a test can see
//                      which exports were called and in what order.
//   LoadsLibrary=name  IsSupported first loads that library by its bare
//                      name and frees it again, as a maker's library may
//                      take a library of the system.

#include "../common/StandInCommon.h"

#include <windows.h>

#include <string>

namespace {

const wchar_t kSection[] = L"Support";
const DWORD kNameChars = 260;  // the caller's display-name buffer

HMODULE g_hSelf = nullptr;

// Path of this DLL with its extension replaced.
std::wstring SiblingPath(const wchar_t* ext)
{
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(g_hSelf, &path[0], static_cast<DWORD>(path.size()));
    path.resize(n);
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        path.resize(dot);
    return path + ext;
}

void LogCall(const char* name)
{
    std::wstring ini = SiblingPath(L".ini");
    if (GetPrivateProfileIntW(kSection, L"LogCalls", 0, ini.c_str()) == 0)
        return;
    standin::AppendLine(SiblingPath(L".log"), name);
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_hSelf = instance;
    return TRUE;
}

bool WINAPI IsSupported()
{
    LogCall("IsSupported");
    wchar_t library[MAX_PATH] = {};
    GetPrivateProfileStringW(kSection, L"LoadsLibrary", L"", library, MAX_PATH,
                             SiblingPath(L".ini").c_str());
    if (library[0] != L'\0') {
        if (HMODULE module = LoadLibraryW(library))
            FreeLibrary(module);
    }
    return GetPrivateProfileIntW(kSection, L"Supported", 1, SiblingPath(L".ini").c_str()) != 0;
}

void WINAPI DisplayName(wchar_t* name)
{
    LogCall("DisplayName");
    if (name == nullptr)
        return;
    wchar_t text[kNameChars] = {};
    const wchar_t kMissing[] = L"\x01";
    GetPrivateProfileStringW(kSection, L"DisplayName", kMissing, text, kNameChars,
                             SiblingPath(L".ini").c_str());
    if (lstrcmpW(text, kMissing) == 0)
        return;
    // The profile call already cut the text to the buffer and ended it.
    lstrcpynW(name, text, kNameChars);
}

} // extern "C"
