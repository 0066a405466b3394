// The install and uninstall runs: the busy state, the worker threads with
// their row states and progress, and the completion, retry and close
// messages that end every run on the GUI thread.
#include "MainForm.h"
#include "MainFormText.h"

#include "SysUtils.h"

#include "ExitCodes.h"
#include "InstallLog.h"
#include "ModelTypeWmi.h"
#include "MsgDlg.h"
#include "NvMultiLang.h"
#include "PlainBox.h"
#include "PowerMgr.h"
#include "ProgressBar.h"
#include "SetupHelper.h"
#include "SetupManager.h"
#include "SetupOperation.h"
#include "SuiteData.h"
#include "VersionIni.h"
#include "WinRegistry.h"

#include <ntsecapi.h>

#include <cwchar>
#include <vector>

using mainform::Format;
using mainform::kErrorCaption;

namespace {

const wchar_t kUninstallFailFormat[] = L"Uninstall %ls fail! Error code = (%d, %d)";
const wchar_t kPercentFormat[] = L"%d %%";
const wchar_t kDashboardName[] = L"Atlas";

// Language keys of what a run's end says.
const wchar_t kInstallFinishKey[] = L"InstallFinish";
const wchar_t kInstallIncompleteKey[] = L"InstallIncomplete";
const wchar_t kInstallNothingInstalledKey[] = L"InstallNothingInstalled";
const wchar_t kInstallNotRegisteredKey[] = L"InstallNotRegistered";
const wchar_t kInstallIncompleteNotRegisteredKey[] = L"InstallIncompleteNotRegistered";
const wchar_t kUninstallFinishKey[] = L"UninstallFinish";
const wchar_t kUninstallIncompleteKey[] = L"UninstallIncomplete";
const wchar_t kUninstallNothingRemovedKey[] = L"UninstallNothingRemoved";
const wchar_t kCopyFailedKey[] = L"CopyIntoDataFolderFailed";
const wchar_t kDataFolderEntriesLeftKey[] = L"DataFolderEntriesLeft";

// Trace lines.
const wchar_t kTraceInstallComplete[] = L"m_SetupHelper->InstallComplete(obj,path);";
const wchar_t kTraceComplete[] = L"Complete();";
const wchar_t kTraceSendComplete[] = L"SendMessage(Handle, WM_SETUP_COMPELETE, 0, 0 );";
const wchar_t kTraceSilent[] = L"m_bSilent";

// The skinned box takes its texts in the ANSI code page.
int ShowSkinnedBox(const UnicodeString& title, const UnicodeString& message, TMsgDlgMode mode)
{
    if (!MsgDlg)
        return mrCancel;
    MsgDlg->SetMessage(WideToAnsi(title), WideToAnsi(message), mode);
    return MsgDlg->ShowModal();
}

DWORD WINAPI InstallThreadProc(LPVOID param)
{
    static_cast<TMainForm*>(param)->InstallWorker();
    return 0;
}

DWORD WINAPI UninstallThreadProc(LPVOID param)
{
    static_cast<TMainForm*>(param)->UninstallWorker();
    return 0;
}

// The completion text's key for a run of `steps` setups or removals of which
// `failed` failed, after which the suite did or did not register itself.
const wchar_t* CompletionKey(bool uninstall, int steps, int failed, bool registered)
{
    const bool none = failed > 0 && failed == steps;
    if (uninstall) {
        if (failed == 0)
            return kUninstallFinishKey;
        return none ? kUninstallNothingRemovedKey : kUninstallIncompleteKey;
    }
    if (none)
        return kInstallNothingInstalledKey;  // nothing to register, so nothing tried
    if (failed == 0)
        return registered ? kInstallFinishKey : kInstallNotRegisteredKey;
    return registered ? kInstallIncompleteKey : kInstallIncompleteNotRegisteredKey;
}

} // namespace

