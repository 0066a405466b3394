#pragma once
// The control hierarchy of the platform layer and the input and layout types
// shared by controls and the windowless widgets they host.
//
// TControl holds position, visibility, enabling, text, font, mouse events and
// the message path (WindowProc -> WndProc -> Dispatch -> DefaultHandler).
// TWinControl owns one HWND of a window class registered here under the
// control's class name (or subclasses a system class such as "EDIT") and
// paints and routes mouse input to its windowless children itself.

#include "Classes.h"
#include "Graphics.h"
#include "Types.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

enum TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// A set of TShiftStateItem: which modifier keys and mouse buttons are held.
class TShiftState {
public:
    TShiftState() = default;
    TShiftState(std::initializer_list<TShiftStateItem> items)
    {
        for (TShiftStateItem i : items)
            m_bits |= Bit(i);
    }

    bool Contains(TShiftStateItem i) const { return (m_bits & Bit(i)) != 0; }
    bool Empty() const { return m_bits == 0; }
    TShiftState& operator<<(TShiftStateItem i) { m_bits |= Bit(i); return *this; }
    TShiftState& operator>>(TShiftStateItem i) { m_bits &= ~Bit(i); return *this; }
    bool operator==(const TShiftState& o) const { return m_bits == o.m_bits; }
    bool operator!=(const TShiftState& o) const { return m_bits != o.m_bits; }

private:
    static uint16_t Bit(TShiftStateItem i) { return static_cast<uint16_t>(1u << i); }
    uint16_t m_bits = 0;
};

enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TTextLayout : uint8_t { tlTop = 0, tlCenter = 1, tlBottom = 2 };
enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, wchar_t& Key)>;

// One window message as it travels through a control.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};
using TWndMethod = std::function<void(TMessage& Message)>;

// WM_COMMAND of a child window, handed back to the child's control.
constexpr UINT CN_COMMAND = 0xBC00 + WM_COMMAND;

// Control styles and states as bit sets.
using TControlStyle = unsigned;
constexpr TControlStyle csCaptureMouse = 1;
constexpr TControlStyle csClickEvents = 2;
constexpr TControlStyle csOpaque = 4;
constexpr TControlStyle csDoubleClicks = 8;
using TControlState = unsigned;
constexpr TControlState csClicked = 1;

// Shift state of the MK_ flags of a mouse message, Alt from the keyboard.
TShiftState MouseShiftState(WPARAM keys);
// Shift state of the keyboard as it is now.
TShiftState KeyboardShiftState();

class TWinControl;

// Base of every visual control. A control without a window is painted and
// fed with mouse input by its parent.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner = nullptr);
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    TWinControl* GetParent() const { return m_pParent; }
    virtual void SetParent(TWinControl* parent);

    int GetLeft() const { return m_nLeft; }
    int GetTop() const { return m_nTop; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    void SetLeft(int v) { SetBounds(v, m_nTop, m_nWidth, m_nHeight); }
    void SetTop(int v) { SetBounds(m_nLeft, v, m_nWidth, m_nHeight); }
    void SetWidth(int v) { SetBounds(m_nLeft, m_nTop, v, m_nHeight); }
    void SetHeight(int v) { SetBounds(m_nLeft, m_nTop, m_nWidth, v); }
    // With AutoSize set, CanAutoSize may change the size asked for.
    virtual void SetBounds(int left, int top, int width, int height);
    TRect GetBoundsRect() const
    {
        return TRect(m_nLeft, m_nTop, m_nLeft + m_nWidth, m_nTop + m_nHeight);
    }
    virtual int GetClientWidth() { return m_nWidth; }
    virtual int GetClientHeight() { return m_nHeight; }
    TRect GetClientRect() { return TRect(0, 0, GetClientWidth(), GetClientHeight()); }

    bool GetAutoSize() const { return m_bAutoSize; }
    virtual void SetAutoSize(bool value);
    // Proposes a size for an auto-sized control; false: keep the size it has.
    virtual bool CanAutoSize(int& newWidth, int& newHeight);
    virtual void AdjustSize();
    TAlign GetAlign() const { return m_Align; }
    // Stored for the controls that read it; no alignment layout is done.
    void SetAlign(TAlign value) { m_Align = value; }

    bool GetVisible() const { return m_bVisible; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool GetEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool value);

    // A windowed control shows its hint in a tool tip while the pointer
    // rests on it, when ShowHint is set and the hint is not empty; both are
    // read when the tip is about to show.
    UnicodeString Hint;
    bool ShowHint = false;

    virtual UnicodeString GetText() const { return m_Text; }
    virtual void SetText(const UnicodeString& value);
    UnicodeString GetCaption() const { return GetText(); }
    void SetCaption(const UnicodeString& value) { SetText(value); }

    TFont* GetFont() { return &m_Font; }
    void SetFont(TFont* value) { m_Font.Assign(value); }
    bool GetParentFont() const { return m_bParentFont; }
    // Turning it on takes the parent's font now.
    void SetParentFont(bool value);
    TColor GetColor() const { return m_Color; }
    void SetColor(TColor value);

    TControlStyle ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks;
    TControlState ControlState = 0;

    // Messages: Perform hands a message to WindowProc, which is WndProc
    // unless replaced; WndProc hands it to Dispatch.
    TWndMethod WindowProc;
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual void WndProc(TMessage& Message);
    virtual void Dispatch(TMessage& Message);
    // Messages no one handled; nothing for a control without a window.
    virtual void DefaultHandler(TMessage& Message);

    virtual void Invalidate();
    virtual void Update();
    void Repaint()
    {
        Invalidate();
        Update();
    }

    TPoint ClientToScreen(const TPoint& p);
    TPoint ScreenToClient(const TPoint& p);
    virtual TPoint ClientOrigin();

    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void Click();
    virtual void DblClick();
    // Whether the left button went down on this control and is held.
    bool GetMouseCapture();
    void SetMouseCapture(bool value);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    // The window's rectangle follows a change of bounds; a windowless
    // control repaints its old and new place on the parent.
    virtual void BoundsChanged(const TRect& oldBounds);
    virtual void FontChanged();
    virtual void TextChanged() {}
    virtual void VisibleChanged();
    virtual void EnabledChanged();
    // Pointer entering or leaving a windowless control, told by its parent.
    virtual void MouseEnterNotify() {}
    virtual void MouseLeaveNotify() {}

    bool m_bAutoSize = false;
    TWinControl* m_pParent = nullptr;

private:
    friend class TWinControl;
    void HandleMouseButton(TMessage& Message, TMouseButton button, bool down, bool dbl);

    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    TAlign m_Align = alNone;
    UnicodeString m_Text;
    TFont m_Font;
    bool m_bParentFont = true;
    TColor m_Color = clBtnFace;
};

