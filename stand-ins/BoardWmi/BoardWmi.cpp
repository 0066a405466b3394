// Stand-in of the board's WMI library BoardWmi.dll.
//
// Answers come from "BoardWmi.ini" in the DLL's own folder, section
// [BoardWmi], read at each call (numbers in decimal or 0x-hex):
//   OpenResult    byte returned by NvWMI_Open               (default 1)
//   StatusResult  byte returned by NvWMI_GetDeviceStatus    (default 1)
//   StatusValue   value written by NvWMI_GetDeviceStatus    (default 0)
// While the file exists, every call is appended to "BoardWmi.log" beside the
// DLL, with the arguments that a caller could get wrong.

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HMODULE g_self = nullptr;

std::wstring Beside(const wchar_t* name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_self, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L"\\/") + 1) + name;
}

bool Configured()
{
    return GetFileAttributesW(Beside(L"BoardWmi.ini").c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint32_t Answer(const wchar_t* key, uint32_t def)
{
    wchar_t buf[64] = {};
    GetPrivateProfileStringW(L"BoardWmi", key, L"", buf, 64, Beside(L"BoardWmi.ini").c_str());
    if (!buf[0])
        return def;
    return static_cast<uint32_t>(wcstoul(buf, nullptr, 0));
}

void Log(const char* format, ...)
{
    if (!Configured())
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    FILE* f = _wfopen(Beside(L"BoardWmi.log").c_str(), L"ab");
    if (f) {
        fprintf(f, "%s\n", line);
        fclose(f);
    }
}

} // namespace

extern "C" __declspec(dllexport) unsigned char NvWMI_Open(void)
{
    Log("NvWMI_Open");
    return static_cast<unsigned char>(Answer(L"OpenResult", 1));
}

extern "C" __declspec(dllexport) void NvWMI_Close(void)
{
    Log("NvWMI_Close");
}

extern "C" __declspec(dllexport) unsigned char WINAPI NvWMI_GetDeviceStatus(uint32_t device,
                                                                            uint32_t* value)
{
    Log("NvWMI_GetDeviceStatus device=0x%X value=%u", device, value ? *value : 0u);
    unsigned char result = static_cast<unsigned char>(Answer(L"StatusResult", 1));
    if (value)
        *value = Answer(L"StatusValue", 0);
    return result;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
