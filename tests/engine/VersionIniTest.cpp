/*
 * Checks reading values from a version.ini that lies beside the running program. Each lookup runs
 * in a child process started from a copy of this executable in a temporary folder; the child
 * writes what it read to a text file, and the parent compares that file after checking the exit
 * code.
 */
#include "VersionIni.h"

#include "ChildCase.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

// Reads version.ini beside this (copied) executable and writes the value to
// the file named by the last argument.
NV_CHILD_CASE(read_version_ini)
{
    // Exit code 2 means missing arguments and 1 a failed write, so the parent's check for 0
    // catches both.
    if (argc < 5)
        return 2;
    std::wstring value = ReadVersionIni(argv[2], argv[3]);
    // The brackets let an empty value show as "[]", distinct from an output file with nothing in
    // it.
    return enginetest::WriteTextFile(argv[4], L"[" + value + L"]") ? 0 : 1;
}

TEST(VersionIni, ReadsBesideTheRunningProgram)
{
    nvtest::TempDir dir;
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"version.ini",
                                       "[common]\r\nversion=1.0.2.7\r\nlangid=0409\r\n"));
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;
    } cases[] = {
        {L"common", L"version", L"[1.0.2.7]"},
        {L"common", L"langid", L"[0409]"},
        {L"common", L"missing", L"[]"},
        {L"other", L"version", L"[]"},
    };
    for (const Case& c : cases) {
        std::wstring out = dir.Path() + L"out.txt";
        // The cases share out.txt, so an earlier case's result must not pass for this one's.
        DeleteFileW(out.c_str());
        EXPECT_EQ(0u, enginetest::RunCopyAsChild(dir.Path(), "read_version_ini",
                                                 std::wstring(c.section) + L" " + c.key + L" \"" +
                                                     out + L"\""));
        EXPECT_EQ(c.expected, enginetest::ReadTextFile(out)) << c.section << L"/" << c.key;
    }
}

TEST(VersionIni, MissingFileGivesEmptyText)
{
    nvtest::TempDir dir;
    std::wstring out = dir.Path() + L"out.txt";
    EXPECT_EQ(0u, enginetest::RunCopyAsChild(dir.Path(), "read_version_ini",
                                             L"common version \"" + out + L"\""));
    EXPECT_EQ(L"[]", enginetest::ReadTextFile(out));
}
