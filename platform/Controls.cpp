/*
 * Manages a tree of controls in which some have a window and others are drawn on, and get their
 * mouse input from, their parent's window. StdWndProc finds the control for a window and sends the
 * message through WindowProc, WndProc and Dispatch, with DefaultHandler passing it to the system's
 * procedure. Property setters store the value and then call a hook that brings the window or the
 * screen in line. Windows are made on demand, the parent's first, and can be destroyed and made
 * again from the stored values.
 */
#include "Controls.h"

#include "SystemApi.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// What leads from a window to its control. A table of the process rather
// than a window property: every message looks its control up, and under Wine
// reading a window property is a round trip to the server.
SRWLOCK g_ControlsLock = SRWLOCK_INIT;

std::unordered_map<HWND, TWinControl*>& ControlTable()
{
    // Allocated once and not freed, so the table is still there for controls destroyed while the
    // process's static objects go away.
    static auto* table = new std::unordered_map<HWND, TWinControl*>();
    return *table;
}

TWinControl* ControlOf(HWND hwnd)
{
    AcquireSRWLockShared(&g_ControlsLock);
    const auto& table = ControlTable();
    const auto it = table.find(hwnd);
    // Null means that the window has no control, or that its control has already let go of it in
    // Detach.
    TWinControl* control = it == table.end() ? nullptr : it->second;
    ReleaseSRWLockShared(&g_ControlsLock);
    return control;
}

void SetControlOf(HWND hwnd, TWinControl* control)
{
    AcquireSRWLockExclusive(&g_ControlsLock);
    // A null control takes the window out of the table, which keeps a reused window handle from
    // leading to an old object.
    if (control)
        ControlTable()[hwnd] = control;
    else
        ControlTable().erase(hwnd);
    ReleaseSRWLockExclusive(&g_ControlsLock);
}

// The control whose window is being created on this thread: our own window
// class meets its control on the first message, before CreateWindowEx returns.
thread_local TWinControl* t_pCreating = nullptr;

std::wstring WidenName(const char* name)
{
    std::wstring out;
    // The step through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
    // 0x00E9 and not 0xFFE9.
    for (const char* p = name; *p; ++p)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return out;
}

// The one tool-tip window of the thread: every windowed control is a tool of
// it and hands over its hint when the tip is about to show.
HWND SharedToolTip()
{
    static thread_local HWND tip = nullptr;
    // The handle is kept per thread and checked on each use, so a tip window that has been
    // destroyed is replaced by a new one.
    if (tip && IsWindow(tip))
        return tip;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    sysapi::InitCommonControlsEx(&icc);
    tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr),
                          nullptr);
    return tip;
}

void ToolInfo(TTTOOLINFOW& ti, HWND hwnd)
{
    // Adding and removing a tool must describe it identically, so both use this function. The
    // window itself is the tool's id, the tip subclasses it to see its mouse messages, and the
    // text callback makes the tip ask for the hint through WM_NOTIFY, which Dispatch answers.
    ti = TTTOOLINFOW{};
    ti.cbSize = sizeof(ti);
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(hwnd);
    ti.lpszText = LPSTR_TEXTCALLBACKW;
}

bool IsMouseMessage(UINT msg)
{
    // The range ends before the wheel messages, whose coordinates are relative to the screen and
    // would not fit the client coordinates RouteMouse works with.
    return msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK;
}

} // namespace

TShiftState MouseShiftState(WPARAM keys)
{
    TShiftState s;
    if (keys & MK_SHIFT)
        s << ssShift;
    if (keys & MK_CONTROL)
        s << ssCtrl;
    if (keys & MK_LBUTTON)
        s << ssLeft;
    if (keys & MK_RBUTTON)
        s << ssRight;
    if (keys & MK_MBUTTON)
        s << ssMiddle;
    // The key flags of a mouse message have no bit for Alt, so it is read from the keyboard state;
    // a negative value means the key is down.
    if (GetKeyState(VK_MENU) < 0)
        s << ssAlt;
    return s;
}

TShiftState KeyboardShiftState()
{
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0)
        s << ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        s << ssCtrl;
    if (GetKeyState(VK_MENU) < 0)
        s << ssAlt;
    return s;
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner)
{
    // Messages enter through this replaceable function; by default it leads to the virtual
    // WndProc.
    WindowProc = [this](TMessage& m) { WndProc(m); };
    // A change of the font ends its tie to the parent's font. Code that copies the parent's font
    // therefore sets m_bParentFont after the assignment, not before.
    m_Font.OnChange = [this](TObject*) {
        m_bParentFont = false;
        FontChanged();
    };
}

