// The application catalogue against real distribution folders, the real
// stand-in support library and the real registry of the prefix.

#include "SetupManager.h"

#include "ChildCase.h"
#include "EngineTestSupport.h"
#include "MessageBoxWatcher.h"
#include "SetupOperation.h"
#include "TestUtil.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The tests fill a distribution folder and this machine-wide registry key, build a CSetupManager,
// and compare what it lists with what was written. The constructor does the reading, so folders
// and values must be in place before the object is created. The key is shared by the whole
// machine, so the fixture clears it before and after each test, and tests that loop over cases
// clear it again between cases. Cases that end the process run in a child whose exit code and
// message boxes are checked from outside.
const wchar_t kSuiteKey[] = L"SOFTWARE\\NORVIK\\TESSERA_II";

// Results are ignored because an absent key is the normal state at the start of a test. Two steps
// are needed: the access list is repaired first, since a key that denies everyone could not be
// opened for deletion.
void DeleteSuiteKey()
{
    // A test that took everyone's access away gives it back first; as the
    // key's owner it may always change the access list.
    HKEY key = nullptr;
    // WRITE_DAC is the one right asked for. Asking for more would fail on a key that denies
    // everyone, and the repair would be skipped.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSuiteKey, 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
        PSECURITY_DESCRIPTOR allow = nullptr;
        // The text grants (A) full key access (KA) to Everyone (WD), which undoes the deny list
        // set by the test of the unreadable key.
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)",
                                                                 SDDL_REVISION_1, &allow, nullptr)) {
            // Access is checked when a key is opened, so the new list helps the deletions below,
            // which open the key again by its path.
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, allow);
            LocalFree(allow);
        }
        RegCloseKey(key);
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSuiteKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSuiteKey);
}

// A key that exists but cannot be opened for reading also gives false, so the answer means
// "absent" only where access is not denied.
bool SuiteKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSuiteKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Stores a narrow REG_SZ of exactly `text` plus its NUL, as the applications'
// own setups write them.
bool SetAppValueA(const std::string& app, const std::string& name, const std::string& text)
{
    HKEY key = nullptr;
    // An empty app leaves the path ending in a backslash. The root path test uses this to put
    // RootPath on the suite key itself.
    std::string path = "SOFTWARE\\NORVIK\\TESSERA_II\\" + app;
    // This opens the key if it is there and otherwise creates it with its missing parents, so
    // callers need no suite key beforehand and may overwrite a value set earlier.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the NUL: "abc" is stored as 4 bytes and an empty text as
    // 1. The buffer length test depends on this exact count.
    LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The array reference accepts just fields of this exact size, and the length search stops at the
// field's end, so a field without a NUL gives a full-length string instead of a read past it.
std::wstring Text(const wchar_t (&field)[APP_INFO_TEXT_CHARS])
{
    return std::wstring(field, wcsnlen(field, APP_INFO_TEXT_CHARS));
}

// Raw bytes are compared, padding between the fields included. A record passes when its whole
// memory was cleared, not merely the fields the tests know by name.
bool IsAllZero(const _TESSERA_APP_INFOW& info)
{
    _TESSERA_APP_INFOW zero;
    std::memset(&zero, 0, sizeof(zero));
    return std::memcmp(&zero, &info, sizeof(info)) == 0;
}

// The result ends in a backslash, so callers append folder names directly.
std::wstring ProgramFilesW()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder);
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

// Every record of the list by name.
std::map<std::wstring, _TESSERA_APP_INFOW> Records(const CSetupManager& mgr)
{
    // The name is the key, so two records with the same name would collapse into the later one.
    // Tests that depend on the number of records therefore check GetAppCount or the size of the
    // map as well. A record without a name is found under the empty string.
    std::map<std::wstring, _TESSERA_APP_INFOW> out;
    for (unsigned i = 0; i < mgr.GetAppCount(); ++i) {
        _TESSERA_APP_INFOW info = mgr.GetAppInfo(static_cast<int>(i));
        out[Text(info.szName)] = info;
    }
    return out;
}

// The map hands the names out in code unit order, so expected lists are written sorted and do not
// depend on the order in which folders or sub-keys are enumerated.
std::vector<std::wstring> SortedNames(const CSetupManager& mgr)
{
    std::vector<std::wstring> names;
    for (const auto& entry : Records(mgr))
        names.push_back(entry.first);
    return names;
}

// A distribution folder of the test's own, and the suite key, both removed at
// the end.
class CatalogueTest : public ::testing::Test {
protected:
    // Clearing beforehand matters too: a run that was broken off never reached TearDown and would
    // leave its registrations to this test.
    void SetUp() override { DeleteSuiteKey(); }
    void TearDown() override { DeleteSuiteKey(); }

    std::wstring Dist() const { return m_dist.Path(); }

    // <dist>\<folder>\AppSetup\AppSetup.ini with the given text.
    void WriteApp(const std::wstring& folder, const std::string& ini)
    {
        // A fatal assertion in a helper leaves just the helper. The test is marked as failed but
        // goes on with its next line.
        ASSERT_TRUE(nvtest::WriteFileBytes(Dist() + folder + L"\\AppSetup\\AppSetup.ini", ini));
    }