void RegisterSuiteVersion()
{
    const std::string version = WideToAnsi(ReadVersionIni(kVersionIniSection, kVersionIniVersion));
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSuiteRegKey, 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    RegCloseKey(key);
    for (const std::string& n : names)
        if (!n.empty() && n[0] >= '0' && n[0] <= '9')
            DeleteRegistryTree(HKEY_LOCAL_MACHINE, (std::string(kSuiteRegKey) + n).c_str());
    if (version.empty())
        return;
    HKEY sub = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kSuiteRegKey) + version).c_str(), 0,
                        nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &sub,
                        nullptr) == ERROR_SUCCESS)
        RegCloseKey(sub);
}

void TMainForm::InstallButtonClick(TObject*)
{
    BeginRun();
    UpdateSummary();
    HANDLE thread = m_bUninstall ? StartUninstallThread() : StartInstallThread();
    if (thread) {
        CloseHandle(thread);  // nobody waits for the worker
    } else {
        // No run: nothing will close the window, so the user may.
        m_RunState = RunState::Finishing;
    }
}

void TMainForm::BeginRun()
{
    // Any value but 0 that another program cannot guess.
    ULONG token = 0;
    while (token == 0)
        if (!RtlGenRandom(&token, sizeof(token)))
            token = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ 0x5A17u;
    m_RunToken = static_cast<LPARAM>(token);
    m_RunState = RunState::Running;
}

void TMainForm::FinishRun(RunOutcome outcome)
{
    m_RunOutcome = outcome;
    m_RunState = RunState::Finishing;
}

bool TMainForm::FromTheRun(const TMessage& Message) const
{
    return m_RunState == RunState::Idle || Message.LParam == m_RunToken;
}

void TMainForm::PrepareCompletionTexts(const wchar_t* completeKey)
{
    m_CompleteTitle = Translate(L"MissionComplete");
    m_CompleteText = Translate(completeKey);
    m_RebootTitle = Translate(L"RebootTitle");
    m_RebootText = Translate(L"RebootTips1") + L"\n" + Translate(L"RebootTips2");
}

HANDLE TMainForm::StartInstallThread()
{
    return CreateThread(nullptr, 0, &InstallThreadProc, this, 0, nullptr);
}

HANDLE TMainForm::StartUninstallThread()
{
    return CreateThread(nullptr, 0, &UninstallThreadProc, this, 0, nullptr);
}

int TMainForm::RowCount()
{
    int n = 0;
    Application->Synchronize([&] { n = AppListView ? AppListView->GetItems()->GetCount() : 0; });
    return n;
}

bool TMainForm::RowChecked(int row)
{
    bool checked = false;
    Application->Synchronize(
        [&] { checked = AppListView && AppListView->GetItems()->GetItem(row)->GetChecked(); });
    return checked;
}

void TMainForm::SetRowState(int row, const UnicodeString& text)
{
    Application->Synchronize([&] {
        if (AppListView)
            AppListView->GetItems()->GetItem(row)->GetSubItems()->Set(0, text);
    });
}

void TMainForm::SetProgressSteps(int steps)
{
    if (!m_bSilent)
        Application->Synchronize([&] {
            SetupProgressBar->SetMin(0);
            SetupProgressBar->SetMax(steps);
        });
}

void TMainForm::ShowPreparing()
{
    ShowStatus(L"Preparing...", 0);
}

void TMainForm::ShowComplete()
{
    ShowStatus(L"Complete", 100);
}

void TMainForm::ShowStatus(const wchar_t* key, int percent)
{
    if (m_bSilent)
        return;
    Application->Synchronize([&] {
        StatusLabel->SetCaption(Translate(key));
        PercentLabel->SetCaption(Format(kPercentFormat, percent));
    });
}

void TMainForm::StepDone()
{
    if (m_bSilent)
        return;
    Application->Synchronize([&] {
        SetupProgressBar->SetPosition(SetupProgressBar->GetPosition() + 1);
        const int max = SetupProgressBar->GetMax();
        const int percent = max ? SetupProgressBar->GetPosition() * 100 / max : 0;
        PercentLabel->SetCaption(Format(kPercentFormat, percent));
    });
}