TControl::~TControl()
{
    Destroying();
    // The derived parts are gone by now, so RemoveControl's cast to TWinControl fails and it does
    // no window work; a windowed control has already destroyed its window in its own destructor.
    if (m_pParent)
        m_pParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == m_pParent)
        return;
    // Leaving the old parent destroys the window of a windowed control; InsertControl makes a new
    // one if the new parent has a window. A null parent just takes the control out.
    if (m_pParent)
        m_pParent->RemoveControl(this);
    if (parent)
        parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (m_bAutoSize) {
        // An auto-sized control takes the size it proposes; when it reports
        // no change it keeps the size it has.
        int w = width, h = height;
        if (CanAutoSize(w, h)) {
            width = w;
            height = h;
        } else {
            width = m_nWidth;
            height = m_nHeight;
        }
    }
    // Unchanged bounds cause no repaint and no OnResize.
    if (left == m_nLeft && top == m_nTop && width == m_nWidth && height == m_nHeight)
        return;
    // The old rectangle is taken before the fields change, because BoundsChanged needs it to
    // repaint the area the control leaves.
    const TRect old = GetBoundsRect();
    const bool resized = width != m_nWidth || height != m_nHeight;
    m_nLeft = left;
    m_nTop = top;
    m_nWidth = width;
    m_nHeight = height;
    BoundsChanged(old);
    if (resized && OnResize)
        OnResize(this);
}

void TControl::BoundsChanged(const TRect& oldBounds)
{
    if (m_pParent && m_pParent->HandleAllocated() && m_bVisible) {
        // A control without a window is part of its parent's picture, so both the place it left
        // and the place it now covers are repainted.
        InvalidateRect(m_pParent->GetHandle(), &oldBounds, TRUE);
        Invalidate();
    }
}

void TControl::SetAutoSize(bool value)
{
    if (value == m_bAutoSize)
        return;
    m_bAutoSize = value;
    if (value)
        AdjustSize();
}

// The base version accepts the proposed size unchanged, so auto-sizing has no effect until a class
// overrides this.
bool TControl::CanAutoSize(int&, int&) { return true; }

void TControl::AdjustSize()
{
    // Setting the present bounds again looks idle, but SetBounds asks CanAutoSize for the size and
    // so picks up a new one. It is put off while the component is loading.
    if (!HasState(csLoading))
        SetBounds(m_nLeft, m_nTop, m_nWidth, m_nHeight);
}

void TControl::SetVisible(bool value)
{
    if (value == m_bVisible)
        return;
    if (!value)
        Invalidate();
    m_bVisible = value;
    VisibleChanged();
}

void TControl::VisibleChanged() { Invalidate(); }

void TControl::SetEnabled(bool value)
{
    if (value == m_bEnabled)
        return;
    m_bEnabled = value;
    EnabledChanged();
}

void TControl::EnabledChanged() { Invalidate(); }

void TControl::SetText(const UnicodeString& value)
{
    if (value == GetText())
        return;
    m_Text = value;
    TextChanged();
    Invalidate();
}

void TControl::SetParentFont(bool value)
{
    // The flag is set after the copy, since a change notice from the font clears it.
    if (value && m_pParent) {
        m_Font.Assign(m_pParent->GetFont());
    }
    m_bParentFont = value;
}

void TControl::SetColor(TColor value)
{
    if (value == m_Color)
        return;
    m_Color = value;
    Invalidate();
}

void TControl::FontChanged() { Invalidate(); }

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    // The message is delivered directly, without the queue, and so also reaches controls that have
    // no window.
    if (WindowProc)
        WindowProc(m);
    else
        WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& Message) { Dispatch(Message); }

void TControl::HandleMouseButton(TMessage& Message, TMouseButton button, bool down, bool dbl)
{
    // The coordinates are read as signed values: while the mouse is captured it can be left of or
    // above the control, which gives negative numbers.
    const int x = GET_X_LPARAM(Message.LParam);
    const int y = GET_Y_LPARAM(Message.LParam);
    TShiftState shift = MouseShiftState(Message.WParam);
    if (down) {
        if (dbl)
            shift << ssDouble;
        if (ControlStyle & csCaptureMouse)
            SetMouseCapture(true);
        // A left press arms the click and the left release below uses it up, so a release whose
        // press went elsewhere raises no Click. A double click arms it as well.
        if (button == mbLeft && (ControlStyle & csClickEvents))
            ControlState |= csClicked;
        if (dbl && button == mbLeft && (ControlStyle & csDoubleClicks))
            DblClick();
        MouseDown(button, shift, x, y);
        return;
    }
    // The capture is given up before Click runs, so a handler that opens another window does not
    // start with the mouse still held.
    if (ControlStyle & csCaptureMouse)
        SetMouseCapture(false);
    if (button == mbLeft && (ControlState & csClicked)) {
        ControlState &= ~csClicked;
        // A release outside the client area cancels the click: in a control 80 wide, x = 79 still
        // clicks and x = 80 does not. MouseUp follows in either case.
        if (x >= 0 && y >= 0 && x < GetClientWidth() && y < GetClientHeight())
            Click();
    }
    MouseUp(button, shift, x, y);
}

