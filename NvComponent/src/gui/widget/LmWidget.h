#pragma once
// The windowless widget tree: a widget draws itself and its children into a
// caller's bitmap and takes mouse input from whoever holds it (a hosting
// control for the root, the parent for children).

#include "Controls.h"
#include "Graphics.h"
#include "SysTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace lm {

// How a source image's alpha is taken when a widget draws it.
enum LmAlphaFormat : uint8_t {
    lafIgnored = 0,       // not blended: the image is copied
    lafDefined = 1,       // straight alpha
    lafPremultiplied = 2  // colour already multiplied by alpha/255
};

// Members of LmWidget::Options (a bit set over 0..4; 0 and 2 have no effect).
enum LmWidgetOption : uint8_t {
    woShareInput = 1,
    woLayered = 3,
    woClickOnRelease = 4
};

class LmWidget;

// Widget events, in the manner of the VCL's events: the widget itself as the
// sender, then the same arguments as its own handler. A widget is no TObject,
// so the sender is typed as a widget.
using LmWidgetEvent = std::function<void(LmWidget* Sender)>;
using LmWidgetMouseEvent =
    std::function<void(LmWidget* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using LmWidgetMouseMoveEvent =
    std::function<void(LmWidget* Sender, TShiftState Shift, int X, int Y)>;

class LmWidget {
public:
    LmWidget();
    virtual ~LmWidget();
    LmWidget(const LmWidget&) = delete;
    LmWidget& operator=(const LmWidget&) = delete;

    // Virtual operations, in the order subclasses rely on.
    virtual bool HitTest(int x, int y);
    virtual void ChildPressed(LmWidget* child);
    virtual void SetParent(LmWidget* parent);
    virtual void SetLeft(int value);
    virtual void SetTop(int value);
    virtual void SetWidth(int value);
    virtual void SetHeight(int value);
    virtual void SetEnabled(bool value);
    virtual void SetVisible(bool value);
    virtual void SetCaption(const UnicodeString& value);
    virtual void SetAutoSize(bool value);
    virtual void Paint(TBitmap* target, const TRect& rect);
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseLeave();
    virtual void MouseEnter();
    virtual void Click();
    virtual bool CanAutoSize(int& width, int& height);
    virtual bool CanResize(int& width, int& height);

    // Fields.
    LmWidget* Listener() const { return m_pListener; }
    void SetListener(LmWidget* listener) { m_pListener = listener; }
    int MaxWidth() const { return m_nMaxWidth; }
    int MaxHeight() const { return m_nMaxHeight; }
    LmWidget* Parent() const { return m_pParent; }
    bool HasOption(LmWidgetOption option) const { return (m_byOptions >> option) & 1u; }
    uint8_t Options() const { return m_byOptions; }
    int Left() const { return m_nLeft; }
    int Top() const { return m_nTop; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    bool Visible() const { return m_bVisible; }
    bool Enabled() const { return m_bEnabled; }
    bool AutoSize() const { return m_bAutoSize; }
    bool TransparentHit() const { return m_bTransparentHit; }
    void SetTransparentHit(bool value) { m_bTransparentHit = value; }
    uint8_t HitAlphaLimit() const { return m_byHitAlphaLimit; }
    void SetHitAlphaLimit(uint8_t value) { m_byHitAlphaLimit = value; }
    uint8_t AlphaValue() const { return m_byAlphaValue; }
    void SetAlphaValue(uint8_t value);
    LmAlphaFormat AlphaFormat() const { return m_AlphaFormat; }
    void SetAlphaFormat(LmAlphaFormat value) { m_AlphaFormat = value; }
    bool MouseOver() const { return m_bMouseOver; }
    LmWidget* Capture() const { return m_pCapture; }
    TControl* Host() const { return m_pHost; }
    void SetHost(TControl* host) { m_pHost = host; }
    const UnicodeString& Caption() const { return m_Caption; }
    // Null until the first AddChild.
    const std::vector<LmWidget*>* Children() const { return m_pChildren; }

    void SetBounds(int x, int y, int w, int h);
    bool CheckNewSize(int& w, int& h);

    // Tree. A child added twice is listed twice but deleted once; removing
    // a child removes every entry and releases the capture it held.
    void AddChild(LmWidget* child);
    void RemoveChild(LmWidget* child);
    LmWidget* ChildAt(int x, int y);
    void Invalidate();

    // Capture.
    bool HasCapture() const { return m_pCapture != nullptr; }
    LmWidget* CapturedChild() const { return m_pCapture == this ? nullptr : m_pCapture; }
    void SetCapture(LmWidget* widget);
    void ReleaseCapture();

    // Drawing.
    void Draw(TBitmap* target);
    void DrawGraphic(TBitmap* target, const TPoint& point, TBitmap* source);

    // Input, in the parent's coordinates.
    void DoMouseMove(TShiftState shift, int x, int y);
    void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void DoMouseLeave();
    void DoMouseEnter();
    void DoClick();
    void DoKeyDown(WORD& key, TShiftState shift);
    void DoKeyUp(WORD& key, TShiftState shift);

    LmWidgetEvent OnPaint;
    LmWidgetEvent OnClick;
    LmWidgetMouseEvent OnMouseDown;
    LmWidgetMouseEvent OnMouseUp;
    LmWidgetMouseMoveEvent OnMouseMove;
    LmWidgetEvent OnMouseEnter;
    LmWidgetEvent OnMouseLeave;
    LmWidgetEvent OnResize;

protected:
    // Subclasses choose their options in their constructor; nothing changes
    // them afterwards.
    void SetOptions(uint8_t options) { m_byOptions = options; }
    static uint8_t OptionBit(LmWidgetOption option) { return static_cast<uint8_t>(1u << option); }

private:
    bool IsHit(LmWidget* child, int x, int y);
    void DrawDirect(TBitmap* target);
    void DrawLayered(TBitmap* target);

    LmWidget* m_pListener = nullptr;
    int m_nMaxWidth = 0;
    int m_nMaxHeight = 0;
    LmWidget* m_pParent = nullptr;
    uint8_t m_byOptions;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bAutoSize = true;
    bool m_bTransparentHit = true;
    uint8_t m_byHitAlphaLimit = 40;
    uint8_t m_byAlphaValue = 255;
    LmAlphaFormat m_AlphaFormat = lafPremultiplied;
    bool m_bMouseOver = false;
    LmWidget* m_pCapture = nullptr;
    TControl* m_pHost = nullptr;
    UnicodeString m_Caption;
    std::vector<LmWidget*>* m_pChildren = nullptr;
};

} // namespace lm
