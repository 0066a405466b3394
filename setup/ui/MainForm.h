#pragma once
// The program's one window. Its units: MainFormStartup (the start-up
// sequence in the constructor, and a silent run inside it), MainFormWindow
// (skin, list, selection summary, destination, dragging) and MainFormRuns
// (the install and uninstall runs on a worker thread and the completion
// dialogs).

#include "AppForms.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "FolderCheck.h"
#include "MainFormChecks.h"
#include "StdCtrls.h"
#include "SysTypes.h"

#include <windows.h>

#include <atomic>
#include <string>

class CSetupHelper;
class CSetupManager;
class LmButton;
class LmLabel;
class MyProgressBar;

// Private messages of the main window.
const UINT WM_SETUP_CLOSE = WM_USER + 10;
const UINT WM_SETUP_COMPELETE = WM_USER + 20;
const UINT WM_SETUP_TRYAGAIN = WM_USER + 30;

// The suite data folder (created when missing), ANSI code page, with its
// trailing backslash; empty when the system supplies no common data folder.
std::string GetSuiteDataFolder();
// The restart lock: GetSuiteDataFolder() + "lock".
std::string GetRebootLockPath();
// The restart lock's open (CreateFileA). Only tests set it: Wine refuses
// CREATE_NEW at a dangling link's name whether or not
// FILE_FLAG_OPEN_REPARSE_POINT is given, so only the open's arguments show
// that flag.
extern HANDLE(WINAPI* g_OpenRebootLock)(LPCSTR path, DWORD access, DWORD share,
                                        LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                        DWORD flags, HANDLE model);

// True when the command line holds the switch (lower case) after the program
// name, in any position, its letters A to Z compared in lower case.
bool CommandLineHasSwitch(const UnicodeString& name);

// The start-up runs (helper program, I/O driver, service platform); 1.
int RunStartupPrograms();
DWORD WINAPI StartupThreadProc(LPVOID param);

// The language id of a "langid" text: hexadecimal, read as far as it goes,
// clamped to a signed 32-bit range, its low 16 bits.
WORD LanguageIdFromText(const UnicodeString& text);
// Sets the language that "langid" of version.ini names, when it names one.
void ChooseLanguage();

// Replaces the suite key's version sub-keys (names starting with a digit)
// by one named after "version" of version.ini.
void RegisterSuiteVersion();

// A size in MB as the list shows it: general format, up to 15 significant
// digits, the user's decimal separator.
UnicodeString SizeText(double size);
// The space required as the summary shows it: one decimal and " MB", with
// the same decimal separator as the list's sizes.
UnicodeString RequiredText(double size);

class TMainForm : public TForm, public TMainFormChecks {
public:
    explicit TMainForm(TComponent* AOwner);
    ~TMainForm() override;
    const char* ClassName() const override { return "TMainForm"; }

    // Controls (made by FormCreate, the list by the constructor).
    TListView* AppListView = nullptr;
    TImage* BackgroundImage = nullptr;
    LmButton* CloseButton = nullptr;
    LmButton* MinimizeButton = nullptr;
    LmButton* ClearAllButton = nullptr;
    LmButton* SelectAllButton = nullptr;
    LmButton* InstallButton = nullptr;
    LmButton* LeaveButton = nullptr;
    LmButton* DestFolderButton = nullptr;
    LmLabel* SelectAppLabel = nullptr;
    LmLabel* DescriptionLabel = nullptr;
    LmLabel* DestFolderCaption = nullptr;
    LmLabel* RequiredCaption = nullptr;
    LmLabel* AvailableCaption = nullptr;
    LmLabel* DestFolderLabel = nullptr;
    LmLabel* RequiredLabel = nullptr;
    LmLabel* AvailableLabel = nullptr;
    LmLabel* VersionLabel = nullptr;
    TLabel* StatusLabel = nullptr;
    LmLabel* PercentLabel = nullptr;
    MyProgressBar* SetupProgressBar = nullptr;

    // Start-up.
    static bool IsRebootPending();
    static bool CreateRebootLock();
    bool InitSetup();
    void StartStartupThread();
    // Sets the mode flags from the command line's switches.
    void ReadSwitches();
    // Says why the folder is refused (a box, or in a silent run the standard
    // error when the log may not be written), in the run's language.
    void SayFolderRefusal(const FolderRefusal& refusal);
    // The start refused for the folder: said, then the process ends (exit
    // code 9 in a silent run).
    [[noreturn]] void RefuseStartForFolder(const FolderRefusal& refusal);

    // The list and the summary.
    void FormCreate(TObject* Sender);
    void FillAppList();
    TListItem* AddAppRow(const UnicodeString& caption);
    void CheckAllRows();
    void UncheckAllRows();
    void UpdateSummary();

    // Handlers.
    void AppListViewChange(TObject* Sender, TListItem* Item, TItemChange Change);
    void ClearAllButtonClick(TObject* Sender);
    void SelectAllButtonClick(TObject* Sender);
    void CloseButtonClick(TObject* Sender);
    void LeaveButtonClick(TObject* Sender);
    void MinimizeButtonClick(TObject* Sender);
    void DestFolderButtonClick(TObject* Sender);
    void InstallButtonClick(TObject* Sender);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    // Runs. The result is the exit code of a silent run (ExitCodes.h).
    int InstallWorker();
    int UninstallWorker();
    HANDLE StartInstallThread();
    HANDLE StartUninstallThread();

