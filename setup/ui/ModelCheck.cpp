/*
 * Decides whether setup may go on with this board, stopping at the first source that settles it.
 * An exact sentence in the suite's registry key answers yes at once; otherwise the board library
 * is asked. Its version number gives a first answer, which its older-generation flag withdraws,
 * and then a matching processor or, failing that, a matching board name gives it back. The mapping
 * pointers and the CPUID source are shared state read at each call, so a change counts from the
 * next call on.
 */
#include "ModelCheck.h"

#include "DMI.h"
#include "SuiteData.h"
#include "TextUtil.h"
#include "WinRegistry.h"

#include <windows.h>
#include <shlwapi.h>

#include <cpuid.h>

#include <cstring>
#include <vector>

MapPhysicalMemoryFn MapPhysicalMemoryProc = nullptr;
UnmapPhysicalMemoryFn UnmapPhysicalMemoryProc = nullptr;

namespace {

const char kForceInstallValue[] = "ForceInstallTessera3";
// Compared exactly: case, spacing and punctuation count, nothing is trimmed.
const char kForceInstallSentence[] =
    "We accept full blame for a forced setup onto a board we chose.";
const wchar_t kBoardLibrary[] = L"NvAcpi.dll";

const char kTraceBinfVersion[] = "BINF version = 3";
const char kTraceOlderGeneration[] = "Tessera II flag is set";
const char kTraceIntelCpu[] = "IsIntel8And9XXCpu";
const char kTraceOrion[] = "IsOrion";
const char kTraceResult[] = "bSupportTessera_III = %d";

const DWORD kBinfBufferSize = 4096;
const uint32_t kSupportedBinfVersion = 3;
const uint32_t kBoardFlagsItem = 0x60008;
const uint32_t kOlderGenerationBit = 0x40;

const uint32_t kIntelVendorEbx = 0x756E6547;  // "Genu"
const uint32_t kSignature8Series = 0x306C;    // family 6, display model 0x3C
const uint32_t kSignature9Series = 0x4067;    // family 6, display model 0x47

const uint8_t kBaseBoardType = 2;
const size_t kBaseBoardProductOffset = 5;
const char kOrionName[] = "kq58x";

using AcpiInitFn = int (*)();
using AcpiBinfFn = int (*)(void* buffer, uint32_t* size);
using AcpiGetArgCountFn = uint32_t (*)(void* buffer);
using AcpiFirstArgFn = uint32_t (*)(void* buffer);
using AcpiGetArgDataFn = void* (*)(uint32_t arg);
using AcpiGetItemFn = int (*)(uint32_t id, uint32_t* value);

CpuidSourceFn g_cpuidSource = nullptr;

// Frees the board library on every way out of the check.
class LibraryHolder {
public:
    // Takes over the handle: the caller must not free it as well.
    explicit LibraryHolder(HMODULE lib) : m_hLib(lib) {}
    ~LibraryHolder()
    {
        if (m_hLib)
            FreeLibrary(m_hLib);
    }
    // A copy would free the same library twice.
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;
    template <typename Fn>
    Fn Export(const char* name) const
    {
        // Null when the export is missing. The cast is unchecked, so Fn must match the export's
        // real signature.
        return reinterpret_cast<Fn>(GetProcAddress(m_hLib, name));
    }

private:
    HMODULE m_hLib;
};

bool BoardLibraryPath(wchar_t (&path)[MAX_PATH])
{
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short, and a cut path would name the wrong
    // folder.
    if (n == 0 || n >= MAX_PATH)
        return false;
    PathRemoveFileSpecW(path);
    // The full path makes the loader take the library from the program's own folder instead of
    // searching for it.
    return PathAddBackslashW(path) != nullptr && PathAppendW(path, kBoardLibrary);
}

// The support flag from the board library; false when the library, one of
// its exports or its board information is missing.
bool AskBoardLibrary()
{
    wchar_t path[MAX_PATH] = {};
    if (!BoardLibraryPath(path))
        return false;
    HMODULE lib = LoadLibraryW(path);
    if (!lib)
        return false;
    // Declared before the first export is called and kept to the end, so the library stays loaded
    // while its functions and data are in use.
    LibraryHolder holder(lib);

    auto acpiInit = holder.Export<AcpiInitFn>("AcpiInit");
    auto acpiBinf = holder.Export<AcpiBinfFn>("AcpiBinf");
    auto acpiGetArgCount = holder.Export<AcpiGetArgCountFn>("AcpiGetArgCount");
    auto acpiFirstArg = holder.Export<AcpiFirstArgFn>("AcpiFirstArg");
    auto acpiGetArgData = holder.Export<AcpiGetArgDataFn>("AcpiGetArgData");
    auto acpiGetItem = holder.Export<AcpiGetItemFn>("AcpiGetItem");
    // All six are tested before the first call, so a library with a missing export is not even
    // initialised.
    if (!acpiInit || !acpiBinf || !acpiGetArgCount || !acpiFirstArg || !acpiGetArgData ||
        !acpiGetItem)
        return false;

    if (acpiInit() == 0)
        return false;
    std::vector<unsigned char> binf(kBinfBufferSize, 0);
    // Starts as the buffer's full length; the value after the call is not used.
    uint32_t size = kBinfBufferSize;
    if (acpiBinf(binf.data(), &size) == 0)
        return false;
    if (acpiGetArgCount(binf.data()) == 0)
        return false;
    uint32_t arg = acpiFirstArg(binf.data());
    if (arg == 0)
        return false;
    const void* data = acpiGetArgData(arg);
    if (!data)
        return false;

    int support = 0;
    uint32_t version = 0;
    // The version is the first four bytes of the argument's data. They are copied because the
    // pointer need not be aligned for a 32-bit read.
    std::memcpy(&version, data, sizeof(version));
    if (version == kSupportedBinfVersion) {
        ModelCheckTrace(kTraceBinfVersion);
        support = 1;
    }

    uint32_t flags = 0;
    // A failed read or a clear bit keeps the answer from the version. Flags of 0x41 hold 0x40 and
    // reset it, and from there the processor or the name decides alone: even a board whose version
    // is not 3 can end up supported.
    if (acpiGetItem(kBoardFlagsItem, &flags) != 0 && (flags & kOlderGenerationBit) != 0) {
        // An older-generation board needs the processor or the board name.
        ModelCheckTrace(kTraceOlderGeneration);
        support = 0;
        if (IsIntel8And9XXCpu()) {
            ModelCheckTrace(kTraceIntelCpu);
            support = 1;
        } else if (IsOrion()) {
            ModelCheckTrace(kTraceOrion);
            support = 1;
        }
    }
    ModelCheckTrace(kTraceResult, support);
    return support != 0;
}

} // namespace

