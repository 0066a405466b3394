/*
 * Tests the decision whether a board model is supported, and the processor, board-name and
 * physical-memory helpers. The full decision runs in a child process: the parent sets the registry
 * override, the library and its ini file in a program folder, and the child fakes the processor
 * and the board table, runs the check and returns what happened as bits of its exit code. The
 * helper tests at the end call the functions directly in the test process. The fakes are
 * process-wide state, so they are scoped objects that must be alive while the tested function
 * runs.
 */
#include "ModelCheck.h"

#include "ChildCase.h"
#include "FakeSmbios.h"
#include "ProgramFolder.h"
#include "SuiteKeyGuard.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cwchar>

namespace {

const char kOverrideValue[] = "ForceInstallTessera3";
const char kSentence[] = "We accept full blame for a forced setup onto a board we chose.";

// CPUID puts the vendor text into registers low byte first, so 0x47 is the leading "G" although it
// is written last.
const uint32_t kGenu = 0x756E6547;  // "Genu"
const uint32_t kAuth = 0x68747541;  // "Auth"

// Processor answers given to the check through the CPUID seam.
uint32_t g_vendorEbx = kAuth;
// FakeCpuid is installed as a plain function and has no object to read from, so its answers have
// to be globals.
uint32_t g_signatureEax = 0;
bool g_cpuidAsked = false;

// Leaf 0 reports 0xD as the highest leaf, so a caller that checks the range goes on to leaf 1.
// Other leaves come back as zeros with the same success result of 1.
int FakeCpuid(uint32_t leaf, uint32_t, CpuidResult* r)
{
    // Set before the leaf is looked at, so a query for the vendor alone already counts as asking
    // the processor.
    g_cpuidAsked = true;
    *r = CpuidResult{};
    if (leaf == 0) {
        r->eax = 0xD;
        r->ebx = g_vendorEbx;
    } else if (leaf == 1) {
        r->eax = g_signatureEax;
    }
    return 1;
}

// Installs FakeCpuid for the lifetime of the object. Keep one instance alive at a time: they share
// the globals, and the first destructor to run removes the source for both.
class CpuidAnswers {
public:
    CpuidAnswers(uint32_t vendorEbx, uint32_t signatureEax)
    {
        g_vendorEbx = vendorEbx;
        g_signatureEax = signatureEax;
        g_cpuidAsked = false;
        SetCpuidSource(FakeCpuid);
    }
    ~CpuidAnswers() { SetCpuidSource(nullptr); }
};

// Bits of the model-check child's exit code.
enum : DWORD {
    // The bits add up: a board accepted by its name after the processor was refused gives 1 + 4 +
    // 8 = 13. Zero means unsupported, with neither the processor nor the board table consulted.
    kSupported = 1,
    // No expected value in these tests contains this bit, so a check that leaves the library
    // loaded fails its row.
    kLibraryStillLoaded = 2,
    kProcessorAsked = 4,
    kBoardTableRead = 8,
};

} // namespace

// The whole check in a program folder of its own. Arguments:
// --cpu=<vendor EBX>:<leaf-1 EAX> (hex) and --board=<product name>, or no
// --board for a table without a Base Board structure.
NV_CHILD_CASE(model_check)
{
    uint32_t vendor = kAuth;
    uint32_t signature = 0;
    std::string table = uitest::BiosInfo();
    for (int i = 2; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a.rfind(L"--cpu=", 0) == 0) {
            wchar_t* end = nullptr;
            // Parsing stops at the colon, and the second number starts one character later, so
            // both must be given: "756E6547:306C3" yields vendor 0x756E6547 and signature 0x306C3.
            vendor = wcstoul(a.c_str() + 6, &end, 16);
            signature = wcstoul(end + 1, nullptr, 16);
        } else if (a.rfind(L"--board=", 0) == 0) {
            table += uitest::BaseBoard(nvtest::Narrow(a.substr(8)));
        }
    }
    // The end structure is added after the loop because a board placed behind it would not be
    // found.
    table += uitest::EndOfTable();
    uitest::FakeSmbios smbios(table);
    CpuidAnswers cpu(vendor, signature);

    DWORD code = TMainFormChecks::IsModelSupported() ? kSupported : 0;
    // GetModuleHandleW takes no reference and loads nothing, so it finds the library only if the
    // check has not released it.
    if (GetModuleHandleW(L"NvAcpi.dll"))
        code |= kLibraryStillLoaded;
    if (g_cpuidAsked)
        code |= kProcessorAsked;
    if (uitest::FakeSmbios::Reads() > 0)
        code |= kBoardTableRead;
    return static_cast<int>(code);
}

