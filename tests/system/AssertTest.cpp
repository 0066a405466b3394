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
    nvtest::MessageBoxWatcher watcher(0);
    nvtest::ChildProcess child;
    ASSERT_TRUE(child.Start("failing_assertion"));
    watcher.SetPid(child.Pid());
    EXPECT_EQ(3u, child.Wait());
    auto boxes = watcher.Boxes();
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
    nvtest::MessageBoxWatcher watcher(0);
    nvtest::ChildProcess child;
    ASSERT_TRUE(child.Start("passing_assertion"));
    watcher.SetPid(child.Pid());
    EXPECT_EQ(7u, child.Wait());
    EXPECT_TRUE(watcher.Boxes().empty());
}
