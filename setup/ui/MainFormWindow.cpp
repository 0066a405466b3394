// The main window itself: its skin, buttons and labels, the list of
// applications, the selection summary, the destination choice and dragging.
#include "MainForm.h"
#include "MainFormText.h"
#include "BenchMark.h"

#include "SysUtils.h"

#include "Common.h"
#include "FolderCheck.h"
#include "FolderPicker.h"
#include "LmButton.h"
#include "LmLabel.h"
#include "NvMultiLang.h"
#include "ProgressBar.h"
#include "PlainBox.h"
#include "SetupManager.h"
#include "SuiteData.h"
#include "VersionIni.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>

using mainform::Format;
using mainform::kErrorCaption;

namespace {

const wchar_t kRequiredFormat[] = L"%.1f MB";
const wchar_t kAvailableFormat[] = L"%d MB";
const wchar_t kVersionPrefix[] = L"Ver. ";
const wchar_t kRequiredStart[] = L"0MB";
const wchar_t kAvailableStart[] = L"123MB";
const wchar_t kBrowseTitle[] = L"Select the destination path: ";

// The strip under the install folder, relative to the image folder.
const wchar_t kStripImage[] = L"progress_bar\\PG_bar02.png";

const TColor kValueColor = 0xDCFF3B;
const TColor kStatusColor = 0xDEDEDE;

// Header notifications that would let the user widen a hidden column.
const int kHdnBeginTrackA = -306;
// The header control counts its notifications down from -300, and the Unicode forms lie 20 below
// the ANSI ones: -306 and -326 are one event. Both forms are tested because the header's notify
// format decides which one arrives.
const int kHdnBeginTrackW = -326;
const int kHdnDividerDblClickA = -305;
const int kHdnDividerDblClickW = -325;

} // namespace

namespace {

// A number written with "." as its decimal point, shown with the user's
// decimal separator.
UnicodeString WithUserDecimal(UnicodeString text)
{
    // When the locale cannot be read, nothing is replaced and the text keeps its point.
    wchar_t sep[8] = L".";
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8) > 0) {
        // Only the first point is replaced, which is enough for a single number: with a comma as
        // separator "12.5 MB" becomes "12,5 MB", and "3" stays "3".
        const size_t dot = text.find(L'.');
        if (dot != UnicodeString::npos)
            text.replace(dot, 1, sep);
    }
    return text;
}

} // namespace

// Up to 15 significant digits with no trailing zeros and no unit: 12.50 gives "12.5" and 3.0 gives
// "3".
UnicodeString SizeText(double size)
{
    wchar_t buf[64];
    swprintf(buf, 64, L"%.15G", size);
    return WithUserDecimal(buf);
}

// One decimal with the unit, so 12.34 gives "12.3 MB" before the separator is changed.
UnicodeString RequiredText(double size)
{
    return WithUserDecimal(Format(kRequiredFormat, size));
}

// The order matters. The bar and the buttons take the background's bitmap, and the labels are
// placed from the buttons and the bar, so each step needs the ones before it. UpdateSummary comes
// after CreateLabels because it returns at once while DestFolderLabel is null.
void TMainForm::FormCreate(TObject*)
{
    NV_BENCH_MARK("create+");
    CreateBackground();
    InitListColumns();
    CreateProgressBar();
    CreateButtons();
    CreateLabels();
    AppListView->SetBounds(22, 92, 707, 306);
    UpdateSummary();
    BringToFront();
    NV_BENCH_MARK("create-");
}

