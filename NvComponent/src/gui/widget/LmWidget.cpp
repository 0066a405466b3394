#include "LmWidget.h"

#include "image.h"

#include <algorithm>
#include <memory>

namespace lm {

LmWidget::LmWidget() : m_byOptions(static_cast<uint8_t>(1u << 0 | 1u << woClickOnRelease)) {}

LmWidget::~LmWidget()
{
    if (m_pChildren) {
        // A child added more than once is still one child: deleted once.
        std::vector<LmWidget*>& list = *m_pChildren;
        for (size_t i = 0; i < list.size(); ++i)
            if (std::find(list.begin(), list.begin() + i, list[i]) == list.begin() + i)
                delete list[i];
        delete m_pChildren;
    }
}

bool LmWidget::HitTest(int x, int y)
{
    return x >= m_nLeft && x < m_nLeft + m_nWidth && y >= m_nTop && y < m_nTop + m_nHeight;
}

void LmWidget::ChildPressed(LmWidget*) {}

void LmWidget::SetParent(LmWidget* parent)
{
    if (parent == m_pParent)
        return;
    if (m_pParent)
        m_pParent->RemoveChild(this);
    m_pParent = parent;
    if (parent)
        parent->AddChild(this);
}

void LmWidget::SetLeft(int value) { m_nLeft = value; }
void LmWidget::SetTop(int value) { m_nTop = value; }
void LmWidget::SetWidth(int value) { SetBounds(m_nLeft, m_nTop, value, m_nHeight); }
void LmWidget::SetHeight(int value) { SetBounds(m_nLeft, m_nTop, m_nWidth, value); }

void LmWidget::SetEnabled(bool value)
{
    if (value == m_bEnabled)
        return;
    m_bEnabled = value;
    if (HasOption(woShareInput) && m_pChildren) {
        for (size_t i = 0; i < m_pChildren->size(); ++i)
            (*m_pChildren)[i]->SetEnabled(value);
    }
    Invalidate();
}

void LmWidget::SetVisible(bool value)
{
    if (value == m_bVisible)
        return;
    m_bVisible = value;
    Invalidate();
}

void LmWidget::SetCaption(const UnicodeString& value)
{
    if (value == m_Caption)
        return;
    m_Caption = value;
    Invalidate();
}

void LmWidget::SetAutoSize(bool value) { m_bAutoSize = value; }

void LmWidget::SetAlphaValue(uint8_t value)
{
    m_byAlphaValue = value;
    Invalidate();
}

void LmWidget::Paint(TBitmap*, const TRect&) {}
void LmWidget::KeyDown(WORD&, TShiftState) {}
void LmWidget::KeyUp(WORD&, TShiftState) {}
void LmWidget::MouseMove(TShiftState, int, int) {}
void LmWidget::MouseDown(TMouseButton, TShiftState, int, int) {}
void LmWidget::MouseUp(TMouseButton, TShiftState, int, int) {}
void LmWidget::MouseLeave() {}
void LmWidget::MouseEnter() {}
void LmWidget::Click() {}
bool LmWidget::CanAutoSize(int&, int&) { return true; }
bool LmWidget::CanResize(int&, int&) { return true; }

// ---- size negotiation -------------------------------------------------------

bool LmWidget::CheckNewSize(int& w, int& h)
{
    int w1 = w, h1 = h;
    if (!CanResize(w1, h1))
        return false;
    int w2 = w1, h2 = h1;
    bool ok;
    if (!m_bAutoSize)
        ok = true;
    else if (CanAutoSize(w2, h2) && w2 == w1 && h2 == h1)
        ok = true;
    else
        ok = CanResize(w2, h2);
    if (ok) {
        w = w2;
        h = h2;
    }
    return ok;
}

void LmWidget::SetBounds(int x, int y, int w, int h)
{
    if (!CheckNewSize(w, h))
        return;
    const bool resized = w != m_nWidth || h != m_nHeight;
    m_nLeft = x;
    m_nTop = y;
    m_nWidth = w;
    m_nHeight = h;
    m_nMaxWidth = std::max(m_nMaxWidth, w);
    m_nMaxHeight = std::max(m_nMaxHeight, h);
    if (resized && OnResize)
        OnResize(this);
}

// ---- tree -------------------------------------------------------------------

void LmWidget::AddChild(LmWidget* child)
{
    if (!m_pChildren)
        m_pChildren = new std::vector<LmWidget*>();
    m_pChildren->push_back(child);
}

void LmWidget::RemoveChild(LmWidget* child)
{
    if (!m_pChildren)
        return;
    m_pChildren->erase(std::remove(m_pChildren->begin(), m_pChildren->end(), child),
                       m_pChildren->end());
    // A removed child takes no more input from this widget: the next move
    // would otherwise reach a detached (possibly deleted) widget.
    if (m_pCapture == child)
        SetCapture(nullptr);
}

bool LmWidget::IsHit(LmWidget* child, int x, int y)
{
    return child->Visible() && child->Enabled() && child->HitTest(x, y);
}

LmWidget* LmWidget::ChildAt(int x, int y)
{
    if (!m_pChildren)
        return nullptr;
    // The child added last lies on top.
    for (size_t i = m_pChildren->size(); i-- > 0;) {
        LmWidget* child = (*m_pChildren)[i];
        if (IsHit(child, x, y))
            return child;
    }
    return nullptr;
}

void LmWidget::Invalidate()
{
    if (m_pParent)
        m_pParent->Invalidate();
    else if (m_pHost)
        m_pHost->Invalidate();
}

// ---- capture ----------------------------------------------------------------

void LmWidget::SetCapture(LmWidget* widget)
{
    if (widget == m_pCapture)
        return;
    if (m_pCapture)
        m_pCapture->ReleaseCapture();
    m_pCapture = widget;
}

void LmWidget::ReleaseCapture()
{
    if (!m_pCapture)
        return;
    if (m_pCapture != this)
        m_pCapture->ReleaseCapture();
    m_pCapture = nullptr;
}

// ---- drawing ----------------------------------------------------------------

namespace {

// The viewport origin and clip region of a device context, saved before a
// widget moves them and put back afterwards.
class DcState {
public:
    explicit DcState(HDC dc) : m_dc(dc)
    {
        m_saved = CreateRectRgn(0, 0, 0, 0);
        GetViewportOrgEx(dc, &m_origin);
        m_hadClip = GetClipRgn(dc, m_saved) > 0;
    }
    ~DcState()
    {
        SelectClipRgn(m_dc, m_hadClip ? m_saved : nullptr);
        SetViewportOrgEx(m_dc, m_origin.x, m_origin.y, nullptr);
        DeleteObject(m_saved);
    }
    DcState(const DcState&) = delete;
    DcState& operator=(const DcState&) = delete;

