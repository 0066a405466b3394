/*
 * Window controls that leave their look to a widget object and act as its host: they forward
 * mouse, key and enabled state to it, take their size from it and have it draw into an off-screen
 * bitmap. A paint lays the background first, passes the caption to the widget, draws it and copies
 * the result to the canvas. A second path draws a control and its children straight into a
 * parent's bitmap by moving the viewport origin. LmButton also keeps its last composed image and
 * reuses it until something marks it dirty.
 */
#include "LmButton.h"

#include "Forms.h"
#include "LmAssert.h"
#include "LmEdit.h"
#include "LmImage.h"
#include "LmLabel.h"
#include "image.h"

#include <memory>

namespace {

// The clip region and viewport origin of a device context, put back when
// the painting of a control into a shared bitmap is done.
class SavedDcState {
public:
    // The region must exist before GetClipRgn, which copies the current clip into it. The result
    // is above 0 only if a clip was set, and m_hadClip remembers that for Narrow and the
    // destructor.
    explicit SavedDcState(HDC dc) : m_dc(dc)
    {
        m_saved = CreateRectRgn(0, 0, 0, 0);
        m_hadClip = GetClipRgn(dc, m_saved) > 0;
        GetViewportOrgEx(dc, &m_origin);
    }
    ~SavedDcState()
    {
        // A null region removes clipping, which is the right state to return to when there was
        // none. Selecting a region copies it, so the saved one can be deleted straight after.
        SelectClipRgn(m_dc, m_hadClip ? m_saved : nullptr);
        DeleteObject(m_saved);
        SetViewportOrgEx(m_dc, m_origin.x, m_origin.y, nullptr);
    }
    // A copy would delete the same region and restore the context a second time.
    SavedDcState(const SavedDcState&) = delete;
    SavedDcState& operator=(const SavedDcState&) = delete;

    // Moves the origin to `place` (device coordinates) and narrows the clip
    // to a w x h rectangle there.
    void Narrow(const POINT& place, int w, int h)
    {
        // Clip regions are in device coordinates, unaffected by the viewport origin, so `place`
        // must already be absolute. Intersecting with an existing clip keeps a nested control
        // inside the area of the control around it.
        HRGN area = CreateRectRgn(place.x, place.y, place.x + w, place.y + h);
        SetViewportOrgEx(m_dc, place.x, place.y, nullptr);
        if (m_hadClip)
            ExtSelectClipRgn(m_dc, area, RGN_AND);
        else
            SelectClipRgn(m_dc, area);
        DeleteObject(area);
    }
    const POINT& Origin() const { return m_origin; }

private:
    HDC m_dc;
    HRGN m_saved;
    bool m_hadClip = false;
    POINT m_origin{};
};

bool IsActionKey(WORD key) { return key == VK_SPACE || key == VK_RETURN; }

} // namespace

// ---------------------------------------------------------- LmCustomControl

LmCustomControl::LmCustomControl(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetParentFont(false);
}

LmCustomControl::~LmCustomControl()
{
    // The control owns the widget made by CreateWidget.
    delete m_pWidget;
    m_pWidget = nullptr;
}

// The widget is made on first use, because the base constructor runs before the concrete class can
// supply its own. Any call may therefore also resize the control.
lm::LmWidget* LmCustomControl::GetWidget()
{
    if (!m_pWidget) {
        // Stored before SetBounds, so that code reached by the resize finds this widget instead of
        // creating another.
        m_pWidget = CreateWidget();
        m_pWidget->SetHost(this);
        SetBounds(GetLeft(), GetTop(), m_pWidget->Width(), m_pWidget->Height());
    }
    return m_pWidget;
}

// Only the pointer is kept, so the bitmap must live as long as it is set here. Setting the same
// pointer again returns early and requests no repaint, even if its pixels have changed.
void LmCustomControl::SetInputBkgnd(TBitmap* value)
{
    if (value == m_pInputBkgnd)
        return;
    m_pInputBkgnd = value;
    Invalidate();
}

uint8_t LmCustomControl::GetAlphaValue() { return GetWidget()->AlphaValue(); }

