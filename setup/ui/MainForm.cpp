/*
 * Runs the main setup window with its list of applications, and the install and uninstall runs
 * behind it. The constructor ends the program if a restart is pending, starts the helper programs
 * on a thread, waits for them in InitSetup, makes the manager and helper objects and fills the
 * list. A silent run happens right there and the program ends; otherwise a button starts a worker
 * thread, which reaches the controls through Application->Synchronize and reports its end with a
 * message to the form. Row i of the list is application i of the setup manager, which both runs
 * rely on.
 */
#include "MainForm.h"

#include "SysUtils.h"

#include "Common.h"
#include "LmButton.h"
#include "LmLabel.h"
#include "ModelTypeWmi.h"
#include "MsgDlg.h"
#include "NvMultiLang.h"
#include "PowerMgr.h"
#include "ProcessLauncher.h"
#include "ProgressBar.h"
#include "SetupHelper.h"
#include "SetupManager.h"
#include "SetupOperation.h"
#include "StringList.h"
#include "SuiteData.h"
#include "VersionIni.h"
#include "WinRegistry.h"


#include <commctrl.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

TMainForm* MainForm = nullptr;

namespace {

// Registry values and files.
const char kExeNameValue[] = "ExeName";
const char kExeNameText[] = "Tessera3.exe";
const char kRootPathValue[] = "RootPath";
const char kLockName[] = "lock";

// Texts shown as they are.
const wchar_t kFormCaption[] = L"Tessera 3 Setup";
const wchar_t kUnsupportedText[] = L"The model does not support this application";
const wchar_t kErrorCaption[] = L"Error";
const wchar_t kUninstallFailFormat[] = L"Uninstall %ls fail! Error code = (%d, %d)";
const wchar_t kPercentFormat[] = L"%d %%";
const wchar_t kRequiredFormat[] = L"%.1f MB";
const wchar_t kAvailableFormat[] = L"%d MB";
const wchar_t kVersionPrefix[] = L"Ver. ";
const wchar_t kRequiredStart[] = L"0MB";
const wchar_t kAvailableStart[] = L"123MB";
const char kBrowseTitle[] = "Select the destination path: ";
const char kSuiteFolderName[] = "Tessera III";
const wchar_t kDashboardName[] = L"Atlas";

// Switches, compared after lowering A to Z.
const wchar_t kSwitchUninstall[] = L"-u";
const wchar_t kSwitchSilent[] = L"-s";
const wchar_t kSwitchCheckAll[] = L"-a";

// Trace lines.
const wchar_t kTraceInstallComplete[] = L"m_SetupHelper->InstallComplete(obj,path);";
const wchar_t kTraceComplete[] = L"Complete();";
const wchar_t kTraceSendComplete[] = L"SendMessage(Handle, WM_SETUP_COMPELETE, 0, 0 );";
const wchar_t kTraceSilent[] = L"m_bSilent";

// Skin images, relative to the image folder.
const wchar_t kBackImage[] = L"setup_back.png";
const wchar_t kStripImage[] = L"progress_bar\\PG_bar02.png";
const wchar_t* const kCloseImages[] = {L"x\\x_n.png", L"x\\x_d.png", L"x\\x_o.png", L"x\\x_n.png"};
const wchar_t* const kMinimizeImages[] = {L"x\\small_n.png", L"x\\small_d.png", L"x\\small_o.png",
                                          L"x\\small_n.png"};
const wchar_t* const kTextButtonImages[] = {L"button\\n.png", L"button\\d.png", L"button\\o.png",
                                            L"button\\un.png"};
const wchar_t* const kBrowseImages[] = {L"browse_button\\n.png", L"browse_button\\d.png",
                                        L"browse_button\\o.png", L"browse_button\\un.png"};

// A TColor is 0x00BBGGRR: this one is red 0x3B, green 0xFF, blue 0xDC.
const TColor kValueColor = 0xDCFF3B;
const TColor kStatusColor = 0xDEDEDE;

// Header notifications that would let the user widen a hidden column.
const int kHdnBeginTrackA = -306;
const int kHdnBeginTrackW = -326;
const int kHdnDividerDblClickA = -305;
const int kHdnDividerDblClickW = -325;

const DWORD kQrtpRetryPause = 1000;
const int kQrtpTries = 3;
const DWORD kDriverPause = 100;

// Not zero once GDI+ runs, which keeps a second form from starting it again.
ULONG_PTR g_GdiplusToken = 0;

// The arguments must fit the format, since nothing converts them: a UnicodeString is passed as
// c_str() for %ls, as UninstallApp does.
UnicodeString Format(const wchar_t* format, ...)
{
    wchar_t buf[1024];
    va_list args;
    va_start(args, format);
    vswprintf(buf, sizeof(buf) / sizeof(buf[0]), format, args);
    va_end(args);
    return buf;
}

// Returns the list it was given so that the call can stand as an argument; the list still belongs
// to the caller.
TStringList* ImageList(TStringList& list, const wchar_t* const files[4])
{
    const UnicodeString folder = GetImageResourceFolder();
    for (int i = 0; i < 4; ++i)
        list.Add(folder + files[i]);
    return &list;
}

// The skinned box takes its texts in the ANSI code page.
int ShowSkinnedBox(const UnicodeString& title, const UnicodeString& message, TMsgDlgMode mode)
{
    // Without the box the answer is mrCancel, which OnSetupComplete takes as no to the restart.
    if (!MsgDlg)
        return mrCancel;
    MsgDlg->SetMessage(WideToAnsi(title), WideToAnsi(message), mode);
    return MsgDlg->ShowModal();
}

DWORD WINAPI InstallThreadProc(LPVOID param)
{
    // The worker uses the form during the whole run, so the form must outlive the thread.
    static_cast<TMainForm*>(param)->InstallWorker();
    return 0;
}

DWORD WINAPI UninstallThreadProc(LPVOID param)
{
    static_cast<TMainForm*>(param)->UninstallWorker();
    return 0;
}

} // namespace

