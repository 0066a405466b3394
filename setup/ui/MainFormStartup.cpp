// The main window's start-up: the pending-restart check, the language, the
// start-up programs, the command line, the service platform, the board check,
// then the catalogue and the list. A silent run happens inside it.
#include "MainForm.h"
#include "BenchMark.h"
#include "MainFormText.h"

#include "SysUtils.h"
#include "SystemApi.h"

#include "Common.h"
#include "ExitCodes.h"
#include "FolderCheck.h"
#include "InstallLog.h"
#include "LmAssert.h"
#include "NvMultiLang.h"
#include "PlainBox.h"
#include "ProcessLauncher.h"
#include "RestartSchedule.h"
#include "SetupHelper.h"
#include "SetupManager.h"
#include "SetupOperation.h"
#include "StandardError.h"
#include "SuiteData.h"
#include "SuiteFolderRemoval.h"
#include "TextUtil.h"
#include "VersionIni.h"
#include "WinRegistry.h"

#include <gdiplus.h>
#include <shellapi.h>

#include <cwchar>

using mainform::kErrorCaption;

TMainForm* MainForm = nullptr;

namespace {

const char kExeNameValue[] = "ExeName";
const char kExeNameText[] = "Tessera3.exe";
const char kLockName[] = "lock";

const wchar_t kFormCaption[] = L"Tessera 3 Setup";
const wchar_t kUnsupportedText[] = L"The model does not support this application";

// Switches, compared after lowering A to Z.
const wchar_t kSwitchUninstall[] = L"-u";
const wchar_t kSwitchSilent[] = L"-s";
const wchar_t kSwitchCheckAll[] = L"-a";

const DWORD kQrtpRetryPause = 1000;
const int kQrtpTries = 3;
const DWORD kDriverPause = 100;

ULONG_PTR g_GdiplusToken = 0;

// The full path of `name` in the current folder; empty when it has none.
std::wstring InCurrentFolder(const char* name)
{
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD n = GetFullPathNameW(AnsiToWide(name).c_str(), MAX_PATH * 4, full, nullptr);
    return n == 0 || n >= MAX_PATH * 4 ? std::wstring() : std::wstring(full);
}

} // namespace

HANDLE(WINAPI* g_OpenRebootLock)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                 HANDLE) = &CreateFileA;

std::string GetSuiteDataFolder()
{
    return SuiteDataFolder();
}

std::string GetRebootLockPath()
{
    const std::string folder = GetSuiteDataFolder();
    // A refused data folder holds no lock, and the current folder does not
    // stand in for it.
    if (folder.empty() && SuiteDataFolderRefusal().problem != kFolderFine)
        return std::string();
    return folder + kLockName;
}

int RunStartupPrograms()
{
    RunSetupHelper();
    InstallNVIO2Driver();
    Sleep(kDriverPause);
    InstallQRTP();
    return 1;
}

DWORD WINAPI StartupThreadProc(LPVOID)
{
    return static_cast<DWORD>(RunStartupPrograms());
}

WORD LanguageIdFromText(const UnicodeString& text)
{
    // long is 32 bits here: wcstol clamps to the signed 32-bit range.
    const long value = wcstol(text.c_str(), nullptr, 16);
    return static_cast<WORD>(static_cast<unsigned long>(value) & 0xFFFF);
}

void ChooseLanguage()
{
    const UnicodeString langId = ReadVersionIni(kVersionIniSection, kVersionIniLangId);
    if (!langId.empty())
        SetLanguage(LanguageIdFromText(langId));
}

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner)
{
    // What the window's form resource holds.
    SetBorderStyle(bsNone);
    SetCaption(kFormCaption);
    SetBounds(0, 0, 556, 538);
    GetFont()->SetName(L"Tahoma");
    GetFont()->SetHeight(-11);
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        FormMouseDown(s, b, sh, x, y);
    };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        FormMouseUp(s, b, sh, x, y);
    };
    AppListView = new TListView(this);
    AppListView->Checkboxes = true;
    AppListView->ViewStyle = vsReport;
    AppListView->ReadOnly = true;
    AppListView->ColumnClick = false;
    AppListView->TabOrder = 0;
    AppListView->SetParent(this);
    AppListView->SetBounds(8, 31, 524, 339);
    for (const wchar_t* caption :
         {L"Application", L"State", L"Size", L"Package Version", L"Installed Version"})
        AppListView->GetColumns()->Add()->SetCaption(caption);
    NV_BENCH_MARK("base-");

    // A silent run must know it is one before anything can show a box: the
    // lock check below and the start-up programs' launch failures.
    ReadSwitches();
    SetSilentRun(m_bSilent);
    if (m_bSilent)
        lm::SetAssertSink([](const char* text) { AppendInstallLog(AnsiToWide(text)); });

    // Before any lock, copy or registry write: a folder the program would
    // hand on under another name, a data folder behind a link, or a suite
    // folder of another account, is refused.
    const FolderRefusal refusal = CheckSuiteFolders(ProgramFolderW());
    if (refusal.problem != kFolderFine)
        RefuseStartForFolder(refusal);
    // Before anything of an existing data folder is run, loaded or decoded
    // (the program list starts this program from there): it and everything
    // in it become the Administrators' own.
    SuiteDataFolderW();
    if (DataFolderRefused())
        RefuseStartForFolder(SuiteDataFolderRefusal());
    for (const std::wstring& line : TakeDataFolderSecuringLines())
        AppendInstallLog(line);

    if (IsRebootPending()) {
        ShowPlainBox(Translate(L"RebootingRequestMessage"), Translate(L"Warning"));
        Halt(m_bSilent ? kExitRestartPending : 0);
    }

    ChooseLanguage();

    if (!g_GdiplusToken) {
        Gdiplus::GdiplusStartupInput input;
        sysapi::GdiplusStartup(&g_GdiplusToken, &input, nullptr);
    }

    StartStartupThread();
    if (!InitSetup())
        Halt(m_bSilent ? kExitUnsupportedBoard : 0);

    m_SetupManager = new CSetupManager();
    m_SetupHelper = new CSetupHelper();
    FillAppList();
    NV_BENCH_MARK("ctor-");
}

