// What an existing data folder holds before the program uses any of it: a
// folder left by an earlier version with ProgramData's rights, into which
// ordinary users added files and folders. Wine keeps no descriptor of a
// file, so the owners are shown and the descriptors set are read through the
// program's own seam; the files, folders and links are real.
#include "FolderSecurity.h"
#include "SuiteData.h"

#include "FolderLink.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <sddl.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

using nvtest::Narrow;

namespace {

const wchar_t kSomeUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
// ProgramData's rights: every user may add files and folders.
const wchar_t kOpenRights[] =
    L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)(A;OICI;0x1200a9;;;BU)"
    L"(A;CI;0x100116;;;BU)";

std::map<std::wstring, std::wstring> g_shown;  // entry -> owner and rights
std::map<std::wstring, std::wstring> g_set;    // entry -> descriptor set, as text
std::wstring (*g_real)(HANDLE) = nullptr;

std::wstring ShowOwner(HANDLE h)
{
    const auto shown = g_shown.find(nvtest::ComparablePathOf(h));
    return shown == g_shown.end() ? L"O:BA" + std::wstring(kOpenRights) : shown->second;
}

BOOL WINAPI RecordSecure(HANDLE h, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR sd)
{
    LPWSTR text = nullptr;
    std::wstring set = L"?";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            sd, SDDL_REVISION_1, what & (OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION),
            &text, nullptr)) {
        set = text;
        LocalFree(text);
    }
    g_set[nvtest::ComparablePathOf(h)] = set;
    return TRUE;
}

bool IsSid(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE buf[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(buf);
    return CreateWellKnownSid(type, nullptr, buf, &size) && EqualSid(sid, buf);
}

// What the descriptor lets anyone but the Administrators and SYSTEM do
// beyond reading and running, and who owns it: "" when it is the
// Administrators' and lets nobody else more.
std::string MoreThanReadAndRun(const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
        return "unreadable";
    std::string more;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !owner ||
        !IsSid(owner, WinBuiltinAdministratorsSid))
        more += "owner not the Administrators; ";
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl)
        more += "no rights (everyone may do anything); ";
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        GetAce(dacl, i, &ace);
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
            IsSid(sid, WinBuiltinAdministratorsSid) || IsSid(sid, WinLocalSystemSid))
            continue;
        if (allowed->Mask & ~(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE))
            more += "an ordinary account may change it; ";
    }
    LocalFree(sd);
    return more;
}

// An earlier version's data folder, the seam pointed at the recorders.
class ExistingDataFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_maker = SuiteMakerDataFolderW();
        m_data = SuiteDataFolderPathW();
        ASSERT_FALSE(m_data.empty());
        nvtest::RemoveTree(m_maker);
        ASSERT_TRUE(nvtest::MakeDirs(m_data));
        m_saved = FolderSecuritySystem();
        g_real = m_saved.readSecurity;
        FolderSecuritySystem().readSecurity = &ShowOwner;
        FolderSecuritySystem().setSecurity = &RecordSecure;
        g_shown.clear();
        g_set.clear();
        ForgetSuiteDataFolderState();
        // The suite's own folder for the maker: used as it is.
        g_shown[nvtest::ComparablePath(m_maker)] =
            L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
    }
    void TearDown() override
    {
        FolderSecuritySystem() = m_saved;
        ForgetSuiteDataFolderState();
        nvtest::RemoveTree(m_maker);
    }
    std::wstring Make(const std::wstring& relative, const wchar_t* owner)
    {
        const std::wstring path = m_data + relative;
        const bool folder = path.back() == L'\\';
        if (folder)
            EXPECT_TRUE(nvtest::MakeDirs(path));
        else
            EXPECT_TRUE(nvtest::WriteFileBytes(path, "x"));
        if (owner)
            g_shown[nvtest::ComparablePath(path)] =
                (*owner ? L"O:" + std::wstring(owner) : std::wstring()) + kOpenRights;
        return path;
    }
    static std::string Text(const std::wstring& path)
    {
        std::string bytes;
        nvtest::ReadFileBytes(path, bytes);
        return bytes;
    }
    static bool Exists(const std::wstring& path)
    {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    FolderSecurityCalls m_saved{};
    std::wstring m_maker, m_data;
};

} // namespace

