/*
 * Calls WriteModelTypeWmi in a child process, with BoardWmi.dll present or absent in a program
 * folder of its own, and checks what it leaves in the registry. Each table row becomes a
 * BoardWmi.ini that steers the library's answers, and the library's log shows which calls reached
 * it. The parent process then compares the child's exit code, the registry value and the log with
 * the row.
 */
#include "ModelTypeWmi.h"

#include "ChildCase.h"
#include "ProgramFolder.h"
#include "SuiteKeyGuard.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace {

const char kModelType[] = "Model Type WMI";
const DWORD kLibraryStillLoaded = 2;

} // namespace

// GetModuleHandleW takes no reference of its own, so it finds the library only if
// WriteModelTypeWmi left it loaded. The parent expects 0 and so fails on that leftover.
NV_CHILD_CASE(write_model_type)
{
    WriteModelTypeWmi();
    return GetModuleHandleW(L"BoardWmi.dll") ? kLibraryStillLoaded : 0;
}

namespace {

// When `written` is false the value must be absent, and `value` is not compared.
struct WmiCase {
    const char* name;
    bool library;
    const char* answers;        // BoardWmi.ini lines
    bool written;
    DWORD value;
    const char* calls;          // BoardWmi.log
};

// The failing rows still set StatusValue=7, so a value written despite the failure has something
// to show. A result of 2 counts as failure just as 0 does. Once open has answered 1, the log must
// end with NvWMI_Close even when the status call fails.
const WmiCase kWmiCases[] = {
    {"open and status answer 1", true, "StatusValue=0x1234", true, 0x1234,
     "NvWMI_Open\nNvWMI_GetDeviceStatus device=0xA0000000 value=0\nNvWMI_Close\n"},
    {"status value 0 is still written", true, "StatusValue=0", true, 0,
     "NvWMI_Open\nNvWMI_GetDeviceStatus device=0xA0000000 value=0\nNvWMI_Close\n"},
    {"open fails", true, "OpenResult=0\nStatusValue=7", false, 0, "NvWMI_Open\n"},
    {"open answers 2", true, "OpenResult=2\nStatusValue=7", false, 0, "NvWMI_Open\n"},
    {"status fails", true, "StatusResult=0\nStatusValue=7", false, 0,
     "NvWMI_Open\nNvWMI_GetDeviceStatus device=0xA0000000 value=0\nNvWMI_Close\n"},
    {"status answers 2", true, "StatusResult=2\nStatusValue=7", false, 0,
     "NvWMI_Open\nNvWMI_GetDeviceStatus device=0xA0000000 value=0\nNvWMI_Close\n"},
    {"no library", false, "StatusValue=7", false, 0, ""},
};

TEST(WriteModelTypeWmi, WrittenOnlyWhenOpenAndStatusAnswerOne)
{
    uitest::SuiteKeyGuard key({kModelType});
    uitest::ProgramFolder folder;
    ASSERT_TRUE(folder.Ready());
    const std::wstring dll = folder.Path() + L"DrvResource\\BoardWmi.dll";
    const std::wstring log = folder.Path() + L"DrvResource\\BoardWmi.log";
    for (const WmiCase& c : kWmiCases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder and one key, so the value, library and log of the row before
        // must go first.
        uitest::SuiteKeyGuard::DeleteValue(kModelType);
        DeleteFileW(dll.c_str());
        DeleteFileW(log.c_str());
        if (c.library) {
            ASSERT_TRUE(folder.CopyFromBin(L"DrvResource\\BoardWmi.dll",
                                           L"DrvResource\\BoardWmi.dll"));
        }
        ASSERT_TRUE(nvtest::WriteFileBytes(folder.Path() + L"DrvResource\\BoardWmi.ini",
                                           std::string("[BoardWmi]\n") + c.answers + "\n"));

        EXPECT_EQ(0u, folder.RunChild("write_model_type"));

        DWORD type = 0;
        std::string data;
        const bool present = uitest::SuiteKeyGuard::GetValue(kModelType, &type, &data);
        EXPECT_EQ(c.written, present);
        if (c.written && present) {
            EXPECT_EQ(DWORD(REG_DWORD), type);
            ASSERT_EQ(4u, data.size());
            DWORD value = 0;
            memcpy(&value, data.data(), 4);
            EXPECT_EQ(c.value, value);
        }
        std::string calls;
        // The read's result is not checked, because the row without a library expects no log text
        // at all.
        nvtest::ReadFileBytes(log, calls);
        EXPECT_EQ(c.calls, calls);
    }
}

} // namespace
