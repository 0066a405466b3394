#pragma once
// The skinned push button's widget: a bitmap and a caption look per control
// state, chosen from the pointer and the left button, and an optional hit
// test by the bitmap's alpha.

#include "LmButtonAppearance.h"
#include "LmTextEffect.h"
#include "WdgCustomControl.h"

namespace lm {

class WdgButton : public WdgCustomControl {
public:
    WdgButton();
    ~WdgButton() override;

    bool HitTest(int x, int y) override;
    void SetEnabled(bool value) override;
    void Paint(TBitmap* target, const TRect& rect) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseLeave() override;
    TTextPainter* GetTextPainter(int state) override;

    // Owned; callers change them in place and never free them.
    LmButtonAppearance* Appearance() const { return m_pAppearance; }
    LmButtonOuterGlowTextEffect* TextEffect() const { return m_pTextEffect; }
    int State() const { return m_nState; }
    bool Pressed() const { return m_bPressed; }

    // The widget takes the size of the Raised bitmap.
    void AppearanceChanged(TObject* sender, int state);

private:
    LmButtonAppearance* m_pAppearance;
    LmButtonOuterGlowTextEffect* m_pTextEffect;
    int m_nState = 0;
    bool m_bPressed = false;
};

} // namespace lm