namespace {

struct BoardCase {
    const char* name;
    const char* override;   // REG_SZ "ForceInstallTessera3", or none
    const wchar_t* library; // path under bin\ of the library to put beside, or none
    // With an empty string the ini file holds just its section line and the library gives its
    // default answers, which lead to a supported board without asking the processor.
    const char* answers;    // NvAcpi.ini lines
    const wchar_t* args;    // processor and board name for the child
    // The whole exit code is compared, so a row also fixes which sources were consulted on the way
    // to the verdict.
    DWORD expected;
};

const wchar_t kFullLibrary[] = L"NvAcpi.dll";
// The low four bits are the stepping and do not count: 0x306C3 >> 4 is 0x306C and 0x40671 >> 4 is
// 0x4067, both accepted, while 0x306D3 >> 4 is 0x306D and is refused.
const wchar_t kIntel3C[] = L"--cpu=756E6547:306C3";
const wchar_t kIntel47[] = L"--cpu=756E6547:40671";
const wchar_t kIntelOther[] = L"--cpu=756E6547:306D3";
// An accepted signature under another vendor, which shows that the vendor is compared as well.
const wchar_t kOtherVendor3C[] = L"--cpu=68747541:306C3";

// The rows follow the order of the decision. A matching override accepts at once; otherwise a
// missing library, missing export or failed call refuses. With bit 0x40 clear, version 3 is
// accepted and version 2 refused without asking the processor. 0xFFBF is 0xFFFF without 0x40, so
// testing a wrong bit would show up. With the bit set the version no longer matters: an accepted
// processor ends the check before the board table is read, and otherwise the board name decides.
const BoardCase kBoardCases[] = {
    // The override sentence, compared exactly.
    {"override exact, no library", kSentence, nullptr, "", L"", kSupported},
    {"override in other case", "We accept full blame for a forced setup onto a board we Chose.",
     nullptr, "", L"", 0},
    {"override with trailing space",
     "We accept full blame for a forced setup onto a board we chose. ", nullptr, "", L"", 0},
    {"override with line break",
     "We accept full blame for a forced setup onto a board we chose.\r\n", nullptr, "", L"", 0},
    {"override refused, library answers", "we accept full blame for a forced setup onto a board we chose.",
     kFullLibrary, "", L"", kSupported},
    // The board library and its exports.
    {"library missing", nullptr, nullptr, "", L"", 0},
    {"without AcpiInit", nullptr, L"NvAcpi-without-AcpiInit\\NvAcpi.dll", "", L"", 0},
    {"without AcpiBinf", nullptr, L"NvAcpi-without-AcpiBinf\\NvAcpi.dll", "", L"", 0},
    {"without AcpiGetArgCount", nullptr, L"NvAcpi-without-AcpiGetArgCount\\NvAcpi.dll", "", L"", 0},
    {"without AcpiFirstArg", nullptr, L"NvAcpi-without-AcpiFirstArg\\NvAcpi.dll", "", L"", 0},
    {"without AcpiGetArgData", nullptr, L"NvAcpi-without-AcpiGetArgData\\NvAcpi.dll", "", L"", 0},
    {"without AcpiGetItem", nullptr, L"NvAcpi-without-AcpiGetItem\\NvAcpi.dll", "", L"", 0},
    {"AcpiInit 0", nullptr, kFullLibrary, "InitResult=0", L"", 0},
    {"BINF 0", nullptr, kFullLibrary, "BinfResult=0", L"", 0},
    {"argument count 0", nullptr, kFullLibrary, "ArgCount=0", L"", 0},
    {"no first argument", nullptr, kFullLibrary, "FirstArg=0", L"", 0},
    {"no argument data", nullptr, kFullLibrary, "ArgData=0", L"", 0},
    // BINF version and the older-generation bit, without processor or board.
    {"version 3, bit clear", nullptr, kFullLibrary, "BinfVersion=3\nItemValue=0xFFBF", kIntel3C,
     kSupported},
    {"version 2, bit clear", nullptr, kFullLibrary, "BinfVersion=2", kIntel3C, 0},
    // A failed read counts as a clear bit, whatever value the library left;
    // read as set, the processor and board tests would decide instead.
    {"version 3, item read failing", nullptr, kFullLibrary,
     "BinfVersion=3\nItemResult=0\nItemValue=0x40", kOtherVendor3C, kSupported},
    {"version 2, item read failing", nullptr, kFullLibrary,
     "BinfVersion=2\nItemResult=0\nItemValue=0x40", kIntel3C, 0},
    // Bit 0x40 set: the processor, then the board name.
    {"bit set, Intel 0x306C", nullptr, kFullLibrary, "BinfVersion=2\nItemValue=0x40",
     L"--cpu=756E6547:306C3 --board=Other", kSupported | kProcessorAsked},
    {"bit set, Intel 0x4067", nullptr, kFullLibrary, "BinfVersion=3\nItemValue=0x40", kIntel47,
     kSupported | kProcessorAsked},
    {"bit set, other processor, KQ58X board", nullptr, kFullLibrary,
     "BinfVersion=2\nItemValue=0x40", L"--cpu=68747541:306C3 --board=KQ58X-PRO",
     kSupported | kProcessorAsked | kBoardTableRead},
    {"bit set, other Intel model, board kq58 x", nullptr, kFullLibrary,
     "BinfVersion=3\nItemValue=0x40", L"--cpu=756E6547:306D3 \"--board=kq58 x\"",
     kProcessorAsked | kBoardTableRead},
    {"bit set, other vendor, no base board", nullptr, kFullLibrary,
     "BinfVersion=3\nItemValue=0x40", kOtherVendor3C, kProcessorAsked | kBoardTableRead},
    {"bit set, Intel other model, no base board", nullptr, kFullLibrary,
     "BinfVersion=3\nItemValue=0x40", kIntelOther, kProcessorAsked | kBoardTableRead},
};

// Each test gets a fresh fixture, but DecisionTable runs its rows in one folder, so the helpers
// must undo what the previous row left.
class ModelCheckTest : public testing::Test {
protected:
    ModelCheckTest() : m_key({kOverrideValue}) {}