void TMainForm::SendSetupComplete(RunOutcome outcome)
{
    OutputDebugStringW(kTraceSendComplete);
    const HWND window = GetHandle();
    const LPARAM token = m_RunToken;
    FinishRun(outcome);
    SendMessageW(window, WM_SETUP_COMPELETE, 0, token);
}

void TMainForm::SendSetupTryAgain(WPARAM runKind)
{
    const HWND window = GetHandle();
    const LPARAM token = m_RunToken;
    FinishRun(RunOutcome::Done);
    SendMessageW(window, WM_SETUP_TRYAGAIN, runKind, token);
}

bool TMainForm::DataFolderStillUsable()
{
    SuiteDataFolderW();
    return !DataFolderRefused();
}

int TMainForm::StopRunForFolder()
{
    FolderRefusal refusal = SuiteDataFolderRefusal();
    refusal.duringRun = true;
    SayFolderRefusal(refusal);
    if (!m_bSilent) {
        // The window closes as at the end of any run.
        const HWND window = GetHandle();
        const LPARAM token = m_RunToken;
        FinishRun(RunOutcome::Done);
        SendMessageW(window, WM_SETUP_CLOSE, 0, token);
    }
    return kExitFolderRefused;
}

void TMainForm::WriteRootPath(const std::string& path)
{
    tarn::RegAccessor reg;
    if (!reg.Open(HKEY_LOCAL_MACHINE, kSuiteRegKey, true, false))
        return;
    reg.SetStringValue(kRootPathValue, path);
    reg.Flush();
    reg.Close();
}

bool TMainForm::InstallApp(const UnicodeString& path, const UnicodeString& text)
{
    if (!m_bSilent)
        Application->Synchronize([&] {
            StatusLabel->SetCaption(Translate(L"Installing") + L" " + text + L" ... ");
        });
    // A setup that is missing, cannot start or reports a failure has not
    // installed its application; the user hears which one, and the run goes on.
    const bool done = m_SetupManager->Execute(path, false) == kSetupDone;
    if (!done) {
        const UnicodeString message = Translate(L"InstallFailed") + L"\n" + text;
        if (m_bSilent)
            AppendInstallLog(Translate(L"Error") + L": " + message);
        else
            Application->Synchronize([&] { ShowSkinnedBox(Translate(L"Error"), message, mdOk); });
    }
    StepDone();
    return done;
}

bool TMainForm::UninstallApp(const UnicodeString& name, const UnicodeString& text, bool removeAll)
{
    if (!m_bSilent)
        Application->Synchronize(
            [&] { StatusLabel->SetCaption(Translate(L"Uninstalling...") + text + L" "); });
    const int result = m_SetupManager->Execute(name, removeAll);
    const DWORD error = GetLastError();
    if (result != kSetupDone) {
        const UnicodeString message =
            Format(kUninstallFailFormat, name.c_str(), result, static_cast<int>(error));
        ShowPlainBox(message, kErrorCaption);
    }
    StepDone();
    return result == kSetupDone;
}

