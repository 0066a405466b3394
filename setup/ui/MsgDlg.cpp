#include "MsgDlg.h"

#include "Common.h"
#include "NvMultiLang.h"

#include <windows.h>

TMsgDlg* MsgDlg = nullptr;

namespace {

// The form as designed.
const wchar_t kFormCaption[] = L"MsgDlg";
const int kDesignClientWidth = 347;
const int kDesignClientHeight = 240;
const wchar_t kDesignFontName[] = L"Tahoma";
const int kDesignFontHeight = -11;
const TRect kDesignBackground(24, 32, 24 + 105, 32 + 105);

const char kInitialMessage[] = "Message";
const char kInitialTitle[] = "Title";

const wchar_t kCloseKey[] = L"Close";
const wchar_t kOkKey[] = L"OK";
const wchar_t kCancelKey[] = L"Cancel";
const wchar_t kYesKey[] = L"YES";
const wchar_t kNoKey[] = L"NO";

const int kCloseLeft = 351, kCloseTop = 4;
const int kOkLeft = 113, kCancelLeft = 245, kButtonTop = 156;
const int kTitleLeft = 13, kTitleTop = 10;
const TColor kTitleColor = 0xDCFF3B;
// The message ends a little above the button row, so a long message is cut
// at its own bottom instead of running under the buttons.
const int kMessageLeft = 22, kMessageTop = 45, kMessageWidth = 360;
const int kMessageGap = 6;
const TRect kMessageRect(kMessageLeft, kMessageTop, kMessageLeft + kMessageWidth,
                         kButtonTop - kMessageGap);

const DWORD kBoxStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// The stored texts back to UTF-16 through the ANSI code page.
UnicodeString FromAnsi(const AnsiString& text)
{
    if (text.empty())
        return UnicodeString();
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return UnicodeString();
    UnicodeString wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

} // namespace

TMsgDlg::TMsgDlg(TComponent* AOwner) : TForm(AOwner)
{
    // The designed form; its size gives way to the background picture.
    SetBorderStyle(bsNone);
    SetCaption(kFormCaption);
    SetClientWidth(kDesignClientWidth);
    SetClientHeight(kDesignClientHeight);
    SetColor(clBtnFace);
    GetFont()->SetName(kDesignFontName);
    GetFont()->SetHeight(kDesignFontHeight);
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        FormMouseDown(s, b, sh, x, y);
    };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        FormMouseUp(s, b, sh, x, y);
    };
    // The designed image stays an empty child; CreateBackground replaces the
    // field with the real one.
    Background = new TImage(this);
    Background->SetParent(this);
    Background->SetBounds(kDesignBackground.left, kDesignBackground.top,
                          kDesignBackground.Width(), kDesignBackground.Height());

    m_Message = kInitialMessage;
    m_Title = kInitialTitle;
    m_Mode = mdOk;
    // Making the window topmost also makes it, through CreateParams.
    SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    CreateBackground();
    CreateButtons();
    CreateLabels();
    // Return answers OK or YES, Escape answers NO or closes.
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState sh) { FormKeyDown(s, key, sh); };
}

TMsgDlg::~TMsgDlg()
{
    delete CloseButton;
    CloseButton = nullptr;
    delete OkButton;
    OkButton = nullptr;
    delete CancelButton;
    CancelButton = nullptr;
    delete TitleLabel;
    TitleLabel = nullptr;
    delete MessageLabel;
    MessageLabel = nullptr;
    m_Message.clear();
    m_Title.clear();
}

void TMsgDlg::CreateParams(TCreateParams& Params)
{
    TForm::CreateParams(Params);
    Params.Style |= kBoxStyle;
    Params.ExStyle |= WS_EX_TOOLWINDOW;
    // Owned by the main window: no task-bar button, and it stays with it.
    TForm* mainForm = Application ? Application->GetMainForm() : nullptr;
    if (mainForm && mainForm != this)
        Params.WndParent = mainForm->GetHandle();
}

void TMsgDlg::CreateBackground()
{
    // Without its picture the box keeps the skin's size with a plain face
    // (its buttons likewise), so it can still be read and answered.
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    LoadSkinBackground(kPopupBackgroundImage, &picture);

    Background = new TImage(this);
    Background->SetParent(this);
    Background->SetAutoSize(true);
    Background->GetPicture()->GetBitmap()->Assign(&picture);
    Background->OnMouseDown = OnMouseDown;
    Background->OnMouseMove = OnMouseMove;
    Background->OnMouseUp = OnMouseUp;
    Background->SetTop(0);
    Background->SetLeft(0);

    SetWidth(Background->GetWidth());
    SetHeight(Background->GetHeight());
    SetLeft((Screen->GetWidth() - GetWidth()) / 2);
    SetTop((Screen->GetHeight() - GetHeight()) / 2);
}

