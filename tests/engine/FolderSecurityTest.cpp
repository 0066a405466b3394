// Who may change the suite's folders: the descriptor the program gives the
// maker's folder and the data folder, what it does with an existing one of
// each owner, and the check at the start that refuses one of another
// account. Wine keeps no descriptor of a file (it maps one to mode bits and
// shows its own), so the owners are shown and the requests read through the
// program's own seam; the folders themselves are real.
#include "FolderCheck.h"
#include "FolderSecurity.h"
#include "SuiteData.h"

#include "FolderLink.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using nvtest::Narrow;

namespace {

const wchar_t kAdministrators[] = L"S-1-5-32-544";
const wchar_t kSystem[] = L"S-1-5-18";
const wchar_t kUsers[] = L"S-1-5-32-545";
const wchar_t kTrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const wchar_t kSomeUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

// The rights that ProgramData gives what is made in it: every user may add
// files and folders, and owns what they add.
const wchar_t kProgramDataRights[] =
    L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)(A;OICI;0x1200a9;;;BU)"
    L"(A;CI;0x100116;;;BU)";
// The suite's own rights, as a copy an ordinary user could give a folder.
const wchar_t kSuiteRights[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

const DWORD kFullControl = FILE_ALL_ACCESS;
const DWORD kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

std::wstring SidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return L"?";
    std::wstring s = text;
    LocalFree(text);
    return s;
}

std::wstring RunningAccount()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buf[256] = {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buf, sizeof(buf), &size);
    CloseHandle(token);
    return SidText(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
}

// A descriptor's DACL entry by entry, in an order of its own: "protected"
// or "inherits", then "allow|deny <inheritance> <sid> <mask>" for each.
std::string Describe(PSECURITY_DESCRIPTOR sd)
{
    if (!sd)
        return "no descriptor";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl)
        return "no DACL";
    std::vector<std::string> entries;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        const ACE_HEADER* header = static_cast<ACE_HEADER*>(ace);
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        std::string flags;
        if (header->AceFlags & OBJECT_INHERIT_ACE)
            flags += "OI";
        if (header->AceFlags & CONTAINER_INHERIT_ACE)
            flags += "CI";
        if (header->AceFlags & INHERIT_ONLY_ACE)
            flags += "IO";
        if (header->AceFlags & INHERITED_ACE)
            flags += "ID";
        char mask[16];
        snprintf(mask, sizeof(mask), "%08lx", static_cast<unsigned long>(allowed->Mask));
        entries.push_back(std::string(header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow " : "other ") +
                          flags + " " + Narrow(SidText(const_cast<DWORD*>(&allowed->SidStart))) +
                          " " + mask);
    }
    std::sort(entries.begin(), entries.end());
    std::string text = (control & SE_DACL_PROTECTED) ? "protected" : "inherits";
    for (const std::string& e : entries)
        text += " | " + e;
    return text;
}

std::string Entry(const wchar_t* sid, DWORD mask)
{
    char m[16];
    snprintf(m, sizeof(m), "%08lx", static_cast<unsigned long>(mask));
    return "allow OICI " + Narrow(sid) + " " + m;
}

// Full control for the Administrators and SYSTEM, read and execute for
// Users, each inherited by files and sub-folders; nothing from above.
std::string ExpectedDescriptor()
{
    std::vector<std::string> entries = {Entry(kAdministrators, kFullControl),
                                        Entry(kSystem, kFullControl),
                                        Entry(kUsers, kReadAndExecute)};
    std::sort(entries.begin(), entries.end());
    std::string text = "protected";
    for (const std::string& e : entries)
        text += " | " + e;
    return text;
}

// What the program asked of the system (the folders it made, and the
// descriptors it set), and the owners and rights shown.
struct Request {
    std::wstring folder;  // lower case, without a trailing backslash
    std::string descriptor;
    SECURITY_INFORMATION what = 0;
};
std::vector<Request> g_created;
std::vector<Request> g_secured;
std::map<std::wstring, std::wstring> g_shown;  // folder -> owner and rights

