/*
 * Runs CShortCut against the machine's real common Start menu, writing shortcuts, reading them
 * back through the shell's COM objects and removing them. The fixture deletes the maker's folder
 * before and after each test, so a test begins with no shortcuts, and whatever else lies in that
 * folder goes too. As the tests share this one folder, they cannot run side by side. The removal
 * tests go on to check what stays behind, what is scheduled for the restart and what the install
 * log names.
 */
#include "ShortCut.h"

#include "FolderLink.h"
#include "InstallLog.h"
#include "PendingRenames.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

using nvtest::FileExists;
using nvtest::TempDir;

namespace {

// The defaults show a failed read: `loaded` stays false unless the file was loaded, and an icon
// index of -1 cannot pass for the 0 the test expects.
struct LinkInfo {
    bool loaded = false;
    std::string path, arguments, description, iconPath;
    int iconIndex = -1;
};

// Reads a shortcut back the way the shell does.
LinkInfo ReadLink(const std::string& file)
{
    LinkInfo info;
    IShellLinkA* link = nullptr;
    // Needs COM initialised on this thread, which the fixture's SetUp does; otherwise the creation
    // fails and the caller gets `loaded` false.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return info;
    IPersistFile* pf = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)))) {
        if (SUCCEEDED(pf->Load(nvtest::Widen(file).c_str(), STGM_READ))) {
            char buf[MAX_PATH] = {};
            info.loaded = true;
            // The raw path is the stored text, with environment variables left unexpanded.
            if (SUCCEEDED(link->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH)))
                info.path = buf;
            // Emptied before each call, so that a getter that writes nothing cannot pass on the
            // text of the field before it.
            buf[0] = '\0';
            if (SUCCEEDED(link->GetArguments(buf, MAX_PATH)))
                info.arguments = buf;
            buf[0] = '\0';
            if (SUCCEEDED(link->GetDescription(buf, MAX_PATH)))
                info.description = buf;
            buf[0] = '\0';
            if (SUCCEEDED(link->GetIconLocation(buf, MAX_PATH, &info.iconIndex)))
                info.iconPath = buf;
        }
        pf->Release();
    }
    link->Release();
    return info;
}

std::string CommonPrograms()
{
    char base[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, base, CSIDL_COMMON_PROGRAMS, FALSE);
    std::string s = base;
    // `back()` on an empty string is undefined, hence the first check. The added backslash lets
    // callers append a name directly.
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

bool IsDir(const std::string& path)
{
    DWORD attr = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so a missing path
    // would pass for a folder without the first check.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

class ShortCutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        m_maker = CommonPrograms() + "NORVIK\\";
        nvtest::RemoveTree(nvtest::Widen(m_maker));
    }
    void TearDown() override
    {
        nvtest::RemoveTree(nvtest::Widen(m_maker));
        CoUninitialize();
    }
    std::string m_maker;
};

} // namespace

TEST_F(ShortCutTest, PathsLieInTheCommonStartMenu)
{
    CShortCut sc;
    EXPECT_EQ(m_maker, sc.GetMakerFolder());
    EXPECT_EQ(m_maker + "Tessera 3\\", sc.GetSuiteFolder());
    // SetUp removed the whole maker's folder and Create is not called here, so constructing the
    // object and asking for its paths is enough to make the suite's folder.
    EXPECT_TRUE(IsDir(m_maker + "Tessera 3"));
    EXPECT_EQ(m_maker + "Tessera 3\\Tessera 3.lnk", sc.GetProductLinkPath());
    EXPECT_EQ(m_maker + "Tessera 3\\Uninstall Tessera 3.lnk", sc.GetUninstallLinkPath());
}

TEST_F(ShortCutTest, CreateWritesBothShortcuts)
{
    TempDir data;
    // Nothing is installed at this path; the shortcuts are compared as text, so their targets need
    // not exist.
    const std::string install = "C:\\Program Files (x86)\\NORVIK\\Tessera III\\";
    CShortCut sc;
    sc.Create(install, data.PathA());

    const struct {
        std::string file, target, arguments;
    } expected[] = {
        {m_maker + "Tessera 3\\Tessera 3.lnk", install + "Tessera3.exe", ""},
        {m_maker + "Tessera 3\\Uninstall Tessera 3.lnk", data.PathA() + "Setup.exe", "-u"},
    };
    for (const auto& e : expected) {
        LinkInfo info = ReadLink(e.file);
        ASSERT_TRUE(info.loaded) << e.file;
        EXPECT_STRCASEEQ(e.target.c_str(), info.path.c_str()) << e.file;
        EXPECT_EQ(e.arguments, info.arguments) << e.file;
        EXPECT_EQ("", info.description) << e.file;
        // The icon comes from the target program itself, its first one (index 0).
        EXPECT_STRCASEEQ(e.target.c_str(), info.iconPath.c_str()) << e.file;
        EXPECT_EQ(0, info.iconIndex) << e.file;
    }

    // A second run overwrites the shortcuts in place.
    sc.Create("D:\\Other\\", data.PathA());
    EXPECT_STRCASEEQ("D:\\Other\\Tessera3.exe",
                     ReadLink(m_maker + "Tessera 3\\Tessera 3.lnk").path.c_str());
}

