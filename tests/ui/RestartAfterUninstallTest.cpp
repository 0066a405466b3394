// The restart after an uninstall, end to end against a copy of the built
// distribution: the system deletes what is pending by path at the boot and
// follows every link on the way (Wine's "wineboot -r" as well), so nothing
// the program left pending may lie below a folder that an ordinary user
// could make again before then.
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

#include <algorithm>
#include <string>
#include <vector>

using nvtest::LowerPath;
using nvtest::Narrow;
using nvtest::Widen;
using nvtest::Seen;

namespace {

const char kForceValue[] = "ForceInstallTessera3";
const char kForceSentence[] = "We accept full blame for a forced setup onto a board we chose.";

// A copy of the distribution, the board check passed, an install folder of
// the test's own, and a clean machine state before and after.
class RestartAfterUninstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clean();
        ASSERT_TRUE(uitest::RestartComService());
        ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), m_dist));
        SetValue(kForceValue, kForceSentence);
        SetValue("RootPath", Narrow(m_root));
    }
    void TearDown() override
    {
        Clean();
        nvtest::RemoveTree(m_root);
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
    DWORD Run(const std::wstring& args, nvtest::MessageBoxWatcher* watcher)
    {
        return uitest::RunSetupToEnd(m_dist, args, watcher, nvtest::kHangMs);
    }

    // The names, relative to the data folder, of the pending entries below it.
    std::vector<std::wstring> NamesBelowTheDataFolder(const std::vector<nvtest::PendingRename>& list)
    {
        std::vector<std::wstring> names;
        const std::wstring folder = LowerPath(m_data);
        for (const auto& r : list) {
            const std::wstring source = LowerPath(r.source);
            if (source.size() > folder.size() && source.compare(0, folder.size(), folder) == 0)
                names.push_back(r.source.substr(folder.size()));
        }
        return names;
    }

    nvtest::PendingRenamesGuard m_restoreRenames;
    nvtest::TempDir m_dir;
    const std::wstring m_dist = m_dir.Path() + L"dist\\";
    const std::wstring m_root = m_dir.Path() + L"root\\";
    const std::wstring m_data = Widen(uitest::SuiteDataFolder());  // with a trailing backslash
    const std::wstring m_maker = Widen(uitest::SpecialFolder(CSIDL_COMMON_APPDATA)) + L"NORVIK\\";
};

} // namespace

// Installed, restarted, then uninstalled from the distribution, which removes
// the data folder and NORVIK at once. An ordinary user then makes NORVIK
// again, with "Tessera III" in it a link to a folder of theirs holding files
// named like the restart lock and every entry the runs scheduled: after the
// restart they are all still there, while an entry of the test's own shows
// that the restart did carry out the list.
TEST_F(RestartAfterUninstall, FoldersMadeAgainBeforeTheRestartLoseNothing)
{
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(L"-s", &watcher));
    ASSERT_TRUE(nvtest::FileExists(m_data + L"lock"));
    std::vector<std::wstring> names = {L"lock"};
    for (const std::wstring& name : NamesBelowTheDataFolder(nvtest::ReadPendingRenames()))
        names.push_back(name);
    // The restart that the install asked for removes its lock.
    ASSERT_TRUE(nvtest::RestartPrefix());
    ASSERT_FALSE(nvtest::FileExists(m_data + L"lock"));

    ASSERT_EQ(0u, Run(L"-s -u", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    ASSERT_FALSE(nvtest::FileExists(m_maker));
    const auto pending = nvtest::ReadPendingRenames();
    const auto below = nvtest::SourcesUnder(m_maker, pending);
    EXPECT_TRUE(below.empty()) << nvtest::ListedPaths(below);
    for (const std::wstring& name : NamesBelowTheDataFolder(pending))
        names.push_back(name);

    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    // The folders made again as an ordinary user could.
    const nvtest::LinkTarget theirs(m_dir.Path() + L"theirs\\");
    for (const std::wstring& name : names)
        ASSERT_TRUE(nvtest::WriteFileBytes(theirs.path + name, "theirs")) << Narrow(name);
    ASSERT_TRUE(CreateDirectoryW(m_maker.c_str(), nullptr));
    nvtest::FolderLink link(m_data, theirs.path);
    ASSERT_TRUE(link.Made());
    ASSERT_TRUE(nvtest::FileExists(m_data + L"lock"));
    // The test's own entry, which the restart must carry out.
    const std::wstring control = m_dir.Path() + L"control.tmp";
    ASSERT_TRUE(nvtest::WriteFileBytes(control, "x"));
    ASSERT_TRUE(MoveFileExW(control.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));

    ASSERT_TRUE(nvtest::RestartPrefix());
    EXPECT_FALSE(nvtest::FileExists(control)) << "the restart did not carry out the pending list";
    EXPECT_TRUE(theirs.Intact());
    for (const std::wstring& name : names)
        EXPECT_TRUE(nvtest::FileExists(theirs.path + name)) << Narrow(name) << " was deleted at the restart";
    EXPECT_TRUE(nvtest::IsLink(m_data.substr(0, m_data.size() - 1)));
}
