/*
 * Tests DmiReader on both of its data sources: the firmware function, replaced by a fake that
 * serves g_fw, and the scan of the legacy BIOS area, fed through map callbacks from g_mem or from
 * guarded blocks. Struct and Raw build the tables byte by byte, and the tests then open a reader
 * and walk it with IsDone, GetType, GetString and Next. FirmwareSwap picks the source for a test:
 * the fake function, or null for the scan. Since it also resets g_fw, a test fills g_fw only after
 * creating the swap. Calls in the wrong order end the process, so they run as child cases.
 */
#include "DMI.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One structure: type, formatted area (header plus `extra` bytes) and its
// string set, ended by the double NUL.
std::string Struct(BYTE type, const std::string& extra, const std::vector<std::string>& strings)
{
    std::string s;
    s += static_cast<char>(type);
    // The length byte counts the four header bytes and the extra ones but not the strings: four
    // extra bytes give 8.
    s += static_cast<char>(4 + extra.size());
    s += "\x34\x12";
    s += extra;
    for (const std::string& str : strings)
        s += str + '\0';
    // With strings, the last one's own NUL and the closing NUL make the double NUL. An empty set
    // has no string to supply the first, so it is added here.
    if (strings.empty())
        s += '\0';
    s += '\0';
    return s;
}

// Raw firmware data as GetSystemFirmwareTable hands it out: 8-byte header,
// then the table.
std::string Raw(const std::string& table)
{
    // The explicit length keeps the NUL bytes, the first of which would otherwise end the literal
    // at once. The table size follows as four bytes, so it sits at offsets 4 to 7.
    std::string h = std::string("\x00\x02\x08\x00", 4);
    DWORD n = static_cast<DWORD>(table.size());
    h.append(reinterpret_cast<const char*>(&n), 4);
    return h + table;
}

// What the fake firmware function reports.
struct FakeFirmware {
    std::string data;
    UINT sizeAnswer = 0;       // answer to the size query; 0 = data size
    bool useSize = false;      // answer sizeAnswer even when 0
    UINT writtenAnswer = 0;    // answer to the fill; 0 = bytes copied
    bool useWritten = false;
    int calls = 0;
};
FakeFirmware g_fw;

// Answers in two steps like the system function: a null buffer asks for the size, a real one is
// filled. Both answers can be overridden to imitate a failing or misreporting system.
UINT WINAPI FakeGetSystemFirmwareTable(DWORD provider, DWORD id, PVOID buffer, DWORD size)
{
    ++g_fw.calls;
    if (provider != 0x52534D42 || id != 0)
        return 0;
    if (!buffer)
        return g_fw.useSize ? g_fw.sizeAnswer : static_cast<UINT>(g_fw.data.size());
    // The copy never goes past the caller's buffer, even when writtenAnswer then claims another
    // count.
    DWORD n = std::min<DWORD>(size, static_cast<DWORD>(g_fw.data.size()));
    std::memcpy(buffer, g_fw.data.data(), n);
    return g_fw.useWritten ? g_fw.writtenAnswer : n;
}

// Points the process-wide function at the fake (or at nothing) for one test.
class FirmwareSwap {
public:
    explicit FirmwareSwap(GetSystemFirmwareTableFn fn) : m_saved(pfnGetSystemFirmwareTable)
    {
        // Clears the data and overrides of an earlier test, so g_fw has to be filled after this
        // object exists.
        g_fw = FakeFirmware();
        pfnGetSystemFirmwareTable = fn;
    }
    // Runs also when an ASSERT leaves the test early, so later tests find the original function
    // again.
    ~FirmwareSwap() { pfnGetSystemFirmwareTable = m_saved; }

private:
    GetSystemFirmwareTableFn m_saved;
};

// Physical memory for the scan path: the map callback hands out pointers into
// buffers registered by address; every call is recorded.
struct FakeMemory {
    struct Range {
        DWORD address;
        std::string bytes;
    };
    std::vector<Range> ranges;
    std::vector<std::pair<DWORD, DWORD>> maps;
    std::vector<const BYTE*> unmaps;
};
FakeMemory g_mem;

const BYTE* FakeMap(DWORD address, DWORD length)
{
    g_mem.maps.emplace_back(address, length);
    // The whole requested span must lie in one registered range. With only a range at 0xE1230, a
    // request starting at 0xE0000 gets null, which is how a test makes a mapping fail.
    for (const FakeMemory::Range& r : g_mem.ranges)
        if (address >= r.address && address + length <= r.address + r.bytes.size())
            return reinterpret_cast<const BYTE*>(r.bytes.data()) + (address - r.address);
    return nullptr;
}