    const POINT& Origin() const { return m_origin; }
    bool HadClip() const { return m_hadClip; }

private:
    HDC m_dc;
    HRGN m_saved;
    POINT m_origin{};
    bool m_hadClip = false;
};

} // namespace

void LmWidget::Draw(TBitmap* target)
{
    if (!m_bVisible)
        return;
    if (HasOption(woLayered))
        DrawLayered(target);
    else
        DrawDirect(target);
    if (OnPaint)
        OnPaint(this);
}

void LmWidget::DrawDirect(TBitmap* target)
{
    HDC dc = target->GetCanvas()->GetHandle();
    DcState state(dc);
    const POINT o = {state.Origin().x + m_nLeft, state.Origin().y + m_nTop};
    // Nothing outside the widget's rectangle (and the caller's clip) may be
    // touched, children included.
    HRGN rect = CreateRectRgn(o.x, o.y, o.x + m_nWidth, o.y + m_nHeight);
    if (state.HadClip())
        ExtSelectClipRgn(dc, rect, RGN_AND);
    else
        SelectClipRgn(dc, rect);
    SetViewportOrgEx(dc, o.x, o.y, nullptr);

    Paint(target, TRect(0, 0, m_nWidth, m_nHeight));
    if (m_pChildren) {
        for (size_t i = 0; i < m_pChildren->size(); ++i)
            (*m_pChildren)[i]->Draw(target);
    }
    DeleteObject(rect);
}

void LmWidget::DrawLayered(TBitmap* target)
{
    std::unique_ptr<TBitmap> layer(new TBitmap());
    layer->SetPixelFormat(pf32bit);
    layer->GetCanvas()->GetBrush()->SetColor(clBlack);
    layer->SetSize(m_nMaxWidth, m_nMaxHeight);

    Paint(layer.get(), TRect(0, 0, m_nMaxWidth, m_nMaxHeight));
    if (m_pChildren) {
        for (size_t i = 0; i < m_pChildren->size(); ++i)
            (*m_pChildren)[i]->Draw(layer.get());
    }

    HDC dc = target->GetCanvas()->GetHandle();
    DcState state(dc);
    const POINT o = {state.Origin().x + m_nLeft, state.Origin().y + m_nTop};
    SetViewportOrgEx(dc, o.x, o.y, nullptr);
    // The layer replaces the caller's clip rather than narrowing it.
    HRGN rect = CreateRectRgn(o.x, o.y, o.x + m_nWidth, o.y + m_nHeight);
    SelectClipRgn(dc, rect);
    AlphaBlendBitmapRect(target, TRect(0, 0, m_nWidth, m_nHeight), layer.get(), TPoint(0, 0), 255);
    DeleteObject(rect);
}

void LmWidget::DrawGraphic(TBitmap* target, const TPoint& point, TBitmap* source)
{
    const TRect rect(point.x, point.y, point.x + source->GetWidth(), point.y + source->GetHeight());
    const TPoint origin(0, 0);
    // The caller draws the same image at every paint: premultiply a copy, so
    // a repeated paint never darkens it.
    auto premultiplied = [source]() {
        std::unique_ptr<TBitmap> copy(new TBitmap());
        copy->Assign(source);
        PremultiplyAlpha(copy.get());
        return copy;
    };
    if (target->GetPixelFormat() == pf32bit) {
        switch (m_AlphaFormat) {
        case lafIgnored:
            CopyBitmapRect(target, rect, premultiplied().get(), origin);
            break;
        case lafDefined:
            AlphaBlendBitmapRect(target, rect, premultiplied().get(), origin, m_byAlphaValue);
            break;
        default:
            AlphaBlendBitmapRect(target, rect, source, origin, m_byAlphaValue);
            break;
        }
    } else if (m_AlphaFormat == lafPremultiplied) {
        AlphaBlendBitmapRect(target, rect, source, origin, m_byAlphaValue);
    } else {
        BlendBitmapRect(target, rect, source, origin, m_byAlphaValue);
    }
}

// ---- input ------------------------------------------------------------------

void LmWidget::DoMouseMove(TShiftState shift, int x, int y)
{
    if (!m_bEnabled || !m_bVisible)
        return;
    x -= m_nLeft;
    y -= m_nTop;
    LmWidget* target = CapturedChild();
    if (target && !shift.Contains(ssLeft)) {
        // The button that captured is up again: the whole chain lets go.
        SetCapture(nullptr);
        target = nullptr;
    }
    if (m_pChildren) {
        for (size_t i = m_pChildren->size(); i-- > 0;) {
            LmWidget* child = (*m_pChildren)[i];
            if (!target && IsHit(child, x, y))
                target = child;
            if (child != target)
                child->DoMouseLeave();
        }
    }
    DoMouseEnter();
    if (target) {
        target->DoMouseMove(shift, x, y);
        if (HasOption(woShareInput) && OnMouseMove)
            OnMouseMove(this, shift, x, y);
    } else {
        MouseMove(shift, x, y);
        if (OnMouseMove)
            OnMouseMove(this, shift, x, y);
    }
}

void LmWidget::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (!m_bEnabled || !m_bVisible)
        return;
    x -= m_nLeft;
    y -= m_nTop;
    LmWidget* target = CapturedChild();
    if (!target)
        target = ChildAt(x, y);
    if (target) {
        SetCapture(target);
        target->DoMouseDown(button, shift, x, y);
    }
    if (!target || HasOption(woShareInput)) {
        if (!target)
            SetCapture(this);
        MouseDown(button, shift, x, y);
        if (OnMouseDown)
            OnMouseDown(this, button, shift, x, y);
    }
    if (m_pListener)
        m_pListener->ChildPressed(CapturedChild());
}