BOOL WINAPI RecordCreate(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes)
{
    const BOOL made = CreateDirectoryW(path, attributes);
    const DWORD error = GetLastError();
    if (made)
        g_created.push_back({nvtest::ComparablePath(path),
                             Describe(attributes ? attributes->lpSecurityDescriptor : nullptr), 0});
    SetLastError(error);
    return made;
}

BOOL WINAPI RecordSecure(HANDLE h, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR sd)
{
    g_secured.push_back({nvtest::ComparablePathOf(h), Describe(sd), what});
    return TRUE;
}

std::wstring ShowOwner(HANDLE h)
{
    const auto shown = g_shown.find(nvtest::ComparablePathOf(h));
    return shown == g_shown.end() ? std::wstring() : shown->second;
}

// The seam pointed at the recorders for the length of a test, and the
// maker's folder removed before and after.
class SuiteFolderSecurity : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_maker = SuiteMakerDataFolderW();
        ASSERT_FALSE(m_maker.empty());
        m_data = SuiteDataFolderPathW();
        nvtest::RemoveTree(m_maker);
        m_saved = FolderSecuritySystem();
        FolderSecuritySystem() = {&RecordCreate, &RecordSecure, &ShowOwner};
        Forget();
    }
    void TearDown() override
    {
        FolderSecuritySystem() = m_saved;
        Forget();
        nvtest::RemoveTree(m_maker);
    }
    static void Forget()
    {
        ForgetSuiteDataFolderState();
        g_created.clear();
        g_secured.clear();
        g_shown.clear();
    }
    static void Show(const std::wstring& folder, const std::wstring& owner,
                     const std::wstring& rights)
    {
        g_shown[nvtest::ComparablePath(folder)] = owner.empty() ? rights : L"O:" + owner + rights;
    }
    static bool IsFolder(const std::wstring& path)
    {
        const DWORD attr = GetFileAttributesW(path.c_str());
        return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
    }

    FolderSecurityCalls m_saved{};
    std::wstring m_maker;  // with a trailing backslash
    std::wstring m_data;
};

} // namespace

TEST(SuiteFolderDescriptor, AdministratorsAndSystemMayChangeItUsersMayOnlyReadAndRun)
{
    const SuiteFolderDescriptor descriptor;
    ASSERT_NE(nullptr, descriptor.Get());
    EXPECT_TRUE(IsValidSecurityDescriptor(descriptor.Get()));
    EXPECT_EQ(ExpectedDescriptor(), Describe(descriptor.Get()));
    // Users may add nothing, delete nothing and change no rights.
    const DWORD write = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                        FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
    EXPECT_EQ(0u, kReadAndExecute & write);
}

