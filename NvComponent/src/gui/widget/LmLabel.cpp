/*
 * Draws a label's caption through a glow painter, on its own canvas or into a bitmap. The
 * radiation object stores no values itself: it reads and writes the fields of the label's painter,
 * so a change is used by the next measurement or drawing. The bitmap paths run in a fixed order:
 * build the format flags, shift the rectangle for the layout, then draw with the same flags.
 */
#include "LmLabel.h"

// ------------------------------------------------------------- LmRadiation

lm::TOuterGlowTextPainter* LmRadiation::Painter() const { return m_pLabel->GetPainter(); }

uint8_t LmRadiation::GetOpacity() const { return Painter()->Opacity; }
uint32_t LmRadiation::GetRadius() const { return Painter()->Radius; }
uint8_t LmRadiation::GetSpread() const { return Painter()->Spread; }
TColor LmRadiation::GetColor() const { return Painter()->Color; }
int32_t LmRadiation::GetX() const { return Painter()->OffsetX; }
int32_t LmRadiation::GetY() const { return Painter()->OffsetY; }

namespace {
// Returns true only if the value really changed, so setting an equal value doesn't make the label
// adjust its bounds.
template <typename T>
bool Change(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void LmRadiation::SetOpacity(uint8_t value)
{
    if (Change(Painter()->Opacity, value))
        NotifyLabel();
}

void LmRadiation::SetRadius(uint32_t value)
{
    if (Change(Painter()->Radius, value))
        NotifyLabel();
}

void LmRadiation::SetSpread(uint8_t value)
{
    if (Change(Painter()->Spread, value))
        NotifyLabel();
}

void LmRadiation::SetColor(TColor value)
{
    if (Change(Painter()->Color, value))
        NotifyLabel();
}

void LmRadiation::SetX(int32_t value)
{
    if (Change(Painter()->OffsetX, value))
        NotifyLabel();
}

void LmRadiation::SetY(int32_t value)
{
    if (Change(Painter()->OffsetY, value))
        NotifyLabel();
}

void LmRadiation::NotifyLabel()
{
    // No repaint: a change that keeps the size shows at the next paint.
    if (!m_pLabel->HasState(csReading))
        m_pLabel->AdjustBounds();
}

void LmRadiation::AssignTo(TPersistent* Dest)
{
    auto* dest = dynamic_cast<LmRadiation*>(Dest);
    if (!dest) {
        TPersistent::AssignTo(Dest);
        return;
    }
    // The fields are written directly instead of through the setters, so the target label adjusts
    // its bounds once, after all six values are in place.
    lm::TOuterGlowTextPainter* from = Painter();
    lm::TOuterGlowTextPainter* to = dest->Painter();
    to->Opacity = from->Opacity;
    to->Radius = from->Radius;
    to->Spread = from->Spread;
    to->Color = from->Color;
    to->OffsetX = from->OffsetX;
    to->OffsetY = from->OffsetY;
    dest->NotifyLabel();
}

// ----------------------------------------------------------------- LmLabel

LmLabel::LmLabel(TComponent* AOwner) : TCustomLabel(AOwner)
{
    m_pPainter = lm::CreateOuterGlowTextPainter();
    m_pRadiation = new LmRadiation(this);
}

LmLabel::~LmLabel()
{
    // The painter is given up through Release, not delete. From here until the label is gone, the
    // radiation object must not be used, since it reaches the painter through the label.
    m_pPainter->Release();
    m_pPainter = nullptr;
    delete m_pRadiation;
    m_pRadiation = nullptr;
}

UINT LmLabel::TextFlags() const
{
    return DT_EXPANDTABS | AlignmentFlag(GetAlignment()) | (GetWordWrap() ? DT_WORDBREAK : 0) |
           EllipsisFlag(GetEllipsisPosition());
}

void LmLabel::MeasureText(TCanvas* canvas, TRect& rect, UINT format)
{
    // The canvas may belong to a caller's bitmap, so the label's font is selected before
    // measuring; the result depends on it.
    canvas->SetFont(GetFont());
    const UnicodeString text = GetLabelText();
    m_pPainter->CalcRect(canvas, text.c_str(), &rect, format);
}

void LmLabel::DrawLabelText(TCanvas* canvas, const TRect& rect, UINT format)
{
    canvas->SetFont(GetFont());
    if (!GetTransparent()) {
        canvas->GetBrush()->SetColor(GetColor());
        canvas->FillRect(rect);
    }
    const UnicodeString text = GetLabelText();
    if (GetEnabled()) {
        m_pPainter->DrawText(canvas, text.c_str(), &rect, format, 0, true);
        return;
    }
    // A disabled label is drawn by the plain painter in the system's grey text colour, without the
    // glow. The instance obtained here is paired with the Release below.
    lm::TTextPainter* plain = lm::TTextPainter::GetInstance();
    canvas->GetFont()->SetColor(clSystemColor | COLOR_GRAYTEXT);
    plain->DrawText(canvas, text.c_str(), &rect, format, 0, true);
    plain->Release();
}

void LmLabel::ApplyLayout(TCanvas* canvas, TRect& rect, UINT format)
{
    if (GetLayout() == tlTop)
        return;
    // Measures a copy, because the measurement overwrites the rectangle it is given.
    TRect measured = rect;
    MeasureText(canvas, measured, format);
    // For a label 40 high and text 16 high, d is 24 for a bottom layout and 12 for a centred one.
    // Text taller than the label makes d negative, and the rectangle moves up.
    int d = GetHeight() - (measured.bottom - measured.top);
    if (GetLayout() == tlCenter)
        d /= 2;
    // Both edges move by the same amount, so the rectangle keeps its height.
    rect.top += d;
    rect.bottom += d;
}

void LmLabel::DoDrawText(TRect& rect, UINT flags)
{
    TCanvas* canvas = GetCanvas();
    canvas->SetFont(GetFont());
    flags |= EllipsisFlag(GetEllipsisPosition());
    // With DT_CALCRECT the caller wants the rectangle resized to the text and nothing drawn.
    if (flags & DT_CALCRECT)
        MeasureText(canvas, rect, flags);
    else
        DrawLabelText(canvas, rect, flags);
}

void LmLabel::PaintToBitmap(TBitmap* bitmap)
{
    if (GetCaption().empty())
        return;
    TRect r(0, 0, GetWidth(), GetHeight());
    // The bitmap takes the label's size before its canvas is used. An empty caption has already
    // returned, leaving the bitmap's size and content as they were.
    bitmap->SetSize(GetWidth(), GetHeight());
    const UINT f = TextFlags();
    ApplyLayout(bitmap->GetCanvas(), r, f);
    DrawLabelText(bitmap->GetCanvas(), r, f);
}

void LmLabel::PaintToParent(TBitmap* bitmap, bool)
{
    if (GetCaption().empty())
        return;
    // The rectangle is in the parent's coordinates and the bitmap isn't resized. ApplyLayout still
    // fits, as its shift comes from the heights alone: a top of 100 with a shift of 12 becomes
    // 112.
    TRect r = GetBoundsRect();
    const UINT f = TextFlags();
    ApplyLayout(bitmap->GetCanvas(), r, f);
    DrawLabelText(bitmap->GetCanvas(), r, f);
}
