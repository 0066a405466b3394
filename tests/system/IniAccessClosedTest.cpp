// A reader that is not open (never opened, or closed again) reads as a
// missing file does: every value is its default, and no read hangs.

#include "IniAccess.h"

#include "ChildCase.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 0 when both reads of `ini` give their defaults, else a code naming the read.
int ReadsDefaults(lm::IniAccessor& ini, int base)
{
    std::string text = "left over";
    ini.ReadString("Setup", "Name", "fallback", text);
    if (text != "fallback")
        return base + 1;
    ini.ReadString("Setup", "Name", nullptr, text);
    if (!text.empty())
        return base + 2;
    ini.ReadString(nullptr, nullptr, "names", text);
    if (text != "names")
        return base + 3;
    int value = 0;
    ini.ReadInt("Setup", "AppID", 7, &value);
    return value == 7 ? 0 : base + 4;
}

} // namespace

// argv[2]: an INI file whose [Setup] holds Name and AppID.
NV_CHILD_CASE(ini_read_while_closed)
{
    if (argc < 3)
        return 100;
    lm::IniAccessor never;
    if (int failed = ReadsDefaults(never, 10))
        return failed;
    const std::string path = nvtest::Narrow(argv[2]);
    lm::IniAccessor closed;
    if (!closed.Open(path.c_str()))
        return 101;
    std::string text;
    closed.ReadString("Setup", "Name", "", text);
    if (text != "Atlas")
        return 102;
    closed.Close();
    if (int failed = ReadsDefaults(closed, 20))
        return failed;
    // Open again after the reads: the reader is as good as new.
    if (!closed.Open(path.c_str()))
        return 103;
    closed.ReadString("Setup", "Name", "", text);
    return text == "Atlas" ? 0 : 104;
}

TEST(IniAccessorClosed, ReadsGiveTheDefaultsAndReturn)
{
    nvtest::TempDir dir;
    const std::wstring path = dir.Path() + L"AppSetup.ini";
    ASSERT_TRUE(nvtest::WriteFileBytes(path, "[Setup]\r\nName=Atlas\r\nAppID=3\r\n"));
    // A hang is killed and fails the test.
    const nvtest::ChildOutcome run =
        nvtest::RunChildWatched("ini_read_while_closed", L"\"" + path + L"\"");
    EXPECT_EQ(0u, run.exitCode) << (run.exitCode == STILL_ACTIVE ? "hung" : "");
}
