/*
 * Paints an owned picture at its natural size or stretched, and answers each change of the picture
 * with a repaint, after resizing the control when AutoSize is on.
 */
#include "ExtCtrls.h"

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner)
{
    m_pPicture = new TPicture();
    m_pPicture->OnChange = [this](TObject* s) { PictureChanged(s); };
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage()
{
    delete m_pPicture;
    m_pPicture = nullptr;
}

void TImage::SetStretch(bool value)
{
    if (value == m_bStretch)
        return;
    m_bStretch = value;
    Invalidate();
}

bool TImage::CanAutoSize(int& newWidth, int& newHeight)
{
    // A picture without width or height leaves both sizes as the caller passed them, and the
    // result is still true.
    if (m_pPicture->GetWidth() > 0 && m_pPicture->GetHeight() > 0) {
        newWidth = m_pPicture->GetWidth();
        newHeight = m_pPicture->GetHeight();
    }
    return true;
}

void TImage::PictureChanged(TObject*)
{
    if (GetAutoSize())
        AdjustSize();
    Invalidate();
}

void TImage::Paint()
{
    TBitmap* bmp = m_pPicture->GetBitmap();
    if (bmp->GetEmpty())
        return;
    if (m_bStretch)
        GetCanvas()->StretchDraw(TRect(0, 0, GetWidth(), GetHeight()), bmp);
    else
        GetCanvas()->Draw(0, 0, bmp);
}
