/*
 * Tests how INI values are read: through IniAccessor with its growing buffer, through the wide
 * functions, and by LastIniTextValue from text already in memory. The file tests write a small INI
 * file into a temporary folder and read it back, comparing the values and, for IniAccessor, the
 * buffer size. Conversions from narrow to wide text are covered too. Two cases run in child
 * processes: one ends in an assertion, the other uses up most of the address space.
 */
#include "IniAccess.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class IniAccessorTest : public testing::Test {
protected:
    std::string Write(const std::string& body)
    {
        // The file name is fixed, so a second call in the same test replaces the first file.
        std::wstring path = m_dir.Path() + L"test.ini";
        EXPECT_TRUE(nvtest::WriteFileBytes(path, body));
        return nvtest::Narrow(path);
    }
    nvtest::TempDir m_dir;
};

TEST_F(IniAccessorTest, ReadStringGrowsTheBufferOnlyWhenTheValueIsCut)
{
    // The buffer starts at 128 and doubles until the value is no longer cut. A value of 126
    // characters fits, while 127, which with its NUL would fill the buffer exactly, already counts
    // as cut and leads to 256. In the same way 254 stays at 256, 255 needs 512, and 3000 ends at
    // 4096.
    struct Case {
        size_t length;
        DWORD bufferAfter;
    } cases[] = {{0, 128}, {126, 128}, {127, 256}, {200, 256}, {254, 256}, {255, 512}, {3000, 4096}};
    std::string body = "[Setup]\n";
    for (const Case& c : cases)
        body += "v" + std::to_string(c.length) + "=" + std::string(c.length, 'x') + "\n";
    const std::string path = Write(body);

    for (const Case& c : cases) {
        // A new reader for each case, because a buffer that has grown would hide the growth of the
        // next.
        lm::IniAccessor ini;
        ASSERT_TRUE(ini.Open(path.c_str()));
        EXPECT_EQ(128u, ini.BufferSize());
        std::string out;
        ini.ReadString("Setup", ("v" + std::to_string(c.length)).c_str(), "", out);
        EXPECT_EQ(std::string(c.length, 'x'), out) << c.length;
        EXPECT_EQ(c.bufferAfter, ini.BufferSize()) << c.length;
    }
}

TEST_F(IniAccessorTest, DefaultsForMissingKeySectionAndFile)
{
    const std::string path = Write("[Setup]\nName=Atlas\nReboot=2\nAppID=abc\n");
    lm::IniAccessor ini;
    ASSERT_TRUE(ini.Open(path.c_str()));
    std::string s;
    ini.ReadString("Setup", "Name", "none", s);
    EXPECT_EQ("Atlas", s);
    ini.ReadString("Setup", "Missing", "none", s);
    EXPECT_EQ("none", s);
    ini.ReadString("Other", "Name", "none", s);
    EXPECT_EQ("none", s);

    int n = -1;
    ini.ReadInt("Setup", "Reboot", 0, &n);
    EXPECT_EQ(2, n);
    ini.ReadInt("Setup", "Missing", 5, &n);
    EXPECT_EQ(5, n);
    ini.ReadInt("Setup", "AppID", 7, &n);
    EXPECT_EQ(0, n); // not a number: what the system makes of it
    ini.Close();
    EXPECT_FALSE(ini.IsOpen());
    // Close gives up the buffer as well, so its size drops to 0 rather than back to 128.
    EXPECT_EQ(0u, ini.BufferSize());

    lm::IniAccessor missing;
    // Open succeeds for a file that does not exist; its absence shows only in the defaults that
    // the reads return.
    ASSERT_TRUE(missing.Open((m_dir.PathA() + "absent.ini").c_str()));
    missing.ReadString("Setup", "Name", "none", s);
    EXPECT_EQ("none", s);
    missing.ReadInt("Setup", "Size", 3, &n);
    EXPECT_EQ(3, n);
    missing.Close();
    // Neither opening nor reading may create the file.
    EXPECT_FALSE(nvtest::FileExists(m_dir.Path() + L"absent.ini"));
}