    // The stand-in support library as <dist>\<folder>\AppSetup\<dll> with its
    // answers.
    void WriteSupportLib(const std::wstring& folder, const std::wstring& dll,
                         const std::string& answers)
    {
        std::wstring dir = Dist() + folder + L"\\AppSetup\\";
        ASSERT_TRUE(nvtest::MakeDirs(dir));
        // FALSE lets the copy replace a file that is already there. One library serves under
        // different names because its answers come from the INI written next.
        ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"SupportLib.dll").c_str(), (dir + dll).c_str(),
                              FALSE));
        // The answers file takes the library's name without its extension: Lumen.dll is answered
        // by Lumen.ini in the same folder.
        std::wstring base = dll.substr(0, dll.find_last_of(L'.'));
        ASSERT_TRUE(nvtest::WriteFileBytes(dir + base + L".ini", "[Support]\r\n" + answers));
    }

    // An installed copy of an application: its AppSetup folder with an
    // AppSetup.ini of the given version, registered under the suite key.
    std::wstring RegisterInstalled(const std::string& name, const std::string& version,
                                   bool withUninstall = true)
    {
        // The folder has no trailing backslash. UninstallModeListsRegisteredApplications
        // overwrites one registration to cover the form that has it.
        std::wstring dir = m_installed.Path() + nvtest::Widen(name) + L"\\AppSetup";
        nvtest::WriteFileBytes(dir + L"\\AppSetup.ini",
                               "[Setup]\r\nName=" + name + "\r\nVersion=" + version + "\r\n");
        // The sub-key gets the same name as the INI's Name entry, which is how an installed copy
        // is matched with its package. Uninst.exe is only named in the registry and never created.
        SetAppValueA(name, "AppSetup", nvtest::Narrow(dir));
        if (withUninstall)
            SetAppValueA(name, "Uninstall", nvtest::Narrow(dir) + "\\Uninst.exe");
        return dir;
    }

    nvtest::TempDir m_dist;
    nvtest::TempDir m_installed;
};

// Lumen exists only in the distribution and Tempo only in the registry, so the single name in the
// list tells which mode the command line selected.
TEST_F(CatalogueTest, UninstallSwitchIsFoundInAnyPositionAndCase)
{
    WriteApp(L"Lumen", "[Setup]\r\nName=Lumen\r\n");
    RegisterInstalled("Tempo", "2.0");
    struct Case {
        const wchar_t* commandLine;
        bool uninstall;
    } cases[] = {
        {L"Setup.exe", false},
        {L"Setup.exe -u", true},
        {L"Setup.exe -U", true},
        {L"Setup.exe -s -a -U", true},
        {L"Setup.exe foo -u -s", true},
        {L"Setup.exe /u", false},
        {L"Setup.exe -uninstall", false},
        {L"-u -s", false},  // the program's own name is not an argument
    };
    for (const Case& c : cases) {
        CSetupManager mgr(nvtest::Narrow(Dist()), c.commandLine);
        std::vector<std::wstring> expected{c.uninstall ? L"Tempo" : L"Lumen"};
        EXPECT_EQ(expected, SortedNames(mgr)) << c.commandLine;
    }
}

// RootPath is read from the suite key itself. An absent and an empty value both lead to the
// default below Program Files, and a stored path is taken as it stands and marked as fixed.
TEST_F(CatalogueTest, InstallRootFromRegistryOrProgramFiles)
{
    const std::string defaultRoot = nvtest::Narrow(ProgramFilesW()) + "NORVIK\\Tessera III\\";
    struct Case {
        const char* name;
        bool setValue;
        const char* value;
        std::string root;
        bool fixed;
    } cases[] = {
        {"no value", false, "", defaultRoot, false},
        {"empty value", true, "", defaultRoot, false},
        {"earlier install", true, "D:\\Suites\\Tessera\\", "D:\\Suites\\Tessera\\", true},
    };
    for (const Case& c : cases) {
        // Building a catalogue creates the suite key, and the case before may have stored a value,
        // so each case starts from a deleted key.
        DeleteSuiteKey();
        if (c.setValue) {
            ASSERT_TRUE(SetAppValueA("", "RootPath", c.value));
        }
        // The root must come out the same in install and uninstall mode.
        for (const wchar_t* args : {L"Setup.exe", L"Setup.exe -u"}) {
            CSetupManager mgr(nvtest::Narrow(Dist()), args);
            EXPECT_EQ(c.root, mgr.GetRootPath()) << c.name;
            EXPECT_EQ(c.fixed, mgr.IsRootPathFixed()) << c.name;
        }
    }
    // The last case's RootPath is still in the registry, so this catalogue starts with a fixed
    // root, and SetRootPath replaces it all the same.
    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    mgr.SetRootPath("E:\\Elsewhere\\");
    EXPECT_EQ("E:\\Elsewhere\\", mgr.GetRootPath());
}

TEST_F(CatalogueTest, ReadingTheRootCreatesTheSuiteKey)
{
    ASSERT_FALSE(SuiteKeyExists());
    // Uninstall mode is the telling one here: an absent key is created and gives an empty list,
    // whereas a key that can be neither created nor opened ends the process, as a later test
    // shows.
    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe -u");
    EXPECT_TRUE(SuiteKeyExists());
    // A freshly created key lists nothing and no dashboard.
    EXPECT_EQ(0u, mgr.GetAppCount());
    EXPECT_TRUE(IsAllZero(mgr.GetMainAppInfo()));
}

