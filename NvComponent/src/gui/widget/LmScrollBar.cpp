#include "LmScrollBar.h"

#include <cmath>

LmCustomProgressBar_Temp::LmCustomProgressBar_Temp(TComponent* AOwner) : LmCustomControl(AOwner)
{
    GetWidget();
}

LmCustomProgressBar_Temp::LmCustomProgressBar_Temp(TComponent* AOwner, bool reversed)
    : LmCustomControl(AOwner), m_bReversed(reversed)
{
}

lm::LmWidget* LmCustomProgressBar_Temp::CreateWidget() { return new lm::LmWidget(); }

void LmCustomProgressBar_Temp::SetMin(int32_t value)
{
    if (value == m_nMin)
        return;
    m_nMin = value;
    Invalidate();
}

void LmCustomProgressBar_Temp::SetMax(int32_t value)
{
    if (value == m_nMax)
        return;
    m_nMax = value;
    Invalidate();
}

void LmCustomProgressBar_Temp::SetPosition(int32_t value)
{
    if (value == m_nPosition)
        return;
    if (value > m_nMax)
        value = m_nMax;
    if (value < m_nMin)
        value = m_nMin;
    m_nPosition = value;
    SetPixelPosition(PositionToPixel(value));
    Invalidate();
}

int32_t LmCustomProgressBar_Temp::PositionToPixel(int32_t position)
{
    const int32_t length = GetTrackLength();
    // An empty range has no filled part (and nothing to divide by).
    if (m_nMax == m_nMin)
        return 0;
    const double span = static_cast<double>(m_nMax) - m_nMin;
    const double exact = (static_cast<double>(position) - m_nMin) / span * length + 0.5;
    int32_t pixel;
    if (exact < 0)
        pixel = 0;
    else if (exact > length)
        pixel = length;
    else
        pixel = static_cast<int32_t>(std::trunc(exact));
    if (pixel < 0)
        pixel = 0;
    if (pixel > length)
        pixel = length;
    return m_bReversed ? -pixel : pixel;
}

int32_t LmCustomProgressBar_Temp::PixelToPosition(int32_t pixel)
{
    const double p = m_bReversed ? -static_cast<double>(pixel) : static_cast<double>(pixel);
    const int32_t length = GetTrackLength();
    // A track without length maps every pixel to the start of the range.
    if (length == 0)
        return m_nMin;
    const double exact =
        p / length * (static_cast<double>(m_nMax) - m_nMin) + m_nMin + 0.5;
    int32_t position;
    if (exact <= static_cast<double>(m_nMin))
        position = m_nMin;
    else if (exact >= static_cast<double>(m_nMax) + 1)
        position = m_nMax;
    else
        position = static_cast<int32_t>(std::trunc(exact));
    if (position < m_nMin)
        position = m_nMin;
    if (position > m_nMax)
        position = m_nMax;
    return position;
}

void LmCustomProgressBar_Temp::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_ERASEBKGND) {
        Message.Result = 1;
        return;
    }
    LmCustomControl::WndProc(Message);
}

void LmCustomProgressBar_Temp::SetBounds(int left, int top, int width, int height)
{
    LmCustomControl::SetBounds(left, top, width, height);
    if (width > 0)
        GetWidget()->SetWidth(width);
    if (height > 0)
        GetWidget()->SetHeight(height);
}
