/*
 * Draws text labels and wraps the system's edit box. A label measures and paints through the same
 * DoDrawText, told apart by DT_CALCRECT. Setters that alter the text's extent call AdjustBounds
 * before they invalidate, while those that alter only its placement or look just invalidate. The
 * edit box leaves editing to the system control and turns its change notification into OnChange.
 */
#include "StdCtrls.h"

// ------------------------------------------------------------ TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 65, 17);
    // Set directly, so nothing is measured during construction; the bounds above hold until the
    // first AdjustBounds.
    m_bAutoSize = true;
}

UINT TCustomLabel::AlignmentFlag(TAlignment a)
{
    switch (a) {
    case taRightJustify:
        return DT_RIGHT;
    case taCenter:
        return DT_CENTER;
    default:
        return DT_LEFT;
    }
}

UINT TCustomLabel::EllipsisFlag(TEllipsisPosition e)
{
    switch (e) {
    case epPathEllipsis:
        return DT_PATH_ELLIPSIS;
    case epEndEllipsis:
        return DT_END_ELLIPSIS;
    case epWordEllipsis:
        return DT_WORD_ELLIPSIS;
    default:
        return 0;
    }
}

void TCustomLabel::SetAlignment(TAlignment value)
{
    if (value == m_Alignment)
        return;
    m_Alignment = value;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value)
{
    if (value == m_Layout)
        return;
    m_Layout = value;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool value)
{
    if (value == m_bWordWrap)
        return;
    m_bWordWrap = value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetTransparent(bool value)
{
    if (value == m_bTransparent)
        return;
    m_bTransparent = value;
    // csOpaque has to agree with Paint, which fills the background only when the label is not
    // transparent.
    ControlStyle = value ? (ControlStyle & ~csOpaque) : (ControlStyle | csOpaque);
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value)
{
    if (value == m_bShowAccelChar)
        return;
    m_bShowAccelChar = value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetEllipsisPosition(TEllipsisPosition value)
{
    if (value == m_Ellipsis)
        return;
    // No new measuring: DoDrawText leaves the ellipsis flag out when it calculates.
    m_Ellipsis = value;
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool value)
{
    if (value == m_bAutoSize)
        return;
    m_bAutoSize = value;
    AdjustBounds();
}

void TCustomLabel::FontChanged()
{
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::AdjustBounds()
{
    if (!m_bAutoSize || HasState(csLoading | csReading | csDestroying))
        return;
    // The screen's DC lets the label be measured without a window of its own.
    HDC dc = GetDC(nullptr);
    TCanvas* canvas = GetCanvas();
    m_pCanvas->FreeHandle();
    canvas->SetHandle(dc);
    TRect r(0, 0, GetWidth(), GetHeight());
    // With word wrap the present width is the limit for the lines and the height follows; without
    // it the width follows the text.
    DoDrawText(r, DT_EXPANDTABS | DT_CALCRECT | (m_bWordWrap ? DT_WORDBREAK : 0));
    // The canvas must let go of the DC before it is released, or it would keep a dead handle.
    canvas->SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    // For example, a right-aligned label at 100, 65 wide, whose text measures 40, moves to 125:
    // its right edge stays at 165.
    int x = GetLeft();
    // A right-aligned label keeps its right edge.
    if (m_Alignment == taRightJustify)
        x += GetWidth() - r.right;
    SetBounds(x, GetTop(), r.right, r.bottom);
}

void TCustomLabel::DoDrawText(TRect& rect, UINT flags)
{
    UnicodeString text = GetLabelText();
    // An empty caption still measures one line high.
    if ((flags & DT_CALCRECT) && (text.empty() || (m_bShowAccelChar && text == L"&")))
        text += L" ";
    if (!m_bShowAccelChar)
        flags |= DT_NOPREFIX;
    if (!(flags & DT_CALCRECT))
        flags |= EllipsisFlag(m_Ellipsis);
    TCanvas* canvas = GetCanvas();
    canvas->SetFont(GetFont());
    HDC dc = canvas->GetHandle();
    // Without a DC the rectangle stays as the caller passed it.
    if (!dc)
        return;
    // Keeps DrawText from filling a box behind the letters, which would cover the background of a
    // transparent label.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    if (!GetEnabled())
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    ::DrawTextW(dc, text.c_str(), -1, &rect, flags);
    SetBkMode(dc, oldMode);
}

void TCustomLabel::Paint()
{
    TCanvas* canvas = GetCanvas();
    TRect r(0, 0, GetWidth(), GetHeight());
    if (!m_bTransparent) {
        canvas->GetBrush()->SetColor(GetColor());
        canvas->FillRect(r);
    }
    const UINT flags = DT_EXPANDTABS | (m_bWordWrap ? DT_WORDBREAK : 0) | AlignmentFlag(m_Alignment);
    // DrawText centres or bottom-aligns only single lines by itself, so the text is measured and
    // the rectangle shifted. A label 100 high with text 30 high shifts by 70 at the bottom and by
    // 35 in the centre.
    if (m_Layout != tlTop) {
        // Measuring overwrites its rectangle, so it works on a copy and r keeps the full width for
        // alignment.
        TRect calc = r;
        DoDrawText(calc, flags | DT_CALCRECT);
        int d = GetHeight() - calc.bottom;
        if (m_Layout == tlCenter)
            d /= 2;
        OffsetRect(&r, 0, d);
    }
    DoDrawText(r, flags);
}

// ------------------------------------------------------------------- TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    TabStop = true;
}

void TEdit::CreateParams(TCreateParams& Params)
{
    // The base fills in the parameters first; the lines below adjust its result.
    TWinControl::CreateParams(Params);
    Params.SystemClass = L"EDIT";
    Params.Style |= ES_AUTOHSCROLL | ES_LEFT;
    Params.Style &= ~WS_CLIPCHILDREN;
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TEdit::Dispatch(TMessage& Message)
{
    // Every CN_COMMAND ends here with result 0, whether or not it is a change; other messages go
    // to the base class.
    if (Message.Msg == CN_COMMAND) {
        if (HIWORD(Message.WParam) == EN_CHANGE && OnChange)
            OnChange(this);
        Message.Result = 0;
        return;
    }
    TWinControl::Dispatch(Message);
}
