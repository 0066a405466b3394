// The folders the program must use, end to end against a copy of the built
// distribution: a folder the system's code page cannot name, a data folder
// or maker folder that is a link (real host symbolic links, which the prefix
// shows as reparse points), one that belongs to another account, a link
// planted inside the data folder, and a copy into the data folder that fails.
#include "MainForm.h"

#include "FolderSecurity.h"

#include "ChildCase.h"
#include "DistCopy.h"
#include "FolderLink.h"
#include "MessageBoxWatcher.h"
#include "PendingRenames.h"
#include "ProgramFolder.h"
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
using nvtest::Seen;

namespace {

const char kForceValue[] = "ForceInstallTessera3";
const char kForceSentence[] = "We accept full blame for a forced setup onto a board we chose.";
const char kRefusedText[] = "Setup cannot use the folder";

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

// What a run wrote to the standard error, read as the UTF-8 it is.
std::wstring FromUtf8(const std::string& bytes)
{
    if (bytes.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return L"<not UTF-8>";
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    return text;
}

// For messages: any name, readable.
std::string Utf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n,
                            nullptr, nullptr);
    return bytes;
}

// The standard error of a refused run: exactly one line, ending with CR LF;
// its text, or what was wrong with it.
std::wstring OneLine(const std::string& said)
{
    const size_t end = said.find_first_of("\r\n");
    if (end == std::string::npos || end + 2 != said.size() || said.compare(end, 2, "\r\n") != 0)
        return L"<not one line> " + FromUtf8(said);
    return FromUtf8(said.substr(0, end));
}

// The link a refusal names: on the standard error's one line, between the
// words that introduce it and those that follow it; in a box, the line after
// the words.
const wchar_t kThroughLink[] = L"It is reached through the link";
const wchar_t kAdvice[] = L"Setup has installed and removed nothing";

std::wstring LinkInLine(const std::wstring& line)
{
    const size_t from = line.find(std::wstring(kThroughLink) + L" ");
    const size_t to = line.find(std::wstring(L" ") + kAdvice);
    if (from == std::wstring::npos || to == std::wstring::npos || to < from)
        return L"<no link named> " + line;
    const size_t at = from + wcslen(kThroughLink) + 1;
    return line.substr(at, to - at);
}

std::wstring LinkInBox(const std::wstring& text)
{
    const std::vector<std::wstring> lines = nvtest::TextLines(text);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == kThroughLink)
            return lines[i + 1];
    return L"<no link named> " + text;
}

bool IsEmptyFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            empty = false;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return empty;
}

// A copy of the distribution, the board check passed, an install folder of
// the test's own, and a clean machine state before and after.
class SuiteFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dist = m_dir.Path() + L"dist\\";
        m_root = m_dir.PathA() + "root\\";
        m_data = Widen(uitest::SuiteDataFolder());
        m_maker = Widen(uitest::SpecialFolder(CSIDL_COMMON_APPDATA)) + L"NORVIK\\";
        // Only now does the clean know the maker folder that an earlier case
        // may have left.
        Clean();
        ASSERT_TRUE(uitest::RestartComService());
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
        EXPECT_FALSE(nvtest::FileExists(m_data + L"lock"));
        EXPECT_FALSE(nvtest::FileExists(m_data + L"Setup.exe"));
        EXPECT_FALSE(nvtest::FileExists(Widen(uitest::SuiteStartMenuFolder())));
        for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"})
            EXPECT_FALSE(nvtest::FileExists(dist + app + L"\\AppSetup\\SetupStub.log")) << Narrow(app);
    }

    nvtest::TempDir m_dir;
    std::wstring m_dist;
    std::string m_root;
    std::wstring m_data;   // with a trailing backslash
    std::wstring m_maker;  // with a trailing backslash
};

} // namespace

