/*
 * Walks the SMBIOS structure table with a single forward cursor. DmiReader picks its source when
 * built: the firmware-table function if it was found at start-up, otherwise a scan of the BIOS
 * area. Open has the source's MapTable deliver a base and a length, and the cursor starts at that
 * base. CurrentEnd does the bounds check for the walk, so callers test IsDone before they read a
 * structure or step on with Next. Headers and strings are handed out as pointers into the table
 * and must not outlive the reader.
 */
#include "DMI.h"

#include "LmAssert.h"

#include <cstring>
#include <new>

namespace {

const DWORD kRawSmbiosProvider = 0x52534D42;  // 'RSMB'
const DWORD kFirmwareHeaderSize = 8;
const BYTE kEndOfTable = 127;
const DWORD kStructHeaderSize = 4;

const DWORD kBiosAreaAddress = 0xF0000;
const DWORD kBiosAreaLength = 0xFFFE;
const DWORD kScanLimit = 0xFFFF;
const DWORD kAnchorStep = 16;
const char kAnchor[] = "_SM_";
const DWORD kEntryTableLength = 0x16;
const DWORD kEntryTableAddress = 0x18;
// Bytes of the entry point that are read: up to the end of the address.
const DWORD kEntryReadSize = kEntryTableAddress + 4;

const char kCaption[] = "DmiHelp";
const char kNoHeader[] = "Can not find SMBIOS Header";
const char kNoMapping[] = "Can not map DMI header";
const char kEmpty[] = "";

const char kKernel32[] = "Kernel32.dll";
const char kFirmwareFunction[] = "GetSystemFirmwareTable";

WORD ReadWord(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

DWORD ReadDword(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

} // namespace

GetSystemFirmwareTableFn pfnGetSystemFirmwareTable = nullptr;

namespace {
// Runs before the program's entry point, while only one thread exists.
struct FirmwareTableLookup {
    // The pointer's null initialiser is a constant, applied before this constructor runs, so it
    // cannot wipe the address stored here.
    FirmwareTableLookup() { FindFirmwareTableFunction(); }
} g_firmwareTableLookup;
} // namespace

void FindFirmwareTableFunction()
{
    pfnGetSystemFirmwareTable = reinterpret_cast<GetSystemFirmwareTableFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(kKernel32), kFirmwareFunction)));
}