void ModelCheckTrace(const char*, ...) {}

int CpuidEx(uint32_t leaf, uint32_t subLeaf, CpuidResult* result)
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subLeaf, a, b, c, d);
    result->eax = a;
    result->ebx = b;
    result->ecx = c;
    result->edx = d;
    return 1;
}

int Cpuid(CpuidResult* result, uint32_t leaf)
{
    if (g_cpuidSource)
        return g_cpuidSource(leaf, 0, result);
    return CpuidEx(leaf, 0, result);
}

void SetCpuidSource(CpuidSourceFn source)
{
    g_cpuidSource = source;
}

bool IsIntel8And9XXCpu()
{
    CpuidResult r = {};
    // Leaf 0 returns the vendor text, its first four letters in EBX with the lowest byte first.
    // Only these are compared.
    Cpuid(&r, 0);
    if (r.ebx != kIntelVendorEbx)
        return false;
    r = CpuidResult{};
    Cpuid(&r, 1);
    // The lowest four bits are the stepping, so one comparison covers all of a model's steppings:
    // 0x306C3 becomes 0x306C and matches.
    const uint32_t signature = r.eax >> 4;  // without the stepping
    return signature == kSignature8Series || signature == kSignature9Series;
}

std::string ReadBoardProductName()
{
    std::string name;
    lm::DmiReader reader(MapPhysicalMemory, UnmapPhysicalMemory);
    if (!reader.Open())
        return name;
    // Ends at the first base-board structure, even when it has no name; a second board is not
    // looked at.
    for (; !reader.IsDone(); reader.Next()) {
        if (reader.GetType() != kBaseBoardType)
            continue;
        const BYTE* header = reader.GetHeader();
        // A structure too short to hold the Product field has no name.
        if (header[1] > kBaseBoardProductOffset)
            name = reader.GetString(header[kBaseBoardProductOffset]);
        break;
    }
    return name;
}

bool IsOrion()
{
    // The name is lowered before the search, so "KQ58X-Pro" matches. kOrionName must therefore
    // stay in lower case.
    return lm::LowerAsciiLetters(ReadBoardProductName()).find(kOrionName) != std::string::npos;
}

const BYTE* MapPhysicalMemory(DWORD address, DWORD length)
{
    if (!MapPhysicalMemoryProc)
        return nullptr;
    return static_cast<const BYTE*>(MapPhysicalMemoryProc(address, length));
}

void UnmapPhysicalMemory(const BYTE* p)
{
    if (UnmapPhysicalMemoryProc)
        UnmapPhysicalMemoryProc(const_cast<BYTE*>(p), 0);
}

bool TMainFormChecks::IsModelSupported()
{
    // Opening with create brings the suite key into being at the first start.
    tarn::RegAccessor key;
    // If the key cannot be opened, the board library still decides.
    if (key.Open(HKEY_LOCAL_MACHINE, kSuiteRegKey, true, false)) {
        std::string force;
        key.GetStringValue(kForceInstallValue, force);
        // A match returns before the library is loaded. An empty text is not the sentence, so a
        // missing value falls through.
        if (force == kForceInstallSentence)
            return true;
    }
    return AskBoardLibrary();
}
