/*
 * Builds SMBIOS structures as byte strings and serves them by replacing the reader's
 * firmware-table function pointer. The table and the read count are shared by all instances, so
 * use one FakeSmbios at a time.
 */
#include "FakeSmbios.h"

#include "DMI.h"

#include <cstring>

namespace uitest {

namespace {

const DWORD kRawSmbiosProvider = 0x52534D42;  // 'RSMB'
std::string g_raw;
int g_reads = 0;

UINT WINAPI ServeTable(DWORD provider, DWORD tableId, PVOID buffer, DWORD size)
{
    if (provider != kRawSmbiosProvider || tableId != 0)
        return 0;
    // Counts the size query and not the fetch after it, so a read made of both counts once.
    if (buffer == nullptr || size == 0)
        ++g_reads;
    if (buffer == nullptr || size < g_raw.size())
        return static_cast<UINT>(g_raw.size());
    std::memcpy(buffer, g_raw.data(), g_raw.size());
    return static_cast<UINT>(g_raw.size());
}

} // namespace

std::string SmbiosStructure(BYTE type, const std::string& formatted,
                            const std::vector<std::string>& strings)
{
    std::string s;
    s += static_cast<char>(type);
    // The length covers the header and formatted area, not the strings: 8 for a base board.
    s += static_cast<char>(4 + formatted.size());
    s += std::string("\x34\x12", 2);  // handle
    s += formatted;
    for (const std::string& str : strings) {
        s += str;
        s += '\0';
    }
    // Without strings the structure still ends in two NULs, so EndOfTable is 6 bytes long.
    if (strings.empty())
        s += '\0';
    s += '\0';
    return s;
}

std::string BaseBoard(const std::string& product, BYTE productString)
{
    // Manufacturer, Product, Version, Serial Number (string numbers).
    std::string formatted = {'\x01', static_cast<char>(productString), '\0', '\0'};
    return SmbiosStructure(2, formatted, {"Norvik", product});
}

std::string BiosInfo()
{
    return SmbiosStructure(0, std::string("\x01\x02\x00\xF0", 4), {"Vendor", "1.0"});
}

std::string EndOfTable()
{
    return SmbiosStructure(127, std::string(), {});
}

FakeSmbios::FakeSmbios(const std::string& table)
{
    const DWORD length = static_cast<DWORD>(table.size());
    // The explicit count is needed because the first byte is NUL.
    g_raw.assign("\x00\x03\x04\x00", 4);
    g_raw.append(reinterpret_cast<const char*>(&length), 4);
    g_raw += table;
    g_reads = 0;
    m_pPrevious = reinterpret_cast<void*>(pfnGetSystemFirmwareTable);
    pfnGetSystemFirmwareTable = ServeTable;
}

FakeSmbios::~FakeSmbios()
{
    pfnGetSystemFirmwareTable = reinterpret_cast<GetSystemFirmwareTableFn>(m_pPrevious);
}

int FakeSmbios::Reads()
{
    return g_reads;
}

} // namespace uitest