// Each folder besides Lumen breaks one condition: no AppSetup folder, an AppSetup without its INI,
// an INI one level too deep, and an INI in the root itself.
TEST_F(CatalogueTest, ScanTakesFoldersWithAppSetupIniOnly)
{
    WriteApp(L"Lumen", "[Setup]\r\nName=Lumen\r\nVersion=1.0\r\n");
    ASSERT_TRUE(nvtest::WriteFileBytes(Dist() + L"LangFiles\\English\\English.ini", "[x]\r\n"));
    ASSERT_TRUE(nvtest::WriteFileBytes(Dist() + L"Empty\\AppSetup\\Setup.exe", "MZ"));
    ASSERT_TRUE(nvtest::WriteFileBytes(Dist() + L"Deep\\Inner\\AppSetup\\AppSetup.ini",
                                       "[Setup]\r\nName=Deep\r\n"));
    ASSERT_TRUE(nvtest::WriteFileBytes(Dist() + L"AppSetup.ini", "[Setup]\r\nName=Loose\r\n"));
    ASSERT_TRUE(nvtest::WriteFileBytes(Dist() + L"Setup.exe", "MZ"));
    // These two are complete packages and would be listed under any other folder name. They are
    // left out by the folder's name, not by the Name in the INI.
    WriteApp(L"DrvResource", "[Setup]\r\nName=Driver\r\n");
    WriteApp(L"ImageResource", "[Setup]\r\nName=Images\r\n");

    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    ASSERT_EQ(std::vector<std::wstring>{L"Lumen"}, SortedNames(mgr));
    // Index 0 is valid because the assertion above ended the test unless there was exactly one
    // name.
    _TESSERA_APP_INFOW lumen = mgr.GetAppInfo(0);
    // The setup program's existence is not the scan's concern.
    EXPECT_EQ(Dist() + L"Lumen\\AppSetup\\Setup.exe", Text(lumen.szSetupPath));
}

// These folders differ from the skipped names in letter case alone and are listed, so the
// comparison is exact even though the file system ignores case.
TEST_F(CatalogueTest, SkippedFolderNamesCompareWithLetterCase)
{
    WriteApp(L"drvresource", "[Setup]\r\nName=LowerDriver\r\n");
    WriteApp(L"IMAGERESOURCE", "[Setup]\r\nName=UpperImages\r\n");
    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    EXPECT_EQ((std::vector<std::wstring>{L"LowerDriver", L"UpperImages"}), SortedNames(mgr));
}

// The packages cover the possible outcomes: a library that accepts, one that refuses, one that
// gives no name, one that is absent, one that cannot be loaded, and no library entry at all. Only
// the refusal keeps an application off the list.
TEST_F(CatalogueTest, SupportLibraryDecidesAndNamesTheApplication)
{
    WriteApp(L"Lumen", "[Setup]\r\nName=Lumen\r\nDisplayName=Ini Lumen\r\nIsSupported=Lumen.dll\r\n");
    WriteSupportLib(L"Lumen", L"Lumen.dll", "Supported=1\r\nDisplayName=Lumen Utility\r\n");
    WriteApp(L"Beacon",
             "[Setup]\r\nName=Beacon\r\nDisplayName=Ini Beacon\r\nIsSupported=Beacon.dll\r\n");
    WriteSupportLib(L"Beacon", L"Beacon.dll",
                    "Supported=0\r\nDisplayName=Beacon Utility\r\nLogCalls=1\r\n");
    // Library that says nothing about the name: the cleared field stays empty.
    WriteApp(L"Quiet", "[Setup]\r\nName=Quiet\r\nDisplayName=Ini Quiet\r\nIsSupported=Quiet.dll\r\n");
    WriteSupportLib(L"Quiet", L"Quiet.dll", "Supported=1\r\n");
    // No library to load: supported, the INI's name stands.
    WriteApp(L"Missing", "[Setup]\r\nName=Missing\r\nDisplayName=Ini Missing\r\n"
                         "IsSupported=NoSuch.dll\r\n");
    WriteApp(L"NoLib", "[Setup]\r\nName=NoLib\r\n");
    // A file that is no library at all.
    WriteApp(L"Broken", "[Setup]\r\nName=Broken\r\nIsSupported=Broken.dll\r\n");
    ASSERT_TRUE(nvtest::WriteFileBytes(Dist() + L"Broken\\AppSetup\\Broken.dll", "not a library"));

    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    // Indexing the map with an absent name would insert an extra record, so the names are asserted
    // before single records are looked at.
    auto records = Records(mgr);
    ASSERT_EQ((std::vector<std::wstring>{L"Broken", L"Lumen", L"Missing", L"NoLib", L"Quiet"}),
              SortedNames(mgr));
    EXPECT_EQ(L"Lumen Utility", Text(records[L"Lumen"].szDisplayName));
    EXPECT_EQ(L"", Text(records[L"Quiet"].szDisplayName));
    EXPECT_EQ(L"Ini Missing", Text(records[L"Missing"].szDisplayName));
    EXPECT_EQ(L"NoLib", Text(records[L"NoLib"].szDisplayName));
    EXPECT_EQ(L"Broken", Text(records[L"Broken"].szDisplayName));

    // The unsupported library was still asked for its name, after the test.
    EXPECT_EQ("IsSupported\r\nDisplayName\r\n",
              [&] {
                  std::string log;
                  nvtest::ReadFileBytes(Dist() + L"Beacon\\AppSetup\\Beacon.log", log);
                  return log;
              }());
    // Every library was freed again.
    for (const wchar_t* dll : {L"Lumen\\AppSetup\\Lumen.dll", L"Beacon\\AppSetup\\Beacon.dll",
                               L"Quiet\\AppSetup\\Quiet.dll"})
        EXPECT_EQ(nullptr, GetModuleHandleW((Dist() + dll).c_str())) << dll;
}