void FakeUnmap(const BYTE* p)
{
    // Null pointers are recorded too; the failure test relies on seeing them.
    g_mem.unmaps.push_back(p);
}

// A BIOS area with the legacy anchor at `at`, naming a table.
std::string BiosArea(DWORD at, DWORD tableAddress, WORD tableLength)
{
    // As long as the span the reader maps at 0xF0000. The last field written ends at `at` + 0x1C,
    // so `at` must leave that much room in the area.
    std::string area(0xFFFE, '\0');
    std::memcpy(&area[at], "_SM_", 4);
    std::memcpy(&area[at + 0x16], &tableLength, 2);
    std::memcpy(&area[at + 0x18], &tableAddress, 4);
    return area;
}

// 47 bytes in all: 18 for the first structure, 23 for the second and 6 for the End-of-Table
// structure. The second byte after the header of the type 2 structure is 2, the number of its
// string "Board-X".
const std::string kSampleTable =
    Struct(0, std::string("\x01\x02", 2), {"Vendor", "1.0"}) +
    Struct(2, std::string("\x01\x02\x03\x04", 4), {"Maker", "Board-X"}) +
    Struct(127, "", {});

std::vector<int> WalkTypes(lm::DmiReader& reader)
{
    std::vector<int> types;
    // The cap turns a walk that never ends into a wrong result instead of a hang.
    while (!reader.IsDone() && types.size() < 1000) {
        types.push_back(reader.GetType());
        reader.Next();
    }
    return types;
}

} // namespace

