#pragma once
// Reader of the SMBIOS (DMI) structure table: the raw table from the
// system's firmware-table function where it exists, otherwise the legacy
// entry point in the BIOS area mapped through the caller's callbacks.

#include <windows.h>

// Maps a range of physical memory; null when it cannot be mapped.
typedef const BYTE* (*DmiMapFn)(DWORD physicalAddress, DWORD length);
// Releases what DmiMapFn returned; called with null too, then does nothing.
typedef void (*DmiUnmapFn)(const BYTE* mapping);

typedef UINT(WINAPI* GetSystemFirmwareTableFn)(DWORD provider, DWORD tableId, PVOID buffer,
                                                DWORD size);

// The system's GetSystemFirmwareTable, or null where the system lacks it;
// looked up once before the program's entry point runs.
extern GetSystemFirmwareTableFn pfnGetSystemFirmwareTable;
void FindFirmwareTableFunction();

namespace lm {

// One walk over the structures of the table. Malformed tables are read with
// bounds checks: a structure whose header, formatted area or string set runs
// past the table's end ends the walk, and nothing is read outside the table.
class DmiHelp {
public:
    DmiHelp(DmiMapFn map, DmiUnmapFn unmap);
    virtual ~DmiHelp();
    DmiHelp(const DmiHelp&) = delete;
    DmiHelp& operator=(const DmiHelp&) = delete;

    bool IsOpen() const { return m_pTableBase != nullptr; }
    bool Open();
    bool IsDone() const;
    void Next();
    BYTE GetType() const;
    const BYTE* GetHeader() const;
    // String n (from 1) of the current structure; "" for n <= 0 or when the
    // structure has fewer strings. Points into the table.
    const char* GetString(int n) const;

protected:
    virtual const BYTE* MapTable(DWORD* length) = 0;
    virtual void UnmapTable() {}

    DmiMapFn m_pfnMap;
    DmiUnmapFn m_pfnUnmap;

private:
    // End of the current structure's string set (the next structure), or
    // null when the structure does not fit in the table.
    const BYTE* CurrentEnd() const;

    const BYTE* m_pTableBase;
    const BYTE* m_pCursor;
    DWORD m_dwTableLength;
};

class DmiHelpByAPI : public DmiHelp {
public:
    DmiHelpByAPI(DmiMapFn map, DmiUnmapFn unmap);
    ~DmiHelpByAPI() override;

protected:
    const BYTE* MapTable(DWORD* length) override;
    void UnmapTable() override;

private:
    BYTE* m_pBuffer;
};

class DmiHelpByScanMem : public DmiHelp {
public:
    DmiHelpByScanMem(DmiMapFn map, DmiUnmapFn unmap);
    ~DmiHelpByScanMem() override;

protected:
    const BYTE* MapTable(DWORD* length) override;
    void UnmapTable() override;

private:
    const BYTE* FindEntryPoint();

    const BYTE* m_pArea;
    const BYTE* m_pTableMapping;
};

class DmiReader {
public:
    DmiReader(DmiMapFn map, DmiUnmapFn unmap);
    ~DmiReader();
    DmiReader(const DmiReader&) = delete;
    DmiReader& operator=(const DmiReader&) = delete;

    bool Open() { return m_pHelp->Open(); }
    bool IsDone() const { return m_pHelp->IsDone(); }
    void Next() { m_pHelp->Next(); }
    BYTE GetType() const { return m_pHelp->GetType(); }
    const BYTE* GetHeader() const { return m_pHelp->GetHeader(); }
    const char* GetString(int n) const { return m_pHelp->GetString(n); }

private:
    DmiHelp* m_pHelp;
};

} // namespace lm