// The dashboard is known by the Name "Atlas"; its folder is called AtlasPkg. It never appears in
// the list, and the main record is filled unless the installed version compares higher as text.
TEST_F(CatalogueTest, DashboardIsKeptApartByCodeUnitVersionOrder)
{
    struct Case {
        const char* package;
        const char* installed;  // nullptr: not installed
        bool kept;
    } cases[] = {
        {"1.10", "1.9", false},  // code units: '1' < '9'
        {"1.9", "1.10", true},
        {"2.0", "2.0", true},
        {"1.0", "1.0.1", false},
        {"0.1", nullptr, true},
        {"", nullptr, true},
    };
    WriteApp(L"Lumen", "[Setup]\r\nName=Lumen\r\n");
    for (const Case& c : cases) {
        // This removes the registration of the case before; otherwise the cases without an
        // installed copy would still find one. The package's INI is simply overwritten.
        DeleteSuiteKey();
        WriteApp(L"AtlasPkg", std::string("[Setup]\r\nName=Atlas\r\nVersion=") + c.package + "\r\n");
        if (c.installed)
            RegisterInstalled("Atlas", c.installed);
        CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
        std::string label = std::string(c.package) + " vs " + (c.installed ? c.installed : "none");
        EXPECT_EQ(std::vector<std::wstring>{L"Lumen"}, SortedNames(mgr)) << label;
        _TESSERA_APP_INFOW main = mgr.GetMainAppInfo();
        if (c.kept) {
            EXPECT_EQ(L"Atlas", Text(main.szName)) << label;
            EXPECT_EQ(Dist() + L"AtlasPkg\\AppSetup\\Setup.exe", Text(main.szSetupPath)) << label;
        } else {
            EXPECT_TRUE(IsAllZero(main)) << label;
        }
    }
}

TEST_F(CatalogueTest, AppSetupIniFieldsFollowTheirRules)
{
    WriteApp(L"Full", "[Setup]\r\nName=Full\r\nDisplayName=Full Suite Tool\r\nVersion=3.1.4\r\n"
                      "IsSupported=Full.dll\r\nDowngradeNotify=1\r\nUUID={1234}\r\nReboot=2\r\n"
                      "UninstallReboot=1\r\nAppID=-17\r\nSize=42.25MB\r\nSetupIcon=full.ico\r\n");
    WriteApp(L"Bare", "[Setup]\r\nName=Bare\r\nDowngradeNotify=2\r\nUUID=\r\nReboot=0\r\n");
    WriteApp(L"NoSection", "[Other]\r\nName=Hidden\r\nVersion=9\r\n");
    // The installed version comes from this copy's own AppSetup.ini, so 3.0 and the package's
    // 3.1.4 must end up in different fields.
    RegisterInstalled("Full", "3.0");

    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    auto records = Records(mgr);
    ASSERT_EQ(3u, records.size());

    const _TESSERA_APP_INFOW& full = records[L"Full"];
    EXPECT_EQ(0u, full.dwReserved);
    EXPECT_EQ(L"Full Suite Tool", Text(full.szDisplayName));
    EXPECT_EQ(L"3.1.4", Text(full.szVersion));
    EXPECT_EQ(L"3.0", Text(full.szInstalledVersion));
    EXPECT_EQ(L"Full.dll", Text(full.szIsSupported));
    EXPECT_EQ(L"full.ico", Text(full.szSetupIcon));
    EXPECT_EQ(L"", Text(full.szReserved1));
    EXPECT_EQ(L"", Text(full.szReserved2));
    EXPECT_EQ(TRUE, full.bDowngradeNotify);
    EXPECT_EQ(TRUE, full.bHasUUID);
    // Reboot=2 must arrive as exactly TRUE, so the flag is reduced to 0 or 1 and not passed
    // through as the number read.
    EXPECT_EQ(TRUE, full.bReboot);
    EXPECT_EQ(TRUE, full.bUninstallReboot);
    EXPECT_EQ(-17, full.nAppID);
    EXPECT_DOUBLE_EQ(42.25, full.dSize);

    const _TESSERA_APP_INFOW& bare = records[L"Bare"];
    EXPECT_EQ(L"Bare", Text(bare.szDisplayName));  // the Name stands in
    EXPECT_EQ(L"", Text(bare.szInstalledVersion));
    EXPECT_EQ(FALSE, bare.bDowngradeNotify);        // only exactly 1 counts
    EXPECT_EQ(FALSE, bare.bHasUUID);
    EXPECT_EQ(FALSE, bare.bReboot);

    // A file without the section still makes a record: empty texts, zero
    // numbers, only the setup path filled in.
    _TESSERA_APP_INFOW empty = records[L""];
    EXPECT_EQ(Dist() + L"NoSection\\AppSetup\\Setup.exe", Text(empty.szSetupPath));
    // With the one filled field cleared in this copy, the byte comparison below covers the rest of
    // the record, reserved fields included.
    std::memset(empty.szSetupPath, 0, sizeof(empty.szSetupPath));
    EXPECT_TRUE(IsAllZero(empty));
}

// "MB" may stand before or after the number, and case matters: "MB12.5" gives 12.5 but "mb12"
// gives 0. Reading stops at the first character that does not fit, so "12,5MB" gives 12, and
// "3.5GB" gives 3.5 without any scaling.
TEST_F(CatalogueTest, SizeTextsGiveMegabytes)
{
    struct Case {
        const char* text;
        double size;
    } cases[] = {
        {"12.5MB", 12.5}, {"12.5 MB", 12.5}, {"MB12.5", 12.5}, {"12.5", 12.5},
        {"  7MB", 7.0},   {"3.5GB", 3.5},    {"MB", 0.0},      {"about 12", 0.0},
        {"", 0.0},        {"12,5MB", 12.0},  {"mb12", 0.0},
    };
    // The cases become packages S0, S1 and so on in one distribution, so a single catalogue
    // answers them together and the index links each record back to its case.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        std::string name = "S" + std::to_string(i);
        WriteApp(nvtest::Widen(name),
                 "[Setup]\r\nName=" + name + "\r\nSize=" + cases[i].text + "\r\n");
    }
    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    auto records = Records(mgr);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_DOUBLE_EQ(cases[i].size, records[L"S" + std::to_wstring(i)].dSize)
            << "\"" << cases[i].text << "\"";
}

