// The program's entry: counts the start, keeps to one instance, creates the
// main window and the message box and runs the message loop.
#include "AppForms.h"
#include "BenchMark.h"
#include "ExitCodes.h"
#include "InstallLog.h"
#include "MainForm.h"
#include "MsgDlg.h"
#include "PlainBox.h"
#include "SysUtils.h"
#include "SuiteData.h"
#include "SystemLibrary.h"
#include "WinRegistry.h"


#include <windows.h>

#include <exception>
#include <stdexcept>

namespace {
const char kPcaValue[] = "PCA";
const wchar_t kInstanceMutex[] = L"7A3C1E50-4B9D-4F26-8E41-C0B5D92A6F18";

// A silent run has nobody to answer the exception box: the message goes to
// the install log and the exit code says that the run did not finish.
int ShowException(const std::exception& e)
{
    if (!IsSilentRun()) {
        Application->ShowException(e);
        return 0;
    }
    AppendInstallLog(Application->GetTitle() + L": " + AnsiToWide(e.what()));
    return kExitUnexpectedError;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before anything else can load a library: none may come from the
    // program's own folder (SystemLibrary.h says why).
    RestrictLibrarySearchToSystem();
    NV_BENCH_MARK("entry");

    tarn::RegAccessor reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, kSuiteRegKey, true, false)) {
        DWORD starts = 0;
        reg.GetDwordValue(kPcaValue, &starts);
        reg.SetDwordValue(kPcaValue, starts + 1);
        reg.Flush();
    }

    CreateMutexW(nullptr, TRUE, kInstanceMutex);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        reg.Close();
        // A script must not take a refused silent start for a finished run.
        return CommandLineHasSwitch(L"-s") ? kExitOtherInstance : 0;
    }

    int exitCode = 0;
    try {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        NV_BENCH_MARK("form+");
        Application->CreateForm(MainForm);
        NV_BENCH_MARK("msgdlg+");
        Application->CreateForm(MsgDlg);
        NV_BENCH_MARK("msgdlg-");
        Application->Run();
    } catch (const std::exception& e) {
        exitCode = ShowException(e);
    } catch (...) {
        // Anything else is shown as an exception with an empty message.
        exitCode = ShowException(std::runtime_error(""));
    }
    reg.Close();
    return exitCode;
}