// Goes down the tree, since a child LmCustomControl passes the value on to its own children.
// Hidden children are skipped and keep the value they had.
void LmCustomControl::SetAlphaValue(uint8_t value)
{
    GetWidget()->SetAlphaValue(value);
    for (int i = 0; i < GetControlCount(); ++i) {
        TControl* child = GetControl(i);
        if (!child->GetVisible())
            continue;
        if (auto* c = dynamic_cast<LmCustomControl*>(child))
            c->SetAlphaValue(value);
        else if (auto* l = dynamic_cast<LmLabel*>(child))
            l->SetAlphaByte(value);
        else if (auto* img = dynamic_cast<LmImage*>(child))
            img->SetAlphaValue(value);
    }
}

bool LmCustomControl::IsPointInside(int x, int y)
{
    return x >= 0 && x < GetWidth() && y >= 0 && y < GetHeight();
}

// Takes over the size alone; the position stays with the control. LmButton connects it to the
// widget's OnResize.
void LmCustomControl::AdjustToWidget(TObject*)
{
    lm::LmWidget* w = GetWidget();
    SetBounds(GetLeft(), GetTop(), w->Width(), w->Height());
}

void LmCustomControl::PaintToBitmap(TBitmap* bitmap)
{
    bitmap->SetSize(GetWidth(), GetHeight());
    Render(bitmap, false);
}

// The background image is in the parent's coordinates, so the part under the control starts at
// (Left, Top): a control of 80 x 24 at (40, 10) takes the pixels from (40, 10) up to (120, 34).
// Without a background the bitmap keeps its content under the widget.
void LmCustomControl::Render(TBitmap* bitmap, bool toCanvas)
{
    if (m_pInputBkgnd)
        lm::CopyBitmapRect(bitmap, TRect(0, 0, GetWidth(), GetHeight()), m_pInputBkgnd,
                           TPoint(GetLeft(), GetTop()));
    lm::LmWidget* w = GetWidget();
    w->SetCaption(GetText());
    w->Draw(bitmap);
    if (toCanvas)
        GetCanvas()->Draw(0, 0, bitmap);
}

// Everything is composed off screen and reaches the canvas in one copy, which avoids flicker.
// OnAfterPaint comes last, so what its handler draws lies on top.
void LmCustomControl::Paint()
{
    std::unique_ptr<TBitmap> bitmap(new TBitmap());
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(GetWidth(), GetHeight());
    Render(bitmap.get(), true);
    bitmap.reset();
    if (OnAfterPaint)
        OnAfterPaint(this);
}

void LmCustomControl::PaintToParent(TBitmap* bitmap, bool withChildren, bool)
{
    HDC dc = bitmap->GetCanvas()->GetHandle();
    POINT origin;
    GetViewportOrgEx(dc, &origin);

    lm::LmWidget* w = GetWidget();
    // The widget is given the control's place within the parent for this one drawing, then put
    // back to (0, 0), where the control's own painting needs it. This happens before the origin
    // moves below, otherwise the position would count twice.
    w->SetLeft(GetLeft());
    w->SetTop(GetTop());
    w->SetCaption(GetText());
    w->Draw(bitmap);
    w->SetLeft(0);
    w->SetTop(0);

    // Children are placed relative to this control.
    SetViewportOrgEx(dc, origin.x + GetLeft(), origin.y + GetTop(), nullptr);
    if (withChildren) {
        for (int i = 0; i < GetControlCount(); ++i) {
            TControl* child = GetControl(i);
            if (auto* c = dynamic_cast<LmCustomControl*>(child))
                c->PaintToParent(bitmap, withChildren, false);
            else if (auto* l = dynamic_cast<LmLabel*>(child))
                l->PaintToParent(bitmap, withChildren);
        }
    }
    // Puts the origin back, so that a sibling painted next into the same bitmap is not shifted by
    // this control's position.
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

// Windows ends tracking once it has delivered the message asked for, so this is called again on
// entering and after each hover. Hover messages are requested only for repeating controls, where
// they serve as the auto-repeat timer.
void LmCustomControl::StartMouseTracking()
{
    TRACKMOUSEEVENT tme = {};
    tme.cbSize = sizeof(tme);
    tme.dwFlags = m_bRepeated ? (TME_HOVER | TME_LEAVE) : TME_LEAVE;
    tme.hwndTrack = GetHandle();
    tme.dwHoverTime = m_nHoverTime;
    TrackMouseEvent(&tme);
}

void LmCustomControl::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_MOUSEHOVER:
        WMMouseHover(Message);
        break;
    case WM_MOUSELEAVE:
        WMMouseLeave(Message);
        break;
    default:
        TCustomControl::Dispatch(Message);
    }
}

