/*
 * Asks the WMI library for the board device's status and stores the answer in the registry. The
 * calls follow a fixed order: load, open, query, close, free. A failure at any point skips the
 * storing, and the caller is not told.
 */
#include "ModelTypeWmi.h"

#include "SuiteData.h"
#include "WinRegistry.h"

#include <windows.h>
#include <shlwapi.h>

namespace {

const wchar_t kWmiLibrary[] = L"DrvResource\\BoardWmi.dll";
const char kOpenExport[] = "NvWMI_Open";
const char kCloseExport[] = "NvWMI_Close";
const char kStatusExport[] = "NvWMI_GetDeviceStatus";
const char kModelTypeValue[] = "Model Type WMI";
const DWORD kBoardDeviceId = 0xA0000000;
// The library reports success as the byte value 1; anything else fails.
const unsigned char kWmiOk = 1;

using NvWmiOpenFn = unsigned char (*)();
using NvWmiCloseFn = void (*)();
using NvWmiGetDeviceStatusFn = unsigned char(WINAPI*)(DWORD device, DWORD* status);

// Creates the suite key when it does not exist yet. Flush writes the value out before the key is
// closed.
void StoreModelType(DWORD status)
{
    tarn::RegAccessor key;
    if (!key.Open(HKEY_LOCAL_MACHINE, kSuiteRegKey, true, false))
        return;
    key.SetDwordValue(kModelTypeValue, status);
    key.Flush();
    key.Close();
}

} // namespace

void WriteModelTypeWmi()
{
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    if (!PathRemoveFileSpecW(path) || !PathAppendW(path, kWmiLibrary))
        return;
    HMODULE lib = LoadLibraryW(path);
    if (!lib)
        return;

    auto open = reinterpret_cast<NvWmiOpenFn>(GetProcAddress(lib, kOpenExport));
    auto close = reinterpret_cast<NvWmiCloseFn>(GetProcAddress(lib, kCloseExport));
    // Called as WINAPI, unlike the other two; on 32-bit Windows the wrong convention would
    // unbalance the stack.
    auto getStatus = reinterpret_cast<NvWmiGetDeviceStatusFn>(GetProcAddress(lib, kStatusExport));

    if (open && open() == kWmiOk) {
        if (getStatus) {
            DWORD status = 0;
            if (getStatus(kBoardDeviceId, &status) == kWmiOk)
                StoreModelType(status);
        }
        // Reached only after a successful open, whether or not the query worked.
        if (close)
            close();
    }
    // Loaded for this one question, like the board library.
    FreeLibrary(lib);
}