void TControl::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        // The system's own handling first (an edit places its caret).
        DefaultHandler(Message);
        const UINT m = Message.Msg;
        // The messages are numbered in groups of three, left, right, middle, so two comparisons
        // find the button: WM_RBUTTONUP (0x205) is below WM_MBUTTONDOWN (0x207) but not below
        // WM_RBUTTONDOWN (0x204), hence the right one.
        const TMouseButton b = (m >= WM_MBUTTONDOWN) ? mbMiddle
                               : (m >= WM_RBUTTONDOWN) ? mbRight
                                                       : mbLeft;
        const bool down = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
                          m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK ||
                          m == WM_MBUTTONDBLCLK;
        const bool dbl =
            m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
        HandleMouseButton(Message, b, down, dbl);
        return;
    }
    case WM_MOUSEMOVE:
        DefaultHandler(Message);
        MouseMove(MouseShiftState(Message.WParam), GET_X_LPARAM(Message.LParam),
                  GET_Y_LPARAM(Message.LParam));
        return;
    default:
        DefaultHandler(Message);
    }
}

// Without a window there is no system procedure to call; TWinControl overrides this to reach its
// own.
void TControl::DefaultHandler(TMessage& Message) { Message.Result = 0; }

void TControl::Invalidate()
{
    if (m_pParent && m_pParent->HandleAllocated()) {
        const TRect r = GetBoundsRect();
        // An opaque control covers its whole area, so the background is not erased first, which
        // avoids flicker.
        InvalidateRect(m_pParent->GetHandle(), &r, (ControlStyle & csOpaque) ? FALSE : TRUE);
    }
}

void TControl::Update()
{
    if (m_pParent)
        m_pParent->Update();
}

TPoint TControl::ClientOrigin()
{
    if (!m_pParent)
        return TPoint(m_nLeft, m_nTop);
    // The sum of the offsets climbs the parents until one with a window supplies its real screen
    // position.
    const TPoint p = m_pParent->ClientOrigin();
    return TPoint(p.x + m_nLeft, p.y + m_nTop);
}

TPoint TControl::ClientToScreen(const TPoint& p)
{
    const TPoint o = ClientOrigin();
    return TPoint(p.x + o.x, p.y + o.y);
}

TPoint TControl::ScreenToClient(const TPoint& p)
{
    const TPoint o = ClientOrigin();
    return TPoint(p.x - o.x, p.y - o.y);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

bool TControl::GetMouseCapture()
{
    if (auto* self = dynamic_cast<TWinControl*>(this))
        return self->HandleAllocated() && ::GetCapture() == self->GetHandle();
    // Windows gives the mouse to a window, not to a part of one. For a windowless control the
    // parent's window holds the capture and m_pCaptureControl tells which child it is for, so both
    // must agree.
    return m_pParent && m_pParent->m_pCaptureControl == this &&
           ::GetCapture() == m_pParent->m_hWnd;
}

void TControl::SetMouseCapture(bool value)
{
    if (auto* self = dynamic_cast<TWinControl*>(this)) {
        // The capture is released just when this window holds it, so another window's capture is
        // not ended by mistake.
        if (value)
            ::SetCapture(self->GetHandle());
        else if (self->HandleAllocated() && ::GetCapture() == self->m_hWnd)
            ::ReleaseCapture();
        return;
    }
    if (!m_pParent || !m_pParent->HandleAllocated())
        return;
    if (value) {
        // Recorded on the parent so that RouteMouse sends mouse messages to this control wherever
        // the pointer is. A release asked for by a sibling that does not hold the capture is
        // ignored.
        m_pParent->m_pCaptureControl = this;
        ::SetCapture(m_pParent->m_hWnd);
    } else if (m_pParent->m_pCaptureControl == this) {
        m_pParent->m_pCaptureControl = nullptr;
        if (::GetCapture() == m_pParent->m_hWnd)
            ::ReleaseCapture();
    }
}

// ------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    Destroying();
    // The window stops reaching this object before anything goes away.
    HWND hwnd = m_hWnd;
    // Detach clears m_hWnd, which is why the handle was copied first; the copy is needed to
    // destroy the window at the end.
    Detach();
    // Children go first, the newest first.
    while (!m_Controls.empty()) {
        TControl* child = m_Controls.back();
        // Taken out of the list first, the child has no parent any more, and its destructor does
        // not come back to change the list. This also destroys the child's window, before that of
        // its parent.
        RemoveControl(child);
        delete child;
    }
    if (hwnd)
        DestroyWindow(hwnd);
}

