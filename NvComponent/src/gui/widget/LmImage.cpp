/*
 * Shows a picture with optional alpha blending and can also draw it into bitmaps supplied by a
 * caller. Picture changes and the alpha setters that affect the image meet in PictureChanged,
 * which resizes an auto-sized control and then repaints it.
 */
#include "LmImage.h"

#include "image.h"

LmImage::LmImage(TComponent* AOwner) : TGraphicControl(AOwner)
{
    m_pPicture = new TPicture();
    m_pPicture->OnChange = [this](TObject* s) { PictureChanged(s); };
}

LmImage::~LmImage()
{
    delete m_pPicture;
    m_pPicture = nullptr;
}

void LmImage::SetPicture(TPicture* value) { m_pPicture->Assign(value); }

void LmImage::SetAlphaChannel(bool value)
{
    if (value == m_bAlphaChannel)
        return;
    m_bAlphaChannel = value;
    PictureChanged(this);
}

void LmImage::SetAlphaBlend(bool value)
{
    if (value == m_bAlphaBlend)
        return;
    m_bAlphaBlend = value;
    PictureChanged(this);
}

void LmImage::SetAlphaValue(uint8_t value)
{
    if (value == m_byAlphaValue)
        return;
    m_byAlphaValue = value;
    // Paint reads the opacity only while blending is on, so otherwise no repaint is needed.
    if (m_bAlphaBlend)
        PictureChanged(this);
}

void LmImage::PictureChanged(TObject*)
{
    // An empty picture leaves the bounds alone, so the control doesn't collapse to nothing here.
    if (GetAutoSize() && m_pPicture->GetWidth() > 0 && m_pPicture->GetHeight() > 0)
        SetBounds(GetLeft(), GetTop(), m_pPicture->GetWidth(), m_pPicture->GetHeight());
    Invalidate();
}

bool LmImage::CanAutoSize(int& newWidth, int& newHeight)
{
    // In the designer an empty picture keeps the proposed size, so the control can still be seen
    // and selected.
    if (HasState(csDesigning) && (m_pPicture->GetWidth() <= 0 || m_pPicture->GetHeight() <= 0))
        return true;
    // Only the sides that the alignment leaves free follow the picture: with alTop, a 200 by 50
    // picture sets the height to 50 and leaves the width as proposed.
    const TAlign a = GetAlign();
    if (a == alNone || a == alLeft || a == alRight)
        newWidth = m_pPicture->GetWidth();
    if (a == alNone || a == alTop || a == alBottom)
        newHeight = m_pPicture->GetHeight();
    return true;
}

void LmImage::Paint()
{
    TBitmap* bmp = m_pPicture->GetBitmap();
    if (GetWidth() == 0 || GetHeight() == 0 || bmp->GetWidth() == 0 || bmp->GetHeight() == 0)
        return;
    TCanvas* canvas = GetCanvas();
    const TRect r(0, 0, GetWidth(), GetHeight());
    if (!m_bAlphaChannel || bmp->GetPixelFormat() != pf32bit) {
        canvas->StretchDraw(r, bmp);
        return;
    }
    // Not stretched from here on: the picture at 0,0, cut to the control.
    const TPoint origin(0, 0);
    // With blending off the picture's own alpha still applies; only the constant opacity is fixed
    // at 255.
    if (!m_bAlphaBlend)
        lm::BlendBitmapOnCanvas(canvas, r, bmp, origin, 255);
    else if (m_AlphaFormat == lm::lafPremultiplied)
        lm::AlphaBlendBitmapOnCanvas(canvas, r, bmp, origin, m_byAlphaValue);
    else
        lm::BlendBitmapOnCanvas(canvas, r, bmp, origin, m_byAlphaValue);
}

void LmImage::PaintToBitmap(TBitmap* bitmap)
{
    lm::CopyBitmapRect(bitmap, TRect(0, 0, GetWidth(), GetHeight()), m_pPicture->GetBitmap(),
                       TPoint(0, 0));
}

void LmImage::PaintToParent(TBitmap* bitmap, bool)
{
    // The target shows the parent's area, so the picture goes to the control's bounds, not to 0,0
    // as in PaintToBitmap.
    lm::AlphaBlendBitmapRect(bitmap, GetBoundsRect(), m_pPicture->GetBitmap(), TPoint(0, 0), 255);
}
