// A destination the user picks is checked as the install root of the start
// is: a name the code page cannot hold is refused; a link on its path (real
// host links, which the prefix shows as reparse points) is the
// administrator's own choice and is used. And what the refusal says: the
// folder, why, and exactly the link.
#include "FolderCheck.h"

#include "FolderLink.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

using nvtest::Narrow;

namespace {

const wchar_t kSuiteKey[] = L"SOFTWARE\\NORVIK\\TESSERA_II";

// The install root that the start reads: the suite key's "RootPath", for the
// life of the object.
class RootPathValue {
public:
    explicit RootPathValue(const std::wstring& root)
    {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSuiteKey, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &m_key, nullptr);
        m_set = m_key && RegSetValueExW(m_key, L"RootPath", 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(root.c_str()),
                                        static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t))) ==
                             ERROR_SUCCESS;
    }
    ~RootPathValue()
    {
        if (m_key) {
            RegDeleteValueW(m_key, L"RootPath");
            RegCloseKey(m_key);
        }
    }
    RootPathValue(const RootPathValue&) = delete;
    RootPathValue& operator=(const RootPathValue&) = delete;
    bool Set() const { return m_set; }

private:
    HKEY m_key = nullptr;
    bool m_set = false;
};

} // namespace

// The start and the folder button judge an install root alike: a link at the
// first folder below the drive, further down, or at the root itself is used;
// only a name the code page cannot hold is refused, by both.
TEST(PickedInstallRoot, IsJudgedAsTheStartJudgesTheInstallRoot)
{
    nvtest::TempDir tmp;
    nvtest::TempDir elsewhere;
    const std::wstring a = tmp.Path() + L"a";
    const std::wstring b = a + L"\\b";
    const std::wstring root = b + L"\\Tessera III\\";
    const std::wstring foreign = tmp.Path() + nvtest::kForeignName + L"\\Tessera III\\";
    const struct {
        const char* name;
        std::wstring link;  // none: no link on the path
        std::wstring root;
        FolderProblem problem;
    } cases[] = {
        {"no link", L"", root, kFolderFine},
        {"a link at the first folder", a, root, kFolderFine},
        {"a link further down", b, root, kFolderFine},
        {"the root a link", root.substr(0, root.size() - 1), root, kFolderFine},
        {"a name the code page cannot hold", L"", foreign, kFolderNotInCodePage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.problem == kFolderNotInCodePage && nvtest::CodePageHolds(nvtest::kForeignName))
            continue;  // the system's code page holds every character
        nvtest::RemoveTree(a);
        if (!c.link.empty()) {
            ASSERT_TRUE(nvtest::MakeDirs(c.link.substr(0, c.link.rfind(L'\\'))));
        }
        std::optional<nvtest::FolderLink> made;
        if (!c.link.empty()) {
            made.emplace(c.link, elsewhere.Path());
            ASSERT_TRUE(made->Made());
        }

        const FolderRefusal picked = CheckPickedInstallRoot(c.root);
        EXPECT_EQ(c.problem, picked.problem);
        EXPECT_EQ(L"", picked.link);
        RootPathValue value(c.root);
        ASSERT_TRUE(value.Set());
        const FolderRefusal started = CheckSuiteFolders(nvtest::ExeDir());
        EXPECT_EQ(c.problem, started.problem);
        if (c.problem != kFolderFine) {
            EXPECT_EQ(c.root, picked.folder);
            EXPECT_EQ(c.root, started.folder);
        }
    }
}

TEST(PickedInstallRoot, ANameTheCodePageCannotHoldIsRefused)
{
    if (nvtest::CodePageHolds(nvtest::kForeignName))
        GTEST_SKIP() << "the system's code page holds every character";
    const std::wstring root = L"C:\\" + std::wstring(nvtest::kForeignName) + L"\\Tessera III\\";
    const FolderRefusal refusal = CheckPickedInstallRoot(root);
    EXPECT_EQ(kFolderNotInCodePage, refusal.problem);
    EXPECT_EQ(root, refusal.folder);
}

// Line by line: what cannot be used, why, the link alone on its line, and
// what to do; for a picked folder, to choose another.
TEST(FolderRefusalText, NamesTheFolderTheReasonAndExactlyTheLink)
{
    FolderRefusal link;
    link.problem = kFolderThroughLink;
    link.folder = L"C:\\ProgramData\\NORVIK\\Tessera III\\";
    link.link = L"C:\\ProgramData\\NORVIK";
    const std::vector<std::wstring> lines = nvtest::TextLines(FolderRefusalText(link));
    ASSERT_EQ(5u, lines.size()) << Narrow(FolderRefusalText(link));
    EXPECT_EQ(L"Setup cannot use the folder", lines[0]);
    EXPECT_EQ(link.folder, lines[1]);
    EXPECT_EQ(L"It is reached through the link", lines[2]);
    EXPECT_EQ(link.link, lines[3]);
    EXPECT_EQ(L"Setup has installed and removed nothing; remove the link and start it again.",
              lines[4]);
    EXPECT_EQ(L"Choose another folder.", nvtest::TextLines(FolderRefusalText(link, true)).back());

    FolderRefusal owner;
    owner.problem = kFolderForeignOwner;
    owner.folder = link.link + L"\\";
    const std::vector<std::wstring> said = nvtest::TextLines(FolderRefusalText(owner));
    ASSERT_EQ(4u, said.size());
    EXPECT_EQ(owner.folder, said[1]);
    EXPECT_NE(std::wstring::npos, said[2].find(L"another account")) << Narrow(said[2]);

    EXPECT_EQ(L"", FolderRefusalText(FolderRefusal()));
}
