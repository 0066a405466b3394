#pragma once
// A widget with a caption laid out in a text rectangle: margins, horizontal
// alignment, vertical layout and word wrap, drawn through a text painter
// chosen per control state.

#include "LmTextMargins.h"
#include "LmWidget.h"
#include "TextPainter.h"

namespace lm {

class WdgCustomControl : public LmWidget {
public:
    WdgCustomControl();
    ~WdgCustomControl() override;

    // Operations added to those of the widget, in this order.
    virtual void PaintText(TBitmap* bitmap, int state);
    virtual TTextPainter* GetTextPainter(int state) = 0;
    virtual void SetAlignment(TAlignment value);
    virtual void SetLayout(TTextLayout value);
    // Copies the values; the given object stays the caller's.
    virtual void SetTextMargins(LmTextMargins* value);

    bool WordWrap() const { return m_bWordWrap; }
    // No setter of its own in the design: the owner writes it, no repaint.
    void SetWordWrap(bool value) { m_bWordWrap = value; }
    TAlignment Alignment() const { return m_Alignment; }
    TTextLayout Layout() const { return m_Layout; }
    LmTextMargins* TextMargins() const { return m_pTextMargins; }

    // (0, 0, Width, Height) inset by the margins.
    TRect TextRect() const;
    // The DrawText format of the alignment, layout and word wrap.
    UINT TextFlags() const;

private:
    bool m_bWordWrap = false;
    TAlignment m_Alignment = taCenter;
    TTextLayout m_Layout = tlCenter;
    LmTextMargins* m_pTextMargins;
};

} // namespace lm