// Creation parameters of a control's window.
struct TCreateParams {
    std::wstring WinClassName;   // registered by the layer unless SystemClass
    const wchar_t* SystemClass = nullptr;  // a system class to subclass ("EDIT")
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
};

// A control with a window of its own and children.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner = nullptr);
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }

    // The window, made on first use (the parent's first).
    HWND GetHandle();
    bool HandleAllocated() const { return m_hWnd != nullptr; }
    void HandleNeeded() { GetHandle(); }
    void DestroyHandle();

    // Children in the order they were inserted.
    int GetControlCount() const { return static_cast<int>(m_Controls.size()); }
    TControl* GetControl(int index) const { return m_Controls.at(index); }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // The topmost visible windowless child at a client point.
    TControl* ControlAtPos(const TPoint& pos, bool allowDisabled = false);

    void SetParent(TWinControl* parent) override;
    int GetClientWidth() override;
    int GetClientHeight() override;
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& value) override;
    void Invalidate() override;
    void Update() override;
    TPoint ClientOrigin() override;

    bool Focused() const;
    virtual void SetFocus();
    bool TabStop = false;
    int TabOrder = 0;

    virtual void KeyDown(WORD& Key, TShiftState Shift);
    virtual void KeyUp(WORD& Key, TShiftState Shift);
    virtual void KeyPress(wchar_t& Key);
    virtual void DoEnter();
    virtual void DoExit();

    // Paints the control and its children into a device context at (x, y),
    // through WM_PRINT, whether the window is shown or not.
    void PaintTo(HDC dc, int x, int y);
    void PaintTo(TCanvas* canvas, int x, int y);

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    void WndProc(TMessage& Message) override;
    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

protected:
    virtual void CreateParams(TCreateParams& Params);
    virtual void CreateHandle();
    // Paints the client area (the windowless children come after).
    virtual void PaintWindow(HDC dc) { (void)dc; }
    void PaintControls(HDC dc);
    void BoundsChanged(const TRect& oldBounds) override;
    void FontChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;

private:
    friend class TControl;
    static LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Attach(HWND hwnd, WNDPROC defProc);
    void AddToolTip();
    void Detach();
    void PaintHandler(HDC dc);
    bool RouteMouse(TMessage& Message);

    HWND m_hWnd = nullptr;
    WNDPROC m_DefWndProc = nullptr;
    std::vector<TControl*> m_Controls;
    TControl* m_pCaptureControl = nullptr;
    TControl* m_pMouseControl = nullptr;
    bool m_bToolTip = false;
};

// A canvas on a control's window (or, for a windowless control, on its
// parent's, moved and clipped to the control), fetched on first use.
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TControl* control) : m_pControl(control) {}
    ~TControlCanvas() override { FreeHandle(); }
    // Gives a context fetched by the canvas back to the window.
    void FreeHandle();

protected:
    void CreateHandle() override;

private:
    TControl* m_pControl;
    HWND m_hOwnWnd = nullptr;
};

// A windowed control that paints itself with a Canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner = nullptr);
    ~TCustomControl() override;
    const char* ClassName() const override { return "TCustomControl"; }
    TCanvas* GetCanvas() { return m_pCanvas; }

protected:
    virtual void Paint() {}
    void PaintWindow(HDC dc) override;

private:
    TControlCanvas* m_pCanvas;
};

// A control without a window, painted by its parent with a Canvas.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner = nullptr);
    ~TGraphicControl() override;
    const char* ClassName() const override { return "TGraphicControl"; }
    TCanvas* GetCanvas() { return m_pCanvas; }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    friend class TWinControl;
    virtual void Paint() {}
    void MouseEnterNotify() override;
    void MouseLeaveNotify() override;

    TControlCanvas* m_pCanvas;
};