int TMainForm::InstallWorker()
{
    if (!CloseSuiteTools()) {
        SendSetupTryAgain(0);
        return kExitToolsRunning;
    }
    CreateRebootLock();
    if (!DataFolderStillUsable())
        return StopRunForFolder();
    WriteRootPath(m_SetupManager->GetRootPath());
    WriteModelTypeWmi();

    const _TESSERA_APP_INFOW main = m_SetupManager->GetMainAppInfo();
    const bool withDashboard = main.szSetupPath[0] != 0;
    const int rows = RowCount();
    std::vector<bool> ticked(rows);
    int steps = withDashboard ? 1 : 0;
    for (int i = 0; i < rows; ++i) {
        ticked[i] = RowChecked(i);
        if (ticked[i])
            ++steps;
    }
    SetProgressSteps(steps);
    ShowPreparing();

    int failed = 0;
    if (withDashboard) {
        if (!DataFolderStillUsable())
            return StopRunForFolder();
        // The suite's version is recorded only with the dashboard that carries it.
        if (InstallApp(main.szSetupPath, main.szName))
            RegisterSuiteVersion();
        else
            ++failed;
    }
    for (int i = 0; i < rows; ++i) {
        const _TESSERA_APP_INFOW info = m_SetupManager->GetAppInfo(i);
        if (wcscmp(info.szName, kDashboardName) == 0 || !ticked[i])
            continue;
        // A setup writes its log into the data folder.
        if (!DataFolderStillUsable())
            return StopRunForFolder();
        SetRowState(i, Translate(L"Installing..."));
        if (!InstallApp(info.szSetupPath, info.szDisplayName)) {
            ++failed;
            SetRowState(i, Translate(L"Failed"));
            continue;
        }
        if (info.bHasUUID)
            m_SetupManager->CopyInstallShieldSetupIni(i);
        SetRowState(i, Translate(L"Installed"));
        Application->Synchronize([&] {
            if (AppListView) {
                TListSubItems* subs = AppListView->GetItems()->GetItem(i)->GetSubItems();
                subs->Set(3, subs->Get(2));
            }
        });
    }
    ShowComplete();

    // The suite registers itself for what was installed; when every setup
    // asked for failed there is nothing to register.
    bool registered = true;
    if (failed == 0 || failed < steps) {
        OutputDebugStringW(kTraceInstallComplete);
        registered =
            m_SetupHelper->InstallComplete(m_SetupManager->GetRootPath(), GetSuiteDataFolder());
        if (DataFolderRefused())
            return StopRunForFolder();
        if (!registered)
            ShowPlainBox(Translate(kCopyFailedKey), kErrorCaption);
        OutputDebugStringW(kTraceComplete);
    }

    const bool anyFailed = failed > 0 || !registered;
    const RunOutcome outcome = anyFailed ? RunOutcome::SomeFailed : RunOutcome::Done;
    PrepareCompletionTexts(CompletionKey(false, steps, failed, registered));
    SendSetupComplete(outcome);
    return anyFailed ? kExitAppFailed : kExitDone;
}

int TMainForm::UninstallWorker()
{
    if (!CloseSuiteTools()) {
        SendSetupTryAgain(1);
        return kExitToolsRunning;
    }
    CreateRebootLock();
    if (!DataFolderStillUsable())
        return StopRunForFolder();

    const int rows = RowCount();
    std::vector<bool> ticked(rows);
    int checkedCount = 0;
    for (int i = 0; i < rows; ++i) {
        ticked[i] = RowChecked(i);
        if (ticked[i])
            ++checkedCount;
    }
    const bool everyRow = checkedCount == rows;
    // The catalogue lists what is installed: a dashboard it did not find is
    // not there to remove, and its absence is no failure.
    const _TESSERA_APP_INFOW main = m_SetupManager->GetMainAppInfo();
    const bool withDashboard = everyRow && main.szName[0] != 0;
    const int steps = checkedCount + (withDashboard ? 1 : 0);
    SetProgressSteps(steps);
    ShowPreparing();

    int failed = 0;
    for (int i = 0; i < rows; ++i) {
        if (!ticked[i])
            continue;
        if (!DataFolderStillUsable())
            return StopRunForFolder();
        const _TESSERA_APP_INFOW info = m_SetupManager->GetAppInfo(i);
        SetRowState(i, Translate(L"Uninstalling"));
        const bool done = UninstallApp(info.szName, info.szDisplayName, info.bDowngradeNotify != 0);
        if (!done)
            ++failed;
        SetRowState(i, Translate(done ? L"Uninstalled" : L"Failed"));
    }
    if (withDashboard && !UninstallApp(kDashboardName, kDashboardName, false))
        ++failed;
    ShowComplete();

    RunOutcome outcome = failed ? RunOutcome::SomeFailed : RunOutcome::Done;
    if (steps == 0 && everyRow)
        outcome = RunOutcome::NothingInstalled;
    // Read now: the after-uninstall steps delete the language files with the
    // data folder that this program may have been started from.
    PrepareCompletionTexts(CompletionKey(true, steps, failed, true));

    // After a failed removal the suite's key with the records of what is
    // left, the program-list entry and the data folder with this program
    // stay, so that another run can remove the rest.
    if (m_bUninstall && everyRow && failed == 0) {
        const UnicodeString entriesLeft = Translate(kDataFolderEntriesLeftKey);
        const std::string data = GetSuiteDataFolder();
        // Read before the removal takes the language files with it. Which
        // entries stayed goes where the run's lines go (the standard error);
        // the box of a window run says where they are.
        if (m_SetupHelper->UninstallComplete(data))
            m_CompleteText += L"\n" + entriesLeft + L" " + AnsiToWide(data);
        // That removed the data folder with the log: what the run had to say
        // goes to the standard error from here on, never into a new log.
        RestoreInstallLogLines();
    }

    SendSetupComplete(outcome);
    switch (outcome) {
    case RunOutcome::NothingInstalled:
        return kExitNotInstalled;
    case RunOutcome::SomeFailed:
        return kExitAppFailed;
    default:
        return kExitDone;
    }
}