void TWinControl::CreateParams(TCreateParams& Params)
{
    // The class name doubles as the window class name, so controls with the same ClassName share
    // one registered class. Overrides can name a system class instead, which CreateHandle prefers.
    Params.WinClassName = WidenName(ClassName());
    Params.X = GetLeft();
    Params.Y = GetTop();
    Params.Width = GetWidth();
    Params.Height = GetHeight();
    Params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (m_pParent) {
        Params.Style |= WS_CHILD;
        // Asking for the parent's handle makes its window if it is missing; a child window cannot
        // be created without one.
        Params.WndParent = m_pParent->GetHandle();
    } else {
        Params.Style |= WS_POPUP;
    }
    if (GetVisible())
        Params.Style |= WS_VISIBLE;
    if (!GetEnabled())
        Params.Style |= WS_DISABLED;
    if (TabStop)
        Params.Style |= WS_TABSTOP;
}

HWND TWinControl::GetHandle()
{
    if (!m_hWnd) {
        if (m_pParent)
            m_pParent->HandleNeeded();
        // Making the parent's window made the children's too.
        if (!m_hWnd)
            CreateHandle();
    }
    return m_hWnd;
}

void TWinControl::CreateHandle()
{
    TCreateParams p;
    CreateParams(p);
    // A top-level window made visible at creation costs Wine a two-second
    // wait when it is destroyed; showing it afterwards does not.
    const bool showAfter = !(p.Style & WS_CHILD) && (p.Style & WS_VISIBLE);
    p.Style &= ~static_cast<DWORD>(showAfter ? WS_VISIBLE : 0);
    HINSTANCE inst = GetModuleHandleW(nullptr);
    const std::wstring text = TControl::GetText();
    if (p.SystemClass) {
        HWND hwnd = CreateWindowExW(p.ExStyle, p.SystemClass, text.c_str(), p.Style, p.X, p.Y,
                                    p.Width, p.Height, p.WndParent, nullptr, inst, nullptr);
        if (!hwnd)
            return;
        auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
        // The control is entered in the table before StdWndProc is put in, so the first message
        // that arrives there already finds it. The class's own procedure is kept for
        // DefaultHandler and for Detach to put back.
        Attach(hwnd, old);
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StdWndProc));
    } else {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        // The class is registered when the first control of its kind needs it; later ones find it
        // present. A failed lookup leaves the structure to be filled from scratch.
        if (!GetClassInfoExW(inst, p.WinClassName.c_str(), &wc)) {
            wc = WNDCLASSEXW{};
            wc.cbSize = sizeof(wc);
            // Without this style the system sends no double-click messages to the window.
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = &StdWndProc;
            wc.hInstance = inst;
            wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            wc.lpszClassName = p.WinClassName.c_str();
            RegisterClassExW(&wc);
        }
        // Creation can nest, as a handler run by a creation message may make another window, so
        // the previous value is kept and put back.
        TWinControl* outer = t_pCreating;
        t_pCreating = this;
        HWND hwnd = CreateWindowExW(p.ExStyle, p.WinClassName.c_str(), text.c_str(), p.Style, p.X,
                                    p.Y, p.Width, p.Height, p.WndParent, nullptr, inst, nullptr);
        t_pCreating = outer;
        if (!hwnd)
            return;
        // StdWndProc normally attaches the control on the window's first message; this covers a
        // window whose creation messages did not pass through it.
        if (!m_hWnd)
            Attach(hwnd, &DefWindowProcW);
    }
    // A new window starts with the system font, so it has to be told the control's font; it is not
    // redrawn for this, as its first painting is still to come.
    SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), FALSE);
    AddToolTip();
    // Child controls added before there was a window get theirs now. Those that already have one
    // are passed over, as making the parent's window may have led to it.
    for (TControl* child : m_Controls) {
        if (auto* w = dynamic_cast<TWinControl*>(child))
            if (!w->m_hWnd)
                w->CreateHandle();
    }
    // Shown last, with its children in place, and without taking the activation from another
    // window.
    if (showAfter && m_hWnd)
        ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

void TWinControl::Attach(HWND hwnd, WNDPROC defProc)
{
    m_hWnd = hwnd;
    m_DefWndProc = defProc;
    SetControlOf(hwnd, this);
}

void TWinControl::AddToolTip()
{
    if (HWND tip = SharedToolTip()) {
        TTTOOLINFOW ti;
        ToolInfo(ti, m_hWnd);
        // The result is kept so that Detach removes the tool just when it was really added.
        m_bToolTip = SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
    }
}