    void Dispatch(TMessage& Message) override;

    // Mode flags and owned objects, read by tests.
    bool IsUninstallMode() const { return m_bUninstall; }
    bool IsSilent() const { return m_bSilent; }
    bool IsCheckAll() const { return m_bCheckAll; }
    bool IsAllChecked() const { return m_bAllChecked; }
    // A run has started: the buttons and the list stay disabled from the
    // Install/Uninstall press on.
    bool IsBusy() const { return m_RunState != RunState::Idle; }
    bool IsDragging() const { return m_bDragging; }
    CSetupManager* GetSetupManager() const { return m_SetupManager; }

private:
    void CreateBackground();
    void InitListColumns();
    void CreateProgressBar();
    void CreateButtons();
    void CreateLabels();
    void ListWndProc(TMessage& Message);
    void CloseMainWindow();
    void MinimizeWindow();

    // The run's state, one value for the window and the worker:
    //   Idle      -> Running    the Install/Uninstall press, or the silent
    //                           hand-over, on the GUI thread (BeginRun);
    //   Running   -> Finishing  the worker, once the run's work is done and
    //                           its outcome and texts are set (FinishRun);
    //                           also the press when no worker could start.
    // Running: the worker uses the catalogue and the helper; closing the
    // window and the end of the session are refused. Finishing: the worker
    // touches nothing of the form any more but its one closing message; the
    // completion boxes follow and the window may close. From the press on,
    // the private messages are taken only with the run's token, so no other
    // program can end a run or show its boxes.
    enum class RunState { Idle, Running, Finishing };
    // What the run's end shows and the exit code of a silent run.
    enum class RunOutcome { Done, SomeFailed, NothingInstalled };

    void BeginRun();
    // The worker's last touch of the form: the outcome, then Finishing.
    void FinishRun(RunOutcome outcome);
    // True for a private message of this window's own run, or for any while
    // no run has started.
    bool FromTheRun(const TMessage& Message) const;
    // The completion texts in the chosen language (the box's message by its
    // key), read before the after-uninstall steps delete the language files
    // with the data folder.
    void PrepareCompletionTexts(const wchar_t* completeKey);

    // False when the application's setup or removal failed (the user has
    // been told).
    bool InstallApp(const UnicodeString& path, const UnicodeString& text);
    bool UninstallApp(const UnicodeString& name, const UnicodeString& text, bool removeAll);
    void WriteRootPath(const std::string& path);
    // The progress range of a run: 0 to its number of steps, in window mode.
    void SetProgressSteps(int steps);
    void ShowPreparing();
    void ShowComplete();
    // The status line (a language key) and the percentage, in window mode.
    void ShowStatus(const wchar_t* key, int percent);
    void StepDone();
    void SendSetupComplete(RunOutcome outcome);
    void SendSetupTryAgain(WPARAM runKind);
    // True when the data folder was refused since the start: the run must
    // not go on into it.
    static bool DataFolderRefused();
    // Reaches the data folder again before a step that writes into it (a
    // setup's log, the copy): true while it may still be used.
    static bool DataFolderStillUsable();
    // Ends a run whose data folder was refused: the refusal is said and the
    // window closed; the exit code of a silent run.
    int StopRunForFolder();
    void SetRowState(int row, const UnicodeString& text);
    bool RowChecked(int row);
    int RowCount();

    void OnSetupComplete(TMessage& Message);
    void OnSetupClose(TMessage& Message);
    void OnSetupTryAgain(TMessage& Message);

    // The mode flags (m_bUninstall, m_bSilent, m_bCheckAll) are set by
    // ReadSwitches at the start of the constructor and never change
    // afterwards; a worker reads them without a lock.
    bool m_bUninstall = false;
    // Kept by the selection summary on the GUI thread; a worker counts the
    // ticks itself.
    bool m_bAllChecked = false;
    bool m_bSilent = false;
    HANDLE m_hStartupThread = nullptr;
    CSetupHelper* m_SetupHelper = nullptr;
    CSetupManager* m_SetupManager = nullptr;
    bool m_bCheckAll = false;
    // The GUI thread and the worker both change it (see RunState).
    std::atomic<RunState> m_RunState{RunState::Idle};
    // Set by BeginRun before the worker starts; carried in lParam of the
    // run's private messages.
    LPARAM m_RunToken = 0;
    // Written by the worker before FinishRun, read by the GUI thread after.
    RunOutcome m_RunOutcome = RunOutcome::Done;
    UnicodeString m_CompleteTitle;
    UnicodeString m_CompleteText;
    UnicodeString m_RebootTitle;
    UnicodeString m_RebootText;

    bool m_bDragging = false;
    TPoint m_DragStartCursor;
    TPoint m_DragStartPos;
    TWndMethod m_OldListWndProc;
};

extern TMainForm* MainForm;