// ---------------------------------------------------------------- helpers

std::string GetSuiteDataFolder()
{
    return SuiteDataFolder();
}

std::string GetRebootLockPath()
{
    // The folder has to end with a backslash, because the name is appended directly.
    return GetSuiteDataFolder() + kLockName;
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
    // "0404" gives 0x0404 and "0x409" gives 0x0409; text that is not hexadecimal gives 0. Only the
    // low 16 bits stay, so "12345" gives 0x2345.
    return static_cast<WORD>(static_cast<unsigned long>(value) & 0xFFFF);
}

// Replaces the version subkeys of the suite's key by one named after the version in version.ini,
// or by none when that is empty.
void RegisterSuiteVersion()
{
    const std::string version = WideToAnsi(ReadVersionIni(L"common", L"version"));
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSuiteRegKey, 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The names are collected first and deleted afterwards: deleting during the enumeration would
    // shift the indexes and skip keys.
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Goes in as the buffer's size and comes back as the name's length, so it has to be set
        // again for each name.
        DWORD len = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    RegCloseKey(key);
    // Only names that start with a digit count as versions: "3.0.1" is deleted, "Settings" stays.
    for (const std::string& n : names)
        if (!n.empty() && n[0] >= '0' && n[0] <= '9')
            DeleteRegistryTree(HKEY_LOCAL_MACHINE, (std::string(kSuiteRegKey) + n).c_str());
    if (version.empty())
        return;
    // The key's existence is all that is wanted, so it is closed again without a value.
    HKEY sub = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kSuiteRegKey) + version).c_str(), 0,
                        nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &sub,
                        nullptr) == ERROR_SUCCESS)
        RegCloseKey(sub);
}

UnicodeString SizeText(double size)
{
    wchar_t buf[64];
    // Up to 15 significant digits without trailing zeros: 40.0 gives "40" and 12.5 gives "12.5",
    // which becomes "12,5" where the user's decimal sign is a comma. If that sign cannot be read,
    // the point stays.
    swprintf(buf, 64, L"%.15G", size);
    UnicodeString text = buf;
    wchar_t sep[8] = L".";
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8) > 0) {
        const size_t dot = text.find(L'.');
        if (dot != UnicodeString::npos)
            text.replace(dot, 1, sep);
    }
    return text;
}

// ---------------------------------------------------------------- start-up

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
    // Only a first position; FormCreate moves the list to its place on the skin.
    AppListView->SetBounds(8, 31, 524, 339);
    for (const wchar_t* caption :
         {L"Application", L"State", L"Size", L"Package Version", L"Installed Version"})
        AppListView->GetColumns()->Add()->SetCaption(caption);

    // Checked before anything is started, so the program can end here with nothing to undo.
    if (IsRebootPending()) {
        MessageBoxW(nullptr, Translate(L"RebootingRequestMessage").c_str(),
                    Translate(L"Warning").c_str(), MB_OK);
        Halt(0);
    }

    // Has to come before FillAppList translates the row states. An empty value leaves the language
    // as it is.
    const UnicodeString langId = ReadVersionIni(L"common", L"langid");
    if (!langId.empty())
        SetLanguage(LanguageIdFromText(langId));

    // LoadPng needs GDI+, so it must be running before FormCreate loads the skin.
    if (!g_GdiplusToken) {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&g_GdiplusToken, &input, nullptr);
    }

    // InitSetup waits for this thread, so it is started first; the command line is read while it
    // works.
    StartStartupThread();
    if (!InitSetup())
        Halt(0);

    // Made only after the startup programs have ended and the model has been accepted.
    // FillAppList, CreateLabels and UpdateSummary all ask the manager for data.
    m_SetupManager = new CSetupManager();
    m_SetupHelper = new CSetupHelper();
    // Must stay last: in silent mode it carries out the whole run and ends the program, and the
    // run needs both objects.
    FillAppList();
}