// Started from a folder, or installing into one, that the code page cannot
// name: refused before anything is done, in the log (silent) or a box.
TEST_F(SuiteFolders, FolderTheCodePageCannotNameIsRefusedBeforeAnythingIsDone)
{
    if (nvtest::CodePageHolds(nvtest::kForeignName))
        GTEST_SKIP() << "the system's code page holds every character";
    const std::wstring foreign = m_dir.Path() + nvtest::kForeignName + L"\\";
    ASSERT_TRUE(uitest::CopyTree(m_dist, foreign));
    struct Case {
        const char* name;
        std::wstring dist;
        std::wstring root;
    };
    const std::vector<Case> cases = {
        {"program folder", foreign, Widen(m_root)},
        {"install root", m_dist, m_dir.Path() + nvtest::kForeignName + L"\\root\\"},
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
    EXPECT_FALSE(nvtest::FileExists(Widen(uitest::SuiteStartMenuFolder() + "Uninstall Tessera 3.lnk")));
    EXPECT_TRUE(nvtest::FileExists(Widen(m_root) + L"Lumen\\AppSetup\\AppSetup.ini"));
    const std::string log = ReadText(m_data + L"install.log");
    EXPECT_NE(std::string::npos, log.find("Setup could not copy itself")) << log;
}

// A link named "lock" in the data folder that points where nothing is yet
// (Wine shows such a link as nothing at all, yet a write to its name creates
// the file behind it): the run's restart lock creates nothing behind it.
TEST_F(SuiteFolders, DanglingLinkNamedLockCreatesNothingBehindIt)
{
    nvtest::TempDir tmp;
    const std::wstring victim = tmp.Path() + L"victim.txt";
    const std::wstring lock = m_data + L"lock";
    ASSERT_TRUE(nvtest::MakeDirs(m_data));
    ASSERT_TRUE(nvtest::WriteFileBytes(victim, ""));
    ASSERT_TRUE(nvtest::MakeFileLink(lock, victim));
    ASSERT_TRUE(DeleteFileW(victim.c_str()));
    ASSERT_FALSE(nvtest::FileExists(lock));

    nvtest::MessageBoxWatcher watcher(0);
    EXPECT_EQ(0u, Run(m_dist, L"-s", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    EXPECT_FALSE(nvtest::FileExists(victim));

    // Seen again once its target is there, and so removed as a link.
    ASSERT_TRUE(nvtest::WriteFileBytes(victim, ""));
    EXPECT_TRUE(nvtest::RemoveFileLink(lock));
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
                const std::wstring said = OneLine(ReadText(err));
                EXPECT_EQ(0u, said.find(L"Error: " + Widen(kRefusedText))) << Narrow(said);
                // Exactly the link, not the data folder below it.
                EXPECT_EQ(nvtest::ComparablePath(link), nvtest::ComparablePath(LinkInLine(said)))
                    << Narrow(said);
            }
        }
        EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
        // As the program list starts it, in window mode: the box names the
        // data folder and the link.
        EXPECT_EQ(0u, Run(m_data, L"-u", &watcher));
        const auto boxes = watcher.Boxes();
        ASSERT_EQ(1u, boxes.size()) << Seen(boxes);
        EXPECT_NE(std::wstring::npos, boxes[0].text.find(m_data)) << Seen(boxes);
        EXPECT_EQ(nvtest::ComparablePath(link), nvtest::ComparablePath(LinkInBox(boxes[0].text)))
            << Seen(boxes);

        EXPECT_TRUE(planted.Intact());
        EXPECT_TRUE(nvtest::FileExists(planted.path + L"Setup.exe"));
        for (const wchar_t* written : {L"lock", L"install.log"})
            EXPECT_FALSE(nvtest::FileExists(planted.path + written)) << Narrow(written);
        EXPECT_FALSE(KeyExists(uitest::kUninstallEntryPath));
        const auto pending = nvtest::SourcesUnder(linkTarget, nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()));
        EXPECT_TRUE(pending.empty()) << nvtest::ListedPaths(pending);
    }
}