    // A null path leaves the folder without a library. A failed ASSERT here ends just this helper;
    // the calling test is marked as failed but carries on.
    void PlaceLibrary(const wchar_t* binRelative, const char* answers)
    {
        // Without this, a row that wants no library would find the one from the row before. The
        // results are ignored because the files need not exist yet.
        DeleteFileW((m_folder.Path() + L"NvAcpi.dll").c_str());
        // The log must come from the next child run alone, since tests compare its text or check
        // that it is absent.
        DeleteFileW((m_folder.Path() + L"NvAcpi.log").c_str());
        if (binRelative) {
            ASSERT_TRUE(m_folder.CopyFromBin(binRelative, L"NvAcpi.dll"));
        }
        ASSERT_TRUE(nvtest::WriteFileBytes(m_folder.Path() + L"NvAcpi.ini",
                                           std::string("[NvAcpi]\n") + answers + "\n"));
    }

    static void SetOverride(const char* text)
    {
        if (text) {
            // The terminator is appended explicitly because a std::string does not count one in
            // its length, and REG_SZ data is stored with it.
            ASSERT_TRUE(uitest::SuiteKeyGuard::SetValue(kOverrideValue, REG_SZ,
                                                        std::string(text) + '\0'));
        } else {
            // Nothing is asserted, so a value that is already absent does not fail the test.
            uitest::SuiteKeyGuard::DeleteValue(kOverrideValue);
        }
    }

