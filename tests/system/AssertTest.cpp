#include "LmAssert.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>

NV_CHILD_CASE(failing_assertion)
{
    int answer = 41;
    LM_ASSERT(answer == 42);
    return 0;
}

NV_CHILD_CASE(passing_assertion)
{
    int answer = 42;
    LM_ASSERT(answer == 42);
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
