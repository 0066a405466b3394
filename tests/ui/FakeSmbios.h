#pragma once
// A crafted SMBIOS table served through the SMBIOS reader's firmware-table
// function pointer, so the board name is the test's and not the machine's.

#include <windows.h>

#include <string>
#include <vector>

namespace uitest {

// One structure: type, formatted area after the 4-byte header, strings.
std::string SmbiosStructure(BYTE type, const std::string& formatted,
                            const std::vector<std::string>& strings);
// A Base Board structure whose Product field names string `productString`
// of the strings "Norvik" (1) and `product` (2).
std::string BaseBoard(const std::string& product, BYTE productString = 2);
std::string BiosInfo();
std::string EndOfTable();

// Serves `table` (the structures, without the 8-byte raw header) as the
// raw SMBIOS firmware table while it lives, and counts the reads.
class FakeSmbios {
public:
    explicit FakeSmbios(const std::string& table);
    ~FakeSmbios();
    FakeSmbios(const FakeSmbios&) = delete;
    FakeSmbios& operator=(const FakeSmbios&) = delete;

    static int Reads();

private:
    void* m_pPrevious;
};

} // namespace uitest
