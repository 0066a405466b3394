// The folders the program must use, end to end against a copy of the built
// distribution: a folder the system's code page cannot name, a data folder
// or maker folder that is a link (real host symbolic links, which the prefix
// shows as reparse points), a link planted inside the data folder, and a
// copy into the data folder that fails.
#include "DistCopy.h"
#include "FolderLink.h"
#include "MessageBoxWatcher.h"
#include "PendingRenames.h"
#include "ProgramRun.h"
#include "SuiteKeyGuard.h"
#include "SuiteState.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

using nvtest::FileExists;
using nvtest::KeyExists;
using nvtest::Narrow;
using nvtest::Widen;

namespace {

const char kForceValue[] = "ForceInstallTessera3";
const char kForceSentence[] = "We accept full blame for a forced setup onto a board we chose.";
const char kRefusedText[] = "Setup cannot use the folder";
// No single-byte code page holds both scripts.
const wchar_t kForeignName[] = L"\x0423\x0441\x0442\x0430\x043D\x043E\x0432\x043A\x0430 \x03A9\x03BC\x03AD\x03B3\x03B1";

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SuiteValueExists(const char* name)
{
    DWORD type = 0;
    std::string data;
    return uitest::SuiteKeyGuard::GetValue(name, &type, &data);
}

std::string ReadText(const std::wstring& path)
{
    std::string bytes;
    nvtest::ReadFileBytes(path, bytes);
    return bytes;
}

std::string Seen(const std::vector<nvtest::SeenBox>& boxes)
{
    std::wstring seen;
    for (const auto& b : boxes)
        seen += b.caption + L": " + b.text + L"\n";
    return Narrow(seen);
}

// A copy of the distribution, the board check passed, an install folder of
// the test's own, and a clean machine state before and after.
class SuiteFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clean();
        ASSERT_TRUE(uitest::RestartComService());
        m_dist = m_dir.Path() + L"dist\\";
        m_root = m_dir.PathA() + "root\\";
        m_data = Widen(uitest::SuiteDataFolder());
        m_maker = Widen(uitest::SpecialFolder(CSIDL_COMMON_APPDATA)) + L"NORVIK\\";
        ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), m_dist));
        SetValue(kForceValue, kForceSentence);
        SetValue("RootPath", m_root);
    }
    void TearDown() override
    {
        Clean();
        nvtest::RemoveTree(Widen(m_root));
    }
    void Clean()
    {
        uitest::ResetSuiteState();
        nvtest::RemoveTree(m_maker);
    }
    static void SetValue(const char* name, const std::string& text)
    {
        uitest::SuiteKeyGuard::SetValue(name, REG_SZ, std::string(text.c_str(), text.size() + 1));
    }

    // Runs the Setup.exe of `folder`; its exit code, STILL_ACTIVE on a hang.
    static DWORD Run(const std::wstring& folder, const std::wstring& args,
                     nvtest::MessageBoxWatcher* watcher,
                     const std::wstring& stdErrFile = std::wstring())
    {
        return uitest::RunSetupToEnd(folder, args, watcher, nvtest::kHangMs, stdErrFile);
    }

    // Nothing of the suite was registered, locked or copied.
    void ExpectNothingDone(const std::wstring& dist)
    {
        EXPECT_FALSE(KeyExists(uitest::kUninstallEntryPath));
        EXPECT_FALSE(SuiteValueExists("ExeName"));
        EXPECT_FALSE(Exists(m_data + L"lock"));
        EXPECT_FALSE(Exists(m_data + L"Setup.exe"));
        EXPECT_FALSE(Exists(Widen(uitest::SuiteStartMenuFolder())));
        for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"})
            EXPECT_FALSE(Exists(dist + app + L"\\AppSetup\\SetupStub.log")) << Narrow(app);
    }

    nvtest::TempDir m_dir;
    std::wstring m_dist;
    std::string m_root;
    std::wstring m_data;   // with a trailing backslash
    std::wstring m_maker;  // with a trailing backslash
};

bool CodePageHolds(const std::wstring& text)
{
    BOOL usedDefault = FALSE;
    char narrow[512] = {};
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, narrow, sizeof(narrow),
                        nullptr, &usedDefault);
    return !usedDefault;
}

} // namespace

