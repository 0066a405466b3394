// A check of the program that fails while it runs: a silent run has nobody to
// answer the assertion's box, so its text goes to the install log and the
// program ends with 3; a window start shows the box and ends with 3 too. No
// outside condition reaches a check of the program, so the failing check here
// is made by the test, in the main window's own process (a copy of the test
// program in a copy of the distribution).
#include "MainForm.h"

#include "DistCopy.h"
#include "LmAssert.h"
#include "ProgramFolder.h"
#include "SuiteKeyGuard.h"
#include "SuiteState.h"
#include "TestJob.h"
#include "TestUtil.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

namespace {

const char kForceSentence[] = "We accept full blame for a forced setup onto a board we chose.";
const char kCheck[] = "Assertion failed: checkHolds, file tests/ui/SilentAssertionTest.cpp, line ";
const wchar_t* const kApps[] = {L"Atlas", L"Lumen", L"Tempo", L"Vault"};

std::string InstallLog()
{
    std::string text;
    nvtest::ReadFileBytes(nvtest::Widen(uitest::SuiteDataFolder() + "install.log"), text);
    return text;
}

void FailTheCheck()
{
    const bool checkHolds = false;
    LM_ASSERT(checkHolds);
}

} // namespace

NV_CHILD_CASE(check_fails_during_the_run)
{
    // The check fails while a setup of the run is under way, once that setup
    // has written its log.
    std::thread([] {
        const DWORD start = GetTickCount();
        for (;;) {
            for (const wchar_t* app : kApps)
                if (nvtest::FileExists(nvtest::ExeDir() + app + L"\\AppSetup\\SetupStub.log") &&
                    InstallLog().find("[InstallShield Silent]") != std::string::npos)
                    FailTheCheck();
            if (GetTickCount() - start > nvtest::kHangMs)
                ExitProcess(100);
            Sleep(20);
        }
    }).detach();
    Application->Initialize();
    Application->CreateForm(MainForm);
    // A window start: no setup runs before the user asks.
    FailTheCheck();
    return 101;
}

TEST(FailedCheck, GoesToTheLogInASilentRunAndToABoxInAWindow)
{
    struct Case {
        const wchar_t* args;
        size_t boxes;
        size_t linesInLog;
    } cases[] = {{L"-s", 0, 1}, {L"", 1, 0}};
    for (const Case& c : cases) {
        uitest::ResetSuiteState();
        uitest::ProgramFolder folder;
        nvtest::TempDir root;
        ASSERT_TRUE(folder.Ready());
        ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), folder.Path()));
        uitest::SuiteKeyGuard::SetValue("ForceInstallTessera3", REG_SZ,
                                        std::string(kForceSentence, sizeof(kForceSentence)));
        uitest::SuiteKeyGuard::SetValue("RootPath", REG_SZ, root.PathA() + std::string(1, '\0'));
        // Each setup runs long enough for the check to fail during it.
        for (const wchar_t* app : kApps)
            ASSERT_TRUE(nvtest::WriteFileBytes(folder.Path() + app + L"\\AppSetup\\SetupStub.ini",
                                               "[Stub]\r\nRunMs=3000\r\n"));

        nvtest::MessageBoxWatcher watcher(0);
        std::wstring cmd = L"\"" + folder.Path() + L"probe.exe\" --nv-child=check_fails_during_the_run";
        if (*c.args)
            cmd += std::wstring(L" ") + c.args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                   nullptr, folder.Path().c_str(), &si, &pi));
        watcher.SetPid(pi.dwProcessId);
        ResumeThread(pi.hThread);
        const DWORD code = nvtest::FinishProcess(pi, nvtest::kHangMs);
        EXPECT_EQ(3u, code) << nvtest::Narrow(c.args);

        const auto boxes = watcher.Boxes();
        ASSERT_EQ(c.boxes, boxes.size()) << nvtest::Narrow(c.args);
        if (c.boxes == 1) {
            EXPECT_EQ(0u, boxes[0].text.find(nvtest::Widen(kCheck)))
                << nvtest::Narrow(boxes[0].text);
        }
        const std::string log = InstallLog();
        size_t lines = 0;
        for (size_t at = log.find(kCheck); at != std::string::npos; at = log.find(kCheck, at + 1))
            ++lines;
        EXPECT_EQ(c.linesInLog, lines) << nvtest::Narrow(c.args) << "\n" << log;
        // The setup the run was waiting for ends by itself.
        nvtest::EndJobProcessesLeft(nvtest::kHangMs);
    }
    uitest::ResetSuiteState();
}
