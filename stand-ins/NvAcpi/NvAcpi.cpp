// Stand-in of the maker's board library NvAcpi.dll.
//
// Every answer comes from the file "NvAcpi.ini" in the DLL's own folder,
// section [NvAcpi], read at each call (numbers in decimal or 0x-hex):
//   InitResult   result of AcpiInit                           (default 1)
//   BinfResult   result of AcpiBinf; 0 leaves the buffer alone (default 1)
//   ArgCount     number of arguments written into the result   (default 1)
//   FirstArg     0: AcpiFirstArg finds no argument             (default 1)
//   ArgData      0: AcpiGetArgData gives no data               (default 1)
//   BinfVersion  first 32-bit value of the first argument      (default 3)
//   ItemResult   result of AcpiGetItem                         (default 1)
//   ItemValue    value AcpiGetItem writes for item 0x60008,
//                whatever its result                           (default 0)
// Without the file the library describes a supported board. While the file
// exists, every call is also appended to "NvAcpi.log" beside the DLL, with
// the arguments that a caller could get wrong.

#include "../common/StandInLibrary.h"

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

standin::LibraryConfig g_config(L"NvAcpi");

// Item 0x60008 is the only firmware item this stand-in knows.
const uint32_t kBoardFlagsItem = 0x60008;
const uint32_t kBinfMagic = 0x464E4942;  // "BINF"

// Layout of the BINF result written into the caller's buffer: a header with
// the argument count, then each argument as a 32-bit data size and its data.
struct BinfArg {
    uint32_t size;
    uint32_t data[3];
};
struct BinfResult {
    uint32_t magic;
    uint32_t count;
    BinfArg args[1];
};


} // namespace

#define NVACPI_API extern "C" __declspec(dllexport)

#ifndef NVACPI_WITHOUT_AcpiInit
NVACPI_API int AcpiInit(void)
{
    g_config.Log("AcpiInit");
    return static_cast<int>(g_config.Answer(L"InitResult", 1));
}
#endif

#ifndef NVACPI_WITHOUT_AcpiBinf
NVACPI_API int AcpiBinf(void* buffer, uint32_t* size)
{
    g_config.Log("AcpiBinf size=%u", size ? *size : 0u);
    int result = static_cast<int>(g_config.Answer(L"BinfResult", 1));
    if (result && buffer && size && *size >= sizeof(BinfResult)) {
        BinfResult* binf = static_cast<BinfResult*>(buffer);
        binf->magic = kBinfMagic;
        binf->count = g_config.Answer(L"ArgCount", 1);
        binf->args[0].size = sizeof(uint32_t);
        binf->args[0].data[0] = g_config.Answer(L"BinfVersion", 3);
        *size = sizeof(BinfResult);
    }
    return result;
}
#endif

#ifndef NVACPI_WITHOUT_AcpiGetArgCount
NVACPI_API uint32_t AcpiGetArgCount(void* buffer)
{
    g_config.Log("AcpiGetArgCount");
    const BinfResult* binf = static_cast<const BinfResult*>(buffer);
    return binf && binf->magic == kBinfMagic ? binf->count : 0;
}
#endif

#ifndef NVACPI_WITHOUT_AcpiFirstArg
NVACPI_API uint32_t AcpiFirstArg(void* buffer)
{
    g_config.Log("AcpiFirstArg");
    BinfResult* binf = static_cast<BinfResult*>(buffer);
    if (!binf || binf->magic != kBinfMagic || binf->count == 0 || !g_config.Answer(L"FirstArg", 1))
        return 0;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&binf->args[0]));
}
#endif

#ifndef NVACPI_WITHOUT_AcpiGetArgData
NVACPI_API void* AcpiGetArgData(uint32_t arg)
{
    g_config.Log("AcpiGetArgData");
    BinfArg* a = reinterpret_cast<BinfArg*>(static_cast<uintptr_t>(arg));
    if (!a || a->size == 0 || !g_config.Answer(L"ArgData", 1))
        return nullptr;
    return a->data;
}
#endif

#ifndef NVACPI_WITHOUT_AcpiGetItem
NVACPI_API int AcpiGetItem(uint32_t id, uint32_t* value)
{
    g_config.Log("AcpiGetItem id=0x%X value=%u", id, value ? *value : 0u);
    // The value is written even when the call reports failure, so that a
    // caller that reads it without looking at the result gets caught.
    if (value && id == kBoardFlagsItem)
        *value = g_config.Answer(L"ItemValue", 0);
    return static_cast<int>(g_config.Answer(L"ItemResult", 1));
}
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_config.SetModule(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