// ---------------------------------------------------------------- messages

void TMainForm::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_CLOSE:             // also Alt+F4 and the task bar, through SC_CLOSE
    case WM_QUERYENDSESSION:  // 0 refuses the end of the session
        // Closing now would cut the run short and end the process under the
        // worker; the run closes the window itself when it is done.
        if (m_RunState == RunState::Running) {
            Message.Result = 0;
            return;
        }
        TForm::Dispatch(Message);
        return;
    case WM_SETUP_CLOSE:
        if (FromTheRun(Message))
            OnSetupClose(Message);
        return;
    case WM_SETUP_COMPELETE:
        if (FromTheRun(Message))
            OnSetupComplete(Message);
        return;
    case WM_SETUP_TRYAGAIN:
        if (FromTheRun(Message))
            OnSetupTryAgain(Message);
        return;
    default:
        TForm::Dispatch(Message);
    }
}

void TMainForm::OnSetupComplete(TMessage&)
{
    OutputDebugStringW(kTraceSilent);
    if (m_RunOutcome == RunOutcome::NothingInstalled) {
        // Nothing was removed: no completion and no restart to offer.
        CSetupManager::ShowNotInstalledBox();
        if (!m_bSilent)
            SendMessageW(GetHandle(), WM_SETUP_CLOSE, 0, m_RunToken);
        return;
    }
    if (m_bSilent)
        return;
    // The texts were read before the after-uninstall steps (a message that
    // came while no run had started finds none).
    if (m_CompleteTitle.empty())
        PrepareCompletionTexts(CompletionKey(m_bUninstall, 0, 0, true));
    ShowSkinnedBox(m_CompleteTitle, m_CompleteText, mdOk);
    const int answer = ShowSkinnedBox(m_RebootTitle, m_RebootText, mdYesNo);
    if (answer == mrOk)
        RebootSystem();
    SendMessageW(GetHandle(), WM_SETUP_CLOSE, 0, m_RunToken);
}

void TMainForm::OnSetupClose(TMessage&)
{
    CloseMainWindow();
}

void TMainForm::OnSetupTryAgain(TMessage&)
{
    if (!m_bSilent)
        ShowSkinnedBox(Translate(L"Error"), Translate(L"TryAgainMessage"), mdOk);
    else
        AppendInstallLog(Translate(L"Error") + L": " + Translate(L"TryAgainMessage"));
    SendMessageW(GetHandle(), WM_CLOSE, 0, 0);
}