// The same number goes into both entries to show that they differ: any value other than 0 asks for
// a reboot, while only 1 sets the downgrade notice. So 2 and -1 give TRUE and FALSE.
TEST_F(CatalogueTest, RebootAndDowngradeFlagsFromIntegers)
{
    struct Case {
        const char* value;
        BOOL reboot;
        BOOL downgrade;
    } cases[] = {{"0", FALSE, FALSE}, {"1", TRUE, TRUE}, {"2", TRUE, FALSE}, {"-1", TRUE, FALSE}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        std::string name = "F" + std::to_string(i);
        WriteApp(nvtest::Widen(name), "[Setup]\r\nName=" + name + "\r\nReboot=" + cases[i].value +
                                          "\r\nDowngradeNotify=" + cases[i].value + "\r\n");
    }
    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    auto records = Records(mgr);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const _TESSERA_APP_INFOW& info = records[L"F" + std::to_wstring(i)];
        EXPECT_EQ(cases[i].reboot, info.bReboot) << cases[i].value;
        EXPECT_EQ(cases[i].downgrade, info.bDowngradeNotify) << cases[i].value;
    }
}

// The short AppID after the overlong texts and the setup path work as markers: if a text ran over
// its field, these neighbours would be damaged.
TEST_F(CatalogueTest, MalformedAppSetupIniStaysWithinTheRecord)
{
    const std::string huge(5000, 'N');
    const std::string longVersion(300, '7');
    WriteApp(L"Long", "[Setup]\r\nName=" + huge + "\r\nDisplayName=" + huge + "\r\nVersion=" +
                          longVersion + "\r\nIsSupported=" + huge + ".dll\r\nUUID=" + huge +
                          "\r\nAppID=5\r\nSize=" + std::string(400, '9') +
                          "\r\nSetupIcon=" + huge + "\r\n");
    // Bytes that the ANSI code page may not define, and a lone lead byte.
    WriteApp(L"Bytes", std::string("[Setup]\r\nName=Bytes\r\nDisplayName=\x81\x8d\x8f\x90\x9d\xff"
                                   "\r\nVersion=1\x81\r\nAppID=6\r\n"));

    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    ASSERT_EQ(2u, mgr.GetAppCount());
    auto records = Records(mgr);
    ASSERT_EQ(1u, records.count(L"Bytes"));
    // The long record is found by elimination, since its key is the shortened name. The pointer
    // stays valid because inserting into a map does not move its elements.
    const _TESSERA_APP_INFOW* longInfo = nullptr;
    for (const auto& r : records)
        if (r.first != L"Bytes")
            longInfo = &r.second;
    ASSERT_NE(nullptr, longInfo);

    // Long texts are cut to 255 characters; the fields after them are intact.
    EXPECT_EQ(std::wstring(255, L'N'), Text(longInfo->szName));
    EXPECT_EQ(std::wstring(255, L'N'), Text(longInfo->szDisplayName));
    EXPECT_EQ(std::wstring(255, L'7'), Text(longInfo->szVersion));
    EXPECT_EQ(std::wstring(255, L'N'), Text(longInfo->szSetupIcon));
    EXPECT_EQ(L"", Text(longInfo->szReserved2));
    EXPECT_EQ(Dist() + L"Long\\AppSetup\\Setup.exe", Text(longInfo->szSetupPath));
    EXPECT_EQ(TRUE, longInfo->bHasUUID);
    EXPECT_EQ(5, longInfo->nAppID);
    // 400 nines exceed the range of a double, whose largest value is about 1.8e308, while 255
    // nines stay finite. The comparison therefore also proves where the text was cut.
    EXPECT_DOUBLE_EQ(std::stod(std::string(255, '9')), longInfo->dSize);  // cut to 255 digits

    const _TESSERA_APP_INFOW& bytes = records[L"Bytes"];
    // What these bytes turn into depends on the code page, so the check is just that a NUL lies
    // within each field.
    for (const wchar_t* text : {bytes.szDisplayName, bytes.szVersion})
        EXPECT_LT(wcsnlen(text, APP_INFO_TEXT_CHARS), static_cast<size_t>(APP_INFO_TEXT_CHARS));
    EXPECT_EQ(6, bytes.nAppID);
    EXPECT_EQ(Dist() + L"Bytes\\AppSetup\\Setup.exe", Text(bytes.szSetupPath));
}

