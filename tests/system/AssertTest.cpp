/*
 * Runs LM_ASSERT in child processes, because a failing assertion ends the process it happens in.
 * Each child case is started by its name, and the test then checks the exit code and the message
 * boxes that were seen. The sink case also passes its text back through a temporary file named in
 * an environment variable.
 */
#include "LmAssert.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>

NV_CHILD_CASE(failing_assertion)
{
    int answer = 41;
    // The test below expects this assertion's exact place in the file, so moving it means updating
    // that text.
    LM_ASSERT(answer == 42);
    return 0;
}

NV_CHILD_CASE(passing_assertion)
{
    int answer = 42;
    LM_ASSERT(answer == 42);
    // 7 is neither 0 nor the assertion's 3, so it proves that the code after the assertion ran.
    return 7;
}

TEST(LmAssert, FailureShowsBoxAndExitsWithThree)
{
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("failing_assertion");
    EXPECT_EQ(3u, run.exitCode);
    const auto& boxes = run.boxes;
    ASSERT_EQ(1u, boxes.size());
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name = self;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    name = name.substr(name.find_last_of(L"\\/") + 1);
    EXPECT_EQ(name, boxes[0].caption);
    EXPECT_EQ(L"Assertion failed: answer == 42, file tests/system/AssertTest.cpp, line 11",
              boxes[0].text);
}

TEST(LmAssert, PassingAssertionDoesNothing)
{
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("passing_assertion");
    EXPECT_EQ(7u, run.exitCode);
    EXPECT_TRUE(run.boxes.empty());
}

#include <cstring>

// A program run with nobody at the screen hands the text to its sink: no box,
// and still exit code 3.
NV_CHILD_CASE(failing_assertion_with_sink)
{
    lm::SetAssertSink([](const char* text) {
        wchar_t path[MAX_PATH] = {};
        GetEnvironmentVariableW(L"NV_ASSERT_SINK", path, MAX_PATH);
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
        CloseHandle(file);
    });
    int answer = 41;
    LM_ASSERT(answer == 42);
    return 0;
}

TEST(LmAssert, FailureGoesToTheSinkWhenOneIsSet)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"nv_assert_sink.txt";
    // A file left by an earlier run must not pass for this run's output.
    DeleteFileW(path.c_str());
    // Set before the child starts, since a process inherits its environment at creation.
    SetEnvironmentVariableW(L"NV_ASSERT_SINK", path.c_str());
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("failing_assertion_with_sink");
    SetEnvironmentVariableW(L"NV_ASSERT_SINK", nullptr);
    EXPECT_EQ(3u, run.exitCode);
    EXPECT_TRUE(run.boxes.empty());
    char text[256] = {};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD got = 0;
    ReadFile(file, text, sizeof(text) - 1, &got, nullptr);
    CloseHandle(file);
    DeleteFileW(path.c_str());
    EXPECT_STREQ("Assertion failed: answer == 42, file tests/system/AssertTest.cpp, line 60", text);
}