void LmCustomControl::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_ERASEBKGND) {
        // Every paint covers the whole client area: never erase.
        EraseBackground();
        Message.Result = 1;
        return;
    }
    // Capture can be lost without a button-up message, for instance when another window takes it.
    // The flag would then stay set and suppress the next OnMouseEnter.
    if (Message.Msg == WM_CAPTURECHANGED)
        m_bMousePressed = false;
    TCustomControl::WndProc(Message);
}

void LmCustomControl::SetEnabled(bool value)
{
    TCustomControl::SetEnabled(value);
    GetWidget()->SetEnabled(value);
    Invalidate();
}

// While a button is held, moves also arrive from outside the control, so the position is tested
// each time. Coming back in with the left button still down restarts tracking but does not raise
// OnMouseEnter. The widget gets each move, inside or not.
void LmCustomControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (!Shift.Contains(ssLeft))
        m_nHoverTime = kDefaultHoverTime;
    if (!IsPointInside(X, Y)) {
        m_bMouseInside = false;
    } else if (!m_bMouseInside || m_bMousePressed) {
        StartMouseTracking();
        const bool entering = !m_bMouseInside && !m_bMousePressed;
        m_bMouseInside = true;
        if (entering && OnMouseEnter)
            OnMouseEnter(this);
    }
    GetWidget()->DoMouseMove(Shift, X, Y);
    TCustomControl::MouseMove(Shift, X, Y);
}

// Also called by WMMouseHover for auto-repeat, so one physical press can reach the widget many
// times before its single MouseUp.
void LmCustomControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft)
        m_bMousePressed = true;
    GetWidget()->DoMouseDown(Button, Shift, X, Y);
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void LmCustomControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft)
        m_bMousePressed = false;
    // The next press starts again at the slow repeat rate.
    m_nHoverTime = kDefaultHoverTime;
    GetWidget()->DoMouseUp(Button, Shift, X, Y);
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void LmCustomControl::WMMouseLeave(TMessage& Message)
{
    m_bMouseInside = false;
    GetWidget()->DoMouseLeave();
    if (OnMouseLeave)
        OnMouseLeave(this);
    Message.Result = 0;
}

// Turns a hover with a button held into another MouseDown, at most one per message, with left
// before right before middle. Held on the left button, an interval of 100 ms goes to 80, 60, 40
// and 20 and then stays; the test against 40 keeps it from dropping below 20.
void LmCustomControl::WMMouseHover(TMessage& Message)
{
    const TShiftState shift = MouseShiftState(Message.WParam);
    const int x = LOWORD(static_cast<DWORD>(Message.LParam));
    const int y = HIWORD(static_cast<DWORD>(Message.LParam));
    if (shift.Contains(ssLeft))
        MouseDown(mbLeft, shift, x, y);
    else if (shift.Contains(ssRight))
        MouseDown(mbRight, shift, x, y);
    else if (shift.Contains(ssMiddle))
        MouseDown(mbMiddle, shift, x, y);
    // Held on the left button the repeats speed up to one per 20 ms.
    if (shift.Contains(ssLeft))
        m_nHoverTime = m_nHoverTime >= 40 ? m_nHoverTime - 20 : 20;
    else
        m_nHoverTime = kDefaultHoverTime;
    // The system ends hover tracking with each hover message.
    StartMouseTracking();
    Message.Result = 0;
}

// Windows repeats key-down messages while a key is held, and the flag lets only the first reach
// the widget. Space and Enter share it, so the second key is ignored while the first is down. The
// base class still sees every key.
void LmCustomControl::KeyDown(WORD& Key, TShiftState Shift)
{
    if (IsActionKey(Key) && !m_bKeyPressed) {
        m_bKeyPressed = true;
        GetWidget()->DoKeyDown(Key, Shift);
    }
    TCustomControl::KeyDown(Key, Shift);
}

void LmCustomControl::KeyUp(WORD& Key, TShiftState Shift)
{
    // A release whose press went to another control, because the focus moved in between, finds the
    // flag clear and is not passed to the widget.
    if (IsActionKey(Key) && m_bKeyPressed) {
        m_bKeyPressed = false;
        GetWidget()->DoKeyUp(Key, Shift);
    }
    TCustomControl::KeyUp(Key, Shift);
}

void LmCustomControl::DoEnter()
{
    Invalidate();
    TCustomControl::DoEnter();
}

void LmCustomControl::DoExit()
{
    Invalidate();
    TCustomControl::DoExit();
}

// ----------------------------------------------------------- LmCustomButton