// Started from a folder, or installing into one, that the code page cannot
// name: refused before anything is done, in the log (silent) or a box.
TEST_F(SuiteFolders, FolderTheCodePageCannotNameIsRefusedBeforeAnythingIsDone)
{
    if (CodePageHolds(kForeignName))
        GTEST_SKIP() << "the system's code page holds every character";
    const std::wstring foreign = m_dir.Path() + kForeignName + L"\\";
    ASSERT_TRUE(uitest::CopyTree(m_dist, foreign));
    struct Case {
        const char* name;
        std::wstring dist;
        std::wstring root;
    };
    const std::vector<Case> cases = {
        {"program folder", foreign, Widen(m_root)},
        {"install root", m_dist, m_dir.Path() + kForeignName + L"\\root\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::ResetSuiteState();
        SetValue(kForceValue, kForceSentence);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\NORVIK\\TESSERA_II",
                                               0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key));
        RegSetValueExW(key, L"RootPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.root.c_str()),
                       static_cast<DWORD>((c.root.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        const std::wstring named = c.dist == foreign ? foreign : c.root;

        nvtest::MessageBoxWatcher watcher(0);
        EXPECT_EQ(9u, Run(c.dist, L"-s", &watcher));
        EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
        const std::string log = ReadText(m_data + L"install.log");
        EXPECT_NE(std::string::npos, log.find(std::string("Error: ") + kRefusedText)) << log;
        ExpectNothingDone(c.dist);

        // In window mode the box names the folder.
        EXPECT_EQ(0u, Run(c.dist, L"", &watcher));
        const auto boxes = watcher.Boxes();
        ASSERT_EQ(1u, boxes.size()) << Seen(boxes);
        EXPECT_EQ(L"Error", boxes[0].caption);
        EXPECT_NE(std::wstring::npos, boxes[0].text.find(named)) << Seen(boxes);
        ExpectNothingDone(c.dist);
    }
}

// The copy of the distribution into the data folder fails (a file there held
// open without sharing): the applications are installed, but the suite is
// not registered and has no uninstall shortcut, and the run says it failed.
TEST_F(SuiteFolders, FailedCopyIntoTheDataFolderRegistersNothing)
{
    ASSERT_TRUE(nvtest::WriteFileBytes(m_data + L"Setup.exe", "held"));
    HANDLE held = CreateFileW((m_data + L"Setup.exe").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    nvtest::MessageBoxWatcher watcher(0);
    const DWORD code = Run(m_dist, L"-s", &watcher);
    CloseHandle(held);
    EXPECT_EQ(1u, code);
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    EXPECT_FALSE(KeyExists(uitest::kUninstallEntryPath));
    EXPECT_FALSE(Exists(Widen(uitest::SuiteStartMenuFolder() + "Uninstall Tessera 3.lnk")));
    EXPECT_TRUE(Exists(Widen(m_root) + L"Lumen\\AppSetup\\AppSetup.ini"));
    const std::string log = ReadText(m_data + L"install.log");
    EXPECT_NE(std::string::npos, log.find("Setup could not copy itself")) << log;
}

namespace {

// A folder the links point to: a canary, and a copy of the distribution so
// that "the data folder's Setup.exe" exists behind the link.
struct Planted {
    Planted(const std::wstring& folder, const std::wstring& dist) : path(folder)
    {
        nvtest::WriteFileBytes(path + L"canary.txt", "canary");
        if (!dist.empty())
            uitest::CopyTree(dist, path);
    }
    bool Intact() const { return ReadText(path + L"canary.txt") == "canary"; }
    std::wstring path;  // with a trailing backslash
};

} // namespace

// A link at the data folder, or at the maker folder above it (its target
// holding a "Tessera III" folder): every run is refused at its start, from
// the distribution and from the data folder as the program list starts it,
// and nothing behind the link is written, deleted or scheduled.
TEST_F(SuiteFolders, LinkOnTheDataFolderPathRefusesEveryRunAndTouchesNothingBehindIt)
{
    nvtest::PendingRenamesGuard restoreRenames;
    for (const bool atMaker : {false, true}) {
        SCOPED_TRACE(atMaker ? "NORVIK a link" : "Tessera III a link");
        Clean();
        nvtest::TempDir tmp;
        const std::wstring linkTarget = tmp.Path() + L"planted\\";
        const Planted planted(atMaker ? linkTarget + L"Tessera III\\" : linkTarget, m_dist);
        const std::wstring link = atMaker ? m_maker : m_data;
        if (!atMaker) {
            ASSERT_TRUE(nvtest::MakeDirs(m_maker));
        }
        nvtest::FolderLink made(link, linkTarget);
        ASSERT_TRUE(made.Made());
        const auto before = nvtest::ReadPendingRenames();
        const std::wstring err = tmp.Path() + L"stderr.txt";

        nvtest::MessageBoxWatcher watcher(0);
        for (const std::wstring& from : {m_dist, m_data}) {
            for (const wchar_t* args : {L"-s", L"-s -u"}) {
                SCOPED_TRACE(Narrow(from) + " " + Narrow(args));
                EXPECT_EQ(9u, Run(from, args, &watcher, err));
                const std::string said = ReadText(err);
                EXPECT_NE(std::string::npos, said.find(std::string("Error: ") + kRefusedText))
                    << said;
                EXPECT_NE(std::string::npos,
                          nvtest::LowerPath(Widen(said)).find(nvtest::LowerPath(link.substr(0, link.size() - 1))))
                    << said;
            }
        }
        EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
        // As the program list starts it, in window mode: the box names the
        // data folder and the link.
        EXPECT_EQ(0u, Run(m_data, L"-u", &watcher));
        const auto boxes = watcher.Boxes();
        ASSERT_EQ(1u, boxes.size()) << Seen(boxes);
        EXPECT_NE(std::wstring::npos, boxes[0].text.find(m_data)) << Seen(boxes);

        EXPECT_TRUE(planted.Intact());
        EXPECT_TRUE(Exists(planted.path + L"Setup.exe"));
        for (const wchar_t* written : {L"lock", L"install.log"})
            EXPECT_FALSE(Exists(planted.path + written)) << Narrow(written);
        EXPECT_FALSE(KeyExists(uitest::kUninstallEntryPath));
        const auto pending = nvtest::SourcesUnder(linkTarget, nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()));
        EXPECT_TRUE(pending.empty()) << nvtest::ListedPaths(pending);
    }
}

// A link planted inside the data folder of an installed suite: the next
// install does not copy through it (and says it failed), and the uninstall
// started from the data folder leaves it, with everything behind it, and
// says so in the log.
TEST_F(SuiteFolders, LinkInsideTheDataFolderIsNeitherCopiedThroughNorWalked)
{
    nvtest::PendingRenamesGuard restoreRenames;
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(m_dist, L"-s", &watcher));
    ASSERT_TRUE(Exists(m_data + L"Setup.exe"));
    DeleteFileW((m_data + L"lock").c_str());  // the restart the install asked for

    nvtest::TempDir tmp;
    const Planted planted(tmp.Path() + L"planted\\", std::wstring());
    const std::wstring link = m_data + L"LangFiles\\Planted";
    nvtest::FolderLink made(link, planted.path);
    ASSERT_TRUE(made.Made());
    const auto before = nvtest::ReadPendingRenames();

    EXPECT_EQ(1u, Run(m_dist, L"-s", &watcher));
    DeleteFileW((m_data + L"lock").c_str());
    EXPECT_TRUE(nvtest::FilesIn(planted.path, L"*.ini").empty());
    EXPECT_TRUE(nvtest::FilesIn(planted.path, L"*.exe").empty());

    const std::wstring err = tmp.Path() + L"stderr.txt";
    EXPECT_EQ(0u, Run(m_data, L"-s -u", &watcher, err));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    EXPECT_TRUE(planted.Intact());
    const auto pending = nvtest::SourcesUnder(planted.path, nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()));
    EXPECT_TRUE(pending.empty()) << nvtest::ListedPaths(pending);
    EXPECT_FALSE(KeyExists(uitest::kUninstallEntryPath));
    // Wine cannot remove the link alone: then it stays, and the run says so
    // on the standard error (the log went with the data folder's removal).
    if (Exists(link)) {
        const std::string said = ReadText(err);
        EXPECT_NE(std::string::npos, nvtest::LowerPath(nvtest::Widen(said)).find(nvtest::LowerPath(link)))
            << said;
        EXPECT_FALSE(Exists(m_data + L"install.log"));
    }
}