// A link planted inside the data folder of an installed suite (by a user,
// while an earlier version left the folder open to them): the next install,
// and the uninstall started from the data folder, remove the link itself
// before anything else where the system can; where it cannot (Wine), the
// run is refused and names it. Nothing behind it is copied, walked or
// scheduled.
TEST_F(SuiteFolders, LinkInsideTheDataFolderIsNeitherCopiedThroughNorWalked)
{
    nvtest::PendingRenamesGuard restoreRenames;
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(m_dist, L"-s", &watcher));
    ASSERT_TRUE(nvtest::FileExists(m_data + L"Setup.exe"));
    DeleteFileW((m_data + L"lock").c_str());  // the restart the install asked for

    nvtest::TempDir tmp;
    const Planted planted(tmp.Path() + L"planted\\", std::wstring());
    const std::wstring link = m_data + L"LangFiles\\Planted";
    nvtest::FolderLink made(link, planted.path);
    ASSERT_TRUE(made.Made());
    const auto before = nvtest::ReadPendingRenames();
    const std::wstring err = tmp.Path() + L"stderr.txt";

    for (const bool fromData : {false, true}) {
        SCOPED_TRACE(fromData ? "uninstall from the data folder" : "install");
        const DWORD code = Run(fromData ? m_data : m_dist, fromData ? L"-s -u" : L"-s", &watcher, err);
        DeleteFileW((m_data + L"lock").c_str());
        if (nvtest::FileExists(link)) {
            EXPECT_EQ(9u, code);
            const std::wstring said = OneLine(ReadText(err));
            EXPECT_EQ(0u, said.find(L"Error: " + Widen(kRefusedText) + L" " + m_data + L" "))
                << Narrow(said);
            EXPECT_NE(std::wstring::npos, nvtest::LowerPath(said).find(nvtest::LowerPath(link)))
                << Narrow(said);
        } else {
            EXPECT_EQ(0u, code);
        }
        EXPECT_TRUE(planted.Intact());
        EXPECT_TRUE(nvtest::FilesIn(planted.path, L"*.ini").empty());
        EXPECT_TRUE(nvtest::FilesIn(planted.path, L"*.exe").empty());
        const auto pending = nvtest::SourcesUnder(
            planted.path, nvtest::AddedPendingRenames(before, nvtest::ReadPendingRenames()));
        EXPECT_TRUE(pending.empty()) << nvtest::ListedPaths(pending);
    }
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
}

// A link at the maker folder to an empty folder: no "Tessera III", lock or
// log appears behind it, whichever run is started, and the refusal names
// the link itself.
TEST_F(SuiteFolders, LinkAtTheMakerFolderToAnEmptyFolderGetsNothingBehindIt)
{
    nvtest::TempDir tmp;
    const std::wstring target = tmp.Path() + L"empty\\";
    ASSERT_TRUE(nvtest::MakeDirs(target));
    nvtest::FolderLink made(m_maker, target);
    ASSERT_TRUE(made.Made());
    const std::wstring err = tmp.Path() + L"stderr.txt";
    nvtest::MessageBoxWatcher watcher(0);
    for (const wchar_t* args : {L"-s", L"-s -u", L"-s -a"}) {
        SCOPED_TRACE(Narrow(args));
        EXPECT_EQ(9u, Run(m_dist, args, &watcher, err));
        const std::wstring said = OneLine(ReadText(err));
        EXPECT_EQ(nvtest::ComparablePath(m_maker), nvtest::ComparablePath(LinkInLine(said)))
            << Narrow(said);
        EXPECT_TRUE(IsEmptyFolder(target));
    }
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    EXPECT_EQ(0u, Run(m_dist, L"-u", &watcher));
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size()) << Seen(boxes);
    EXPECT_EQ(nvtest::ComparablePath(m_maker), nvtest::ComparablePath(LinkInBox(boxes[0].text)))
        << Seen(boxes);
    EXPECT_TRUE(IsEmptyFolder(target));
    ExpectNothingDone(m_dist);
}

namespace {

const wchar_t kUserShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t kCommonAppData[] = L"Common AppData";

// The machine's common application-data folder moved to another folder, as
// an administrator can move it, through the shell's own setting; put back as
// it was at the end, whatever the test's outcome.
class CommonAppDataMoved {
public:
    explicit CommonAppDataMoved(const std::wstring& folder)
    {
        for (Saved& saved : m_saved) {
            saved.had = Read(saved.key, &saved.type, &saved.data);
        }
        m_bMade = Write(kUserShellFolders, REG_EXPAND_SZ, folder) &&
                  Write(kShellFolders, REG_SZ, folder);
    }
    ~CommonAppDataMoved()
    {
        for (const Saved& saved : m_saved) {
            HKEY key;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, saved.key, 0, KEY_SET_VALUE, &key) !=
                ERROR_SUCCESS)
                continue;
            if (saved.had)
                RegSetValueExW(key, kCommonAppData, 0, saved.type,
                               reinterpret_cast<const BYTE*>(saved.data.data()),
                               static_cast<DWORD>(saved.data.size()));
            else
                RegDeleteValueW(key, kCommonAppData);
            RegCloseKey(key);
        }
    }
    CommonAppDataMoved(const CommonAppDataMoved&) = delete;
    CommonAppDataMoved& operator=(const CommonAppDataMoved&) = delete;
    bool Made() const { return m_bMade; }