LmCustomButton::LmCustomButton(TComponent* AOwner) : LmCustomControl(AOwner)
{
    // Tells the VCL that the control fills its whole area, so nothing needs painting beneath it.
    ControlStyle |= csOpaque;
    // Set without the size adjustment: the widget is made by the concrete
    // class, and a control of 0 x 0 would not change anyway.
    m_bAutoSize = true;
}

// Works only for classes whose CreateWidget returns a WdgCustomControl or a descendant.
lm::WdgCustomControl* LmCustomButton::TextWidget()
{
    auto* w = dynamic_cast<lm::WdgCustomControl*>(GetWidget());
    LM_ASSERT(w != nullptr);
    return w;
}

// The text is only stored here. The widget receives it at the next Render or PaintToParent.
void LmCustomButton::SetCaption(const UnicodeString& value)
{
    if (value != m_Caption)
        m_Caption = value;
}

// Replaces the proposed size by the widget's. False means the control already has that size, and
// both arguments are left alone.
bool LmCustomButton::CanAutoSize(int& newWidth, int& newHeight)
{
    lm::LmWidget* w = GetWidget();
    if (w->Width() == GetWidth() && w->Height() == GetHeight())
        return false;
    newWidth = w->Width();
    newHeight = w->Height();
    return true;
}

void LmCustomButton::Render(TBitmap* bitmap, bool toCanvas)
{
    const TRect area(0, 0, GetWidth(), GetHeight());
    const TPoint at(GetLeft(), GetTop());
    // A parent of another kind has no image to give: InputBkgnd applies.
    auto* parent = m_bParentBackground ? dynamic_cast<LmCustomButton*>(GetParent()) : nullptr;
    if (parent) {
        std::unique_ptr<TBitmap> image(new TBitmap());
        image->SetPixelFormat(pf24bit);
        // The parent composes its own background the same way, so the request climbs until a
        // parent does not take its background from above. The image holds the parent's own look
        // without its children, so overlapping siblings do not show through.
        parent->PaintToBitmap(image.get());
        lm::CopyBitmapRect(bitmap, area, image.get(), at);
    } else if (GetInputBkgnd()) {
        lm::CopyBitmapRect(bitmap, area, GetInputBkgnd(), at);
    }
    lm::LmWidget* w = GetWidget();
    w->SetCaption(m_Caption);
    w->Draw(bitmap);
    if (toCanvas)
        GetCanvas()->Draw(0, 0, bitmap);
}

// Children of other kinds are left out of the image.
void LmCustomButton::PaintChild(TControl* child, TBitmap* bitmap, bool withChildren, bool force)
{
    if (auto* c = dynamic_cast<LmCustomControl*>(child))
        c->PaintToParent(bitmap, withChildren, force);
    else if (auto* l = dynamic_cast<LmLabel*>(child))
        l->PaintToParent(bitmap, withChildren);
    else if (auto* img = dynamic_cast<LmImage*>(child))
        img->PaintToParent(bitmap, withChildren);
    else if (auto* e = dynamic_cast<LmEdit*>(child))
        e->PaintToParent(bitmap, withChildren, force);
}

// Draws through a moved origin instead of moving the widget as the base class does. `force`
// includes hidden controls.
void LmCustomButton::PaintToParent(TBitmap* bitmap, bool withChildren, bool force)
{
    if (!GetVisible() && !force)
        return;
    // Lives until the function returns, so the children are painted under the narrowed clip and
    // the context is restored after the last of them.
    SavedDcState state(bitmap->GetCanvas()->GetHandle());
    // Children read the origin set here, so positions add up: a button at (40, 10) with a child at
    // (5, 3) places that child at (45, 13).
    const POINT place = {state.Origin().x + GetLeft(), state.Origin().y + GetTop()};
    state.Narrow(place, GetWidth(), GetHeight());

    lm::LmWidget* w = GetWidget();
    w->SetCaption(m_Caption);
    w->Draw(bitmap);
    if (withChildren) {
        // Index order is paint order, so later children cover earlier ones.
        for (int i = 0; i < GetControlCount(); ++i) {
            TControl* child = GetControl(i);
            if (child->GetVisible() || force)
                PaintChild(child, bitmap, withChildren, force);
        }
    }
}