TMainForm::~TMainForm()
{
    StartCompatibilityService();
    if (m_SetupHelper) {
        delete m_SetupHelper;
        m_SetupHelper = nullptr;
    }
    if (m_SetupManager) {
        delete m_SetupManager;
        m_SetupManager = nullptr;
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
    // Only a plain file counts; a missing file and a folder of that name both give false.
    const DWORD attr = GetFileAttributesA(GetRebootLockPath().c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool TMainForm::CreateRebootLock()
{
    if (IsRebootPending())
        return true;
    const std::string path = GetRebootLockPath();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    // With no target name Windows deletes the file during the next start, which ends the pending
    // state. The request is stored under HKEY_LOCAL_MACHINE, so it needs administrator rights.
    return MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

void TMainForm::StartStartupThread()
{
    m_hStartupThread = CreateThread(nullptr, 0, &StartupThreadProc, this, 0, nullptr);
    tarn::RegAccessor reg;
    // Written while the thread is already running; if the key cannot be opened the value is left
    // out without a message.
    if (reg.Open(HKEY_LOCAL_MACHINE, kSuiteRegKey, true, false)) {
        reg.SetStringValue(kExeNameValue, kExeNameText);
        reg.Flush();
        reg.Close();
    }
}

bool TMainForm::InitSetup()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Element 0 is the program itself. argv is null when the command line could not be split, and
    // then no switch is set.
    for (int i = 1; argv && i < argc; ++i) {
        UnicodeString arg = argv[i];
        // Done by arithmetic on A to Z alone, so the user's language has no influence: "-U"
        // becomes "-u". An argument that matches no switch is ignored.
        for (wchar_t& c : arg)
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c - L'A' + L'a');
        if (arg == kSwitchUninstall)
            m_bUninstall = true;
        else if (arg == kSwitchSilent)
            m_bSilent = true;
        else if (arg == kSwitchCheckAll)
            m_bCheckAll = true;
    }
    if (argv)
        LocalFree(argv);

    // Blocks until the startup programs are through, since the test below asks for the server they
    // set up. A null handle means the thread could not be made, so there is nothing to wait for.
    if (m_hStartupThread)
        WaitForSingleObject(m_hStartupThread, INFINITE);

    // At most three rounds of a one-second pause, a start and a test, ending early once the server
    // answers. After a third failure the setup goes on without it.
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
    MessageBoxW(nullptr, kUnsupportedText, kErrorCaption, MB_OK);
    return false;
}

// ---------------------------------------------------------------- window

void TMainForm::FormCreate(TObject*)
{
    // The order counts: the progress bar and the buttons borrow the background's bitmap,
    // CreateLabels places its labels by the bar and the buttons, and UpdateSummary writes to all
    // of them. CreateLabels also needs m_SetupManager, so this must not run before the constructor
    // has made it.
    CreateBackground();
    InitListColumns();
    CreateProgressBar();
    CreateButtons();
    CreateLabels();
    AppListView->SetBounds(22, 92, 707, 306);
    UpdateSummary();
    BringToFront();
}

void TMainForm::CreateBackground()
{
    const UnicodeString folder = GetImageResourceFolder();
    auto* back = new TBitmap();
    LoadPng((folder + kBackImage).c_str(), back);
    BackgroundImage = new TImage(this);
    BackgroundImage->SetParent(this);
    BackgroundImage->SetAutoSize(true);
    BackgroundImage->GetPicture()->GetBitmap()->Assign(back);
    delete back;

    auto* strip = new TBitmap();
    LoadPng((folder + kStripImage).c_str(), strip);
    // Painted into the background itself at (338, 419), where it lies behind the destination path,
    // whose label CreateLabels puts at (346, 421).
    BackgroundImage->GetPicture()->GetBitmap()->GetCanvas()->Draw(338, 419, strip);
    delete strip;

    // The picture covers the whole form and gets the mouse events in its place; without these
    // handlers the window could not be dragged.
    BackgroundImage->OnMouseDown = OnMouseDown;
    BackgroundImage->OnMouseMove = OnMouseMove;
    BackgroundImage->OnMouseUp = OnMouseUp;
    BackgroundImage->SetTop(0);
    BackgroundImage->SetLeft(0);

    SetWidth(BackgroundImage->GetWidth());
    SetHeight(BackgroundImage->GetHeight());
    // Uses the size set just above, so it must follow it: a 750 pixel wide picture on a 1920 pixel
    // wide screen gives a left edge of 585.
    SetLeft((Screen->GetWidth() - GetWidth()) / 2);
    SetTop((Screen->GetHeight() - GetHeight()) / 2);
}

void TMainForm::InitListColumns()
{
    const wchar_t* keys[] = {L"Application", L"State", L"Size", L"Package Version",
                             L"Installed Version"};
    // Key i belongs to column i, so the keys must keep the order in which the constructor added
    // the columns.
    for (int i = 0; i < 5 && i < AppListView->GetColumns()->GetCount(); ++i)
        AppListView->GetColumns()->GetItem(i)->SetCaption(Translate(keys[i]));
}

void TMainForm::CreateProgressBar()
{
    SetupProgressBar = CreateSkinProgressBar(this, 20, 509, 352);
    SetupProgressBar->SetInputBkgnd(BackgroundImage->GetPicture()->GetBitmap());
    // Holds only until a run starts; the workers set the maximum to their number of steps.
    SetupProgressBar->SetMax(100);
    SetupProgressBar->SetMin(0);
    SetupProgressBar->SetPosition(0);
    SetupProgressBar->SetVisible(true);
    // In front of the other children.
    SetWindowPos(SetupProgressBar->GetHandle(), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TMainForm::CreateButtons()
{
    TBitmap* backdrop = BackgroundImage->GetPicture()->GetBitmap();
    struct Spec {
        // Address of the form's own member, so that CreateSkinButton stores the new button right
        // there.
        LmButton** button;
        int left, top;
        const wchar_t* const* images;
        const wchar_t* caption;  // a language key, or null for none
        const wchar_t* hint;
        void (TMainForm::*click)(TObject*);
    };
    // One button serves both runs; InstallButtonClick chooses the worker by the same flag.
    const wchar_t* installKey = m_bUninstall ? L"Uninstall" : L"Install";
    // The positions suit the skin's 118 pixel wide text buttons: Clear All covers x 42 to 160 and
    // Select All starts at 174, a gap of 14, the same as between Install and Leave.
    const Spec specs[] = {
        {&CloseButton, 709, 4, kCloseImages, nullptr, L"Close", &TMainForm::CloseButtonClick},
        {&MinimizeButton, 677, 4, kMinimizeImages, nullptr, L"Minimize",
         &TMainForm::MinimizeButtonClick},
        {&ClearAllButton, 42, 402, kTextButtonImages, L"Clear All", L"Clear All",
         &TMainForm::ClearAllButtonClick},
        {&SelectAllButton, 174, 402, kTextButtonImages, L"Select All", L"Select All",
         &TMainForm::SelectAllButtonClick},
        {&InstallButton, 473, 506, kTextButtonImages, installKey, installKey,
         &TMainForm::InstallButtonClick},
        {&LeaveButton, 605, 506, kTextButtonImages, L"Leave", L"Leave",
         &TMainForm::LeaveButtonClick},
        {&DestFolderButton, 659, 414, kBrowseImages, nullptr, L"DestFolder",
         &TMainForm::DestFolderButtonClick},
    };
    for (const Spec& s : specs) {
        TStringList files;
        // A null key gives an empty text, not a null pointer, so CreateSkinButton sets an empty
        // caption for the picture-only buttons.
        const UnicodeString caption = s.caption ? Translate(s.caption) : UnicodeString();
        const UnicodeString hint = Translate(s.hint);
        CreateSkinButton(this, backdrop, *s.button, s.left, s.top, ImageList(files, s.images),
                         caption.c_str(), hint.c_str());
        // Copied, because the handler is called long after specs and its entry s are gone.
        auto click = s.click;
        (*s.button)->OnClick = [this, click](TObject* sender) { (this->*click)(sender); };
    }
}

void TMainForm::CreateLabels()
{
    SelectAppLabel = CreateSkinLabel(this, Translate(L"Select the application:"));
    SelectAppLabel->SetLeft(27);
    SelectAppLabel->SetTop(41);

    DescriptionLabel = CreateSkinLabel(
        this, Translate(m_bUninstall ? L"UninstallDescription" : L"InstallDescription"));
    // Auto-sizing would undo the fixed 700 x 80 area in which the description is to wrap.
    DescriptionLabel->SetAutoSize(false);
    DescriptionLabel->SetBounds(SelectAppLabel->GetLeft(), SelectAppLabel->GetTop() + 20, 700, 80);
    DescriptionLabel->SetWordWrap(true);

    DestFolderCaption = CreateSkinLabel(this, Translate(L"Destination folder:"));
    DestFolderCaption->SetLeft(339);
    DestFolderCaption->SetTop(403);
    RequiredCaption = CreateSkinLabel(this, Translate(L"Requirement space:"));
    RequiredCaption->SetLeft(339);
    RequiredCaption->SetTop(449);
    AvailableCaption = CreateSkinLabel(this, Translate(L"Available space:"));
    AvailableCaption->SetLeft(339);
    AvailableCaption->SetTop(470);

    DestFolderLabel = CreateSkinLabel(this, AnsiToWide(m_SetupManager->GetRootPath()));
    DestFolderLabel->GetFont()->SetColor(kValueColor);
    DestFolderLabel->SetLeft(DestFolderCaption->GetLeft() + 7);
    DestFolderLabel->SetTop(421);
    // Ends 7 pixels before the browse button: with the button at 659 and the label at 346 the
    // width is 306.
    DestFolderLabel->SetWidth(DestFolderButton->GetLeft() - DestFolderLabel->GetLeft() - 7);

    // The starting texts do not last: FormCreate calls UpdateSummary next, which puts in the real
    // figures.
    RequiredLabel = CreateSkinLabel(this, kRequiredStart);
    RequiredLabel->GetFont()->SetColor(kValueColor);
    // Measured from the end of the translated caption, so a longer translation moves the value to
    // the right; the available space below takes over the same left edge.
    RequiredLabel->SetLeft(RequiredCaption->GetLeft() + RequiredCaption->GetWidth() + 100);
    RequiredLabel->SetTop(RequiredCaption->GetTop());

    AvailableLabel = CreateSkinLabel(this, kAvailableStart);
    AvailableLabel->GetFont()->SetColor(kValueColor);
    AvailableLabel->SetLeft(RequiredLabel->GetLeft());
    AvailableLabel->SetTop(AvailableCaption->GetTop());

    VersionLabel = CreateSkinLabel(this, kVersionPrefix + ReadVersionIni(L"common", L"version"));
    VersionLabel->SetLeft(100);
    VersionLabel->SetTop(20);

    StatusLabel = new TLabel(this);
    StatusLabel->SetParent(this);
    StatusLabel->GetFont()->SetName(L"Arial");
    StatusLabel->GetFont()->SetHeight(15);
    StatusLabel->GetFont()->SetColor(kStatusColor);
    StatusLabel->SetTransparent(true);
    // Long application names are cut with dots. The label starts at x 42 and is 270 wide, so it
    // ends at 312, before the painted strip at 338.
    StatusLabel->SetEllipsisPosition(epEndEllipsis);
    StatusLabel->SetAutoSize(false);
    StatusLabel->SetBounds(ClearAllButton->GetLeft(), ClearAllButton->GetTop() + 50, 270, 18);

    PercentLabel = CreateSkinLabel(this, L"");
    PercentLabel->GetFont()->SetColor(kValueColor);
    PercentLabel->SetLeft(SetupProgressBar->GetLeft() + SetupProgressBar->GetWidth() + 10);
    PercentLabel->SetTop(SetupProgressBar->GetTop() + 4);
}

void TMainForm::FillAppList()
{
    TListColumns* cols = AppListView->GetColumns();
    // 260 + 80 + 3 * 100 makes 640 pixels, which fits into the list's width of 707.
    for (int c = 0; c < cols->GetCount(); ++c)
        cols->GetItem(c)->SetWidth(c == 0 ? 260 : c == 1 ? 80 : 100);

    const int count = static_cast<int>(m_SetupManager->GetAppCount());
    for (int i = 0; i < count; ++i) {
        const _TESSERA_APP_INFOW info = m_SetupManager->GetAppInfo(i);
        TListItem* row = AddAppRow(info.szDisplayName);
        row->SetChecked(true);
        // Sub-item n belongs to column n + 1: 0 is the state, 1 the size, 2 the package version
        // and 3 the installed version. The workers use the same numbers.
        TListSubItems* subs = row->GetSubItems();
        if (info.szInstalledVersion[0]) {
            subs->Set(0, Translate(L"Installed"));
            if (wcscmp(info.szVersion, info.szInstalledVersion) <= 0)
                row->SetChecked(false);
        } else {
            subs->Set(0, Translate(L"none"));
        }
        subs->Set(1, SizeText(info.dSize));
        subs->Set(2, info.szVersion);
        subs->Set(3, info.szInstalledVersion);
    }

    // Runs the worker on the main thread instead of a thread of its own, so Halt is reached only
    // when the work is done.
    if (m_bSilent) {
        if (m_bUninstall) {
            CheckAllRows();
            // Set by hand, since OnChange is not attached yet and so UpdateSummary does not work
            // it out. UninstallWorker calls UninstallComplete only when it is true.
            m_bAllChecked = true;
            UninstallWorker();
        } else {
            if (m_bCheckAll)
                CheckAllRows();
            InstallWorker();
        }
        Halt(0);
    }

    // Attached after the rows are filled, so that adding and ticking them does not call
    // UpdateSummary each time.
    AppListView->OnChange = [this](TObject* s, TListItem* item, TItemChange change) {
        AppListViewChange(s, item, change);
    };

    if (m_bUninstall) {
        // Calls the list's WndProc directly. Going through WindowProc would lead back to
        // ListWndProc, which replaces it on the next line, and never end.
        m_OldListWndProc = [this](TMessage& m) { AppListView->WndProc(m); };
        AppListView->WindowProc = [this](TMessage& m) { ListWndProc(m); };
        if (cols->GetCount() > 3) {
            // The package version column is not shown when uninstalling. ListWndProc keeps the
            // user from pulling it open again.
            TListColumn* c = cols->GetItem(3);
            c->SetWidth(0);
            c->SetMinWidth(0);
            c->SetMaxWidth(1);
        }
        UncheckAllRows();
    }
}

TListItem* TMainForm::AddAppRow(const UnicodeString& caption)
{
    TListItem* item = AppListView->GetItems()->Add();
    item->SetCaption(caption);
    // One empty sub-item for each column after the caption, so that later calls of Set with 0 to 3
    // find their place.
    for (int i = 0; i < 4; ++i)
        item->GetSubItems()->Add(L"");
    return item;
}

void TMainForm::ListWndProc(TMessage& Message)
{
    if (Message.Msg == WM_NOTIFY) {
        // The header control sends its notifications to its parent, the list, so they pass through
        // here.
        const int code = static_cast<int>(reinterpret_cast<const NMHDR*>(Message.LParam)->code);
        if (code == kHdnBeginTrackA || code == kHdnBeginTrackW || code == kHdnDividerDblClickA ||
            code == kHdnDividerDblClickW) {
            // A result of 1 refuses the drag, and returning keeps the double click from the list,
            // which would fit the column to its text. The column is not looked at, so the widths
            // of all columns are fixed.
            Message.Result = 1;
            return;
        }
    }
    m_OldListWndProc(Message);
}

void TMainForm::CheckAllRows()
{
    // CloseMainWindow deletes the list and sets the pointer to null.
    if (!AppListView)
        return;
    for (int i = 0; i < AppListView->GetItems()->GetCount(); ++i)
        AppListView->GetItems()->GetItem(i)->SetChecked(true);
}

void TMainForm::UncheckAllRows()
{
    if (!AppListView)
        return;
    for (int i = 0; i < AppListView->GetItems()->GetCount(); ++i)
        AppListView->GetItems()->GetItem(i)->SetChecked(false);
}

// Brings labels and buttons in line with the ticks, the destination and the busy flag. Anything
// that changes one of them has to call this afterwards.
void TMainForm::UpdateSummary()
{
    // The list can report changes before CreateLabels has run, as when FillAppList unticks the
    // rows; there is nothing to update then.
    if (!DestFolderLabel)
        return;
    LmButton* buttons[] = {CloseButton,  MinimizeButton, ClearAllButton,  SelectAllButton,
                           InstallButton, LeaveButton,   DestFolderButton};
    // During a run everything is switched off and the figures, m_bAllChecked among them, stay as
    // they were at the click.
    if (m_bBusy) {
        for (LmButton* b : buttons)
            b->SetEnabled(false);
        if (AppListView)
            AppListView->SetEnabled(false);
        return;
    }
    const std::string root = m_SetupManager->GetRootPath();
    DestFolderLabel->SetCaption(AnsiToWide(root));
    DestFolderLabel->SetWidth(DestFolderButton->GetLeft() - DestFolderLabel->GetLeft() - 7);

    const int rows = AppListView ? AppListView->GetItems()->GetCount() : 0;
    // The main application has no tick to depend on, so its size is always counted: 30.5 for it
    // and ticked rows of 12 and 7.5 show "50.0 MB".
    double required = m_SetupManager->GetMainAppInfo().dSize;
    for (int i = 0; i < rows; ++i)
        if (AppListView->GetItems()->GetItem(i)->GetChecked())
            required += m_SetupManager->GetAppInfo(i).dSize;
    RequiredLabel->SetCaption(Format(kRequiredFormat, required));

    char drive[MAX_PATH] = {};
    lstrcpynA(drive, root.c_str(), MAX_PATH);
    // The query below gets the root only: "D:\Apps\Suite\" becomes "D:\". The destination folder
    // itself need not exist yet.
    PathStripToRootA(drive);
    ULARGE_INTEGER avail = {}, total = {}, freeBytes = {};
    unsigned long long freeTotal = 0;
    if (GetDiskFreeSpaceExA(drive, &avail, &total, &freeBytes))
        freeTotal = freeBytes.QuadPart;
    // 0x100000 bytes are one MB, so 5368709120 bytes show as "5120 MB"; if the query fails, 0 MB
    // is shown.
    AvailableLabel->SetCaption(
        Format(kAvailableFormat, static_cast<int>(freeTotal / 0x100000ULL)));

    // All buttons are switched on first and the exceptions off afterwards, so this loop has to
    // stay ahead of the tests below.
    for (LmButton* b : buttons)
        b->SetEnabled(true);
    if (m_SetupManager->IsRootPathFixed())
        DestFolderButton->SetEnabled(false);

    // Falls to false at the first unticked row; an empty list therefore counts as all ticked.
    m_bAllChecked = true;
    bool anyChecked = false;
    for (int i = 0; i < rows; ++i) {
        if (AppListView->GetItems()->GetItem(i)->GetChecked())
            anyChecked = true;
        else
            m_bAllChecked = false;
    }
    if (!anyChecked)
        InstallButton->SetEnabled(false);
    if (m_bUninstall) {
        DestFolderButton->SetEnabled(false);
        // With no rows left there is nothing to tick, but the run still has work: UninstallWorker
        // then sees 0 of 0 rows ticked and removes the dashboard.
        if (rows == 0)
            InstallButton->SetEnabled(true);
    }
}

void TMainForm::AppListViewChange(TObject*, TListItem*, TItemChange)
{
    UpdateSummary();
}

void TMainForm::ClearAllButtonClick(TObject*)
{
    UncheckAllRows();
    UpdateSummary();
}

void TMainForm::SelectAllButtonClick(TObject*)
{
    CheckAllRows();
    UpdateSummary();
}

void TMainForm::CloseButtonClick(TObject*)
{
    CloseMainWindow();
}

void TMainForm::LeaveButtonClick(TObject*)
{
    CloseMainWindow();
}

void TMainForm::CloseMainWindow()
{
    // The pointer is cleared along with the list, because the row functions and UpdateSummary test
    // it and may still be called while the form closes.
    delete AppListView;
    AppListView = nullptr;
    Close();
}

void TMainForm::MinimizeButtonClick(TObject*)
{
    MinimizeWindow();
}

void TMainForm::MinimizeWindow()
{
    ShowWindow(GetHandle(), SW_SHOWMINIMIZED);
}

void TMainForm::DestFolderButtonClick(TObject*)
{
    char displayName[MAX_PATH] = {};
    BROWSEINFOA bi = {};
    bi.hwndOwner = GetHandle();
    bi.pszDisplayName = displayName;
    bi.lpszTitle = kBrowseTitle;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST idl = SHBrowseForFolderA(&bi);
    if (!idl)
        return;
    // Room for the folder name and two backslashes after the chosen path.
    char path[MAX_PATH + sizeof(kSuiteFolderName) + 2] = {};
    SHGetPathFromIDListA(idl, path);
    CoTaskMemFree(idl);
    // "D:\Apps" gets a backslash, the suite's folder name and a closing backslash. A root such as
    // "D:\" already ends with one and gets no second.
    PathAddBackslashA(path);
    lstrcatA(path, kSuiteFolderName);
    PathAddBackslashA(path);
    m_SetupManager->SetRootPath(path);
    // The new folder may lie on another drive, so the free space has to be read again.
    UpdateSummary();
}

void TMainForm::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
    // Screen coordinates, not the event's own: those are relative to the window and would change
    // as it moves under the mouse.
    m_DragStartCursor = Mouse->GetCursorPos();
    m_DragStartPos = TPoint(GetLeft(), GetTop());
    m_bDragging = true;
}

void TMainForm::FormMouseMove(TObject*, TShiftState, int, int)
{
    if (!m_bDragging)
        return;
    const TPoint p = Mouse->GetCursorPos();
    // Always reckoned from the start of the drag, so no error adds up: a window at (100, 100),
    // pressed at (300, 120) and dragged to (310, 125), goes to (110, 105).
    SetBounds(m_DragStartPos.x + (p.x - m_DragStartCursor.x),
              m_DragStartPos.y + (p.y - m_DragStartCursor.y), GetWidth(), GetHeight());
}

void TMainForm::FormMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    m_bDragging = false;
}

// ---------------------------------------------------------------- runs

void TMainForm::InstallButtonClick(TObject*)
{
    // Set and shown before the thread starts, so that a second click cannot start a second run.
    m_bBusy = true;
    UpdateSummary();
    HANDLE thread = m_bUninstall ? StartUninstallThread() : StartInstallThread();
    if (thread)
        CloseHandle(thread);  // nobody waits for the worker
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
    // Synchronize runs the lambda on the main thread and returns when it is done, so the worker
    // may hand over its local variable by reference. Without a list the count is 0.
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

void TMainForm::ShowPreparing()
{
    if (m_bSilent)
        return;
    Application->Synchronize([&] {
        StatusLabel->SetCaption(Translate(L"Preparing..."));
        PercentLabel->SetCaption(Format(kPercentFormat, 0));
    });
}

void TMainForm::ShowComplete()
{
    if (m_bSilent)
        return;
    Application->Synchronize([&] {
        StatusLabel->SetCaption(Translate(L"Complete"));
        PercentLabel->SetCaption(Format(kPercentFormat, 100));
    });
}

void TMainForm::StepDone()
{
    if (m_bSilent)
        return;
    Application->Synchronize([&] {
        SetupProgressBar->SetPosition(SetupProgressBar->GetPosition() + 1);
        const int max = SetupProgressBar->GetMax();
        // A maximum of 0 would divide by zero. Whole numbers are cut: with 3 steps the label shows
        // 33, 66 and 100.
        const int percent = max ? SetupProgressBar->GetPosition() * 100 / max : 0;
        PercentLabel->SetCaption(Format(kPercentFormat, percent));
    });
}

void TMainForm::SendSetupComplete()
{
    OutputDebugStringW(kTraceSendComplete);
    // SendMessageW returns only after the form has handled the message, so a worker thread waits
    // here until the user has answered the closing boxes.
    SendMessageW(GetHandle(), WM_SETUP_COMPELETE, 0, 0);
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

void TMainForm::InstallApp(const UnicodeString& path, const UnicodeString& text)
{
    if (!m_bSilent)
        Application->Synchronize([&] {
            StatusLabel->SetCaption(Translate(L"Installing") + L" " + text + L" ... ");
        });
    m_SetupManager->Execute(path, false);
    StepDone();
}

void TMainForm::UninstallApp(const UnicodeString& name, const UnicodeString& text, bool removeAll)
{
    if (!m_bSilent)
        Application->Synchronize(
            [&] { StatusLabel->SetCaption(Translate(L"Uninstalling...") + text + L" "); });
    const int result = m_SetupManager->Execute(name, removeAll);
    // Read straight after Execute, because a later call may overwrite the thread's last error.
    // Once the failure is shown, the run goes on with the next application.
    const DWORD error = GetLastError();
    if (result != kSetupDone) {
        const UnicodeString message =
            Format(kUninstallFailFormat, name.c_str(), result, static_cast<int>(error));
        MessageBoxW(nullptr, message.c_str(), kErrorCaption, MB_OK);
    }
    StepDone();
}

// The install run, called on a worker thread or, in silent mode, on the main thread. It installs
// the dashboard first, then the ticked rows in list order, and finishes with the helper's
// InstallComplete.
int TMainForm::InstallWorker()
{
    // Tested first, while nothing has been changed, so the run can be given up here;
    // OnSetupTryAgain tells the user and closes the window.
    if (!CloseSuiteTools()) {
        SendMessageW(GetHandle(), WM_SETUP_TRYAGAIN, 0, 0);
        return 0;
    }
    // Written before the first change, so a run that is cut short leaves a pending restart as
    // well.
    CreateRebootLock();
    WriteRootPath(m_SetupManager->GetRootPath());
    WriteModelTypeWmi();

    const _TESSERA_APP_INFOW main = m_SetupManager->GetMainAppInfo();
    // An empty setup path means there is no dashboard to install; its step and the version subkey
    // are then left out.
    const bool withDashboard = main.szSetupPath[0] != 0;
    const int rows = RowCount();
    // The ticks are read once, so the step count and the loop below go by the same choice. The
    // dashboard and three ticked rows make 4 steps, 25 % each.
    std::vector<bool> ticked(rows);
    int steps = withDashboard ? 1 : 0;
    for (int i = 0; i < rows; ++i) {
        ticked[i] = RowChecked(i);
        if (ticked[i])
            ++steps;
    }
    if (!m_bSilent)
        Application->Synchronize([&] {
            SetupProgressBar->SetMin(0);
            SetupProgressBar->SetMax(steps);
        });
    ShowPreparing();

    if (withDashboard) {
        InstallApp(main.szSetupPath, main.szName);
        RegisterSuiteVersion();
    }
    for (int i = 0; i < rows; ++i) {
        const _TESSERA_APP_INFOW info = m_SetupManager->GetAppInfo(i);
        // The dashboard has its own step above and is not installed a second time as a row.
        if (wcscmp(info.szName, kDashboardName) == 0 || !ticked[i])
            continue;
        SetRowState(i, Translate(L"Installing..."));
        InstallApp(info.szSetupPath, info.szDisplayName);
        if (info.bHasUUID)
            m_SetupManager->CopyInstallShieldSetupIni(i);
        SetRowState(i, Translate(L"Installed"));
        Application->Synchronize([&] {
            if (AppListView) {
                TListSubItems* subs = AppListView->GetItems()->GetItem(i)->GetSubItems();
                // Shows the package version as the installed one, without asking the manager
                // again.
                subs->Set(3, subs->Get(2));
            }
        });
    }
    ShowComplete();

    OutputDebugStringW(kTraceInstallComplete);
    m_SetupHelper->InstallComplete(m_SetupManager->GetRootPath(), GetSuiteDataFolder());
    OutputDebugStringW(kTraceComplete);

    // Last, because its handling closes the window and deletes the list unless the run is silent.
    SendSetupComplete();
    return 0;
}

int TMainForm::UninstallWorker()
{
    if (!CloseSuiteTools()) {
        SendMessageW(GetHandle(), WM_SETUP_TRYAGAIN, 1, 0);
        return 0;
    }
    CreateRebootLock();

    const int rows = RowCount();
    std::vector<bool> ticked(rows);
    int checkedCount = 0;
    for (int i = 0; i < rows; ++i) {
        ticked[i] = RowChecked(i);
        if (ticked[i])
            ++checkedCount;
    }
    // The dashboard is removed only when no row stays behind: 3 of 3 ticked rows make 4 steps, 2
    // of 3 make 2. An empty list counts as complete too.
    const bool everyRow = checkedCount == rows;
    const int steps = checkedCount + (everyRow ? 1 : 0);
    if (!m_bSilent)
        Application->Synchronize([&] {
            SetupProgressBar->SetMin(0);
            SetupProgressBar->SetMax(steps);
        });
    ShowPreparing();

    for (int i = 0; i < rows; ++i) {
        if (!ticked[i])
            continue;
        const _TESSERA_APP_INFOW info = m_SetupManager->GetAppInfo(i);
        SetRowState(i, Translate(L"Uninstalling"));
        // Here bDowngradeNotify decides whether Execute is called with removeAll for this
        // application.
        UninstallApp(info.szName, info.szDisplayName, info.bDowngradeNotify != 0);
        SetRowState(i, Translate(L"Uninstalled"));
    }
    // After the rows, so the applications are dealt with while the dashboard is still there.
    if (everyRow)
        UninstallApp(kDashboardName, kDashboardName, false);
    ShowComplete();

    // Needs both the uninstall switch and the ticks as UpdateSummary, or FillAppList in silent
    // mode, last recorded them.
    if (m_bUninstall && m_bAllChecked)
        m_SetupHelper->UninstallComplete(GetSuiteDataFolder());

    SendSetupComplete();
    return 0;
}

// ---------------------------------------------------------------- messages

void TMainForm::Dispatch(TMessage& Message)
{
    // The form's own three messages end here; all others must go on to TForm, which does the
    // window's normal work.
    switch (Message.Msg) {
    case WM_SETUP_CLOSE:
        OnSetupClose(Message);
        return;
    case WM_SETUP_COMPELETE:
        OnSetupComplete(Message);
        return;
    case WM_SETUP_TRYAGAIN:
        OnSetupTryAgain(Message);
        return;
    default:
        TForm::Dispatch(Message);
    }
}

void TMainForm::OnSetupComplete(TMessage&)
{
    OutputDebugStringW(kTraceSilent);
    // A silent run shows no boxes and does not close the window; FillAppList ends the program once
    // the worker returns.
    if (m_bSilent)
        return;
    ShowSkinnedBox(Translate(L"MissionComplete"),
                   Translate(m_bUninstall ? L"UninstallFinish" : L"InstallFinish"), mdOk);
    // The second box asks about the restart, and its yes arrives as mrOk. The window is closed
    // afterwards whatever the answer was.
    const int answer = ShowSkinnedBox(
        Translate(L"RebootTitle"), Translate(L"RebootTips1") + L"\n" + Translate(L"RebootTips2"),
        mdYesNo);
    if (answer == mrOk)
        RebootSystem();
    SendMessageW(GetHandle(), WM_SETUP_CLOSE, 0, 0);
}

void TMainForm::OnSetupClose(TMessage&)
{
    CloseMainWindow();
}

void TMainForm::OnSetupTryAgain(TMessage&)
{
    // The silent run only skips the box; the form is asked to close in both cases.
    if (!m_bSilent)
        ShowSkinnedBox(Translate(L"Error"), Translate(L"TryAgainMessage"), mdOk);
    SendMessageW(GetHandle(), WM_CLOSE, 0, 0);
}