// Entries of another account, or whose owner cannot be read, are removed
// (a folder with everything in it) and reported; every other entry, at any
// depth, gets the Administrators as owner and only what it inherits from the
// data folder, so that no ordinary account may change it.
TEST_F(ExistingDataFolder, EntriesOfOtherAccountsGoAndTheRestBecomeTheAdministrators)
{
    const std::vector<std::wstring> kept = {
        Make(L"DrvResource\\", L"BA"),
        Make(L"DrvResource\\QRTP\\", L"SY"),
        Make(L"DrvResource\\QRTP\\qrIns.exe", nullptr),  // shown with ProgramData's rights
        Make(L"ImageResource\\", nullptr),
        Make(L"ImageResource\\setup_back.png", L"BA"),
    };
    const std::vector<std::wstring> foreign = {
        Make(L"DrvResource\\QRTP\\version.dll", kSomeUser),
        Make(L"DrvResource\\QRTP\\unreadable.dll", L""),
        Make(L"ImageResource\\Added\\", kSomeUser),
    };
    const std::wstring inside = Make(L"ImageResource\\Added\\Deeper\\inside.png", L"BA");

    const HeldSuiteDataFolder held = HoldSuiteDataFolder();
    EXPECT_EQ(m_data, held.Path());
    EXPECT_EQ(kFolderFine, SuiteDataFolderRefusal().problem);

    for (const std::wstring& path : foreign)
        EXPECT_FALSE(Exists(path)) << Narrow(path);
    EXPECT_FALSE(Exists(inside));
    const std::vector<std::wstring> lines = TakeDataFolderSecuringLines();
    for (const std::wstring& path : foreign) {
        bool reported = false;
        for (const std::wstring& line : lines)
            reported = reported || nvtest::ComparablePath(line).find(nvtest::ComparablePath(path)) !=
                                       std::wstring::npos;
        EXPECT_TRUE(reported) << Narrow(path);
    }

    for (const std::wstring& path : kept) {
        SCOPED_TRACE(Narrow(path));
        EXPECT_TRUE(Exists(path));
        const auto set = g_set.find(nvtest::ComparablePath(path));
        ASSERT_NE(g_set.end(), set);
        EXPECT_EQ(InheritedEntrySddl(path.back() == L'\\'), set->second);
        EXPECT_EQ("", MoreThanReadAndRun(set->second));
    }
    // The data folder itself has the suite's own rights, nothing more is set.
    EXPECT_EQ("", MoreThanReadAndRun(L"O:BA" + g_set[nvtest::ComparablePath(m_data)]));
    EXPECT_EQ(kept.size() + 1, g_set.size());

    // The tree is walked once in a process: reaching it again sets only the
    // data folder's own rights.
    g_set.clear();
    EXPECT_EQ(m_data, SuiteDataFolderW());
    EXPECT_EQ(1u, g_set.size());
}

// A link inside (which ordinary users could make in an earlier version's
// folder) is never walked: it goes as a link where the system can remove it
// alone; where it cannot (Wine), the data folder is refused, naming it, and
// is not used. Nothing behind the link is removed or changed either way.
TEST_F(ExistingDataFolder, LinkInsideIsRemovedAsALinkOrRefusesTheFolder)
{
    nvtest::TempDir outside;
    const std::wstring target = outside.Path() + L"theirs\\";
    ASSERT_TRUE(nvtest::MakeDirs(target));
    ASSERT_TRUE(nvtest::WriteFileBytes(target + L"lock", "canary"));
    ASSERT_TRUE(nvtest::WriteFileBytes(target + L"version.dll", "canary"));
    g_shown[nvtest::ComparablePath(target + L"version.dll")] = L"O:" + std::wstring(kSomeUser);
    Make(L"LangFiles\\", L"BA");
    const std::wstring link = m_data + L"LangFiles\\Planted";
    nvtest::FolderLink made(link, target);
    ASSERT_TRUE(made.Made());

    const std::wstring path = SuiteDataFolderW();
    if (Exists(link)) {
        EXPECT_TRUE(path.empty());
        const FolderRefusal refusal = SuiteDataFolderRefusal();
        EXPECT_EQ(kFolderEntryNotSecured, refusal.problem);
        EXPECT_EQ(m_data, refusal.folder);
        EXPECT_EQ(nvtest::ComparablePath(link), nvtest::ComparablePath(refusal.entry));
        EXPECT_TRUE(refusal.logFolderRefused);
        // Refused once, refused for the rest of the process.
        g_shown.clear();
        EXPECT_TRUE(SuiteDataFolderW().empty());
    } else {
        EXPECT_EQ(m_data, path);
    }
    EXPECT_EQ("canary", Text(target + L"lock"));
    EXPECT_EQ("canary", Text(target + L"version.dll"));
    for (const auto& set : g_set)
        EXPECT_EQ(std::wstring::npos, set.first.find(nvtest::ComparablePath(outside.Path())))
            << Narrow(set.first);
}