TEST_F(ShortCutTest, RemoveKeepsMakerFolderOnlyWhileItHoldsSomethingElse)
{
    TempDir data;
    const struct {
        const char* name;
        bool otherProduct;
        bool createFirst;
        bool makerStays;
    } cases[] = {
        {"suite folder is the only content", false, true, false},
        {"another product beside it", true, true, true},
        {"no shortcuts at all", false, false, false},
    };
    for (const auto& c : cases) {
        CShortCut sc;
        if (c.createFirst)
            sc.Create("C:\\Apps\\", data.PathA());
        // Made after Create and before Remove, so that the maker's folder is not empty once the
        // suite's folder has gone.
        if (c.otherProduct) {
            ASSERT_TRUE(nvtest::MakeDirs(nvtest::Widen(m_maker + "Other Product")));
        }

        sc.Remove();
        EXPECT_FALSE(IsDir(m_maker + "Tessera 3")) << c.name;
        EXPECT_EQ(c.makerStays, IsDir(m_maker)) << c.name;
        if (c.otherProduct) {
            EXPECT_TRUE(IsDir(m_maker + "Other Product")) << c.name;
        }
        // Without this, "Other Product" from the second case would keep the maker's folder alive
        // in the third, which expects it gone.
        nvtest::RemoveTree(nvtest::Widen(m_maker));
    }
}

// A shortcut held open (as the shell may hold one it shows) keeps the suite's
// Start-menu folder, and with it the maker's folder, for now; nothing of the
// Start menu is scheduled for the restart, where the folder would be deleted
// with whatever is then in it.
TEST_F(ShortCutTest, RemoveLeavesWhatIsInUseAndSchedulesNothing)
{
    nvtest::PendingRenamesGuard restoreRenames;
    TempDir data;
    CShortCut sc;
    sc.Create("C:\\Apps\\", data.PathA());
    const std::wstring held = nvtest::Widen(sc.GetProductLinkPath());
    // Sharing for reading alone, without FILE_SHARE_DELETE, makes a deletion of the shortcut fail
    // while the handle is open.
    HANDLE file = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // The list may already hold entries of other programs, so only the difference across Remove
    // counts.
    const auto before = nvtest::ReadPendingRenames();
    sc.Remove();
    const auto added = nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames());
    // Closed before the checks, so that TearDown can delete the shortcut even when one of them
    // fails.
    CloseHandle(file);

    std::vector<std::wstring> sources;
    for (const auto& r : added)
        sources.push_back(r.source);
    EXPECT_TRUE(added.empty()) << nvtest::ListedPaths(sources);
    EXPECT_TRUE(FileExists(held));
    // The uninstall shortcut is not held, so it must go: one file in use does not stop the removal
    // of the others.
    EXPECT_FALSE(FileExists(nvtest::Widen(m_maker + "Tessera 3\\Uninstall Tessera 3.lnk")));
    EXPECT_TRUE(IsDir(m_maker));
}

// A link in the suite's Start-menu folder, which the removal leaves (Wine
// cannot remove a link alone): what it points to stays, and the install log
// names what was left.
TEST_F(ShortCutTest, RemoveReportsWhatItLeftInTheLog)
{
    TempDir tmp;
    const nvtest::LinkTarget target(tmp.Path() + L"elsewhere\\");
    CShortCut sc;
    sc.Create("C:\\Apps\\", tmp.PathA());
    const std::wstring link = nvtest::Widen(m_maker) + L"Tessera 3\\Other";
    nvtest::FolderLink made(link, target.path);
    ASSERT_TRUE(made.Made());
    // An earlier log is deleted, so that a match below can only come from this Remove.
    DeleteFileW(InstallLogPath().c_str());

    sc.Remove();
    EXPECT_TRUE(target.Intact());
    EXPECT_FALSE(FileExists(nvtest::Widen(m_maker + "Tessera 3\\Tessera 3.lnk")));
    const std::string log = ReadLogFile(InstallLogPath());
    EXPECT_NE(std::string::npos, log.find(nvtest::Narrow(link))) << log;
    DeleteFileW(InstallLogPath().c_str());
}