// To be listed, a sub-key needs an Uninstall text and an AppSetup folder whose INI can be read.
// Half lacks the first, Ghost the second, and the sub-key named like a version has neither.
TEST_F(CatalogueTest, UninstallModeListsRegisteredApplications)
{
    WriteApp(L"Lumen", "[Setup]\r\nName=Lumen\r\n");  // the distribution is not looked at
    RegisterInstalled("Tempo", "2.0");
    RegisterInstalled("Vault", "1.1");
    RegisterInstalled("Atlas", "0.5");  // the dashboard whatever its version
    RegisterInstalled("Half", "1.0", false);
    ASSERT_TRUE(SetAppValueA("Ghost", "AppSetup", nvtest::Narrow(m_installed.Path()) + "Nowhere"));
    ASSERT_TRUE(SetAppValueA("Ghost", "Uninstall", "C:\\Ghost\\Uninst.exe"));
    HKEY version = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\NORVIK\\TESSERA_II\\3.0.1", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &version, nullptr));
    RegCloseKey(version);
    // The "AppSetup" text may end with a backslash.
    std::wstring vaultDir = m_installed.Path() + L"Vault\\AppSetup\\";
    // This replaces the value stored by RegisterInstalled, so Vault is reached through the form
    // with the backslash and Tempo through the one without.
    ASSERT_TRUE(SetAppValueA("Vault", "AppSetup", nvtest::Narrow(vaultDir)));

    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe -u");
    EXPECT_EQ((std::vector<std::wstring>{L"Tempo", L"Vault"}), SortedNames(mgr));
    auto records = Records(mgr);
    // Both version fields come from the installed copy's INI in this mode, and the setup path
    // stays empty because no package is involved.
    EXPECT_EQ(L"2.0", Text(records[L"Tempo"].szVersion));
    EXPECT_EQ(L"2.0", Text(records[L"Tempo"].szInstalledVersion));
    EXPECT_EQ(L"1.1", Text(records[L"Vault"].szInstalledVersion));
    EXPECT_EQ(L"", Text(records[L"Tempo"].szSetupPath));
    _TESSERA_APP_INFOW main = mgr.GetMainAppInfo();
    EXPECT_EQ(L"Atlas", Text(main.szName));
    EXPECT_EQ(L"0.5", Text(main.szVersion));
    EXPECT_EQ(L"", Text(main.szSetupPath));
}

TEST_F(CatalogueTest, RegistryValuesLongerThanTheBufferCountAsEmpty)
{
    // The "Uninstall" text is never opened by the catalogue, only required;
    // its length decides whether the application is listed.
    struct Case {
        const char* name;
        size_t chars;  // stored as chars + NUL bytes
        bool listed;
    } cases[] = {
        {"Fits", 1022, true},     // 1023 bytes
        {"Fills", 1023, false},   // 1024 bytes: no room left
        {"Exceeds", 4000, false},
    };
    for (const Case& c : cases) {
        RegisterInstalled(c.name, "1.0");
        // The prefix is 3 characters long, so chars - 3 fillers give a text of exactly chars. With
        // its NUL, 1022 becomes 1023 bytes and is listed, while 1023 becomes 1024 and counts as
        // empty, which drops the application.
        ASSERT_TRUE(SetAppValueA(c.name, "Uninstall", "C:\\" + std::string(c.chars - 3, 'u')));
    }
    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe -u");
    auto records = Records(mgr);
    for (const Case& c : cases)
        EXPECT_EQ(c.listed, records.count(nvtest::Widen(c.name)) == 1) << c.name;
}

// The same short value is used in two ways: the listing opens abc\AppSetup.ini and reads version
// 5.0 from it, but the lookup of the installed version refuses the value. Both modes are built to
// show that the field stays empty in each.
TEST_F(CatalogueTest, ShortAppSetupValueGivesNoInstalledVersion)
{
    // "abc" names a folder relative to the current one; three characters are
    // too short to count as an installed copy, yet the sub-key is listed.
    nvtest::TempDir cwd;
    ASSERT_TRUE(nvtest::WriteFileBytes(cwd.Path() + L"abc\\AppSetup.ini",
                                       "[Setup]\r\nName=Short\r\nVersion=5.0\r\n"));
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    // The current folder belongs to the whole process, and "abc" resolves only while it is set, so
    // both catalogues are built before it is restored.
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.Path().c_str()));
    ASSERT_TRUE(SetAppValueA("Short", "AppSetup", "abc"));
    ASSERT_TRUE(SetAppValueA("Short", "Uninstall", "C:\\Short\\Uninst.exe"));

    CSetupManager uninstall(nvtest::Narrow(Dist()), L"Setup.exe -u");
    WriteApp(L"Short", "[Setup]\r\nName=Short\r\nVersion=6.0\r\n");
    CSetupManager install(nvtest::Narrow(Dist()), L"Setup.exe");
    // Restored ahead of the assertions below, which may leave the test early, and before cwd goes
    // away, since a folder in use as the current one cannot be removed.
    SetCurrentDirectoryW(previous);

    ASSERT_EQ(1u, uninstall.GetAppCount());
    EXPECT_EQ(L"5.0", Text(uninstall.GetAppInfo(0).szVersion));
    EXPECT_EQ(L"", Text(uninstall.GetAppInfo(0).szInstalledVersion));
    ASSERT_EQ(1u, install.GetAppCount());
    EXPECT_EQ(L"", Text(install.GetAppInfo(0).szInstalledVersion));
}

TEST_F(CatalogueTest, InstalledVersionEmptyWhenTheCopyIsGone)
{
    WriteApp(L"Tempo", "[Setup]\r\nName=Tempo\r\nVersion=2.1\r\n");
    // This value is long enough to count, but the folder was never created. The empty version thus
    // comes from the absent INI and not from the length rule of the test above.
    ASSERT_TRUE(SetAppValueA("Tempo", "AppSetup", nvtest::Narrow(m_installed.Path()) + "Gone"));
    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    ASSERT_EQ(1u, mgr.GetAppCount());
    EXPECT_EQ(L"", Text(mgr.GetAppInfo(0).szInstalledVersion));
}

// The not-installed box needs a suite key that can be neither created nor
// opened: a key whose access list denies everyone.
NV_CHILD_CASE(catalogue_uninstall_without_key)
{
    CSetupManager mgr;
    // The test expects exit code 0, so 5 would show that the constructor had returned.
    return 5;  // not reached: the catalogue ends the process
}

