// The program's entry: counts the start, keeps to one instance, creates the
// main window and the message box and runs the message loop.
#include "AppForms.h"
#include "BenchMark.h"
#include "MainForm.h"
#include "MsgDlg.h"
#include "SuiteData.h"
#include "WinRegistry.h"


#include <windows.h>

#include <exception>
#include <stdexcept>

namespace {
const char kPcaValue[] = "PCA";
const wchar_t kInstanceMutex[] = L"7A3C1E50-4B9D-4F26-8E41-C0B5D92A6F18";
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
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
        return 0;
    }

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
        Application->ShowException(e);
    } catch (...) {
        // Anything else is shown as an exception with an empty message.
        Application->ShowException(std::runtime_error(""));
    }
    reg.Close();
    return 0;
}