void LmWidget::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (!m_bEnabled || !m_bVisible)
        return;
    x -= m_nLeft;
    y -= m_nTop;
    LmWidget* target = CapturedChild();
    if (!target)
        target = ChildAt(x, y);
    if (target) {
        target->DoMouseUp(button, shift, x, y);
        if (!target->HasCapture())
            SetCapture(nullptr);
        return;
    }
    if (button == mbLeft && HasCapture()) {
        if (HasOption(woClickOnRelease))
            DoClick();
        SetCapture(nullptr);
    }
    MouseUp(button, shift, x, y);
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void LmWidget::DoMouseLeave()
{
    if (!m_bMouseOver)
        return;
    if (m_pChildren) {
        for (size_t i = 0; i < m_pChildren->size(); ++i)
            (*m_pChildren)[i]->DoMouseLeave();
    }
    SetCapture(nullptr);
    m_bMouseOver = false;
    MouseLeave();
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void LmWidget::DoMouseEnter()
{
    if (m_bMouseOver)
        return;
    m_bMouseOver = true;
    MouseEnter();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void LmWidget::DoClick()
{
    Click();
    if (OnClick)
        OnClick(this);
}

// Space and Return reach the widget through these; they have no effect yet.
void LmWidget::DoKeyDown(WORD&, TShiftState) {}
void LmWidget::DoKeyUp(WORD&, TShiftState) {}

} // namespace lm