private:
    struct Saved {
        const wchar_t* key;
        bool had = false;
        DWORD type = 0;
        std::string data;
    };
    static bool Read(const wchar_t* path, DWORD* type, std::string* data)
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        bool ok = RegQueryValueExW(key, kCommonAppData, nullptr, type, nullptr, &size) ==
                  ERROR_SUCCESS;
        data->assign(size, '\0');
        if (ok && size)
            ok = RegQueryValueExW(key, kCommonAppData, nullptr, type,
                                  reinterpret_cast<BYTE*>(&(*data)[0]), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    static bool Write(const wchar_t* path, DWORD type, const std::wstring& value)
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return false;
        const bool ok = RegSetValueExW(key, kCommonAppData, 0, type,
                                       reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
                        ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }

    Saved m_saved[2] = {{kUserShellFolders}, {kShellFolders}};
    bool m_bMade = false;
};

} // namespace

// The common application-data folder under a name the code page cannot
// hold: the data folder is refused before anything is written. With the log
// refused, the silent run says so on the standard error: one line, in UTF-8,
// so the name reaches the reader as it is.
TEST_F(SuiteFolders, DataFolderTheCodePageCannotNameIsRefusedOnTheStandardError)
{
    if (nvtest::CodePageHolds(nvtest::kForeignName))
        GTEST_SKIP() << "the system's code page holds every character";
    const std::wstring common = m_dir.Path() + nvtest::kForeignName;
    ASSERT_TRUE(nvtest::MakeDirs(common));
    const std::wstring data = common + L"\\NORVIK\\Tessera III\\";
    const std::wstring err = m_dir.Path() + L"stderr.txt";
    nvtest::MessageBoxWatcher watcher(0);
    {
        CommonAppDataMoved moved(common);
        ASSERT_TRUE(moved.Made());
        for (const wchar_t* args : {L"-s", L"-s -u"}) {
            SCOPED_TRACE(Narrow(args));
            EXPECT_EQ(9u, Run(m_dist, args, &watcher, err));
            const std::wstring said = OneLine(ReadText(err));
            EXPECT_EQ(0u, said.find(L"Error: " + Widen(kRefusedText) + L" " + data + L" "))
                << Utf8(said);
        }
        EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
        EXPECT_EQ(0u, Run(m_dist, L"", &watcher));
    }
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size()) << Seen(boxes);
    EXPECT_EQ(data, nvtest::TextLines(boxes[0].text).at(1)) << Utf8(boxes[0].text);
    EXPECT_TRUE(IsEmptyFolder(common + L"\\"));
    EXPECT_FALSE(nvtest::FileExists(m_data + L"install.log"));
    ExpectNothingDone(m_dist);
}

namespace {

const wchar_t kForeignFolderVar[] = L"NV_FOREIGN_FOLDER";
const wchar_t kForeignShownVar[] = L"NV_FOREIGN_SHOWN";
// An ordinary user's account.
const wchar_t kOrdinaryUser[] = L"O:S-1-5-21-1004336348-1177238915-682003330-1001";
// The Administrators' folder with ProgramData's own rights: every user may
// add to it.
const wchar_t kOpenToUsers[] =
    L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)(A;OICI;0x1200a9;;;BU)"
    L"(A;CI;0x100116;;;BU)";

std::wstring (*g_realOwner)(HANDLE) = nullptr;

