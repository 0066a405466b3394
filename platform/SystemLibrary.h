#pragma once
// Libraries of the system folder. The program runs with administrator rights
// from wherever the suite was unpacked, often a download folder that other
// programs can write to, and a library of a system name planted there must
// never be loaded. So the program imports only libraries that Windows always
// takes from the system folder (its known DLLs), and reaches every other
// system library through SystemLibrary, in the system folder alone.

#include <windows.h>

// Limits the search for libraries loaded by bare name to the system folder,
// for the whole process and for the libraries that those load. False where
// the system cannot do that (Windows 7 without its loader update); the
// current folder is then at least left out of the search.
bool RestrictLibrarySearchToSystem();

// The library of that file name from the system folder, kept loaded for the
// life of the process; null when it cannot be loaded.
HMODULE SystemLibrary(const wchar_t* name);

// How the two functions above reach the loader: GetProcAddress and
// LoadLibraryExW. A seam for the tests alone: Wine's loader always knows the
// search flag and SetDefaultDllDirectories, so a system without them can
// only be stood for.
extern FARPROC(WINAPI* g_pfnGetLoaderProc)(HMODULE, LPCSTR);
extern HMODULE(WINAPI* g_pfnLoadLibraryEx)(LPCWSTR, HANDLE, DWORD);

// A function of a system library, or null.
template <class Fn>
Fn SystemFunction(const wchar_t* library, const char* name)
{
    HMODULE module = SystemLibrary(library);
    if (!module)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
