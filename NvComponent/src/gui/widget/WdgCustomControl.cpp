/*
 * Lays out a widget's caption and draws it into the bitmap passed to PaintText. The stored
 * alignment, layout and margins become a rectangle and DrawText flags on each paint, and the
 * subclass supplies the painter for the state.
 */
#include "WdgCustomControl.h"

namespace lm {

WdgCustomControl::WdgCustomControl() : m_pTextMargins(new LmTextMargins()) {}

WdgCustomControl::~WdgCustomControl() { delete m_pTextMargins; }

// Only stores the value, as SetLayout does: neither calls Invalidate, so the change shows at the
// next paint.
void WdgCustomControl::SetAlignment(TAlignment value) { m_Alignment = value; }
void WdgCustomControl::SetLayout(TTextLayout value) { m_Layout = value; }
void WdgCustomControl::SetTextMargins(LmTextMargins* value) { m_pTextMargins->Assign(value); }

TRect WdgCustomControl::TextRect() const
{
    return TRect(m_pTextMargins->Left(), m_pTextMargins->Top(),
                 Width() - m_pTextMargins->Right(), Height() - m_pTextMargins->Bottom());
}

UINT WdgCustomControl::TextFlags() const
{
    UINT flags = 0;
    switch (m_Alignment) {
    case taRightJustify: flags |= DT_RIGHT; break;
    case taCenter: flags |= DT_CENTER; break;
    default: flags |= DT_LEFT; break;
    }
    switch (m_Layout) {
    case tlCenter: flags |= DT_VCENTER; break;
    case tlBottom: flags |= DT_BOTTOM; break;
    default: flags |= DT_TOP; break;
    }
    // A single line is always centred vertically: DrawText lets DT_VCENTER
    // win over DT_BOTTOM.
    flags |= m_bWordWrap ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    return flags;
}

void WdgCustomControl::PaintText(TBitmap* bitmap, int state)
{
    TRect r = TextRect();
    const UINT flags = TextFlags();
    if (!Enabled())
        bitmap->GetCanvas()->GetFont()->SetColor(clGrayText);
    TTextPainter* painter = GetTextPainter(state);
    // DrawText ignores the vertical flags of wrapped text: place it here.
    if (m_bWordWrap && m_Layout != tlTop) {
        // Measure on a copy, so that r keeps the full text area.
        TRect c = r;
        painter->CalcRect(bitmap->GetCanvas(), Caption().c_str(), &c, flags);
        if (r.Height() > c.Height()) {
            const int d = r.Height() - c.Height();
            // With r 40 high and the text 16, d is 24: centred text moves down 12, bottom text 24.
            // Text taller than r keeps the top edge.
            r.top += m_Layout == tlCenter ? d / 2 : d;
        }
    }
    painter->DrawText(bitmap, Caption().c_str(), &r, flags, 0, true);
}

} // namespace lm