// The program's start (and its silent run), with the owners and rights of
// files and folders shown through the program's seam by `shown`, which
// falls back on the real ones: Wine shows every file as the running
// account's.
int StartWithOwnersShownBy(std::wstring (*shown)(HANDLE))
{
    g_realOwner = FolderSecuritySystem().readSecurity;
    FolderSecuritySystem().readSecurity = shown;
    Application->Initialize();
    Application->CreateForm(MainForm);
    return 0;
}

// The folder the test names belongs to an ordinary user; the others are
// shown as they are.
std::wstring ForeignOwnerOf(HANDLE folder)
{
    wchar_t named[1024] = {};
    GetEnvironmentVariableW(kForeignFolderVar, named, 1024);
    wchar_t shown[1024] = {};
    GetEnvironmentVariableW(kForeignShownVar, shown, 1024);
    if (nvtest::ComparablePathOf(folder) == nvtest::ComparablePath(named))
        return *shown ? std::wstring(shown) : std::wstring(kOrdinaryUser) + L"D:(A;OICI;FA;;;WD)";
    return g_realOwner(folder);
}

} // namespace

// The program's start, with the owner of one folder shown through the
// program's seam (Wine shows every file as the running account's).
NV_CHILD_CASE(start_with_a_folder_of_another_account)
{
    return StartWithOwnersShownBy(&ForeignOwnerOf);
}

// The maker folder or the data folder of an ordinary user, or a maker
// folder whose rights let ordinary users add to it (either could swap the
// Setup.exe that the program list starts elevated): every start is refused before anything is done, and the refusal names the folder and
// says why; the silent one on the standard error, since the log lies inside.
TEST_F(SuiteFolders, FolderOfAnotherAccountRefusesTheStart)
{
    uitest::ProgramFolder program;
    ASSERT_TRUE(program.Ready());
    ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), program.Path()));
    const std::wstring err = m_dir.Path() + L"stderr.txt";
    const struct {
        bool dataFolder;
        const wchar_t* shown;  // empty: an ordinary user's
        const wchar_t* why;
    } cases[] = {
        {false, L"", L"another account"},
        {true, L"", L"another account"},
        {false, kOpenToUsers, L"rights let other accounts"},
    };
    for (const auto& c : cases) {
        const bool dataFolder = c.dataFolder;
        const std::wstring& foreign = dataFolder ? m_data : m_maker;
        SCOPED_TRACE(Narrow(foreign + c.shown));
        SetEnvironmentVariableW(kForeignShownVar, c.shown);
        Clean();
        SetValue(kForceValue, kForceSentence);
        SetValue("RootPath", m_root);
        ASSERT_TRUE(nvtest::MakeDirs(dataFolder ? m_data : m_maker));
        SetEnvironmentVariableW(kForeignFolderVar, foreign.c_str());

        nvtest::MessageBoxWatcher watcher(0);
        for (const wchar_t* args : {L"-s", L"-s -u"}) {
            EXPECT_EQ(9u, program.RunChild("start_with_a_folder_of_another_account", args,
                                           nvtest::kHangMs, &watcher, err));
            const std::wstring said = OneLine(ReadText(err));
            EXPECT_EQ(0u, said.find(L"Error: " + Widen(kRefusedText) + L" " + foreign + L" "))
                << Narrow(said);
            EXPECT_NE(std::wstring::npos, said.find(c.why)) << Narrow(said);
        }
        EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
        EXPECT_EQ(0u, program.RunChild("start_with_a_folder_of_another_account", L"", nvtest::kHangMs,
                                       &watcher));
        const auto boxes = watcher.Boxes();
        ASSERT_EQ(1u, boxes.size()) << Seen(boxes);
        EXPECT_EQ(L"Error", boxes[0].caption);
        EXPECT_EQ(foreign, nvtest::TextLines(boxes[0].text).at(1)) << Seen(boxes);

        // Nothing made, written or registered.
        EXPECT_EQ(dataFolder, nvtest::FileExists(m_data));
        if (dataFolder) {
            EXPECT_TRUE(IsEmptyFolder(m_data));
        }
        EXPECT_FALSE(SuiteValueExists("ExeName"));
        EXPECT_FALSE(KeyExists(uitest::kUninstallEntryPath));
    }
    SetEnvironmentVariableW(kForeignFolderVar, nullptr);
    SetEnvironmentVariableW(kForeignShownVar, nullptr);
}