void TWinControl::Detach()
{
    if (!m_hWnd)
        return;
    // The tip's hold on the window goes first: it chains its own window
    // procedure in front of ours.
    if (m_bToolTip) {
        TTTOOLINFOW ti;
        ToolInfo(ti, m_hWnd);
        SendMessageW(SharedToolTip(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        m_bToolTip = false;
    }
    // Once out of the table, later messages of the window go to DefWindowProcW in StdWndProc and
    // no longer to this object.
    SetControlOf(m_hWnd, nullptr);
    // A system control gets its own procedure back; a window of our own class keeps StdWndProc,
    // which copes with a window that has no control.
    if (m_DefWndProc && m_DefWndProc != &DefWindowProcW)
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_DefWndProc));
    m_hWnd = nullptr;
    // Capture and hover belong to the window that is going away, and a window made later starts
    // without them.
    m_pCaptureControl = nullptr;
    m_pMouseControl = nullptr;
}

void TWinControl::DestroyHandle()
{
    if (!m_hWnd)
        return;
    // The text lives in the window; keep it for a window made later.
    const UnicodeString text = GetText();
    HWND hwnd = m_hWnd;
    // From here on the window's messages no longer reach this object, whose
    // derived parts may already be gone.
    Detach();
    // The inherited version stores the text in the object without sending it to a window;
    // CreateHandle uses it as the text of the next one.
    TControl::SetText(text);
    // Child windows are destroyed along with this one. Each gets WM_NCDESTROY, which detaches its
    // control but leaves the object in place for a later CreateHandle.
    DestroyWindow(hwnd);
}

LRESULT CALLBACK TWinControl::StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TWinControl* control = ControlOf(hwnd);
    // The first messages arrive before CreateWindowExW has returned a handle to store, so the
    // control being created is taken from t_pCreating. The m_hWnd test limits this to the first
    // message of that window.
    if (!control && t_pCreating && !t_pCreating->m_hWnd) {
        control = t_pCreating;
        control->Attach(hwnd, &DefWindowProcW);
    }
    if (!control)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // The window goes away under us (a parent window was destroyed).
        WNDPROC def = control->m_DefWndProc;
        // This is the last message a window receives. The control drops the handle but lives on,
        // and GetHandle can make it a new window.
        control->Detach();
        return CallWindowProcW(def, hwnd, msg, wParam, lParam);
    }
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    if (control->WindowProc)
        control->WindowProc(m);
    else
        control->WndProc(m);
    return m.Result;
}

void TWinControl::DefaultHandler(TMessage& Message)
{
    if (!m_hWnd) {
        Message.Result = 0;
        return;
    }
    // A subclassed system control continues in its original procedure, which must be called
    // through CallWindowProcW, as the stored value may be a handle and not a plain function
    // address.
    Message.Result = CallWindowProcW(m_DefWndProc ? m_DefWndProc : &DefWindowProcW, m_hWnd,
                                     Message.Msg, Message.WParam, Message.LParam);
}

