#include "ChildCase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

int main(int argc, char** argv)
{
    // No "program has stopped" dialogs: a crash must end the test, not wait.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    int code = 0;
    if (nvtest::RunChildFromCommandLine(&code))
        return code;
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