// The owner decides for both folders; the data folder's rights are replaced
// by the suite's, while the maker's folder, which may be another product's,
// keeps its own and is used only when they let no other account add to it,
// delete or rename in it, change its rights or take it over.
TEST(SuiteFolderJudgement, TheOwnerAndTheMakerFoldersRightsDecideWhatBecomesOfAFolder)
{
    const std::wstring me = RunningAccount();
    const std::wstring meFull = L"D:(A;OICI;FA;;;" + me + L")";
    const std::wstring someUserAdds = std::wstring(L"D:(A;;FA;;;BA)(A;;0x2;;;") + kSomeUser + L")";
    const struct {
        SuiteFolder folder;
        std::wstring owner;  // empty: the owner cannot be read
        std::wstring rights;
        FolderVerdict expected;
    } cases[] = {
        {SuiteFolder::Maker, L"BA", kSuiteRights, FolderVerdict::Use},
        {SuiteFolder::Data, L"BA", kProgramDataRights, FolderVerdict::Secure},
        {SuiteFolder::Maker, kAdministrators, kSuiteRights, FolderVerdict::Use},
        {SuiteFolder::Data, L"SY", kSuiteRights, FolderVerdict::Secure},
        {SuiteFolder::Data, kTrustedInstaller, kProgramDataRights, FolderVerdict::Secure},
        {SuiteFolder::Data, me, kProgramDataRights, FolderVerdict::Secure},
        {SuiteFolder::Maker, me, kSuiteRights, FolderVerdict::Use},
        {SuiteFolder::Maker, me, meFull, FolderVerdict::Use},
        // The maker's folder with rights that let other accounts change it:
        // ProgramData's own (users add files and folders), full control for
        // Everyone, and each right alone for one of the ordinary accounts.
        {SuiteFolder::Maker, L"BA", kProgramDataRights, FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, kSystem, kProgramDataRights, FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, kTrustedInstaller, L"D:(A;OICI;FA;;;WD)", FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", L"D:(A;;FA;;;BA)(A;;0x4;;;AU)", FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", L"D:(A;;FA;;;BA)(A;;DC;;;BU)", FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", L"D:(A;;FA;;;BA)(A;;SD;;;WD)", FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", L"D:(A;;FA;;;BA)(A;;WD;;;IU)", FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", L"D:(A;;FA;;;BA)(A;;WO;;;BU)", FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", L"D:(A;;FA;;;BA)(A;;GW;;;BU)", FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", L"D:(A;;FA;;;BA)(A;;GA;;;CO)", FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", someUserAdds, FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", L"D:NO_ACCESS_CONTROL", FolderVerdict::RefuseOpen},
        {SuiteFolder::Maker, L"BA", L"", FolderVerdict::RefuseOpen},
        // Rights that change nothing of it: reading and running, entries
        // only for what is made inside, denials, the machine's accounts.
        {SuiteFolder::Maker, L"BA", L"D:(A;;FA;;;BA)(A;;0x1200a9;;;WD)", FolderVerdict::Use},
        {SuiteFolder::Maker, L"BA", L"D:(A;;FA;;;SY)(A;OICIIO;FA;;;CO)(A;OICIIO;FA;;;BU)",
         FolderVerdict::Use},
        {SuiteFolder::Maker, L"BA", L"D:(D;;FA;;;BU)(A;;FA;;;BA)", FolderVerdict::Use},
        {SuiteFolder::Maker, kSystem,
         std::wstring(L"D:(A;;FA;;;SY)(A;;FA;;;") + kTrustedInstaller + L")", FolderVerdict::Use},
        {SuiteFolder::Maker, L"BA", L"D:", FolderVerdict::Use},
        // An ordinary user's folder, whatever rights they gave it.
        {SuiteFolder::Maker, kSomeUser, kSuiteRights, FolderVerdict::Refuse},
        {SuiteFolder::Data, kSomeUser, kSuiteRights, FolderVerdict::Refuse},
        {SuiteFolder::Data, L"BU", kSuiteRights, FolderVerdict::Refuse},
        {SuiteFolder::Maker, L"WD", kProgramDataRights, FolderVerdict::Refuse},
        {SuiteFolder::Data, L"CO", kSuiteRights, FolderVerdict::Refuse},
        {SuiteFolder::Maker, L"", kSuiteRights, FolderVerdict::Refuse},
        {SuiteFolder::Data, L"", L"", FolderVerdict::Refuse},
    };
    for (const auto& c : cases) {
        const std::wstring sddl = (c.owner.empty() ? L"" : L"O:" + c.owner) + c.rights;
        SCOPED_TRACE(Narrow((c.folder == SuiteFolder::Maker ? L"NORVIK " : L"data ") + sddl));
        EXPECT_EQ(c.expected, JudgeSuiteFolder(sddl, c.folder));
    }
}

// Nothing there yet: both folders are made with the suite's descriptor, in
// one step, so there is no moment in which another user could add to them.
TEST_F(SuiteFolderSecurity, MissingFoldersAreMadeWithTheSuitesDescriptor)
{
    EXPECT_EQ(m_data, SuiteDataFolderW());
    EXPECT_TRUE(IsFolder(m_data));
    ASSERT_EQ(2u, g_created.size());
    EXPECT_EQ(nvtest::ComparablePath(m_maker), g_created[0].folder);
    EXPECT_EQ(nvtest::ComparablePath(m_data), g_created[1].folder);
    for (const Request& r : g_created)
        EXPECT_EQ(ExpectedDescriptor(), r.descriptor) << Narrow(r.folder);
    EXPECT_TRUE(g_secured.empty());
}

// Folders that exist already: a data folder of the machine's accounts or of
// the running one is given the suite's descriptor before it is used, through
// the handle its owner was read through; the maker's folder is left as it
// is; a folder of another account is not taken.
TEST_F(SuiteFolderSecurity, ExistingFoldersAreJudgedByTheirOwner)
{
    const std::wstring me = RunningAccount();
    const struct {
        const char* name;
        std::wstring makerOwner;
        const wchar_t* makerRights;
        std::wstring dataOwner;  // empty: no data folder yet
        bool dataSecured;
        bool dataThere;          // a data folder exists afterwards
    } cases[] = {
        {"another product's NORVIK, an old data folder", L"BA", kSuiteRights, L"BA", true, true},
        {"both the running account's", me, kSuiteRights, me, true, true},
        {"a data folder of the system's installer", L"SY", kSuiteRights, kTrustedInstaller, true,
         true},
        {"a data folder of another user", L"BA", kSuiteRights, kSomeUser, false, true},
        {"a NORVIK of another user", kSomeUser, kSuiteRights, L"", false, false},
        {"a NORVIK users may add to", L"BA", kProgramDataRights, L"", false, false},
        {"a NORVIK users may add to, an old data folder", L"BA", kProgramDataRights, L"BA", false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nvtest::RemoveTree(m_maker);
        ASSERT_TRUE(CreateDirectoryW(m_maker.c_str(), nullptr));
        if (!c.dataOwner.empty()) {
            ASSERT_TRUE(CreateDirectoryW(m_data.c_str(), nullptr));
        }
        Forget();
        Show(m_maker, c.makerOwner, c.makerRights);
        Show(m_data, c.dataOwner, kProgramDataRights);

        SuiteDataFolderW();
        EXPECT_EQ(c.dataThere, IsFolder(m_data));
        // Nothing is made where something was, nor inside a folder refused.
        for (const Request& r : g_created)
            EXPECT_EQ(c.dataOwner.empty() && c.dataThere ? nvtest::ComparablePath(m_data) : L"",
                      r.folder);
        if (c.dataSecured) {
            ASSERT_EQ(1u, g_secured.size());
            EXPECT_EQ(nvtest::ComparablePath(m_data), g_secured[0].folder);
            EXPECT_EQ(ExpectedDescriptor(), g_secured[0].descriptor);
            EXPECT_EQ(DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                      g_secured[0].what);
        } else {
            EXPECT_TRUE(g_secured.empty()) << Narrow(g_secured[0].folder);
        }
    }
}

// The check at the start: the maker's folder or the data folder of another
// account is refused by name, and the log (inside both) is not to be
// written; a folder that is not there is no one's.
TEST_F(SuiteFolderSecurity, StartRefusesTheFirstFolderOfAnotherAccount)
{
    const std::wstring program = nvtest::ExeDir();
    EXPECT_EQ(kFolderFine, CheckSuiteFolders(program).problem);
    EXPECT_TRUE(g_secured.empty());
    EXPECT_TRUE(g_created.empty());

    ASSERT_TRUE(nvtest::MakeDirs(m_data));
    const struct {
        const char* name;
        std::wstring makerOwner;
        const wchar_t* makerRights;
        std::wstring dataOwner;
        FolderProblem problem;
        std::wstring named;
    } cases[] = {
        {"both the machine's", L"BA", kSuiteRights, L"SY", kFolderFine, L""},
        {"NORVIK another user's", kSomeUser, kSuiteRights, L"BA", kFolderForeignOwner, m_maker},
        {"NORVIK open to users", L"BA", kProgramDataRights, L"BA", kFolderOpenToOthers, m_maker},
        {"the data folder another user's", L"BA", kSuiteRights, kSomeUser, kFolderForeignOwner,
         m_data},
        {"both another user's", L"BU", kSuiteRights, kSomeUser, kFolderForeignOwner, m_maker},
        {"owners that cannot be read", L"BA", kSuiteRights, L"", kFolderForeignOwner, m_data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(m_maker, c.makerOwner, c.makerRights);
        Show(m_data, c.dataOwner, c.dataOwner.empty() ? L"" : kProgramDataRights);
        const FolderRefusal refusal = CheckSuiteFolders(program);
        EXPECT_EQ(c.problem, refusal.problem);
        EXPECT_EQ(c.named, refusal.folder);
        EXPECT_EQ(c.problem != kFolderFine, refusal.logFolderRefused);
    }
    // The program's own folder comes first, but the log is not written into
    // a data folder that is refused too.
    const std::wstring foreign = L"C:\\" + std::wstring(nvtest::kForeignName) + L"\\";
    const FolderRefusal both = CheckSuiteFolders(foreign);
    EXPECT_EQ(kFolderNotInCodePage, both.problem);
    EXPECT_EQ(foreign, both.folder);
    EXPECT_TRUE(both.logFolderRefused);
    Show(m_data, L"BA", kProgramDataRights);
    EXPECT_FALSE(CheckSuiteFolders(foreign).logFolderRefused);
    // Checking changes nothing.
    EXPECT_TRUE(g_secured.empty());
    EXPECT_TRUE(g_created.empty());
}

// A file where the maker's folder or the data folder should be: nothing is
// made behind it, the data folder is not used for the rest of the process,
// and the refusal names the place and says why.
TEST_F(SuiteFolderSecurity, FileWhereASuiteFolderShouldBeIsRefused)
{
    for (const bool dataFolder : {false, true}) {
        const std::wstring& folder = dataFolder ? m_data : m_maker;
        SCOPED_TRACE(Narrow(folder));
        nvtest::RemoveTree(m_maker);
        Forget();
        if (dataFolder) {
            ASSERT_TRUE(nvtest::MakeDirs(m_maker));
            Show(m_maker, L"BA", kSuiteRights);
        }
        ASSERT_TRUE(nvtest::WriteFileBytes(folder.substr(0, folder.size() - 1), "not a folder"));

        EXPECT_EQ(L"", SuiteDataFolderW());
        const FolderRefusal refusal = SuiteDataFolderRefusal();
        EXPECT_EQ(kFolderNotUsable, refusal.problem);
        EXPECT_EQ(folder, refusal.folder);
        EXPECT_TRUE(refusal.logFolderRefused);
        EXPECT_NE(std::wstring::npos,
                  FolderRefusalText(refusal).find(L"It is not a folder that Setup can make or open."))
            << Narrow(FolderRefusalText(refusal));
        EXPECT_FALSE(IsFolder(m_data));
        DeleteFileW(folder.substr(0, folder.size() - 1).c_str());
        EXPECT_EQ(L"", SuiteDataFolderW());
    }
}

// While a step holds the data folder (the copy and the registration), nobody
// can rename it or its maker's folder away to put another in its place;
// once the step is done, they are ordinary folders again.
TEST_F(SuiteFolderSecurity, HeldDataFolderCannotBeRenamedOrReplaced)
{
    const std::wstring data = m_data.substr(0, m_data.size() - 1);
    const std::wstring maker = m_maker.substr(0, m_maker.size() - 1);
    {
        const HeldSuiteDataFolder held = HoldSuiteDataFolder();
        ASSERT_EQ(m_data, held.Path());
        EXPECT_FALSE(MoveFileW(data.c_str(), (data + L" away").c_str()));
        EXPECT_FALSE(MoveFileW(maker.c_str(), (maker + L" away").c_str()));
        EXPECT_FALSE(RemoveDirectoryW(data.c_str()));
        EXPECT_TRUE(IsFolder(m_data));
    }
    EXPECT_TRUE(MoveFileW(data.c_str(), (data + L" away").c_str()));
    EXPECT_TRUE(MoveFileW((data + L" away").c_str(), data.c_str()));
}