// Builds the picture that also gives the window its size. The strip is drawn into the image's own
// bitmap, so the bar and buttons that take this bitmap as their backdrop later get the strip with
// it.
void TMainForm::CreateBackground()
{
    const UnicodeString folder = GetImageResourceFolder();
    auto* back = new TBitmap();
    LoadSkinBackground(kMainBackgroundImage, back);
    BackgroundImage = new TImage(this);
    BackgroundImage->SetParent(this);
    BackgroundImage->SetAutoSize(true);
    BackgroundImage->GetPicture()->GetBitmap()->Assign(back);
    delete back;

    auto* strip = new TBitmap();
    LoadPng((folder + kStripImage).c_str(), strip);
    BackgroundImage->GetPicture()->GetBitmap()->GetCanvas()->Draw(338, 419, strip);
    delete strip;

    // The image covers the whole form and receives the mouse in its place, so it gets the form's
    // handlers; without them the window could not be dragged. They are copied here, so a handler
    // given to the form later does not reach the image.
    BackgroundImage->OnMouseDown = OnMouseDown;
    BackgroundImage->OnMouseMove = OnMouseMove;
    BackgroundImage->OnMouseUp = OnMouseUp;
    BackgroundImage->SetTop(0);
    BackgroundImage->SetLeft(0);

    // AutoSize has fitted the image to its picture by now. The size is set before the position
    // because centring uses it: a 750 wide window on a 1920 wide screen starts at (1920 - 750) / 2
    // = 585.
    SetWidth(BackgroundImage->GetWidth());
    SetHeight(BackgroundImage->GetHeight());
    SetLeft((Screen->GetWidth() - GetWidth()) / 2);
    SetTop((Screen->GetHeight() - GetHeight()) / 2);
}

void TMainForm::InitListColumns()
{
    // In column order: column 0 is the row's caption, and columns 1 to 4 are the sub-items 0 to 3
    // that FillAppList sets. Moving a key here means moving its value there.
    const wchar_t* keys[] = {L"Application", L"State", L"Size", L"Package Version",
                             L"Installed Version"};
    for (int i = 0; i < 5 && i < AppListView->GetColumns()->GetCount(); ++i)
        AppListView->GetColumns()->GetItem(i)->SetCaption(Translate(keys[i]));
}

