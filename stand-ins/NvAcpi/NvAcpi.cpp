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
//   ItemValue    value AcpiGetItem writes for item 0x60008     (default 0)
// Without the file the library describes a supported board. While the file
// exists, every call is also appended to "NvAcpi.log" beside the DLL, with
// the arguments that a caller could get wrong.

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HMODULE g_self = nullptr;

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

std::wstring Beside(const wchar_t* name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_self, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L"\\/") + 1) + name;
}

bool Configured()
{
    return GetFileAttributesW(Beside(L"NvAcpi.ini").c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint32_t Answer(const wchar_t* key, uint32_t def)
{
    wchar_t buf[64] = {};
    GetPrivateProfileStringW(L"NvAcpi", key, L"", buf, 64, Beside(L"NvAcpi.ini").c_str());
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
    FILE* f = _wfopen(Beside(L"NvAcpi.log").c_str(), L"ab");
    if (f) {
        fprintf(f, "%s\n", line);
        fclose(f);
    }
}

} // namespace

#define NVACPI_API extern "C" __declspec(dllexport)

#ifndef NVACPI_WITHOUT_AcpiInit
NVACPI_API int AcpiInit(void)
{
    Log("AcpiInit");
    return static_cast<int>(Answer(L"InitResult", 1));
}
#endif

#ifndef NVACPI_WITHOUT_AcpiBinf
NVACPI_API int AcpiBinf(void* buffer, uint32_t* size)
{
    Log("AcpiBinf size=%u", size ? *size : 0u);
    int result = static_cast<int>(Answer(L"BinfResult", 1));
    if (result && buffer && size && *size >= sizeof(BinfResult)) {
        BinfResult* binf = static_cast<BinfResult*>(buffer);
        binf->magic = kBinfMagic;
        binf->count = Answer(L"ArgCount", 1);
        binf->args[0].size = sizeof(uint32_t);
        binf->args[0].data[0] = Answer(L"BinfVersion", 3);
        *size = sizeof(BinfResult);
    }
    return result;
}
#endif

#ifndef NVACPI_WITHOUT_AcpiGetArgCount
NVACPI_API uint32_t AcpiGetArgCount(void* buffer)
{
    Log("AcpiGetArgCount");
    const BinfResult* binf = static_cast<const BinfResult*>(buffer);
    return binf && binf->magic == kBinfMagic ? binf->count : 0;
}
#endif

#ifndef NVACPI_WITHOUT_AcpiFirstArg
NVACPI_API uint32_t AcpiFirstArg(void* buffer)
{
    Log("AcpiFirstArg");
    BinfResult* binf = static_cast<BinfResult*>(buffer);
    if (!binf || binf->magic != kBinfMagic || binf->count == 0 || !Answer(L"FirstArg", 1))
        return 0;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&binf->args[0]));
}
#endif

#ifndef NVACPI_WITHOUT_AcpiGetArgData
NVACPI_API void* AcpiGetArgData(uint32_t arg)
{
    Log("AcpiGetArgData");
    BinfArg* a = reinterpret_cast<BinfArg*>(static_cast<uintptr_t>(arg));
    if (!a || a->size == 0 || !Answer(L"ArgData", 1))
        return nullptr;
    return a->data;
}
#endif

#ifndef NVACPI_WITHOUT_AcpiGetItem
NVACPI_API int AcpiGetItem(uint32_t id, uint32_t* value)
{
    Log("AcpiGetItem id=0x%X value=%u", id, value ? *value : 0u);
    int result = static_cast<int>(Answer(L"ItemResult", 1));
    if (result && value && id == kBoardFlagsItem)
        *value = Answer(L"ItemValue", 0);
    return result;
}
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