    std::string CallLog() const
    {
        std::string log;
        nvtest::ReadFileBytes(m_folder.Path() + L"NvAcpi.log", log);
        return log;
    }

    uitest::SuiteKeyGuard m_key;
    uitest::ProgramFolder m_folder;
};

TEST_F(ModelCheckTest, DecisionTable)
{
    ASSERT_TRUE(m_folder.Ready());
    for (const BoardCase& c : kBoardCases) {
        SCOPED_TRACE(c.name);
        // Registry and files must be ready before the child starts. EXPECT_EQ lets the remaining
        // rows run after a mismatch, and the trace names the row that failed.
        SetOverride(c.override);
        PlaceLibrary(c.library, c.answers);
        EXPECT_EQ(c.expected, m_folder.RunChild("model_check", c.args));
    }
}

TEST_F(ModelCheckTest, OverrideLeavesTheLibraryUnloaded)
{
    ASSERT_TRUE(m_folder.Ready());
    SetOverride(kSentence);
    // ArgCount=0 makes the library path refuse, so a supported result can come only from the
    // override.
    PlaceLibrary(kFullLibrary, "ArgCount=0");
    EXPECT_EQ(DWORD(kSupported), m_folder.RunChild("model_check"));
    // The library writes this log when it is called, so its absence shows that the override was
    // decided first.
    EXPECT_FALSE(nvtest::FileExists(m_folder.Path() + L"NvAcpi.log"));
}

TEST_F(ModelCheckTest, OverrideOfAnotherTypeIsIgnored)
{
    ASSERT_TRUE(m_folder.Ready());
    // The bytes are those SetOverride would store for the accepted sentence; only the value type
    // differs. ArgCount=0 then turns an ignored override into a plain 0.
    ASSERT_TRUE(uitest::SuiteKeyGuard::SetValue(kOverrideValue, REG_BINARY,
                                                std::string(kSentence) + '\0'));
    PlaceLibrary(kFullLibrary, "ArgCount=0");
    EXPECT_EQ(0u, m_folder.RunChild("model_check"));
}

TEST_F(ModelCheckTest, BoardLibraryIsCalledInOrderWithItsArguments)
{
    ASSERT_TRUE(m_folder.Ready());
    SetOverride(nullptr);
    PlaceLibrary(kFullLibrary, "BinfVersion=2\nItemValue=0x40");
    EXPECT_EQ(DWORD(kProcessorAsked | kBoardTableRead),
              m_folder.RunChild("model_check", kOtherVendor3C));
    // The log is compared as one string, so an extra, missing or reordered call fails, and so does
    // a changed buffer size or item id.
    EXPECT_EQ("AcpiInit\n"
              "AcpiBinf size=4096\n"
              "AcpiGetArgCount\n"
              "AcpiFirstArg\n"
              "AcpiGetArgData\n"
              "AcpiGetItem id=0x60008 value=0\n",
              CallLog());
}

TEST_F(ModelCheckTest, MissingSuiteKeyIsCreated)
{
    ASSERT_TRUE(m_folder.Ready());
    SetOverride(nullptr);
    // Whatever the suite key holds now is set aside and put back afterwards.
    const char kBackup[] = "SOFTWARE\\NvTest\\SuiteKeyBackup";
    // Stays false when the suite key does not exist, and the restorer below then does nothing.
    bool backedUp = false;
    HKEY existing = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, uitest::kSuiteKeyPath, 0, KEY_READ, &existing) ==
        ERROR_SUCCESS) {
        HKEY backup = nullptr;
        // Clears an older backup first, because RegCopyTreeA merges into its target and stale
        // values would be restored along with the current ones.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kBackup);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kBackup, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &backup, nullptr));
        // The result is kept and tested only after both handles are closed, since a failing ASSERT
        // returns at once. The original key is deleted only once the copy is known to be complete.
        LONG copied = RegCopyTreeA(existing, nullptr, backup);
        RegCloseKey(backup);
        RegCloseKey(existing);
        ASSERT_EQ(ERROR_SUCCESS, copied);
        backedUp = true;
        // With a sub-key path the tree delete takes the key itself too.
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_LOCAL_MACHINE, uitest::kSuiteKeyPath));
    }
    // Restores from a destructor, so the key comes back even when a later step leaves the test
    // early. As a local it runs before the fixture's m_key is destroyed.
    struct Restore {
        const char* backup;
        bool active;
        ~Restore()
        {
            if (!active)
                return;
            HKEY from = nullptr, to = nullptr;
            // Removes the key made by the child, so the restored one holds nothing but the saved
            // content.
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, uitest::kSuiteKeyPath);
            // The suite key is created only if the backup could be opened. The handles start as
            // null, so only those really opened are closed.
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, backup, 0, KEY_READ, &from) == ERROR_SUCCESS &&
                RegCreateKeyExA(HKEY_LOCAL_MACHINE, uitest::kSuiteKeyPath, 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &to, nullptr) == ERROR_SUCCESS)
                RegCopyTreeA(from, nullptr, to);
            if (from)
                RegCloseKey(from);
            if (to)
                RegCloseKey(to);
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, backup);
        }
    } restore{kBackup, backedUp};
    PlaceLibrary(nullptr, "");
    EXPECT_EQ(0u, m_folder.RunChild("model_check"));
    // RegOpenKeyExA does not create keys, and the parent has not recreated this one, so a
    // successful open proves that the child's check did.
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, uitest::kSuiteKeyPath, 0,
                                           KEY_READ, &key));
    if (key)
        RegCloseKey(key);
}