void TMsgDlg::CreateButtons()
{
    TBitmap* backdrop = Background->GetPicture()->GetBitmap();
    // Each button gets plain faces when its pictures are missing.
    CreateSkinButton(this, backdrop, CloseButton, kCloseLeft, kCloseTop, kCloseButtonImages, L"",
                     Translate(kCloseKey).c_str());
    const UnicodeString ok = Translate(kOkKey);
    CreateSkinButton(this, backdrop, OkButton, kOkLeft, kButtonTop, kTextButtonImages, ok.c_str(),
                     ok.c_str());
    const UnicodeString cancel = Translate(kCancelKey);
    CreateSkinButton(this, backdrop, CancelButton, kCancelLeft, kButtonTop, kTextButtonImages,
                     cancel.c_str(), cancel.c_str());
    // The question's answers are read with the box's other texts: the run
    // that asks it may have deleted the language files by then.
    m_YesText = Translate(kYesKey);
    m_NoText = Translate(kNoKey);

    CloseButton->OnClick = [this](TObject* s) { CloseButtonClick(s); };
    OkButton->OnClick = [this](TObject* s) { OkButtonClick(s); };
    CancelButton->OnClick = [this](TObject* s) { CancelButtonClick(s); };
}

void TMsgDlg::CreateLabels()
{
    TitleLabel = CreateSkinLabel(this, FromAnsi(m_Title));
    TitleLabel->SetLeft(kTitleLeft);
    TitleLabel->SetTop(kTitleTop);
    TitleLabel->GetFont()->SetColor(kTitleColor);

    MessageLabel = CreateSkinLabel(this, FromAnsi(m_Message));
    MessageLabel->SetAutoSize(false);
    MessageLabel->SetBounds(kMessageRect.left, kMessageRect.top, kMessageRect.Width(),
                            kMessageRect.Height());
    MessageLabel->SetWordWrap(true);
}

void TMsgDlg::SetMessage(const AnsiString& title, const AnsiString& message, TMsgDlgMode mode)
{
    m_Title = title;
    m_Message = message;
    m_Mode = mode;
    UpdateLayout();
}

void TMsgDlg::UpdateLayout()
{
    switch (m_Mode) {
    case mdOk:
        CancelButton->SetVisible(false);
        OkButton->SetLeft(kCancelLeft);
        break;
    case mdYesNo: {
        CancelButton->SetVisible(true);
        CancelButton->SetCaption(m_NoText);
        CancelButton->Hint = m_NoText;
        OkButton->SetCaption(m_YesText);
        OkButton->Hint = m_YesText;
        OkButton->SetLeft(kOkLeft);
        CancelButton->SetLeft(kCancelLeft);
        break;
    }
    default:
        // An unknown mode keeps the buttons of the last showing.
        break;
    }
    TitleLabel->SetCaption(FromAnsi(m_Title));
    MessageLabel->SetCaption(FromAnsi(m_Message));
}

void TMsgDlg::CloseButtonClick(TObject*) { SetModalResult(mrCancel); }

void TMsgDlg::FormKeyDown(TObject*, WORD& Key, TShiftState)
{
    if (Key == VK_RETURN)
        OkButtonClick(OkButton);
    else if (Key == VK_ESCAPE)
        CancelButtonClick(CancelButton);
    else
        return;
    Key = 0;
}

void TMsgDlg::OkButtonClick(TObject*) { SetModalResult(mrOk); }

void TMsgDlg::CancelButtonClick(TObject*) { SetModalResult(mrCancel); }

void TMsgDlg::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
    m_DragStartCursor = Mouse->GetCursorPos();
    m_DragStartPos = TPoint(GetLeft(), GetTop());
    m_bDragging = true;
}

void TMsgDlg::FormMouseMove(TObject*, TShiftState, int, int)
{
    if (!m_bDragging)
        return;
    const TPoint cursor = Mouse->GetCursorPos();
    SetLeft(m_DragStartPos.x + (cursor.x - m_DragStartCursor.x));
    SetTop(m_DragStartPos.y + (cursor.y - m_DragStartCursor.y));
}

void TMsgDlg::FormMouseUp(TObject*, TMouseButton, TShiftState, int, int) { m_bDragging = false; }