TMainForm::~TMainForm()
{
    StartCompatibilityService();
    // A worker that has not reached the end of its run is still inside the
    // catalogue or the helper (the process is ending under it, after an
    // exception for example); they stay for it until the process is gone.
    if (m_RunState != RunState::Running) {
        if (m_SetupHelper) {
            delete m_SetupHelper;
            m_SetupHelper = nullptr;
        }
        if (m_SetupManager) {
            delete m_SetupManager;
            m_SetupManager = nullptr;
        }
    }
    if (m_hStartupThread) {
        CloseHandle(m_hStartupThread);
        m_hStartupThread = nullptr;
    }
    if (MainForm == this)
        MainForm = nullptr;
}

bool TMainForm::IsRebootPending()
{
    const DWORD attr = GetFileAttributesA(GetRebootLockPath().c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool TMainForm::CreateRebootLock()
{
    if (IsRebootPending())
        return true;
    const std::string folder = GetSuiteDataFolder();
    // A refused data folder holds no lock, and the current folder does not
    // stand in for it.
    if (folder.empty() && DataFolderRefused())
        return false;
    // Only a new file, and never through a link of that name: a link whose
    // target does not exist yet reads as no file at all, and an overwrite
    // would create the target wherever the link points.
    HANDLE file = g_OpenRebootLock((folder + kLockName).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    // Without a data folder the lock lies in the current folder, which the
    // program chose itself: named by its full path, or every later start
    // from there would wait for a restart that never removes it.
    if (folder.empty())
        return DeleteAtRestart(InCurrentFolder(kLockName));
    return RemoveSuiteFileAtRestart(SuiteMakerDataFolderW(), AnsiToWide(folder),
                                    AnsiToWide(kLockName));
}

void TMainForm::SayFolderRefusal(const FolderRefusal& refusal)
{
    const std::wstring text = FolderRefusalText(refusal);
    const std::wstring caption = Translate(kErrorCaption);
    // The log lives in the data folder: not written when that is refused.
    if (m_bSilent && refusal.logFolderRefused)
        WriteStandardError(caption + L": " + text);
    else
        ShowPlainBox(text, caption);
}

void TMainForm::RefuseStartForFolder(const FolderRefusal& refusal)
{
    // The refusal is said in the run's language; reading it writes nothing.
    ChooseLanguage();
    SayFolderRefusal(refusal);
    Halt(m_bSilent ? kExitFolderRefused : 0);
}

bool TMainForm::DataFolderRefused()
{
    return SuiteDataFolderRefusal().problem != kFolderFine;
}

void TMainForm::StartStartupThread()
{
    m_hStartupThread = CreateThread(nullptr, 0, &StartupThreadProc, this, 0, nullptr);
    tarn::RegAccessor reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, kSuiteRegKey, true, false)) {
        reg.SetStringValue(kExeNameValue, kExeNameText);
        reg.Flush();
        reg.Close();
    }
}

bool CommandLineHasSwitch(const UnicodeString& name)
{
    bool found = false;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        if (lm::LowerAsciiLetters(argv[i]) == name)
            found = true;
    }
    if (argv)
        LocalFree(argv);
    return found;
}

void TMainForm::ReadSwitches()
{
    m_bUninstall = CommandLineHasSwitch(kSwitchUninstall);
    m_bSilent = CommandLineHasSwitch(kSwitchSilent);
    m_bCheckAll = CommandLineHasSwitch(kSwitchCheckAll);
}

bool TMainForm::InitSetup()
{
    // The window's images decode while the start-up programs and the service
    // platform are waited for.
    if (!m_bSilent)
        PrefetchSkinImages();

    if (m_hStartupThread)
        WaitForSingleObject(m_hStartupThread, INFINITE);
    NV_BENCH_MARK("startup-");

    if (!IsQRTPServerAvailable()) {
        for (int i = 0; i < kQrtpTries; ++i) {
            Sleep(kQrtpRetryPause);
            RunProgram(GetQRTPExePath(), L"", true, false);
            if (IsQRTPServerAvailable())
                break;
        }
    }

    if (IsModelSupported())
        return true;
    ShowPlainBox(kUnsupportedText, kErrorCaption);
    return false;
}
