// Stand-in of the board's WMI library BoardWmi.dll.
//
// Answers come from "BoardWmi.ini" in the DLL's own folder, section
// [BoardWmi], read at each call (numbers in decimal or 0x-hex):
//   OpenResult    byte returned by NvWMI_Open               (default 1)
//   StatusResult  byte returned by NvWMI_GetDeviceStatus    (default 1)
//   StatusValue   value written by NvWMI_GetDeviceStatus    (default 0)
// While the file exists, every call is appended to "BoardWmi.log" beside the
// DLL, with the arguments that a caller could get wrong.

#include "../common/StandInLibrary.h"

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

standin::LibraryConfig g_config(L"BoardWmi");


} // namespace

extern "C" __declspec(dllexport) unsigned char NvWMI_Open(void)
{
    g_config.Log("NvWMI_Open");
    return static_cast<unsigned char>(g_config.Answer(L"OpenResult", 1));
}

extern "C" __declspec(dllexport) void NvWMI_Close(void)
{
    g_config.Log("NvWMI_Close");
}

extern "C" __declspec(dllexport) unsigned char WINAPI NvWMI_GetDeviceStatus(uint32_t device,
                                                                            uint32_t* value)
{
    g_config.Log("NvWMI_GetDeviceStatus device=0x%X value=%u", device, value ? *value : 0u);
    unsigned char result = static_cast<unsigned char>(g_config.Answer(L"StatusResult", 1));
    if (value)
        *value = g_config.Answer(L"StatusValue", 0);
    return result;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_config.SetModule(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