// The processor test over chosen CPUID answers.
TEST(IsIntel8And9XXCpu, SignatureTable)
{
    // Accepted values match 0x306C or 0x4067 exactly after the shift by four. 0x306C0 to 0x306CF
    // all give 0x306C, while 0x1306C3 gives 0x1306C and is refused, so higher bits may not be
    // masked away.
    struct {
        uint32_t vendor;
        uint32_t eax;
        bool expected;
    } cases[] = {
        {kGenu, 0x306C0, true},   {kGenu, 0x306C3, true},  {kGenu, 0x306CF, true},
        {kGenu, 0x40671, true},   {kGenu, 0x306D4, false}, {kGenu, 0x406C3, false},
        {kGenu, 0x1306C3, false}, {kGenu, 0x316C3, false}, {kGenu, 0x3C0, false},
        {kAuth, 0x306C3, false},  {0, 0x40671, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << " " << c.eax);
        CpuidAnswers cpu(c.vendor, c.eax);
        EXPECT_EQ(c.expected, IsIntel8And9XXCpu());
    }
}

// The real instruction: leaf 0 names a vendor of twelve printable characters
// and supports leaf 1, and Cpuid without a test source is CpuidEx.
TEST(Cpuid, RunsTheRealInstruction)
{
    // None of the starting values contains a printable byte, so a call that leaves the vendor
    // registers untouched fails the character test below.
    CpuidResult r{1, 2, 3, 4};
    EXPECT_EQ(1, CpuidEx(0, 0, &r));
    EXPECT_GE(r.eax, 1u);
    char vendor[13] = {};
    // The vendor text runs through EBX, EDX and then ECX, not in alphabetical register order. The
    // thirteenth byte stays zero and ends the string.
    std::memcpy(vendor, &r.ebx, 4);
    std::memcpy(vendor + 4, &r.edx, 4);
    std::memcpy(vendor + 8, &r.ecx, 4);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(vendor[i] >= 0x20 && vendor[i] < 0x7F) << vendor;

    CpuidResult viaCpuid{};
    // Cpuid takes the result first, CpuidEx takes it last. This comparison needs the test source
    // to be unset, which the CpuidAnswers destructor takes care of.
    EXPECT_EQ(1, Cpuid(&viaCpuid, 0));
    EXPECT_EQ(r.ebx, viaCpuid.ebx);
    EXPECT_EQ(r.ecx, viaCpuid.ecx);
    EXPECT_EQ(r.edx, viaCpuid.edx);

    CpuidResult leaf1{};
    CpuidEx(1, 0, &leaf1);
    EXPECT_NE(0u, leaf1.eax);
    // The expectation is worked out from the machine's own answers, so the test holds on accepted
    // and refused processors alike.
    const bool expected = std::string(vendor, 4) == "Genu" &&
                          ((leaf1.eax >> 4) == 0x306C || (leaf1.eax >> 4) == 0x4067);
    EXPECT_EQ(expected, IsIntel8And9XXCpu());
}