bool TWinControl::RouteMouse(TMessage& Message)
{
    if (!IsMouseMessage(Message.Msg))
        return false;
    const TPoint pos(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
    // A child holding the capture gets the message wherever the pointer is; otherwise the child
    // under the pointer does.
    TControl* target = m_pCaptureControl;
    if (!target)
        target = ControlAtPos(pos);
    // The new child is recorded before either is told, so a handler that asks finds the present
    // state; the old one hears of leaving before the new one hears of entering.
    if (Message.Msg == WM_MOUSEMOVE && target != m_pMouseControl) {
        TControl* old = m_pMouseControl;
        m_pMouseControl = target;
        if (old)
            old->MouseLeaveNotify();
        if (target)
            target->MouseEnterNotify();
    }
    // No windowless child is concerned, so the window handles the message itself.
    if (!target)
        return false;
    const int x = pos.x - target->GetLeft();
    const int y = pos.y - target->GetTop();
    // The child receives coordinates relative to itself. The WORD casts keep the sign: with the
    // child at 40 and the pointer at 35, x is -5, packed as 0xFFFB and read back as -5.
    Message.Result =
        target->Perform(Message.Msg, Message.WParam, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    return true;
}

void TWinControl::WndProc(TMessage& Message)
{
    if (RouteMouse(Message))
        return;
    TControl::WndProc(Message);
}

void TWinControl::PaintHandler(HDC dc)
{
    // The window's own picture comes first, so the windowless children appear on top of it.
    PaintWindow(dc);
    PaintControls(dc);
}

void TWinControl::PaintControls(HDC dc)
{
    // Later children are painted over earlier ones, the order ControlAtPos relies on when it
    // searches from the end. Children with a window are skipped, as they paint themselves.
    for (TControl* child : m_Controls) {
        auto* g = dynamic_cast<TGraphicControl*>(child);
        if (!g || !g->GetVisible() || g->GetWidth() <= 0 || g->GetHeight() <= 0)
            continue;
        const TRect r = g->GetBoundsRect();
        if (!RectVisible(dc, &r))
            continue;
        const int saved = SaveDC(dc);
        POINT org;
        GetViewportOrgEx(dc, &org);
        // The child's position is added to the origin already set, which need not be zero: with an
        // origin of (10, 20) and a child at (30, 5), drawing starts at (40, 25). The clip keeps
        // the child inside its bounds.
        SetViewportOrgEx(dc, org.x + r.left, org.y + r.top, nullptr);
        IntersectClipRect(dc, 0, 0, r.Width(), r.Height());
        // A DC the canvas fetched for itself outside painting is returned first, then it borrows
        // the paint DC for the length of Paint. RestoreDC afterwards undoes the shift and the clip
        // for the next child.
        g->m_pCanvas->FreeHandle();
        g->m_pCanvas->SetHandle(dc);
        g->Paint();
        g->m_pCanvas->SetHandle(nullptr);
        RestoreDC(dc, saved);
    }
}

void TWinControl::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        // A system control draws itself; the code below is for windows of our own class.
        if (m_DefWndProc != &DefWindowProcW) {
            DefaultHandler(Message);
            return;
        }
        HDC given = reinterpret_cast<HDC>(Message.WParam);
        // A DC in WParam comes from a print request and is used as it is. Otherwise BeginPaint
        // supplies one and marks the area as painted; without that the system would keep sending
        // WM_PAINT.
        if (given) {
            PaintHandler(given);
        } else {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            PaintHandler(dc);
            EndPaint(m_hWnd, &ps);
        }
        Message.Result = 0;
        return;
    }
    case WM_ERASEBKGND: {
        if (m_DefWndProc != &DefWindowProcW) {
            DefaultHandler(Message);
            return;
        }
        RECT r;
        ::GetClientRect(m_hWnd, &r);
        HBRUSH b = CreateSolidBrush(ColorToRGB(GetColor()));
        FillRect(reinterpret_cast<HDC>(Message.WParam), &r, b);
        DeleteObject(b);
        // A non-zero answer tells the system that the background is done.
        Message.Result = 1;
        return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        // The handlers get the key by reference and may replace it; the value they leave is what
        // goes on to the window.
        WORD key = static_cast<WORD>(Message.WParam);
        if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN)
            KeyDown(key, KeyboardShiftState());
        else
            KeyUp(key, KeyboardShiftState());
        // A handler that took the key (set it to 0) keeps it from the window.
        if (key == 0) {
            Message.Result = 0;
            return;
        }
        Message.WParam = key;
        DefaultHandler(Message);
        return;
    }
    case WM_CHAR: {
        // As with the key messages, a handler can change the character, or drop it by setting it
        // to 0.
        wchar_t ch = static_cast<wchar_t>(Message.WParam);
        KeyPress(ch);
        if (ch == 0) {
            Message.Result = 0;
            return;
        }
        Message.WParam = ch;
        DefaultHandler(Message);
        return;
    }
    case WM_SETFOCUS:
        // The system's handling comes first, so OnEnter runs when the window has already taken the
        // focus.
        DefaultHandler(Message);
        DoEnter();
        return;
    case WM_KILLFOCUS:
        DefaultHandler(Message);
        DoExit();
        return;
    case WM_COMMAND:
        // Notifications of a child window go back to the child's control.
        if (Message.LParam) {
            TWinControl* child = ControlOf(reinterpret_cast<HWND>(Message.LParam));
            // LParam is zero for menu and accelerator commands, which fall through to the default.
            // The parent test limits the hand-back to direct children, and CN_COMMAND lets a child
            // tell its own notification from a command sent to it.
            if (child && child->m_pParent == this) {
                Message.Result = child->Perform(CN_COMMAND, Message.WParam, Message.LParam);
                return;
            }
        }
        DefaultHandler(Message);
        return;
    case WM_NOTIFY: {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(Message.LParam);
        // The tip sends its request to the window registered as the tool, with that window as the
        // id. Just the common header is read until the code shows that the larger structure is
        // there.
        if (info->hdr.code == TTN_GETDISPINFOW &&
            info->hdr.idFrom == reinterpret_cast<UINT_PTR>(m_hWnd)) {
            // The tip copies the text; an empty one shows no tip.
            static wchar_t empty[] = L"";
            info->hinst = nullptr;
            info->lpszText = (ShowHint && !Hint.empty()) ? const_cast<wchar_t*>(Hint.c_str()) : empty;
            Message.Result = 0;
            return;
        }
        DefaultHandler(Message);
        return;
    }
    case WM_CAPTURECHANGED:
        // The system has taken the capture away or moved it, so no child may go on receiving the
        // mouse.
        m_pCaptureControl = nullptr;
        DefaultHandler(Message);
        return;
    case WM_WINDOWPOSCHANGED: {
        DefaultHandler(Message);
        // Moves made by the system or by the user: the control follows.
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
        // The fields are written directly; going through SetBounds would move the window again.
        // The flags tell which half of the structure holds new values.
        if (!(wp->flags & SWP_NOMOVE)) {
            m_nLeft = wp->x;
            m_nTop = wp->y;
        }
        if (!(wp->flags & SWP_NOSIZE)) {
            m_nWidth = wp->cx;
            m_nHeight = wp->cy;
        }
        return;
    }
    default:
        TControl::Dispatch(Message);
    }
}