namespace lm {

DmiHelp::DmiHelp(DmiMapFn map, DmiUnmapFn unmap)
    : m_pfnMap(map), m_pfnUnmap(unmap), m_pTableBase(nullptr), m_pCursor(nullptr),
      m_dwTableLength(0)
{
}

DmiHelp::~DmiHelp()
{
    // Each subclass releases its table in its own destructor: a virtual UnmapTable call from here
    // would no longer reach the override.
    m_pTableBase = nullptr;
    m_pCursor = nullptr;
}

bool DmiHelp::Open()
{
    LM_ASSERT(!IsOpen());
    DWORD length = 0;
    const BYTE* table = MapTable(&length);
    if (!table) {
        // MapTable can fail after it has already taken a buffer or a mapping; giving it back here
        // lets Open be tried again.
        UnmapTable();
        return false;
    }
    m_pTableBase = table;
    m_dwTableLength = length;
    m_pCursor = table;
    return true;
}

const BYTE* DmiHelp::CurrentEnd() const
{
    const BYTE* end = m_pTableBase + m_dwTableLength;
    if (m_pCursor >= end || static_cast<DWORD>(end - m_pCursor) < kStructHeaderSize)
        return nullptr;
    // The second byte is the length of the formatted area, the 4-byte header included, so a
    // smaller value is malformed and ends the walk.
    const BYTE formatted = m_pCursor[1];
    if (formatted < kStructHeaderSize || formatted > end - m_pCursor)
        return nullptr;
    // The string set ends with two NULs (also when it holds no string).
    const BYTE* p = m_pCursor + formatted;
    while (p + 1 < end && (p[0] != 0 || p[1] != 0))
        ++p;
    if (p + 1 >= end)
        return nullptr;
    // A 4-byte structure at offset 0 without strings has its two NULs at 4 and 5, so the next
    // structure starts at 6.
    return p + 2;
}

bool DmiHelp::IsDone() const
{
    LM_ASSERT(IsOpen());
    if (m_pCursor >= m_pTableBase + m_dwTableLength)
        return true;
    // Checked before the type, so a false result also promises that the header and the whole
    // string set can be read.
    if (!CurrentEnd())
        return true;
    return m_pCursor[0] == kEndOfTable;
}

void DmiHelp::Next()
{
    LM_ASSERT(IsOpen());
    const BYTE* next = CurrentEnd();
    // A structure that does not fit ends the walk where the table ends.
    m_pCursor = next ? next : m_pTableBase + m_dwTableLength;
}

BYTE DmiHelp::GetType() const
{
    LM_ASSERT(!IsDone());
    return m_pCursor[0];
}

const BYTE* DmiHelp::GetHeader() const
{
    LM_ASSERT(!IsDone());
    return m_pCursor;
}

const char* DmiHelp::GetString(int n) const
{
    LM_ASSERT(!IsDone());
    if (n <= 0)
        return kEmpty;
    // IsDone has checked that the string set ends inside the table.
    const char* p = reinterpret_cast<const char*>(m_pCursor + m_pCursor[1]);
    // Strings lie back to back, each with its own NUL. With "A" and "BC" stored, n = 2 skips two
    // bytes to "BC", n = 3 lands on the closing NUL and reads as empty, and n = 4 stops at that
    // NUL.
    for (int i = 1; i < n; ++i) {
        if (*p == '\0')
            return kEmpty;
        p += std::strlen(p) + 1;
    }
    return p;
}

DmiHelpByAPI::DmiHelpByAPI(DmiMapFn map, DmiUnmapFn unmap)
    : DmiHelp(map, unmap), m_pBuffer(nullptr)
{
}

DmiHelpByAPI::~DmiHelpByAPI()
{
    UnmapTable();
}

const BYTE* DmiHelpByAPI::MapTable(DWORD* length)
{
    if (!pfnGetSystemFirmwareTable)
        return nullptr;
    // Called without a buffer, the function reports the size it needs.
    const UINT size = pfnGetSystemFirmwareTable(kRawSmbiosProvider, 0, nullptr, 0);
    if (size == 0)
        return nullptr;
    m_pBuffer = new (std::nothrow) BYTE[size];
    if (!m_pBuffer)
        return nullptr;
    const UINT written = pfnGetSystemFirmwareTable(kRawSmbiosProvider, 0, m_pBuffer, size);
    // A result above size means the table did not fit the buffer, so its content cannot be used.
    // The buffer is left for Open to free through UnmapTable.
    if (written == 0 || written < kFirmwareHeaderSize || written > size)
        return nullptr;
    *length = written - kFirmwareHeaderSize;
    // The structures start after the 8-byte header that the function puts in front of them.
    return m_pBuffer + kFirmwareHeaderSize;
}

void DmiHelpByAPI::UnmapTable()
{
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
}

DmiHelpByScanMem::DmiHelpByScanMem(DmiMapFn map, DmiUnmapFn unmap)
    : DmiHelp(map, unmap), m_pArea(nullptr), m_pTableMapping(nullptr)
{
}

DmiHelpByScanMem::~DmiHelpByScanMem()
{
    UnmapTable();
}

const BYTE* DmiHelpByScanMem::FindEntryPoint()
{
    // A null callback ends like an area that cannot be mapped: the message, then null. The last
    // offset tried is 0xFFE0, whose 28 bytes end at 0xFFFC, inside the mapping.
    m_pArea = m_pfnMap ? m_pfnMap(kBiosAreaAddress, kBiosAreaLength) : nullptr;
    if (m_pArea) {
        // An anchor too close to the end of the area, whose entry point
        // would be read past the mapping, does not count.
        for (DWORD offset = 0; offset < kScanLimit && offset + kEntryReadSize <= kBiosAreaLength;
             offset += kAnchorStep) {
            if (std::memcmp(m_pArea + offset, kAnchor, 4) == 0)
                return m_pArea + offset;
        }
    }
    MessageBoxA(nullptr, kNoHeader, kCaption, MB_OK);
    return nullptr;
}

const BYTE* DmiHelpByScanMem::MapTable(DWORD* length)
{
    const BYTE* entry = FindEntryPoint();
    if (!entry)
        return nullptr;
    const DWORD address = ReadDword(entry + kEntryTableAddress);
    *length = ReadWord(entry + kEntryTableLength);
    const DWORD offset = address & 0xFFFF;
    // Map from the 64 KB boundary below the table. For address 0xE1234 and length 0x500 this maps
    // 0x1734 bytes from 0xE0000, and the table is found 0x1234 bytes in.
    m_pTableMapping = m_pfnMap(address - offset, *length + offset);
    if (m_pTableMapping)
        return m_pTableMapping + offset;
    // If the aligned range is refused, try exactly the table's own bytes.
    m_pTableMapping = m_pfnMap(address, *length);
    if (m_pTableMapping)
        return m_pTableMapping;
    MessageBoxA(nullptr, kNoMapping, kCaption, MB_OK);
    return nullptr;
}

void DmiHelpByScanMem::UnmapTable()
{
    if (m_pArea) {
        if (m_pfnUnmap) {
            m_pfnUnmap(m_pArea);
            // Still null when the area was mapped but the table was not; the callback accepts
            // that.
            m_pfnUnmap(m_pTableMapping);
        }
        m_pArea = nullptr;
        m_pTableMapping = nullptr;
    }
}

// The choice is final: if the firmware function fails later, Open fails and does not turn to the
// memory scan.
DmiReader::DmiReader(DmiMapFn map, DmiUnmapFn unmap)
    : m_pHelp(pfnGetSystemFirmwareTable ? static_cast<DmiHelp*>(new DmiHelpByAPI(map, unmap))
                                        : static_cast<DmiHelp*>(new DmiHelpByScanMem(map, unmap)))
{
}

DmiReader::~DmiReader()
{
    delete m_pHelp;
}

} // namespace lm
