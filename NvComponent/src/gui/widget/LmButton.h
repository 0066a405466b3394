#pragma once
// Windowed controls that host one windowless widget, and the skinned push
// button built on them.
//
// A hosting control composes, in a 32-bit off-screen bitmap, the part of a
// borrowed background picture under it and its widget's drawing, and copies
// that onto its window; it turns the window's input into calls on the widget.

#include "Controls.h"
#include "Graphics.h"
#include "LmButtonAppearance.h"
#include "LmTextEffect.h"
#include "LmTextMargins.h"
#include "LmWidget.h"
#include "WdgButton.h"
#include "WdgCustomControl.h"

#include <cstdint>

class LmCustomControl : public TCustomControl {
public:
    explicit LmCustomControl(TComponent* AOwner = nullptr);
    ~LmCustomControl() override;
    const char* ClassName() const override { return "LmCustomControl"; }

    // The hosted widget, made on first use; the control takes its size.
    lm::LmWidget* GetWidget();

    bool GetRepeated() const { return m_bRepeated; }
    void SetRepeated(bool value) { m_bRepeated = value; }
    TBitmap* GetInputBkgnd() const { return m_pInputBkgnd; }
    // Borrowed, never copied or freed; its owner keeps it while we exist.
    void SetInputBkgnd(TBitmap* value);
    lm::LmAlphaFormat GetAlphaFormat() const { return m_AlphaFormat; }
    void SetAlphaFormat(lm::LmAlphaFormat value) { m_AlphaFormat = value; }
    uint8_t GetAlphaValue();
    // The widget's and every visible child's, down the whole tree.
    void SetAlphaValue(uint8_t value);
    uint32_t GetHoverTime() const { return m_nHoverTime; }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnAfterPaint;

    // Operations added to those of the windowed control, in this order.
    virtual void PaintToBitmap(TBitmap* bitmap);
    virtual void PaintToParent(TBitmap* bitmap, bool withChildren, bool force);
    virtual bool IsPointInside(int x, int y);
    virtual void AdjustToWidget(TObject* Sender);
    virtual void Render(TBitmap* bitmap, bool toCanvas);
    virtual void EraseBackground() {}
    virtual lm::LmWidget* CreateWidget() = 0;

    void StartMouseTracking();

    void Dispatch(TMessage& Message) override;
    void WndProc(TMessage& Message) override;
    void SetEnabled(bool value) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void DoEnter() override;
    void DoExit() override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void KeyUp(WORD& Key, TShiftState Shift) override;

    bool MouseInside() const { return m_bMouseInside; }
    bool MousePressed() const { return m_bMousePressed; }
    bool KeyPressed() const { return m_bKeyPressed; }

protected:
    void Paint() override;
    void WMMouseHover(TMessage& Message);
    void WMMouseLeave(TMessage& Message);

    static constexpr uint32_t kDefaultHoverTime = 200;

private:
    lm::LmWidget* m_pWidget = nullptr;
    bool m_bRepeated = false;
    bool m_bMouseInside = false;
    bool m_bKeyPressed = false;
    bool m_bMousePressed = false;
    TBitmap* m_pInputBkgnd = nullptr;
    lm::LmAlphaFormat m_AlphaFormat = lm::lafDefined;
    uint32_t m_nHoverTime = kDefaultHoverTime;
};

// A hosting control with a caption of its own, text and hit-test options of
// its widget, and the painting of its children into one bitmap.
class LmCustomButton : public LmCustomControl {
public:
    explicit LmCustomButton(TComponent* AOwner = nullptr);
    const char* ClassName() const override { return "LmCustomButton"; }

    // Separate from the window text; reaches the widget at the next paint.
    const UnicodeString& GetCaption() const { return m_Caption; }
    virtual void SetCaption(const UnicodeString& value);
    bool GetParentBackground() const { return m_bParentBackground; }
    void SetParentBackground(bool value) { m_bParentBackground = value; }

    bool GetWordWrap() { return TextWidget()->WordWrap(); }
    void SetWordWrap(bool value) { TextWidget()->SetWordWrap(value); }
    TAlignment GetAlignment() { return TextWidget()->Alignment(); }
    void SetAlignment(TAlignment value) { TextWidget()->SetAlignment(value); }
    TTextLayout GetLayout() { return TextWidget()->Layout(); }
    void SetLayout(TTextLayout value) { TextWidget()->SetLayout(value); }
    lm::LmTextMargins* GetTextMargins() { return TextWidget()->TextMargins(); }
    void SetTextMargins(lm::LmTextMargins* value) { TextWidget()->SetTextMargins(value); }
    bool GetTransparentHit() { return TextWidget()->TransparentHit(); }
    void SetTransparentHit(bool value) { TextWidget()->SetTransparentHit(value); }
    uint8_t GetHitAlphaLimit() { return TextWidget()->HitAlphaLimit(); }
    void SetHitAlphaLimit(uint8_t value) { TextWidget()->SetHitAlphaLimit(value); }

    // Paints only the children into a bitmap that shows this button's area
    // from `offset` on.
    virtual void PaintChildrenTo(TBitmap* bitmap, const TPoint& offset, bool force);

    bool CanAutoSize(int& newWidth, int& newHeight) override;
    void PaintToParent(TBitmap* bitmap, bool withChildren, bool force) override;
    void Render(TBitmap* bitmap, bool toCanvas) override;

protected:
    lm::WdgCustomControl* TextWidget();
    // One child painted as PaintToParent and PaintChildrenTo do it.
    static void PaintChild(TControl* child, TBitmap* bitmap, bool withChildren, bool force);

private:
    UnicodeString m_Caption;
    bool m_bParentBackground = false;
};

// The skinned push button: a state bitmap and caption look per state, its
// size from the Raised bitmap, a copy of its last image for its children.
class LmButton : public LmCustomButton {
public:
    explicit LmButton(TComponent* AOwner = nullptr);
    ~LmButton() override;
    const char* ClassName() const override { return "LmButton"; }

    int GetModalResult() const { return m_nModalResult; }
    void SetModalResult(int value) { m_nModalResult = value; }
    // The widget's own objects, changed in place by callers.
    lm::LmButtonAppearance* GetAppearance();
    void SetAppearance(lm::LmButtonAppearance* value) { GetAppearance()->Assign(value); }
    lm::LmButtonOuterGlowTextEffect* GetTextEffect();
    void SetTextEffect(lm::LmButtonOuterGlowTextEffect* value) { GetTextEffect()->Assign(value); }

    bool CanAutoSize(int& newWidth, int& newHeight) override;
    void Invalidate() override;
    void Click() override;
    void PaintToBitmap(TBitmap* bitmap) override;
    void Render(TBitmap* bitmap, bool toCanvas) override;
    void Paint() override;
    lm::LmWidget* CreateWidget() override;

    // Copies the button's font into the Raised text effect.
    void FontChanged(TObject* Sender);
    bool CacheDirty() const { return m_bCacheDirty; }

private:
    lm::WdgButton* ButtonWidget();

    TBitmap* m_pCache;
    bool m_bCacheDirty = false;
    int m_nModalResult = 0;
};