void TWinControl::InsertControl(TControl* control)
{
    if (!control || control->m_pParent == this)
        return;
    // SetParent has already taken the control from its former parent; here it joins the end of the
    // list, on top of its siblings.
    m_Controls.push_back(control);
    control->m_pParent = this;
    if (control->GetParentFont()) {
        // The copy can raise the font's change notice, which clears m_bParentFont, so the flag is
        // set again after it.
        control->m_Font.Assign(GetFont());
        control->m_bParentFont = true;
    }
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        // The child's window follows the state of this one: it is moved here or created when this
        // window exists, and dropped when it does not, to be made later together with this one.
        if (m_hWnd) {
            if (w->m_hWnd)
                ::SetParent(w->m_hWnd, m_hWnd);
            else
                w->CreateHandle();
        } else {
            w->DestroyHandle();
        }
    } else {
        control->Invalidate();
    }
}

void TWinControl::RemoveControl(TControl* control)
{
    auto it = std::find(m_Controls.begin(), m_Controls.end(), control);
    if (it == m_Controls.end())
        return;
    // Repainting needs the link to the parent, so it comes before that is cleared; a parent being
    // destroyed has nothing left to repaint.
    if (!HasState(csDestroying))
        control->Invalidate();
    m_Controls.erase(it);
    // RouteMouse uses both pointers without looking in the list, so neither may still point at a
    // control that has left and may be deleted next.
    if (m_pCaptureControl == control) {
        m_pCaptureControl = nullptr;
        if (m_hWnd && ::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    }
    if (m_pMouseControl == control)
        m_pMouseControl = nullptr;
    control->m_pParent = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(control))
        w->DestroyHandle();
}

TControl* TWinControl::ControlAtPos(const TPoint& pos, bool allowDisabled)
{
    // Searched from the end, so the control painted on top is found first. Windowed children are
    // skipped because the system sends them their mouse messages directly, and a disabled control
    // lets the one beneath it be found unless allowDisabled is set.
    for (size_t i = m_Controls.size(); i-- > 0;) {
        TControl* c = m_Controls[i];
        if (dynamic_cast<TWinControl*>(c))
            continue;
        if (!c->GetVisible() || (!allowDisabled && !c->GetEnabled()))
            continue;
        const TRect r = c->GetBoundsRect();
        // The right and bottom edges do not belong to the control: with left 10 and width 20, x
        // from 10 to 29 hits and 30 misses.
        if (pos.x >= r.left && pos.x < r.right && pos.y >= r.top && pos.y < r.bottom)
            return c;
    }
    return nullptr;
}

void TWinControl::SetParent(TWinControl* parent)
{
    TControl::SetParent(parent);
}

int TWinControl::GetClientWidth()
{
    // Before there is a window the full width stands in, as the borders are not known yet. A
    // client rectangle starts at 0, so its right edge is the width.
    if (!m_hWnd)
        return GetWidth();
    RECT r;
    ::GetClientRect(m_hWnd, &r);
    return r.right;
}

int TWinControl::GetClientHeight()
{
    if (!m_hWnd)
        return GetHeight();
    RECT r;
    ::GetClientRect(m_hWnd, &r);
    return r.bottom;
}

UnicodeString TWinControl::GetText() const
{
    if (!m_hWnd)
        return TControl::GetText();
    // The window's text is the current one, since the user may have edited it. The reported length
    // leaves out the terminator, so 5 characters need a buffer of 6; the string is then cut to
    // what was really copied, which can be less.
    const int n = GetWindowTextLengthW(m_hWnd);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(m_hWnd, &s[0], n + 1);
    s.resize(static_cast<size_t>(std::max(0, got)));
    return s;
}

void TWinControl::SetText(const UnicodeString& value)
{
    // Writing the same text again would make an edit control report a change that did not happen.
    if (value == GetText())
        return;
    TControl::SetText(value);
    if (m_hWnd)
        SetWindowTextW(m_hWnd, value.c_str());
}

void TWinControl::Invalidate()
{
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, (ControlStyle & csOpaque) ? FALSE : TRUE);
}

void TWinControl::Update()
{
    if (m_hWnd)
        UpdateWindow(m_hWnd);
}