// Paints the children without the control's own widget. `offset` is the point of this control that
// lands on the bitmap's corner: with (40, 10), a child at (50, 15) appears at (10, 5).
void LmCustomButton::PaintChildrenTo(TBitmap* bitmap, const TPoint& offset, bool force)
{
    if (!GetVisible() && !force)
        return;
    SavedDcState state(bitmap->GetCanvas()->GetHandle());
    const POINT place = {state.Origin().x - offset.x, state.Origin().y - offset.y};
    state.Narrow(place, bitmap->GetWidth(), bitmap->GetHeight());
    for (int i = 0; i < GetControlCount(); ++i) {
        TControl* child = GetControl(i);
        if (child->GetVisible() || force)
            PaintChild(child, bitmap, true, true);
    }
}

// ----------------------------------------------------------------- LmButton

LmButton::LmButton(TComponent* AOwner) : LmCustomButton(AOwner)
{
    m_pCache = new TBitmap();
    // The first call creates the WdgButton and sizes the control to it. From then on the OnResize
    // handler set below keeps the two sizes equal.
    lm::LmWidget* w = GetWidget();
    w->OnResize = [this](lm::LmWidget*) { AdjustToWidget(this); };
    w->SetHost(this);
    // From here on a font change goes to the Raised caption look only.
    GetFont()->OnChange = [this](TObject* sender) { FontChanged(sender); };
}

LmButton::~LmButton()
{
    delete m_pCache;
    m_pCache = nullptr;
}

lm::LmWidget* LmButton::CreateWidget() { return new lm::WdgButton(); }

lm::WdgButton* LmButton::ButtonWidget()
{
    auto* w = dynamic_cast<lm::WdgButton*>(GetWidget());
    LM_ASSERT(w != nullptr);
    return w;
}

lm::LmButtonAppearance* LmButton::GetAppearance() { return ButtonWidget()->Appearance(); }

lm::LmButtonOuterGlowTextEffect* LmButton::GetTextEffect() { return ButtonWidget()->TextEffect(); }

// The Raised image sets the size here, in place of the widget's own width and height.
bool LmButton::CanAutoSize(int& newWidth, int& newHeight)
{
    TBitmap* raised = GetAppearance()->Raised();
    if (raised->GetWidth() == GetWidth() && raised->GetHeight() == GetHeight())
        return false;
    newWidth = raised->GetWidth();
    newHeight = raised->GetHeight();
    return true;
}

// Children may use this button's image as their background, so they have to be repainted along
// with it. Setting the flag makes the next paint compose the image anew.
void LmButton::Invalidate()
{
    LmCustomButton::Invalidate();
    for (int i = 0; i < GetControlCount(); ++i)
        GetControl(i)->Invalidate();
    m_bCacheDirty = true;
}

// The modal result is set before the base class runs the click handler, so the handler can still
// change it. A button outside a form skips this step.
void LmButton::Click()
{
    if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(m_nModalResult);
    LmCustomButton::Click();
}

// Children with a parent background ask for this image each time they render; a valid cache spares
// composing the button again for each of them.
void LmButton::PaintToBitmap(TBitmap* bitmap)
{
    if (m_bCacheDirty)
        LmCustomButton::PaintToBitmap(bitmap);
    else
        bitmap->Assign(m_pCache);
}

void LmButton::Render(TBitmap* bitmap, bool toCanvas)
{
    LmCustomButton::Render(bitmap, toCanvas);
    // Runs for canvas and bitmap rendering alike, so an image composed at a child's request also
    // serves the button's own next Paint.
    m_pCache->Assign(bitmap);
    m_bCacheDirty = false;
}

// A repaint that nothing invalidated (the window uncovered or redrawn as a
// whole) shows the image the last paint made: the state image and the glow of
// the caption are not composed again. A caption set since then still goes to
// the widget through a full paint.
void LmButton::Paint()
{
    // Render hands the caption to the widget, so the two differ only if the caption changed after
    // the last composition. The size tests catch a resize that did not mark the cache dirty.
    if (m_bCacheDirty || GetWidget()->Caption() != GetCaption() ||
        m_pCache->GetWidth() != GetWidth() ||
        m_pCache->GetHeight() != GetHeight() || m_pCache->GetEmpty()) {
        LmCustomButton::Paint();
        return;
    }
    GetCanvas()->Draw(0, 0, m_pCache);
    if (OnAfterPaint)
        OnAfterPaint(this);
}

void LmButton::FontChanged(TObject*)
{
    GetTextEffect()->Raised()->SetFont(GetFont());
    // The cached image still shows the old font, and Paint would draw it again if it were not
    // marked.
    m_bCacheDirty = true;
}