// The refusal is said in the language that version.ini names.
TEST_F(SuiteFolders, RefusalSpeaksTheLanguageOfTheDistribution)
{
    nvtest::TempDir tmp;
    ASSERT_TRUE(nvtest::MakeDirs(m_maker));
    nvtest::FolderLink made(m_data, tmp.Path());
    ASSERT_TRUE(made.Made());
    const std::wstring err = tmp.Path() + L"stderr.txt";
    const struct {
        const char* langId;
        const wchar_t* error;
        const wchar_t* refused;
        const wchar_t* through;
        const wchar_t* advice;  // how the last line begins
    } cases[] = {
        {"0407", L"Fehler", L"Setup kann diesen Ordner nicht verwenden:",
         L"Er wird \x00FC" L"ber diesen Link erreicht:",
         L"Setup hat nichts installiert und nichts entfernt. "},
        {"040C", L"Erreur", L"Le programme d'installation ne peut pas utiliser le dossier",
         L"Il est atteint par le lien",
         L"Le programme d'installation n'a rien install\x00E9 ni supprim\x00E9 ; "},
    };
    nvtest::MessageBoxWatcher watcher(0);
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langId);
        ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + L"version.ini",
                                           std::string("[common]\r\nversion=3.0.0.1\r\nlangid=") +
                                               c.langId + "\r\n"));
        EXPECT_EQ(9u, Run(m_dist, L"-s", &watcher, err));
        const std::wstring said = OneLine(ReadText(err));
        EXPECT_EQ(0u, said.find(std::wstring(c.error) + L": " + c.refused + L" " + m_data + L" " +
                                c.through + L" "))
            << Narrow(said);
        EXPECT_EQ(0u, Run(m_dist, L"", &watcher));
        const auto boxes = watcher.Boxes();
        ASSERT_EQ(seen + 1, boxes.size()) << Seen(boxes);
        EXPECT_EQ(c.error, boxes[seen].caption);
        const std::vector<std::wstring> lines = nvtest::TextLines(boxes[seen].text);
        ASSERT_EQ(5u, lines.size()) << Seen(boxes);
        EXPECT_EQ(c.refused, lines[0]);
        EXPECT_EQ(c.through, lines[2]);
        EXPECT_EQ(0u, lines[4].find(c.advice)) << Seen(boxes);
        seen = boxes.size();
    }
}

namespace {

const wchar_t kForeignAfterVar[] = L"NV_FOREIGN_AFTER";

// The data folder belongs to an ordinary user from the moment every file
// the test names (one a line) exists; until then it is shown as it is.
std::wstring DataFolderTurnsForeign(HANDLE folder)
{
    wchar_t named[4096] = {};
    GetEnvironmentVariableW(kForeignAfterVar, named, 4096);
    const std::wstring data = nvtest::ComparablePath(Widen(uitest::SuiteDataFolder()));
    bool turned = nvtest::ComparablePathOf(folder) == data;
    for (const std::wstring& file : nvtest::TextLines(std::wstring(named)))
        turned = turned && nvtest::FileExists(file);
    return turned ? std::wstring(kOrdinaryUser) + L"D:(A;OICI;FA;;;WD)" : g_realOwner(folder);
}

} // namespace

NV_CHILD_CASE(run_whose_data_folder_turns_foreign)
{
    return StartWithOwnersShownBy(&DataFolderTurnsForeign);
}