void TMainForm::CreateProgressBar()
{
    SetupProgressBar = CreateSkinProgressBar(this, 20, 509, 352);
    // Needs the finished background, so CreateBackground must have run.
    SetupProgressBar->SetInputBkgnd(BackgroundImage->GetPicture()->GetBitmap());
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
    // Where each skinned button goes, its images, caption, hint and handler.
    // A button whose pictures are missing keeps the skin's size with plain
    // faces, so the window can still be used.
    struct SkinButtonLayout {
        // Points at the form's member, so that the creation call fills the member itself and the
        // handler can be attached through it afterwards.
        LmButton** button;
        int left, top;
        const SkinButtonImages& images;
        const wchar_t* caption;  // a language key, or null for none
        const wchar_t* hint;
        void (TMainForm::*click)(TObject*);
    };
    // Read once, here: m_bUninstall must have its final value before the form is created, or the
    // button keeps the wrong text.
    const wchar_t* installKey = m_bUninstall ? L"Uninstall" : L"Install";
    const SkinButtonLayout layouts[] = {
        {&CloseButton, 709, 4, kCloseButtonImages, nullptr, L"Close", &TMainForm::CloseButtonClick},
        {&MinimizeButton, 677, 4, kMinimizeButtonImages, nullptr, L"Minimize",
         &TMainForm::MinimizeButtonClick},
        {&ClearAllButton, 42, 402, kTextButtonImages, L"Clear All", L"Clear All",
         &TMainForm::ClearAllButtonClick},
        {&SelectAllButton, 174, 402, kTextButtonImages, L"Select All", L"Select All",
         &TMainForm::SelectAllButtonClick},
        {&InstallButton, 473, 506, kTextButtonImages, installKey, installKey,
         &TMainForm::InstallButtonClick},
        {&LeaveButton, 605, 506, kTextButtonImages, L"Leave", L"Leave",
         &TMainForm::LeaveButtonClick},
        {&DestFolderButton, 659, 414, kBrowseButtonImages, nullptr, L"DestFolder",
         &TMainForm::DestFolderButtonClick},
    };
    for (const SkinButtonLayout& s : layouts) {
        const UnicodeString caption = s.caption ? Translate(s.caption) : UnicodeString();
        const UnicodeString hint = Translate(s.hint);
        CreateSkinButton(this, backdrop, *s.button, s.left, s.top, s.images, caption.c_str(),
                         hint.c_str());
        // Copied out of the table entry because the table is local and gone by the time a button
        // is pressed.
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
    // Ends 7 pixels before the browse button: with the label at 339 + 7 = 346 and the button at
    // 659 the width is 659 - 346 - 7 = 306. UpdateSummary sets it again after each change of
    // caption.
    DestFolderLabel->SetWidth(DestFolderButton->GetLeft() - DestFolderLabel->GetLeft() - 7);

    RequiredLabel = CreateSkinLabel(this, kRequiredStart);
    RequiredLabel->GetFont()->SetColor(kValueColor);
    // Placed after the measured caption, since its width changes with the language. AvailableLabel
    // takes the same left edge, so the two values stay in line.
    RequiredLabel->SetLeft(RequiredCaption->GetLeft() + RequiredCaption->GetWidth() + 100);
    RequiredLabel->SetTop(RequiredCaption->GetTop());

    AvailableLabel = CreateSkinLabel(this, kAvailableStart);
    AvailableLabel->GetFont()->SetColor(kValueColor);
    AvailableLabel->SetLeft(RequiredLabel->GetLeft());
    AvailableLabel->SetTop(AvailableCaption->GetTop());

    VersionLabel = CreateSkinLabel(this, kVersionPrefix + ReadVersionIni(kVersionIniSection, kVersionIniVersion));
    VersionLabel->SetLeft(100);
    VersionLabel->SetTop(20);

    StatusLabel = new TLabel(this);
    StatusLabel->SetParent(this);
    StatusLabel->GetFont()->SetName(L"Arial");
    StatusLabel->GetFont()->SetHeight(15);
    StatusLabel->GetFont()->SetColor(kStatusColor);
    StatusLabel->SetTransparent(true);
    // Works with the fixed box below: a status text wider than 270 pixels ends in dots instead of
    // running on under its neighbours.
    StatusLabel->SetEllipsisPosition(epEndEllipsis);
    StatusLabel->SetAutoSize(false);
    StatusLabel->SetBounds(ClearAllButton->GetLeft(), ClearAllButton->GetTop() + 50, 270, 18);

    PercentLabel = CreateSkinLabel(this, L"");
    PercentLabel->GetFont()->SetColor(kValueColor);
    // Follows the bar's real right edge, so the bar must exist before the labels.
    PercentLabel->SetLeft(SetupProgressBar->GetLeft() + SetupProgressBar->GetWidth() + 10);
    PercentLabel->SetTop(SetupProgressBar->GetTop() + 4);
}

// Adds one row for each application in the manager's order, so row i is application i;
// UpdateSummary relies on this when it adds up sizes. A silent run then does its work from here
// and leaves through Halt, while a normal run goes on to attach the handlers.
void TMainForm::FillAppList()
{
    TListColumns* cols = AppListView->GetColumns();
    for (int c = 0; c < cols->GetCount(); ++c)
        cols->GetItem(c)->SetWidth(c == 0 ? 260 : c == 1 ? 80 : 100);

    const int count = static_cast<int>(m_SetupManager->GetAppCount());
    for (int i = 0; i < count; ++i) {
        const _TESSERA_APP_INFOW info = m_SetupManager->GetAppInfo(i);
        TListItem* row = AddAppRow(info.szDisplayName);
        // Rows start ticked. An application whose installed version equals the package's, "2.0.1"
        // and "2.0.1", loses its tick below; one that is not installed keeps it.
        row->SetChecked(true);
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

    // An uninstall takes every row. An install keeps the ticks set above unless m_bCheckAll asks
    // for all. The worker's result becomes the program's exit code, and the interactive setup
    // below is not reached.
    if (m_bSilent) {
        BeginRun();
        int exitCode;
        if (m_bUninstall) {
            CheckAllRows();
            // Set by hand because UpdateSummary, which otherwise works this flag out, does not run
            // between the ticking and the worker.
            m_bAllChecked = true;
            exitCode = UninstallWorker();
        } else {
            if (m_bCheckAll)
                CheckAllRows();
            exitCode = InstallWorker();
        }
        Halt(exitCode);
    }

    // Attached only after the filling, so that adding and ticking the rows above does not
    // recompute the summary for each one.
    AppListView->OnChange = [this](TObject* s, TListItem* item, TItemChange change) {
        AppListViewChange(s, item, change);
    };

    if (m_bUninstall) {
        // Calls the list's WndProc directly. Going through WindowProc, which the next line
        // replaces, would lead back into ListWndProc without end.
        m_OldListWndProc = [this](TMessage& m) { AppListView->WndProc(m); };
        AppListView->WindowProc = [this](TMessage& m) { ListWndProc(m); };
        // An uninstall hides the package version. A MaxWidth of 0 means no limit in the VCL, so 1
        // is the tightest limit; ListWndProc stops the user from dragging the column open.
        if (cols->GetCount() > 3) {
            TListColumn* c = cols->GetItem(3);
            c->SetWidth(0);
            c->SetMinWidth(0);
            c->SetMaxWidth(1);
        }
        // An uninstall starts with nothing ticked, so the user has to choose what goes.
        UncheckAllRows();
    }
}

// The four empty sub-items are the places that FillAppList later fills by index 0 to 3; Set needs
// them to exist.
TListItem* TMainForm::AddAppRow(const UnicodeString& caption)
{
    TListItem* item = AppListView->GetItems()->Add();
    item->SetCaption(caption);
    for (int i = 0; i < 4; ++i)
        item->GetSubItems()->Add(L"");
    return item;
}

// The header sends its notifications to the list, its parent, so they can be stopped here. This
// blocks resizing of every column, not just the hidden one, and is in place for uninstall runs
// only.
void TMainForm::ListWndProc(TMessage& Message)
{
    if (Message.Msg == WM_NOTIFY) {
        // The code field is unsigned; the cast makes it comparable with the negative constants.
        const int code = static_cast<int>(reinterpret_cast<const NMHDR*>(Message.LParam)->code);
        if (code == kHdnBeginTrackA || code == kHdnBeginTrackW || code == kHdnDividerDblClickA ||
            code == kHdnDividerDblClickW) {
            // A nonzero result tells the header not to start tracking, and returning here keeps
            // the list from fitting the column on a double click.
            Message.Result = 1;
            return;
        }
    }
    m_OldListWndProc(Message);
}

void TMainForm::CheckAllRows()
{
    // CloseMainWindow deletes the list and clears the pointer, so it can be null here.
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

// Brings the texts and button states in line with the ticks, the root path and the busy state;
// handlers that change one of these call it afterwards. During a run it only disables the controls
// and leaves the texts as they are.
void TMainForm::UpdateSummary()
{
    if (!DestFolderLabel)
        return;
    LmButton* buttons[] = {CloseButton,  MinimizeButton, ClearAllButton,  SelectAllButton,
                           InstallButton, LeaveButton,   DestFolderButton};
    if (IsBusy()) {
        for (LmButton* b : buttons)
            b->SetEnabled(false);
        if (AppListView)
            AppListView->SetEnabled(false);
        return;
    }
    const std::string root = m_SetupManager->GetRootPath();
    DestFolderLabel->SetCaption(AnsiToWide(root));
    DestFolderLabel->SetWidth(DestFolderButton->GetLeft() - DestFolderLabel->GetLeft() - 7);

    // One walk over the ticks the list keeps: the space they need, whether
    // every row is ticked and whether any is.
    const int rows = AppListView ? AppListView->GetItems()->GetCount() : 0;
    // The main application always counts, so the figure is not 0 when nothing is ticked: 10.0 for
    // it plus ticked rows of 2.5 and 4.0 shows as 16.5 MB.
    double required = m_SetupManager->GetMainAppInfo().dSize;
    // Stays true for an empty list; only an unticked row clears it.
    m_bAllChecked = true;
    bool anyChecked = false;
    for (int i = 0; i < rows; ++i) {
        if (AppListView->GetItems()->GetItem(i)->GetChecked()) {
            required += m_SetupManager->GetAppInfo(i).dSize;
            anyChecked = true;
        } else {
            m_bAllChecked = false;
        }
    }
    RequiredLabel->SetCaption(RequiredText(required));

    char drive[MAX_PATH] = {};
    // Copies at most MAX_PATH - 1 characters and ends the text. PathStripToRootA then cuts
    // "D:\Apps\Suite" to "D:\", so the query works before the install folder exists.
    lstrcpynA(drive, root.c_str(), MAX_PATH);
    PathStripToRootA(drive);
    ULARGE_INTEGER avail = {}, total = {}, freeBytes = {};
    unsigned long long freeTotal = 0;
    // A failed query leaves 0, shown as "0 MB". The figure used is the free space of the whole
    // disk, not the part open to this user under a quota.
    if (GetDiskFreeSpaceExA(drive, &avail, &total, &freeBytes))
        freeTotal = freeBytes.QuadPart;
    // Whole units of 0x100000 bytes, rounded down: 1,610,612,736 bytes show as 1536 MB.
    AvailableLabel->SetCaption(
        Format(kAvailableFormat, static_cast<int>(freeTotal / 0x100000ULL)));

    // The seven buttons are enabled except as the rules below say. Each gets
    // only its final state, so one whose state stays is not repainted.
    bool enabled[7] = {true, true, true, true, true, true, true};
    // The indexes follow the order of the buttons array above: 4 is InstallButton and 6 is
    // DestFolderButton. Reordering that array means changing these too.
    bool& install = enabled[4];
    bool& destFolder = enabled[6];
    if (m_SetupManager->IsRootPathFixed())
        destFolder = false;
    if (!anyChecked)
        install = false;
    // Comes after the tick rule because it may undo it: with an empty list an uninstall can still
    // be started, while with rows at least one must be ticked.
    if (m_bUninstall) {
        destFolder = false;
        if (rows == 0)
            install = true;
    }
    for (int i = 0; i < 7; ++i)
        if (buttons[i]->GetEnabled() != enabled[i])
            buttons[i]->SetEnabled(enabled[i]);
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

// The pointer is cleared along with the list, so that a later UpdateSummary or ticking call sees
// no list instead of a deleted one.
void TMainForm::CloseMainWindow()
{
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
    const std::wstring picked = pfnPickFolder(GetHandle(), kBrowseTitle);
    // An empty result leaves the current folder as it is.
    if (picked.empty())
        return;
    // Checked as the folders of the start are: a refused folder keeps the
    // one before.
    const std::wstring root = InstallRootIn(picked);
    const FolderRefusal refusal = CheckPickedInstallRoot(root);
    if (refusal.problem != kFolderFine) {
        ShowPlainBox(FolderRefusalText(refusal, true), kErrorCaption);
        return;
    }
    // UpdateSummary reads the path back from the manager, so the label and the free space of the
    // new drive both follow from this one call.
    m_SetupManager->SetRootPath(WideToAnsi(root));
    UpdateSummary();
}

// Notes where the cursor and the window stood at the press; FormMouseMove works from these two
// points until the button is released.
void TMainForm::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
    m_DragStartCursor = Mouse->GetCursorPos();
    m_DragStartPos = TPoint(GetLeft(), GetTop());
    m_bDragging = true;
}

void TMainForm::FormMouseMove(TObject*, TShiftState, int, int)
{
    if (!m_bDragging)
        return;
    const TPoint p = Mouse->GetCursorPos();
    // The window moves by the cursor's whole way since the press. Pressed at (300, 110) with the
    // window at (100, 100), a cursor now at (320, 105) puts it at (120, 95). Screen coordinates
    // are used because the handler's own are relative to a window that is moving.
    SetBounds(m_DragStartPos.x + (p.x - m_DragStartCursor.x),
              m_DragStartPos.y + (p.y - m_DragStartCursor.y), GetWidth(), GetHeight());
}

void TMainForm::FormMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    m_bDragging = false;
}
