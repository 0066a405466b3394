// The program's requests for the next restart, in the system's own list of
// pending renames: a deletion asked for, and the deletions of a folder that
// was removed withdrawn from a list that also holds other programs' entries.
#include "RestartSchedule.h"

#include "PendingRenames.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using nvtest::Narrow;
using nvtest::PendingRename;

namespace {


// Writes the list as the system keeps it: "\??\" before each source, each
// string closed with a NUL, and one more NUL at the end unless `unclosed`.
void WritePending(const std::vector<PendingRename>& pairs, bool unclosed = false)
{
    std::wstring data;
    for (const auto& p : pairs) {
        data += p.source + L'\0';
        data += p.target + L'\0';
    }
    if (!unclosed)
        data += L'\0';
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRestartListKey, 0, KEY_SET_VALUE, &key));
    RegSetValueExW(key, kRestartListValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    RegCloseKey(key);
}

bool PendingValueExists()
{
    std::wstring data;
    return nvtest::ReadPendingRenamesRaw(&data);
}

// The pairs as they are written, prefix and all.
std::vector<PendingRename> Written(const std::vector<PendingRename>& pairs)
{
    std::vector<PendingRename> read;
    for (const auto& p : pairs)
        read.push_back({p.source.compare(0, 4, L"\\??\\") == 0 ? p.source.substr(4) : p.source,
                        p.target});
    return read;
}

std::string Listed(const std::vector<PendingRename>& pairs)
{
    std::wstring text;
    for (const auto& p : pairs)
        text += p.source + L" -> " + (p.target.empty() ? L"(deleted)" : p.target) + L"\n";
    return Narrow(text);
}

bool Same(const std::vector<PendingRename>& a, const std::vector<PendingRename>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].source != b[i].source || a[i].target != b[i].target)
            return false;
    return true;
}

} // namespace

// A removed folder takes with it every pending deletion of itself and of what
// lies in it, in any case of its letters, and nothing else: not a rename out
// of it, not a sibling whose name begins with its own, not the folder above.
TEST(RestartSchedule, WithdrawsOnlyTheDeletionsInTheRemovedFolder)
{
    nvtest::PendingRenamesGuard restoreRenames;
    const std::wstring folder = L"C:\\ProgramData\\NORVIK\\Tessera III";
    struct Entry {
        PendingRename pair;
        bool withdrawn;
    };
    const std::vector<Entry> entries = {
        {{L"\\??\\C:\\other\\first.tmp", L""}, false},
        {{L"\\??\\" + folder + L"\\lock", L""}, true},
        {{L"\\??\\c:\\programdata\\norvik\\TESSERA III\\Sub\\held.dll", L""}, true},
        {{L"\\??\\C:\\ProgramData\\NORVIK\\Tessera IIIother\\x.dat", L""}, false},
        {{L"\\??\\" + folder + L"\\moved.ini", L"\\??\\C:\\other\\moved.ini"}, false},
        {{L"\\??\\" + folder, L""}, true},
        {{L"\\??\\C:\\ProgramData\\NORVIK", L""}, false},
        {{folder + L"\\written without the prefix", L""}, true},
        {{L"\\??\\C:\\ProgramData\\NORVIK\\Tessera II", L""}, false},
        {{L"\\??\\C:\\other\\last.tmp", L""}, false},
    };
    std::vector<PendingRename> all, kept;
    for (const Entry& e : entries) {
        all.push_back(e.pair);
        if (!e.withdrawn)
            kept.push_back(e.pair);
    }
    for (const bool unclosed : {false, true}) {
        for (const std::wstring& named : {folder, folder + L"\\", std::wstring(L"c:\\PROGRAMDATA\\norvik\\tessera iii")}) {
            SCOPED_TRACE(Narrow(named) + (unclosed ? ", the list without its closing NUL" : ""));
            WritePending(all, unclosed);
            EXPECT_TRUE(WithdrawDeletionsIn(named));
            const auto left = nvtest::ReadPendingRenames();
            EXPECT_TRUE(Same(Written(kept), left)) << Listed(left);
        }
    }
}

// Letters beyond ASCII compare in either case too; when nothing else is
// pending the value goes; without any value there is nothing to do.
TEST(RestartSchedule, WithdrawingTheLastDeletionRemovesTheList)
{
    nvtest::PendingRenamesGuard restoreRenames;
    WritePending({{L"\\??\\C:\\Donn\x00E9" L"es\\lock", L""},
                  {L"\\??\\c:\\DONN\x00C9" L"ES\\\x00C4rger\\held.dll", L""}});
    EXPECT_TRUE(WithdrawDeletionsIn(L"C:\\Donn\x00E9" L"es"));
    EXPECT_FALSE(PendingValueExists());
    EXPECT_TRUE(WithdrawDeletionsIn(L"C:\\Donn\x00E9" L"es"));
    EXPECT_FALSE(PendingValueExists());
    // No folder named, or a drive's root: nothing is withdrawn.
    WritePending({{L"\\??\\C:\\x", L""}});
    for (const wchar_t* none : {L"", L"C:\\", L"C:"}) {
        EXPECT_FALSE(WithdrawDeletionsIn(none)) << Narrow(none);
        EXPECT_EQ(1u, nvtest::ReadPendingRenames().size()) << Narrow(none);
    }
}

// A deletion asked for is the system's: at the end of its list, the path as
// an object path and an empty target.
TEST(RestartSchedule, DeletionAskedForIsAppendedToTheSystemsList)
{
    nvtest::PendingRenamesGuard restoreRenames;
    nvtest::TempDir tmp;
    const std::wstring file = tmp.Path() + L"old.dll";
    ASSERT_TRUE(nvtest::WriteFileBytes(file, "x"));
    WritePending({{L"\\??\\C:\\other\\first.tmp", L""}});
    EXPECT_TRUE(DeleteAtRestart(file));
    const auto list = nvtest::ReadPendingRenames();
    ASSERT_EQ(2u, list.size()) << Listed(list);
    EXPECT_EQ(file, list[1].source);
    EXPECT_TRUE(list[1].target.empty());
    EXPECT_FALSE(DeleteAtRestart(L""));
    EXPECT_EQ(2u, nvtest::ReadPendingRenames().size());
}
