#include "WdgButton.h"

#include <memory>

namespace lm {

namespace {
enum { kRaised = 0, kSunken = 1, kHovered = 2, kDisabled = 3 };
} // namespace

WdgButton::WdgButton()
    : m_pAppearance(new LmButtonAppearance(
          [this](TObject* sender, int state) { AppearanceChanged(sender, state); })),
      m_pTextEffect(new LmButtonOuterGlowTextEffect())
{
}

WdgButton::~WdgButton()
{
    delete m_pAppearance;
    delete m_pTextEffect;
}

TTextPainter* WdgButton::GetTextPainter(int state) { return m_pTextEffect->GetPainter(state); }

void WdgButton::AppearanceChanged(TObject*, int state)
{
    if (state != kRaised)
        return;
    TBitmap* raised = m_pAppearance->Raised();
    SetWidth(raised->GetWidth());
    SetHeight(raised->GetHeight());
}

void WdgButton::SetEnabled(bool value)
{
    LmWidget::SetEnabled(value);
    m_bPressed = false;
}

void WdgButton::MouseMove(TShiftState, int, int)
{
    // The dispatch has already set MouseOver: repaint when the shown state
    // no longer matches.
    if (m_bPressed ? m_nState != kSunken : m_nState != kHovered)
        Invalidate();
}

void WdgButton::MouseDown(TMouseButton button, TShiftState, int, int)
{
    if (button == mbLeft) {
        if (!m_bPressed) {
            m_bPressed = true;
            Invalidate();
        }
    } else if (m_bPressed) {
        m_bPressed = false;
        Invalidate();
    }
}

void WdgButton::MouseUp(TMouseButton, TShiftState, int, int)
{
    if (m_bPressed) {
        m_bPressed = false;
        Invalidate();
    }
}

void WdgButton::MouseLeave()
{
    // Pressed stays: re-entering with the button still held shows Sunken.
    if (m_nState != kRaised) {
        m_nState = kRaised;
        Invalidate();
    }
}

void WdgButton::Paint(TBitmap* target, const TRect& rect)
{
    if (!Enabled())
        m_nState = kDisabled;
    else if (MouseOver() && m_bPressed)
        m_nState = kSunken;
    else if (MouseOver())
        m_nState = kHovered;
    else
        m_nState = kRaised;

    // The caption goes onto a copy, never onto the appearance's own bitmap.
    std::unique_ptr<TBitmap> image(new TBitmap());
    image->Assign(m_pAppearance->GetBitmap(m_nState));
    if (!Caption().empty())
        PaintText(image.get(), m_nState);
    DrawGraphic(target, TPoint(rect.left, rect.top), image.get());
}

bool WdgButton::HitTest(int x, int y)
{
    if (TransparentHit())
        return LmWidget::HitTest(x, y);
    if (!LmWidget::HitTest(x, y))
        return false;
    TBitmap* bitmap = m_pAppearance->GetBitmap(m_nState);
    const int px = x - Left();
    const int py = y - Top();
    if (px < 0 || px >= bitmap->GetWidth() || py < 0 || py >= bitmap->GetHeight())
        return false;
    // Four bytes per pixel are only there in a 32-bit bitmap; any other
    // format carries no alpha to test, so it counts as a miss.
    if (bitmap->GetPixelFormat() != pf32bit)
        return false;
    const uint8_t* row = static_cast<const uint8_t*>(bitmap->ScanLine(py));
    return row[px * 4 + 3] > HitAlphaLimit();
}

} // namespace lm