// The catalogue runs in a child because it ends its own process. The test denies access to the
// key, starts the child in uninstall mode, and then checks the exit code and the one box that was
// shown.
TEST_F(CatalogueTest, UninstallWithoutReadableSuiteKeyEndsTheProcess)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSuiteKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    PSECURITY_DESCRIPTOR deny = nullptr;
    // D denies full key access (KA) to Everyone (WD), and P keeps entries of the parent key from
    // being inherited.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;;KA;;;WD)",
                                                                     SDDL_REVISION_1, &deny,
                                                                     nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, deny));
    LocalFree(deny);
    RegCloseKey(key);

    // The watcher exists before the child starts and learns the process id right after, so a box
    // that appears early can still be caught.
    nvtest::MessageBoxWatcher watcher(0);
    nvtest::ChildProcess child;
    ASSERT_TRUE(child.Start("catalogue_uninstall_without_key", L"-s -U"));
    watcher.SetPid(child.Pid());
    DWORD code = child.Wait();
    auto boxes = watcher.Boxes();

    // The key is restored and removed before the checks, so a failing assertion cannot leave the
    // machine with a key that denies everyone.
    DeleteSuiteKey();
    EXPECT_FALSE(SuiteKeyExists());
    EXPECT_EQ(0u, code);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Uninstall Failed", boxes[0].caption);
    EXPECT_EQ(L"Tessera III is not installed yet...", boxes[0].text);
    EXPECT_EQ(std::vector<std::wstring>{L"OK"}, boxes[0].buttons);
}

// Both applications with a Setup.ini write to the same target folder, whatever their UUID, so a
// later copy replaces an earlier one. The steps build on each other and their order matters.
TEST_F(CatalogueTest, SetupIniCopyReplacesTheEarlierOne)
{
    WriteApp(L"Vault", "[Setup]\r\nName=Vault\r\nUUID={A}\r\n");
    ASSERT_TRUE(nvtest::WriteFileBytes(Dist() + L"Vault\\AppSetup\\Setup.ini", "[vault]\r\n"));
    WriteApp(L"Keep", "[Setup]\r\nName=Keep\r\nUUID={B}\r\n");
    ASSERT_TRUE(nvtest::WriteFileBytes(Dist() + L"Keep\\AppSetup\\Setup.ini", "[keep]\r\n"));
    WriteApp(L"Plain", "[Setup]\r\nName=Plain\r\n");

    const std::wstring folder = ProgramFilesW() + L"InstallShield Installation Information\\"
                                                  L"{3B7E2C90-51AF-4D8B-9C26-E4A1F0B8D735}\\";
    const std::wstring target = folder + L"setup.ini";
    // The test relies on the folder being absent at first, because the first copy must show that
    // it does not create it.
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str()));

    CSetupManager mgr(nvtest::Narrow(Dist()), L"Setup.exe");
    // Copies are requested by index, and the order of the list is not fixed, so the indexes are
    // looked up by name.
    std::map<std::wstring, int> index;
    for (unsigned i = 0; i < mgr.GetAppCount(); ++i)
        index[Text(mgr.GetAppInfo(static_cast<int>(i)).szName)] = static_cast<int>(i);
    ASSERT_EQ(3u, index.size());

    // The target folder is not created by the copy.
    mgr.CopyInstallShieldSetupIni(index[L"Vault"]);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str()));

    ASSERT_TRUE(nvtest::MakeDirs(folder));
    mgr.CopyInstallShieldSetupIni(index[L"Plain"]);  // no Setup.ini: nothing
    EXPECT_FALSE(nvtest::FileExists(target));
    mgr.CopyInstallShieldSetupIni(index[L"Vault"]);
    EXPECT_EQ(L"[vault]\r\n", enginetest::ReadTextFile(target));
    mgr.CopyInstallShieldSetupIni(index[L"Keep"]);
    EXPECT_EQ(L"[keep]\r\n", enginetest::ReadTextFile(target));
    // With an earlier copy in place, an application without a Setup.ini must leave it untouched
    // and not delete or empty it.
    mgr.CopyInstallShieldSetupIni(index[L"Plain"]);
    EXPECT_EQ(L"[keep]\r\n", enginetest::ReadTextFile(target));

    // Removing the parent folder as well lets the next run meet the condition asserted at the
    // start.
    nvtest::RemoveTree(ProgramFilesW() + L"InstallShield Installation Information");
}

TEST_F(CatalogueTest, ExecuteGoesToTheOperationOfTheMode)
{
    // These waits are shared by the whole process. They are set to zero so that the operations do
    // not pause, and the last line of the test puts the defaults back for the tests that follow.
    SetupWaits().tempFirstPause = 0;
    SetupWaits().serviceLimit = 0;
    SetupWaits().serviceFinish = 0;
    // An ordinary program of the prefix stands in for a setup program; it
    // rejects the silent switches with a failure code at once, and the
    // install operation's "failed" comes back unchanged.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring program = std::wstring(system) + L"\\hostname.exe";
    ASSERT_TRUE(nvtest::FileExists(program));

    CSetupManager install(nvtest::Narrow(Dist()), L"Setup.exe");
    // An empty program name gives 0, which differs from kSetupFailed: nothing was run, so nothing
    // failed.
    EXPECT_EQ(0, install.Execute(L"", false));
    EXPECT_EQ(kSetupFailed, install.Execute(program, false));

    // Uninstall takes a registered name, not a program.
    RegisterInstalled("Tempo", "2.0");
    CSetupManager uninstall(nvtest::Narrow(Dist()), L"Setup.exe -u");
    // The path of a program is not a registered name, so uninstall mode returns 0 even though the
    // same program gave a failure in install mode.
    EXPECT_EQ(0, uninstall.Execute(program, false));
    SetupWaits() = SetupWaitTimes();
}