TPoint TWinControl::ClientOrigin()
{
    if (!m_hWnd)
        return TControl::ClientOrigin();
    POINT p = {0, 0};
    ::ClientToScreen(m_hWnd, &p);
    return TPoint(p);
}

void TWinControl::BoundsChanged(const TRect&)
{
    // The call sends WM_WINDOWPOSCHANGED before it returns, and Dispatch stores the bounds the
    // system settled on, which may differ from those asked for.
    if (m_hWnd)
        SetWindowPos(m_hWnd, nullptr, GetLeft(), GetTop(), GetWidth(), GetHeight(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::FontChanged()
{
    if (m_hWnd)
        SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), TRUE);
    Invalidate();
}

void TWinControl::VisibleChanged()
{
    if (m_hWnd)
        ShowWindow(m_hWnd, GetVisible() ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void TWinControl::EnabledChanged()
{
    if (m_hWnd)
        EnableWindow(m_hWnd, GetEnabled() ? TRUE : FALSE);
    Invalidate();
}

bool TWinControl::Focused() const { return m_hWnd && ::GetFocus() == m_hWnd; }

// Asking for the handle makes the window if there is none yet.
void TWinControl::SetFocus() { ::SetFocus(GetHandle()); }

void TWinControl::KeyDown(WORD& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(wchar_t& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

void TWinControl::PaintTo(HDC dc, int x, int y)
{
    HWND hwnd = GetHandle();
    if (!hwnd)
        return;
    const int saved = SaveDC(dc);
    POINT org;
    GetViewportOrgEx(dc, &org);
    // Shifting the origin and clipping makes the control draw as if it were at (0, 0); the DC's
    // former state is restored afterwards.
    SetViewportOrgEx(dc, org.x + x, org.y + y, nullptr);
    IntersectClipRect(dc, 0, 0, GetWidth(), GetHeight());
    // The window draws itself with frame, background and child windows into the given DC, so its
    // picture does not depend on what covers it on the screen.
    SendMessageW(hwnd, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                 PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CLIENT | PRF_CHILDREN);
    RestoreDC(dc, saved);
}

void TWinControl::PaintTo(TCanvas* canvas, int x, int y) { PaintTo(canvas->GetHandle(), x, y); }

// ---------------------------------------------------------- TControlCanvas

void TControlCanvas::CreateHandle()
{
    if (auto* w = dynamic_cast<TWinControl*>(m_pControl)) {
        HWND hwnd = w->GetHandle();
        if (!hwnd)
            return;
        // A window noted here marks the DC as fetched by the canvas itself, which FreeHandle has
        // to release.
        m_hOwnWnd = hwnd;
        m_hDC = GetDC(hwnd);
        return;
    }
    TWinControl* parent = m_pControl->GetParent();
    if (!parent || !parent->GetHandle())
        return;
    m_hOwnWnd = parent->GetHandle();
    m_hDC = GetDC(m_hOwnWnd);
    const TRect r = m_pControl->GetBoundsRect();
    // A windowless control draws on its parent's DC, moved and clipped so that (0, 0) is its own
    // corner and nothing lands outside its bounds.
    SetViewportOrgEx(m_hDC, r.left, r.top, nullptr);
    IntersectClipRect(m_hDC, 0, 0, r.Width(), r.Height());
}

void TControlCanvas::FreeHandle()
{
    // A DC lent for painting has no window noted, so it is left to whoever lent it.
    if (!m_hOwnWnd)
        return;
    HDC dc = m_hDC;
    // The canvas lets go of the DC before it is released, so it does not keep a handle that has
    // become invalid.
    SetHandle(nullptr);
    ReleaseDC(m_hOwnWnd, dc);
    m_hOwnWnd = nullptr;
}

// ---------------------------------------------------------- TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner)
{
    m_pCanvas = new TControlCanvas(this);
}

TCustomControl::~TCustomControl()
{
    delete m_pCanvas;
    m_pCanvas = nullptr;
}

void TCustomControl::PaintWindow(HDC dc)
{
    // A DC left from drawing outside a paint message is returned before the paint DC is lent; the
    // canvas gives that up again as soon as Paint is done.
    m_pCanvas->FreeHandle();
    m_pCanvas->SetHandle(dc);
    Paint();
    m_pCanvas->SetHandle(nullptr);
}

// --------------------------------------------------------- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner)
{
    m_pCanvas = new TControlCanvas(this);
}

TGraphicControl::~TGraphicControl()
{
    delete m_pCanvas;
    m_pCanvas = nullptr;
}

void TGraphicControl::MouseEnterNotify()
{
    // Called from the parent's RouteMouse when a mouse move reaches a different child, since a
    // control without a window gets no such message from the system.
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TGraphicControl::MouseLeaveNotify()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}
