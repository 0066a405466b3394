#include "SystemLibrary.h"

#include <string>

namespace {

const wchar_t kKernel32[] = L"kernel32.dll";
const char kSetDefaultDllDirectories[] = "SetDefaultDllDirectories";

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

} // namespace

FARPROC(WINAPI* g_pfnGetLoaderProc)(HMODULE, LPCSTR) = &GetProcAddress;
HMODULE(WINAPI* g_pfnLoadLibraryEx)(LPCWSTR, HANDLE, DWORD) = &LoadLibraryExW;

bool RestrictLibrarySearchToSystem()
{
    // Looked up: a Windows 7 without the loader update lacks the function.
    auto restrict = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
        g_pfnGetLoaderProc(GetModuleHandleW(kKernel32), kSetDefaultDllDirectories)));
    if (restrict && restrict(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return true;
    SetDllDirectoryW(L"");
    return false;
}

HMODULE SystemLibrary(const wchar_t* name)
{
    // By name, so that a side-by-side version chosen by a manifest still
    // applies; the flag keeps the search in the system folder.
    if (HMODULE module = g_pfnLoadLibraryEx(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        return module;
    if (GetLastError() != ERROR_INVALID_PARAMETER)
        return nullptr;
    // A loader that does not know the flag: the full path in the system folder.
    wchar_t folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    const std::wstring path = std::wstring(folder) + L"\\" + name;
    return g_pfnLoadLibraryEx(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