NV_CHILD_CASE(catalogue_index_out_of_range)
{
    CSetupManager mgr("C:\\no-such-distribution\\", L"Setup.exe");
    // The count itself is the first index past the end, so this fails whatever the list holds.
    mgr.GetAppInfo(static_cast<int>(mgr.GetAppCount()));
    return 0;
}

TEST_F(CatalogueTest, IndexOutsideTheListIsAnAssertion)
{
    nvtest::MessageBoxWatcher watcher(0);
    nvtest::ChildProcess child;
    ASSERT_TRUE(child.Start("catalogue_index_out_of_range"));
    watcher.SetPid(child.Pid());
    // 3 is the exit code of the C runtime's abort, which follows a failed assertion. The child
    // would return 0 if the index were accepted.
    EXPECT_EQ(3u, child.Wait());
    auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size());
    // The box quotes the whole condition from its start. The index used is not negative, so it is
    // the upper bound that fails here.
    EXPECT_NE(std::wstring::npos, boxes[0].text.find(L"Assertion failed: index >= 0"));
}

// Built the way the program builds it: its own folder, its own command line.
NV_CHILD_CASE(catalogue_of_own_folder)
{
    CSetupManager mgr;
    // One exit code carries both results: the tens are the number of listed applications and the
    // last digit tells whether a dashboard was found.
    return static_cast<int>(mgr.GetAppCount()) * 10 + (mgr.GetMainAppInfo().szName[0] ? 1 : 0);
}

TEST_F(CatalogueTest, ProgramBuildsTheCatalogueFromItsOwnFolder)
{
    WriteApp(L"Lumen", "[Setup]\r\nName=Lumen\r\n");
    WriteApp(L"Tempo", "[Setup]\r\nName=Tempo\r\n");
    WriteApp(L"AtlasPkg", "[Setup]\r\nName=Atlas\r\nVersion=1\r\n");
    RegisterInstalled("Vault", "1.0");
    // The test program is copied into the distribution so that its own folder is the one to scan.
    // 21 means two applications, Lumen and Tempo, plus the Atlas dashboard.
    EXPECT_EQ(21u, enginetest::RunCopyAsChild(Dist(), "catalogue_of_own_folder"));
    // With -U only the registered Vault counts. Atlas is in the distribution but not registered,
    // so there is no dashboard and the code is 10.
    EXPECT_EQ(10u, enginetest::RunCopyAsChild(Dist(), "catalogue_of_own_folder", L"-U"));
}

// The sample distribution that the build assembles beside bin/.
TEST_F(CatalogueTest, SampleDistributionIsListed)
{
    char full[MAX_PATH] = {};
    // The ".." is resolved first because the setup paths are compared as text with this folder in
    // front.
    ASSERT_NE(0u, GetFullPathNameA((nvtest::ExeDirA() + "..\\dist\\").c_str(), MAX_PATH, full,
                                   nullptr));
    const std::string dist = full;
    ASSERT_TRUE(nvtest::FileExists(nvtest::Widen(dist) + L"Lumen\\AppSetup\\AppSetup.ini"))
        << "build the dist target first";
    // Tempo is installed at an older version than the package's.
    RegisterInstalled("Tempo", "2.0.0");

    CSetupManager mgr(dist, L"Setup.exe");
    ASSERT_EQ((std::vector<std::wstring>{L"Lumen", L"Tempo", L"Vault"}), SortedNames(mgr));
    auto records = Records(mgr);
    EXPECT_EQ(L"Lumen Light Control", Text(records[L"Lumen"].szDisplayName));
    EXPECT_EQ(L"Tempo Fan Tuner", Text(records[L"Tempo"].szDisplayName));
    EXPECT_EQ(L"Vault Backup", Text(records[L"Vault"].szDisplayName));
    // Lumen has no registration, so its installed version is empty, while Tempo shows the
    // package's 2.1.0 beside the installed 2.0.0.
    EXPECT_EQ(L"", Text(records[L"Lumen"].szInstalledVersion));
    EXPECT_EQ(L"2.1.0", Text(records[L"Tempo"].szVersion));
    EXPECT_EQ(L"2.0.0", Text(records[L"Tempo"].szInstalledVersion));
    EXPECT_DOUBLE_EQ(12.5, records[L"Lumen"].dSize);
    EXPECT_DOUBLE_EQ(8.0, records[L"Tempo"].dSize);
    EXPECT_DOUBLE_EQ(21.75, records[L"Vault"].dSize);
    EXPECT_EQ(TRUE, records[L"Vault"].bHasUUID);
    EXPECT_EQ(FALSE, records[L"Lumen"].bHasUUID);
    // The scan does not check that setup programs exist, so the test does it here for the
    // assembled distribution.
    for (const auto& r : records)
        EXPECT_TRUE(nvtest::FileExists(Text(r.second.szSetupPath))) << Text(r.second.szSetupPath);

    // Atlas is not registered, so there is no installed version to compare with and the package's
    // dashboard is kept.
    _TESSERA_APP_INFOW atlas = mgr.GetMainAppInfo();
    EXPECT_EQ(L"Atlas", Text(atlas.szName));
    EXPECT_EQ(nvtest::Widen(dist) + L"Atlas\\AppSetup\\Setup.exe", Text(atlas.szSetupPath));
}

} // namespace