// The data folder passes the start's check and then becomes an ordinary
// user's: right after the run's lock, or after every setup has run and
// before the copy. From that moment nothing is run for it, copied or
// written into it or registered; the run ends with exit 9 and the refusal
// on the standard error.
TEST_F(SuiteFolders, DataFolderThatTurnsForeignDuringTheRunStopsIt)
{
    uitest::ProgramFolder program;
    ASSERT_TRUE(program.Ready());
    ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), program.Path()));
    const std::wstring err = m_dir.Path() + L"stderr.txt";
    std::wstring everySetupRan;
    for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"})
        everySetupRan += (everySetupRan.empty() ? L"" : L"\n") + program.Path() + app +
                         L"\\AppSetup\\SetupStub.log";
    const struct {
        const char* name;
        std::wstring after;
        bool setupsRan;
    } cases[] = {
        {"right after the lock", m_data + L"lock", false},
        {"before the copy", everySetupRan, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        SetValue(kForceValue, kForceSentence);
        SetValue("RootPath", m_root);
        for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"})
            DeleteFileW((program.Path() + app + L"\\AppSetup\\SetupStub.log").c_str());
        SetEnvironmentVariableW(kForeignAfterVar, c.after.c_str());

        nvtest::MessageBoxWatcher watcher(0);
        EXPECT_EQ(9u, program.RunChild("run_whose_data_folder_turns_foreign", L"-s -a",
                                       nvtest::kHangMs, &watcher, err));
        const std::wstring said = OneLine(ReadText(err));
        EXPECT_EQ(0u, said.find(L"Error: " + Widen(kRefusedText) + L" " + m_data + L" "))
            << Narrow(said);
        EXPECT_NE(std::wstring::npos, said.find(L"another account")) << Narrow(said);
        EXPECT_NE(std::wstring::npos, said.find(L"Setup stopped the run here;")) << Narrow(said);
        EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());

        EXPECT_FALSE(nvtest::FileExists(m_data + L"Setup.exe"));
        EXPECT_FALSE(KeyExists(uitest::kUninstallEntryPath));
        EXPECT_FALSE(nvtest::FileExists(Widen(uitest::SuiteStartMenuFolder())));
        EXPECT_EQ(std::string::npos, ReadText(m_data + L"install.log").find("[Tessera 3 Setup]"));
        for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"})
            EXPECT_EQ(c.setupsRan,
                      nvtest::FileExists(program.Path() + app + L"\\AppSetup\\SetupStub.log"))
                << Narrow(app);
    }
    SetEnvironmentVariableW(kForeignAfterVar, nullptr);
}

namespace {

// Every entry whose name starts with "planted" belongs to an ordinary user.
std::wstring PlantedIsForeign(HANDLE entry)
{
    const std::wstring path = nvtest::ComparablePathOf(entry);
    const size_t name = path.find_last_of(L'\\');
    if (name != std::wstring::npos && path.compare(name + 1, 7, L"planted") == 0)
        return std::wstring(kOrdinaryUser) + L"D:(A;OICI;FA;;;WD)";
    return g_realOwner(entry);
}

} // namespace

NV_CHILD_CASE(start_with_planted_entries)
{
    return StartWithOwnersShownBy(&PlantedIsForeign);
}

// What an ordinary user added to the data folder of an installed suite is
// removed at the next start, before the start-up programs run, and the log
// says what went; the run goes on.
TEST_F(SuiteFolders, EntriesOfAnotherAccountInTheDataFolderGoAtTheStart)
{
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(m_dist, L"-s", &watcher));
    DeleteFileW((m_data + L"lock").c_str());  // the restart the install asked for
    const std::wstring library = m_data + L"DrvResource\\QRTP\\planted.dll";
    const std::wstring folder = m_data + L"ImageResource\\planted\\";
    ASSERT_TRUE(nvtest::WriteFileBytes(library, "MZ"));
    ASSERT_TRUE(nvtest::MakeDirs(folder));
    ASSERT_TRUE(nvtest::WriteFileBytes(folder + L"setup_back.png", "png"));

    uitest::ProgramFolder program;
    ASSERT_TRUE(program.Ready());
    ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), program.Path()));
    EXPECT_EQ(0u, program.RunChild("start_with_planted_entries", L"-s", nvtest::kHangMs, &watcher));
    EXPECT_TRUE(watcher.Boxes().empty()) << Seen(watcher.Boxes());
    EXPECT_FALSE(nvtest::FileExists(library));
    EXPECT_FALSE(nvtest::FileExists(folder));
    EXPECT_TRUE(nvtest::FileExists(m_data + L"DrvResource\\QRTP\\qrIns.exe"));
    const std::string log = ReadText(m_data + L"install.log");
    EXPECT_NE(std::string::npos, log.find(Narrow(library))) << log;
    EXPECT_NE(std::string::npos, log.find(Narrow(folder.substr(0, folder.size() - 1)))) << log;
}