// The board name from a crafted SMBIOS table.
TEST(IsOrion, BoardNameTable)
{
    using namespace uitest;
    // The name must contain "kq58x" in one piece, in any letter case, and is returned as written:
    // "Norvik kq58x" matches, "kq58 x" does not. Only the first base board before the end
    // structure counts, and string number 0 gives an empty name.
    struct {
        const char* name;
        std::string table;
        std::string product;
        bool orion;
    } cases[] = {
        {"name in capitals", BiosInfo() + BaseBoard("KQ58X-PRO") + EndOfTable(), "KQ58X-PRO", true},
        {"name inside", BaseBoard("Norvik kq58x") + EndOfTable(), "Norvik kq58x", true},
        {"mixed case", BaseBoard("Kq58X") + EndOfTable(), "Kq58X", true},
        {"split by a space", BaseBoard("kq58 x") + EndOfTable(), "kq58 x", false},
        {"other board", BaseBoard("KQ57X") + EndOfTable(), "KQ57X", false},
        {"first base board counts",
         BaseBoard("Other") + BaseBoard("KQ58X") + EndOfTable(), "Other", false},
        {"string number 0", BiosInfo() + BaseBoard("KQ58X", 0) + EndOfTable(), "", false},
        {"no base board", BiosInfo() + EndOfTable(), "", false},
        {"base board after the end", BiosInfo() + EndOfTable() + BaseBoard("KQ58X"), "", false},
        {"table without end structure", BiosInfo() + BaseBoard("KQ58X"), "KQ58X", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created inside the loop so that a case sees only its own table.
        FakeSmbios smbios(c.table);
        EXPECT_EQ(c.product, ReadBoardProductName());
        EXPECT_EQ(c.orion, IsOrion());
    }
}

TEST(IsOrion, EmptyTableGivesNoName)
{
    uitest::FakeSmbios smbios("");
    EXPECT_EQ("", ReadBoardProductName());
    EXPECT_FALSE(IsOrion());
}

// Nothing installs physical-memory access: the callbacks map nothing.
TEST(PhysicalMemory, CallbacksMapNothingWhileUnset)
{
    // ASSERT stops the test here if a callback is installed, before the calls below could reach it
    // with these arguments.
    ASSERT_EQ(nullptr, MapPhysicalMemoryProc);
    ASSERT_EQ(nullptr, UnmapPhysicalMemoryProc);
    EXPECT_EQ(nullptr, MapPhysicalMemory(0xF0000, 0xFFFE));
    // There is no result to compare; the test passes if the call returns normally with no callback
    // set.
    UnmapPhysicalMemory(nullptr);
}

} // namespace
