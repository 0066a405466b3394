// What tells a kept copy of a file (language texts, skin images, a setup's
// log) that the file changed: presence, last write time and size, each on
// its own.
#include "FileStamp.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

bool WriteTime(const std::wstring& path, FILETIME* get, const FILETIME* set)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = get ? GetFileTime(file, nullptr, nullptr, get) != FALSE
                        : SetFileTime(file, nullptr, nullptr, set) != FALSE;
    CloseHandle(file);
    return ok;
}

FILETIME Later(FILETIME t, ULONGLONG seconds)
{
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    v.QuadPart += seconds * 10000000ull;
    return FILETIME{v.LowPart, v.HighPart};
}

} // namespace

TEST(FileStamp, EachOfPresenceTimeAndSizeTellsAChange)
{
    nvtest::TempDir dir;
    const std::wstring path = dir.Path() + L"texts.ini";
    const lm::FileStamp absent = lm::StampOf(path);
    EXPECT_FALSE(absent.present);
    EXPECT_EQ(absent, lm::StampOf(path));
    // A folder is no file to keep.
    EXPECT_FALSE(lm::StampOf(dir.Path() + L".").present);

    ASSERT_TRUE(nvtest::WriteFileBytes(path, "Hello=Salut\r\n"));
    FILETIME first{};
    ASSERT_TRUE(WriteTime(path, &first, nullptr));
    const lm::FileStamp written = lm::StampOf(path);
    EXPECT_TRUE(written.present);
    EXPECT_NE(absent, written);
    EXPECT_EQ(written, lm::StampOf(path)) << "an untouched file";

    // Rewritten with another size, its old write time put back.
    ASSERT_TRUE(nvtest::WriteFileBytes(path, "Hello=Bienvenue\r\n"));
    ASSERT_TRUE(WriteTime(path, nullptr, &first));
    const lm::FileStamp longer = lm::StampOf(path);
    EXPECT_NE(written, longer);

    // The same size, another time; and the size in its high part.
    const FILETIME later = Later(first, 10);
    ASSERT_TRUE(WriteTime(path, nullptr, &later));
    EXPECT_NE(longer, lm::StampOf(path));
    lm::FileStamp high = longer;
    high.sizeHigh = 1;
    EXPECT_NE(longer, high);
    lm::FileStamp highTime = longer;
    highTime.written.dwHighDateTime ^= 1;
    EXPECT_NE(longer, highTime);

    // Deleted: absent again.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_EQ(absent, lm::StampOf(path));
}
