// A library planted beside a program under the name of a system library, as
// someone who can write to a download folder would plant it.
//
// One source, built once per name. Whenever the loader takes it, its DllMain
// appends the loading program's path to "<its base name>.loaded" beside the
// DLL, so a test sees that it was loaded and by whom. Its exports (named by
// the .def file of each name) are those a program importing the real library
// binds to; they do nothing and report failure.

#include "../common/StandInCommon.h"

#include <windows.h>

#include <string>

namespace {

void WriteMarker(HMODULE self)
{
    wchar_t own[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(self, own, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    std::wstring marker = own;
    const size_t dot = marker.find_last_of(L'.');
    if (dot != std::wstring::npos)
        marker.resize(dot);
    marker += L".loaded";

    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    standin::AppendLine(marker, program);
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        WriteMarker(instance);
    return TRUE;
}

// Failing stand-ins of every export that a .def file names; a name's .def
// file exports those of its library under the real names.
int WINAPI PlantedFail0() { return 0; }
int WINAPI PlantedFail4(void*) { return 0; }
int WINAPI PlantedFail8(void*, void*) { return 0; }
int WINAPI PlantedFail12(void*, void*, void*) { return 0; }
int WINAPI PlantedFail44(void*, int, int, int, int, void*, int, int, int, int, DWORD)
{
    return 0;
}

} // extern "C"