TEST(DmiReader, WalkStopsAtEndOfTableAndReadsStrings)
{
    FirmwareSwap swap(FakeGetSystemFirmwareTable);
    // Bytes after the End-of-Table structure are never reached.
    g_fw.data = Raw(kSampleTable + Struct(2, "", {"Hidden"}));
    lm::DmiReader reader(nullptr, nullptr);
    ASSERT_TRUE(reader.Open());
    ASSERT_FALSE(reader.IsDone());
    EXPECT_EQ(0, reader.GetType());
    EXPECT_STREQ("Vendor", reader.GetString(1));
    EXPECT_STREQ("1.0", reader.GetString(2));
    reader.Next();
    ASSERT_FALSE(reader.IsDone());
    ASSERT_EQ(2, reader.GetType());
    const BYTE* header = reader.GetHeader();
    // Four header bytes plus four extra ones.
    EXPECT_EQ(8, header[1]);
    // Byte 5 is the second extra byte and holds 2, so the string is looked up by the number the
    // structure itself gives.
    EXPECT_STREQ("Board-X", reader.GetString(header[5]));
    // Strings are numbered from 1. Zero, negative numbers and numbers past the last string must
    // give an empty string, not null.
    struct {
        int n;
        const char* text;
    } cases[] = {{-1, ""}, {0, ""}, {1, "Maker"}, {2, "Board-X"}, {3, ""}, {100, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, reader.GetString(c.n)) << "string " << c.n;
    reader.Next();
    EXPECT_TRUE(reader.IsDone());
}

TEST(DmiReader, WalkWithoutEndOfTableEndsAtDataEnd)
{
    FirmwareSwap swap(FakeGetSystemFirmwareTable);
    // No End-of-Table structure here, so only the length of the data can stop the walk.
    g_fw.data = Raw(Struct(1, "", {"a"}) + Struct(3, "xy", {}) + Struct(4, "", {"b", "c"}));
    lm::DmiReader reader(nullptr, nullptr);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ((std::vector<int>{1, 3, 4}), WalkTypes(reader));
}

TEST(DmiReader, StructureWithoutStringsLeadsToNextStructure)
{
    FirmwareSwap swap(FakeGetSystemFirmwareTable);
    // The first structure has only the double NUL after its formatted area. A reader that skipped
    // just one NUL would start the next structure one byte early, and one that looked for strings
    // further on would return text of the type 6 structure.
    g_fw.data = Raw(Struct(5, "ab", {}) + Struct(6, "", {"six"}) + Struct(127, "", {}));
    lm::DmiReader reader(nullptr, nullptr);
    ASSERT_TRUE(reader.Open());
    EXPECT_STREQ("", reader.GetString(1));
    EXPECT_STREQ("", reader.GetString(2));
    reader.Next();
    ASSERT_FALSE(reader.IsDone());
    EXPECT_EQ(6, reader.GetType());
    EXPECT_STREQ("six", reader.GetString(1));
}

TEST(DmiReader, FirmwareFunctionFailuresGiveFalseWithoutMessage)
{
    // Each case breaks one answer of the fake. The sample data is 55 bytes with its header, so a
    // fill of 1000 claims more than was asked for, 7 is less than the 8-byte header, and
    // 0xFFFFFFF0 is a size no 32-bit allocation can meet.
    struct {
        const char* what;
        std::string data;
        bool useSize;
        UINT size;
        bool useWritten;
        UINT written;
    } cases[] = {
        {"empty table", "", true, 0, false, 0},
        {"fill fails", Raw(kSampleTable), false, 0, true, 0},
        {"fill shorter than header", Raw(kSampleTable), false, 0, true, 7},
        {"fill reports more than asked", Raw(kSampleTable), false, 0, true, 1000},
        {"size cannot be allocated", Raw(kSampleTable), true, 0xFFFFFFF0u, false, 0},
    };
    // Created before the loop so that it covers every Open. Failures on the firmware path must
    // stay silent, unlike those of the scan, which show a box.
    nvtest::MessageBoxWatcher watcher;
    for (const auto& c : cases) {
        // A new swap for each case clears the overrides of the case before.
        FirmwareSwap swap(FakeGetSystemFirmwareTable);
        g_fw.data = c.data;
        g_fw.useSize = c.useSize;
        g_fw.sizeAnswer = c.size;
        g_fw.useWritten = c.useWritten;
        g_fw.writtenAnswer = c.written;
        lm::DmiReader reader(nullptr, nullptr);
        EXPECT_FALSE(reader.Open()) << c.what;
    }
    EXPECT_TRUE(watcher.Boxes().empty());
}

TEST(DmiReader, HeaderOnlyDataIsAnEmptyWalk)
{
    FirmwareSwap swap(FakeGetSystemFirmwareTable);
    // Eight header bytes with a table length of 0: Open succeeds, and the reader is done at once.
    g_fw.data = Raw("");
    lm::DmiReader reader(nullptr, nullptr);
    ASSERT_TRUE(reader.Open());
    EXPECT_TRUE(reader.IsDone());
}

TEST(DmiReader, RealFirmwareTableOfThePrefix)
{
    // Looks up the system's own function; this test uses no fake, so the results depend on the
    // machine.
    FindFirmwareTableFunction();
    ASSERT_NE(nullptr, pfnGetSystemFirmwareTable) << "the system offers GetSystemFirmwareTable";
    lm::DmiReader reader(nullptr, nullptr);
    if (!reader.Open())
        GTEST_SKIP() << "no SMBIOS data in this prefix";
    std::vector<int> types;
    std::string board;
    while (!reader.IsDone() && types.size() < 1000) {
        types.push_back(reader.GetType());
        // The length byte must be above 5 before byte 5 may be read as part of the structure. Only
        // the first base board with a non-empty name is kept.
        if (reader.GetType() == 2 && board.empty() && reader.GetHeader()[1] > 5)
            board = reader.GetString(reader.GetHeader()[5]);
        reader.Next();
    }
    EXPECT_LT(types.size(), 1000u);
    EXPECT_FALSE(types.empty());
    // Every real table opens with BIOS information and holds a base board.
    EXPECT_EQ(0, types.front());
    EXPECT_NE(types.end(), std::find(types.begin(), types.end(), 2));
    std::cout << "structures: " << types.size() << ", base board: \"" << board << "\"\n";
}

// --- the scan of the legacy BIOS area ---------------------------------------

namespace {
// Sets the firmware function to null so that Open takes the scan path, and starts each test with
// empty fake memory. The swap member puts the function back when the fixture is destroyed.
class DmiScanMem : public ::testing::Test {
protected:
    DmiScanMem() : m_swap(nullptr) { g_mem = FakeMemory(); }
    FirmwareSwap m_swap;
};
} // namespace

TEST_F(DmiScanMem, TableMappedFromItsSixtyFourKBoundary)
{
    // The 64K boundary below this address is 0xE0000, and the table starts 0x1230 bytes above it.
    // The reader is expected to map 0x1230 + 47 = 0x125F bytes from the boundary.
    const DWORD tableAddress = 0x000E1230;
    g_mem.ranges.push_back({0xF0000, BiosArea(0x120, tableAddress, static_cast<WORD>(kSampleTable.size()))});
    // Filler up to the table lets the mapping from the boundary succeed. A reader that forgot the
    // offset would walk the 'z' bytes instead.
    g_mem.ranges.push_back({0xE0000, std::string(0x1230, 'z') + kSampleTable});
    {
        lm::DmiReader reader(FakeMap, FakeUnmap);
        ASSERT_TRUE(reader.Open());
        EXPECT_EQ((std::vector<int>{0, 2}), WalkTypes(reader));
        ASSERT_EQ(2u, g_mem.maps.size());
        EXPECT_EQ(std::make_pair(DWORD(0xF0000), DWORD(0xFFFE)), g_mem.maps[0]);
        EXPECT_EQ(std::make_pair(DWORD(0xE0000), DWORD(kSampleTable.size() + 0x1230)), g_mem.maps[1]);
        // Both mappings must stay in place while the reader lives, since the walk reads from them.
        EXPECT_TRUE(g_mem.unmaps.empty());
    }
    // Destruction releases the area and the table mapping.
    ASSERT_EQ(2u, g_mem.unmaps.size());
    // The pointers must be the ones the map callback returned. For the table that is the start of
    // the mapping, not the table 0x1230 bytes into it.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(g_mem.ranges[0].bytes.data()), g_mem.unmaps[0]);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(g_mem.ranges[1].bytes.data()), g_mem.unmaps[1]);
}

TEST_F(DmiScanMem, ExactRangeIsTheSecondTry)
{
    const DWORD tableAddress = 0x000E1230;
    g_mem.ranges.push_back({0xF0000, BiosArea(0, tableAddress, static_cast<WORD>(kSampleTable.size()))});
    // The request from 0xE0000 finds no range and gets null, so the reader has to ask again for
    // just the table. The calls are then the area, the failed try and the exact range, in that
    // order.
    g_mem.ranges.push_back({tableAddress, kSampleTable});  // nothing below the table
    lm::DmiReader reader(FakeMap, FakeUnmap);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ((std::vector<int>{0, 2}), WalkTypes(reader));
    ASSERT_EQ(3u, g_mem.maps.size());
    EXPECT_EQ(std::make_pair(tableAddress, DWORD(kSampleTable.size())), g_mem.maps[2]);
}

TEST_F(DmiScanMem, FailuresShowTheirBoxAndReleaseTheArea)
{
    // An unmap count of 2 stands for the area and a null table pointer, and 0 means that nothing
    // was mapped. Of the anchor offsets, 0x108 leaves 8 when divided by 16, and 0xFFF0 + 0x1C is
    // 0x1000C, past the area's 0xFFFE bytes.
    struct {
        const char* what;
        bool area;
        DWORD anchorAt;  // 0xFFFFFFFF: no anchor
        const wchar_t* text;
        size_t unmaps;
    } cases[] = {
        {"area not mappable", false, 0, L"Can not find SMBIOS Header", 0},
        {"no anchor", true, 0xFFFFFFFF, L"Can not find SMBIOS Header", 2},
        // An anchor off the 16-byte grid is not an anchor.
        {"anchor off the grid", true, 0x108, L"Can not find SMBIOS Header", 2},
        // The entry point would run past the mapped area.
        {"anchor at the area's end", true, 0xFFF0, L"Can not find SMBIOS Header", 2},
        {"table not mappable", true, 0x40, L"Can not map DMI header", 2},
    };
    for (const auto& c : cases) {
        g_mem = FakeMemory();
        if (c.area) {
            std::string area(0xFFFE, '\0');
            // Only the anchor text is written. The table address and length stay 0, and no range
            // is registered there, so the last case fails when it maps the table.
            if (c.anchorAt != 0xFFFFFFFF)
                std::memcpy(&area[c.anchorAt], "_SM_", 4);
            g_mem.ranges.push_back({0xF0000, area});
        }
        // Must exist before Open, which shows the box while it runs.
        nvtest::MessageBoxWatcher watcher;
        {
            lm::DmiReader reader(FakeMap, FakeUnmap);
            EXPECT_FALSE(reader.Open()) << c.what;
            // Checked while the reader still lives: a failed Open releases the area itself and
            // does not leave it to the destructor.
            EXPECT_EQ(c.unmaps, g_mem.unmaps.size()) << c.what;
            if (g_mem.unmaps.size() == 2) {
                EXPECT_EQ(nullptr, g_mem.unmaps[1]) << c.what;
            }
        }
        // The count after destruction must be unchanged, or the destructor would release the same
        // mapping again.
        EXPECT_EQ(c.unmaps, g_mem.unmaps.size()) << c.what << ": released once";
        auto boxes = watcher.Boxes();
        ASSERT_EQ(1u, boxes.size()) << c.what;
        EXPECT_EQ(L"DmiHelp", boxes[0].caption);
        EXPECT_EQ(c.text, boxes[0].text) << c.what;
    }
}

// --- call-order assertions ---------------------------------------------------

namespace {
// The child cases get their data from the fake firmware function, so these callbacks only fill the
// constructor's parameters.
const BYTE* NoMap(DWORD, DWORD) { return nullptr; }
void NoUnmap(const BYTE*) {}
} // namespace

NV_CHILD_CASE(dmi_open_twice)
{
    // Set without a FirmwareSwap: the process ends with this case, so there is nothing to put
    // back.
    pfnGetSystemFirmwareTable = FakeGetSystemFirmwareTable;
    g_fw.data = Raw(kSampleTable);
    lm::DmiReader reader(NoMap, NoUnmap);
    reader.Open();
    reader.Open();
    // Reached only if the second Open does not assert, and then 0 instead of 3 fails the test.
    return 0;
}

NV_CHILD_CASE(dmi_isdone_after_failed_open)
{
    pfnGetSystemFirmwareTable = FakeGetSystemFirmwareTable;
    g_fw.data = "";
    lm::DmiReader reader(NoMap, NoUnmap);
    reader.Open();
    // Neither value is 3, so a call that returns cannot be taken for the assertion's exit.
    return reader.IsDone() ? 1 : 2;
}

NV_CHILD_CASE(dmi_type_after_end)
{
    pfnGetSystemFirmwareTable = FakeGetSystemFirmwareTable;
    // The table holds nothing but its end, so the reader is done right after Open and GetType has
    // no structure to read.
    g_fw.data = Raw(Struct(127, "", {}));
    lm::DmiReader reader(NoMap, NoUnmap);
    reader.Open();
    return reader.GetType();
}

TEST(DmiReader, CallOrderErrorsAssert)
{
    struct {
        const char* child;
        const wchar_t* expr;
    } cases[] = {
        {"dmi_open_twice", L"Assertion failed: !IsOpen(), file NvComponent/src/system/DMI.cpp"},
        {"dmi_isdone_after_failed_open", L"Assertion failed: IsOpen(), file NvComponent/src/system/DMI.cpp"},
        {"dmi_type_after_end", L"Assertion failed: !IsDone(), file NvComponent/src/system/DMI.cpp"},
    };
    for (const auto& c : cases) {
        const nvtest::ChildOutcome run = nvtest::RunChildWatched(c.child);
        EXPECT_EQ(3u, run.exitCode) << c.child;
        const auto& boxes = run.boxes;
        ASSERT_EQ(1u, boxes.size()) << c.child;
        // Only the start of the text is compared, which leaves the position within DMI.cpp free to
        // change.
        EXPECT_EQ(0u, boxes[0].text.find(c.expr)) << c.child << ": " << nvtest::Narrow(boxes[0].text);
    }
}

// --- malformed tables ---------------------------------------------------------

namespace {

// Memory whose last byte is followed by an inaccessible page, so a read past
// the end of what is placed there faults instead of passing unseen.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t bytes)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        m_page = si.dwPageSize;
        // Rounds up to whole pages: with 4096-byte pages, 0xFFFE bytes become 0x10000. The
        // allocation adds one more page, which becomes the guard.
        m_usable = (bytes + m_page - 1) / m_page * m_page;
        m_base = static_cast<BYTE*>(
            VirtualAlloc(nullptr, m_usable + m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(m_base + m_usable, m_page, PAGE_NOACCESS, &old);
    }
    // MEM_RELEASE requires size 0 and the base address of the allocation; it frees the guard page
    // along with the rest.
    ~GuardedBlock() { VirtualFree(m_base, 0, MEM_RELEASE); }
    // Copies the bytes so that they end right at the guard page.
    BYTE* PlaceAtEnd(const std::string& bytes)
    {
        // The bytes must not exceed the usable size. In a block of 0x10000 bytes, 47 bytes start
        // at offset 0xFFD1. Each call writes to the same end, so data from an earlier call is
        // overwritten.
        BYTE* p = m_base + m_usable - bytes.size();
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
    // To be checked before PlaceAtEnd, which writes to the block without a test of its own.
    bool Ok() const { return m_base != nullptr; }

private:
    BYTE* m_base = nullptr;
    size_t m_usable = 0;
    DWORD m_page = 0;
};

// The map callback has no context parameter, so the blocks and their contents reach it through
// these globals. The pointers refer to locals of the test that sets them and are valid only while
// it runs.
GuardedBlock* g_areaBlock = nullptr;
GuardedBlock* g_tableBlock = nullptr;
std::string g_fuzzArea;
std::string g_fuzzTable;
const BYTE* g_fuzzTablePtr = nullptr;

const BYTE* GuardedMap(DWORD address, DWORD length)
{
    if (address == 0xF0000 && length == 0xFFFE)
        return g_areaBlock->PlaceAtEnd(g_fuzzArea);
    // The test puts the table at 0xE0000, which is itself a 64K boundary, so the first request
    // already has exactly the table's length. The pointer is kept so that the walk can be checked
    // against it.
    if (length == g_fuzzTable.size())
        return g_fuzzTablePtr = g_tableBlock->PlaceAtEnd(g_fuzzTable);
    return nullptr;
}

// Builds up to five well-formed structures and, half of the time, an End-of-Table structure. The
// largest result is 5 * 43 + 6 = 221 bytes, well within a WORD length and the guarded block. Type
// 127 can also turn up among the random types and end the walk early.
std::string ValidTable(std::mt19937& rng)
{
    std::string t;
    int n = rng() % 6;
    for (int i = 0; i < n; ++i) {
        std::string extra(rng() % 12, '\0');
        for (char& ch : extra)
            ch = static_cast<char>(rng());
        std::vector<std::string> strings(rng() % 4);
        for (std::string& s : strings)
            s = std::string(1 + rng() % 8, static_cast<char>('A' + rng() % 26));
        t += Struct(static_cast<BYTE>(rng() % 130), extra, strings);
    }
    if (rng() % 2)
        t += Struct(127, "", {});
    return t;
}

std::string MalformedTable(std::mt19937& rng, int kind)
{
    std::string t;
    switch (kind) {
    case 0: {  // random bytes
        t.resize(rng() % 200);
        // Three bytes in four are from 0 to 7, so short lengths and NULs are frequent and a walk
        // gets past the first structure more often than with evenly spread bytes.
        for (char& ch : t)
            ch = static_cast<char>(rng() % 4 ? rng() % 8 : rng());
        break;
    }
    case 1:  // a sound table cut anywhere
        t = ValidTable(rng);
        // The remainder is always below the size, so at least one byte is lost. An empty table is
        // kept apart because a remainder by 0 is undefined.
        t.resize(t.empty() ? 0 : rng() % t.size());
        break;
    default: {  // a sound table with bytes changed (lengths, terminators)
        t = ValidTable(rng);
        // One to four bytes change, and about a third of the changes write 0, which adds string
        // ends or clears length bytes.
        int flips = 1 + rng() % 4;
        for (int i = 0; i < flips && !t.empty(); ++i)
            t[rng() % t.size()] = static_cast<char>(rng() % 3 ? rng() % 256 : 0);
        break;
    }
    }
    return t;
}

// Walks the table as a caller would, reading every string of every
// structure, and checks each pointer handed out against the table's bounds.
::testing::AssertionResult WalkWithinBounds(lm::DmiReader& reader, const BYTE* base, size_t size)
{
    const BYTE* end = base + size;
    size_t steps = 0;
    const BYTE* last = nullptr;
    while (!reader.IsDone()) {
        // Each step must move forward by at least one byte, so more steps than bytes means that
        // the walk is stuck.
        if (++steps > size)
            return ::testing::AssertionFailure() << "walk does not end";
        const BYTE* h = reader.GetHeader();
        // The four header bytes come first, because h[1] may be read only once they are known to
        // be inside. The last condition demands that each header lies beyond the one before.
        if (h < base || h + 4 > end || h + h[1] > end || h <= last)
            return ::testing::AssertionFailure() << "header outside table at " << (h - base);
        last = h;
        reader.GetType();
        // Generated tables have at most three strings per structure, so this range covers valid
        // numbers as well as ones below and above them.
        for (int n = -1; n < 8; ++n) {
            const char* s = reader.GetString(n);
            const BYTE* p = reinterpret_cast<const BYTE*>(s);
            // A pointer into the table must reach a NUL before the end. Any other pointer is
            // accepted only as an empty string.
            if (p >= base && p < end) {
                if (!std::memchr(p, 0, end - p))
                    return ::testing::AssertionFailure() << "string runs past the end";
            } else if (*s != '\0') {
                return ::testing::AssertionFailure() << "string outside table";
            }
        }
        reader.Next();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(DmiReader, MalformedTablesStayInsideTheTable)
{
    GuardedBlock area(0xFFFE), table(0x10000);
    ASSERT_TRUE(area.Ok() && table.Ok());
    g_areaBlock = &area;
    g_tableBlock = &table;
    FirmwareSwap swap(nullptr);  // the scan path: its table ends at a guard page
    // A fixed seed repeats the same tables on each execution, so the run number in a failure
    // message leads back to its input.
    std::mt19937 rng(20261217);
    const int kRuns = 4000;
    int opened = 0;
    for (int run = 0; run < kRuns; ++run) {
        g_fuzzTable = MalformedTable(rng, run % 3);
        // The anchor anywhere on the grid, also where its entry point would
        // reach past the area (that one must not count).
        DWORD at = (rng() % 0x1000) * 16;
        // The fields end 0x1C bytes after the anchor. At 0xFFE0 they end at 0xFFFC and still fit;
        // at 0xFFF0, the last grid position, they would end at 0x1000C.
        if (at + 0x1C > 0xFFFE) {
            // BiosArea cannot write its fields at the late position, so it builds a sound anchor
            // at 0. The late anchor is then added and the first one overwritten.
            g_fuzzArea = BiosArea(0, 0xE0000, static_cast<WORD>(g_fuzzTable.size()));
            std::memcpy(&g_fuzzArea[at], "_SM_", 4);
            std::memcpy(&g_fuzzArea[0], "____", 4);  // only the late anchor remains
        } else {
            g_fuzzArea = BiosArea(at, 0xE0000, static_cast<WORD>(g_fuzzTable.size()));
        }
        g_fuzzTablePtr = nullptr;
        std::unique_ptr<nvtest::MessageBoxWatcher> watcher;
        // Only the late anchor is expected to make Open fail and show a box, so only that run
        // needs a watcher.
        if (at + 0x1C > 0xFFFE)
            watcher.reset(new nvtest::MessageBoxWatcher());
        // The blocks belong to the test and are reused in the next run, so the unmap callback
        // releases nothing.
        lm::DmiReader reader(GuardedMap, [](const BYTE*) {});
        if (!reader.Open()) {
            // A failed Open is right only in a run that has a watcher; any other table, however
            // malformed, must still open.
            EXPECT_TRUE(watcher) << "run " << run << ": open failed";
            continue;
        }
        ++opened;
        ASSERT_NE(nullptr, g_fuzzTablePtr);
        ASSERT_TRUE(WalkWithinBounds(reader, g_fuzzTablePtr, g_fuzzTable.size())) << "run " << run;
    }
    std::cout << kRuns << " malformed tables, " << opened << " walked through the guarded scan path\n";
}

TEST(DmiReader, MalformedFirmwareDataIsWalkedSafely)
{
    FirmwareSwap swap(FakeGetSystemFirmwareTable);
    std::mt19937 rng(1712);
    const int kRuns = 2000;
    for (int run = 0; run < kRuns; ++run) {
        std::string table = MalformedTable(rng, run % 3);
        g_fw = FakeFirmware();
        g_fw.data = Raw(table);
        // Offsets 4 to 7 hold the table length. A wrong value there must neither make Open fail
        // nor lead the walk past the bytes that were delivered.
        if (run % 5 == 0)  // the header's own length field lies
            g_fw.data[4 + rng() % 4] = static_cast<char>(rng());
        lm::DmiReader reader(nullptr, nullptr);
        ASSERT_TRUE(reader.Open());
        if (reader.IsDone())
            continue;
        // The reader's first header is the start of its table, and the real table size gives the
        // bound, whatever the length field claims.
        const BYTE* base = reader.GetHeader();
        ASSERT_TRUE(WalkWithinBounds(reader, base, table.size())) << "run " << run;
    }
}