TEST_F(IniAccessorTest, NullKeyListsNamesAndGivesTheFirst)
{
    // 20 names of 10 characters: the list overflows the first 128 bytes.
    std::string body = "[Languages]\n";
    for (int i = 0; i < 20; ++i)
        body += "name" + std::to_string(100000 + i) + "=x\n";
    const std::string path = Write(body);
    lm::IniAccessor ini;
    ASSERT_TRUE(ini.Open(path.c_str()));
    std::string out;
    // The names come back as a list separated by NULs, of which the result keeps only the first.
    // The whole list takes 20 * 11 + 1 = 221 characters, so one doubling to 256 is enough.
    ini.ReadString("Languages", nullptr, "", out);
    EXPECT_EQ("name100000", out);
    EXPECT_EQ(256u, ini.BufferSize());
}

TEST_F(IniAccessorTest, WideReadIsCutAt4095Characters)
{
    // 5000 characters are more than the limit, which leaves 4095 and a NUL in 4096. The short key
    // after it shows that the cut does not affect other values.
    const std::string path = Write("[Translations]\nLong=" + std::string(5000, 'y') +
                                   "\nShort=Install\n");
    const std::wstring wpath = nvtest::Widen(path);
    std::wstring out;
    ReadIniStringW(wpath, L"Translations", L"Long", L"", out);
    EXPECT_EQ(std::wstring(4095, L'y'), out);
    ReadIniStringW(wpath, L"Translations", L"Short", L"", out);
    EXPECT_EQ(L"Install", out);
    ReadIniStringW(wpath, L"Translations", L"Missing", L"Missing", out);
    EXPECT_EQ(L"Missing", out);
}

TEST(TextConversion, EmptyAndNullInputs)
{
    EXPECT_EQ(L"", NarrowToWide(""));
    EXPECT_EQ(L"C:\\Program Files\\", NarrowToWide("C:\\Program Files\\"));
    EXPECT_EQ(L"ab", NarrowToWide(std::string("ab\0cd", 5))); // up to the first NUL

    // A null input gives a null buffer, while an empty text gives a real one. Length counts the
    // terminator: 1 for the empty text and 2 for "x".
    lm::AnsiToUnicode none(nullptr);
    EXPECT_EQ(nullptr, none.Buffer());
    lm::AnsiToUnicode empty("");
    ASSERT_NE(nullptr, empty.Buffer());
    EXPECT_EQ(std::wstring(L""), empty.Buffer());
    EXPECT_EQ(1, empty.Length());
    lm::AnsiToUnicode one("x");
    ASSERT_NE(nullptr, one.Buffer());
    EXPECT_EQ(std::wstring(L"x"), one.Buffer());
    EXPECT_EQ(2, one.Length());
}

// A text so long that its UTF-16 copy cannot fit the 32-bit address space
// beside it: the conversion must throw the long 0x8007000E.
NV_CHILD_CASE(convert_too_large)
{
    // The text takes 720 MB and its UTF-16 copy twice that, 1440 MB. The sum of 2160 MB is over
    // the 2 GB a 32-bit process has by default.
    const SIZE_T n = 720u * 1024u * 1024u;
    char* text = static_cast<char*>(VirtualAlloc(nullptr, n + 1, MEM_COMMIT, PAGE_READWRITE));
    if (!text)
        return 10; // could not even make the input
    memset(text, 'a', n);
    text[n] = '\0';
    // Each outcome has its own exit code: 11 when nothing is thrown, 12 for a long of another
    // value, 13 for another type. A handler for long matches only that exact type, so an unsigned
    // value would end in the last one.
    try {
        lm::AnsiToUnicode conv(text);
        return 11;
    } catch (long code) {
        return code == static_cast<long>(0x8007000EUL) ? 0 : 12;
    } catch (...) {
        return 13;
    }
}

TEST(TextConversion, FailedAllocationThrowsOutOfMemory)
{
    nvtest::ChildProcess child;
    ASSERT_TRUE(child.Start("convert_too_large"));
    EXPECT_EQ(0u, child.Wait());
}

