// What tells a kept copy of a file (language texts, skin images, a setup's
// log) that the file changed: presence, last write time and size, each on
// its own.
#include "FileStamp.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>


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
    ASSERT_TRUE(nvtest::GetWriteTime(path, &first));
    const lm::FileStamp written = lm::StampOf(path);
    EXPECT_TRUE(written.present);
    EXPECT_NE(absent, written);
    EXPECT_EQ(written, lm::StampOf(path)) << "an untouched file";

    // Rewritten with another size, its old write time put back.
    ASSERT_TRUE(nvtest::WriteFileBytes(path, "Hello=Bienvenue\r\n"));
    ASSERT_TRUE(nvtest::SetWriteTime(path, first));
    const lm::FileStamp longer = lm::StampOf(path);
    EXPECT_NE(written, longer);

    // The same size, another time; and the size in its high part.
    ASSERT_TRUE(nvtest::SetWriteTime(path, nvtest::SecondsLater(first, 10)));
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