NV_CHILD_CASE(ini_open_twice)
{
    lm::IniAccessor ini;
    // The file need not exist, since Open accepts a missing one; the second call is the one that
    // must assert.
    ini.Open("C:\\a.ini");
    ini.Open("C:\\b.ini");
    return 0;
}

TEST(IniAccessorOrder, OpenOnOpenReaderFailsTheAssertion)
{
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("ini_open_twice");
    EXPECT_EQ(3u, run.exitCode);
    const auto& boxes = run.boxes;
    ASSERT_EQ(1u, boxes.size());
    // A find result of 0 means that the text starts this way; the position after the file name is
    // left open.
    EXPECT_EQ(0u, boxes[0].text.find(
                      L"Assertion failed: !IsOpen(), file NvComponent/src/system/IniAccess.cpp"));
}

} // namespace

// A log that programs append to holds a section more than once; the newest
// value, the last one written, is the one that counts.
TEST(IniText, LastValueOfTheKeyInSectionsOfTheName)
{
    struct Case {
        const char* text;
        bool found;
        const char* value;
        const char* what;
    } cases[] = {
        {"[ResponseResult]\r\nResultCode=0\r\n", true, "0", "one section"},
        {"[ResponseResult]\nResultCode=-3\n[ResponseResult]\nResultCode=0\n", true, "0",
         "the last of two sections"},
        {"[ResponseResult]\nResultCode=0\n[Other]\nResultCode=-3\n", true, "0",
         "another section's key does not count"},
        {"[ResponseResult]\nResultCode=0\nResultCode=-1\n", true, "-1",
         "the last line of the key"},
        {"  [responseRESULT]  \r\n\t resultcode \t=  -5  \r\n", true, "-5",
         "letter case and blanks"},
        {"[ResponseResult] old\nResultCode=-2\n", false, "", "a header with more on its line"},
        {"ResultCode=-2\n[ResponseResult]\nOther=1\nResultCode\n", false, "",
         "before any section, and a line without '='"},
        {"[ResponseResultX]\nResultCode=-2\n", false, "", "a longer name"},
        {"", false, "", "empty text"},
        {"[ResponseResult]\nResultCode=", true, "", "an empty value at the end of the text"},
    };
    for (const Case& c : cases) {
        // The marker tells a value that was not found, which must leave the output alone, from an
        // empty value that was found, which must clear it.
        std::string value = "unchanged";
        EXPECT_EQ(c.found, lm::LastIniTextValue(c.text, "ResponseResult", "ResultCode", value))
            << c.what;
        EXPECT_EQ(c.found ? c.value : "unchanged", value) << c.what;
    }
}

// Long enough that the list does not fit the first buffer.
TEST(IniKeyNames, ListsEveryKeyOfTheSectionInItsOrder)
{
    nvtest::TempDir dir;
    const std::wstring path = dir.Path() + L"keys.ini";
    std::vector<std::wstring> expected;
    // The neighbouring sections hold keys of their own, which would show up in the result if the
    // list ran over a section's edge.
    std::string body = "[Before]\r\nNotThis=1\r\n[Translations]\r\n";
    // Counting down makes file order differ from sorted order, so a sorted list would fail. With
    // their NULs the 3000 names take about 83,000 characters, more than 64K.
    for (int i = 3000; i > 0; --i) {
        const std::string name = "Key number " + std::to_string(i) + " of the list";
        body += name + "=" + std::to_string(i) + "\r\n";
        expected.push_back(nvtest::Widen(name));
    }
    body += "[After]\r\nNorThis=2\r\n";
    ASSERT_TRUE(nvtest::WriteFileBytes(path, body));
    EXPECT_EQ(expected, ReadIniKeyNamesW(path, L"Translations"));
    // A missing section and a missing file both give an empty list, not an error.
    EXPECT_TRUE(ReadIniKeyNamesW(path, L"Missing").empty());
    EXPECT_TRUE(ReadIniKeyNamesW(dir.Path() + L"none.ini", L"Translations").empty());
}
