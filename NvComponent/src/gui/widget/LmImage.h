#pragma once
// The image control: a windowless control that shows a picture with its
// alpha channel and a constant opacity, and can draw itself into a skinned
// parent's bitmap.

#include "Controls.h"
#include "LmWidget.h"
#include "Picture.h"

#include <cstdint>

class LmImage : public TGraphicControl {
public:
    explicit LmImage(TComponent* AOwner = nullptr);
    ~LmImage() override;
    const char* ClassName() const override { return "LmImage"; }

    TPicture* GetPicture() const { return m_pPicture; }
    // Copies the given picture into the control's own.
    void SetPicture(TPicture* value);
    bool GetAlphaChannel() const { return m_bAlphaChannel; }
    void SetAlphaChannel(bool value);
    bool GetAlphaBlend() const { return m_bAlphaBlend; }
    void SetAlphaBlend(bool value);
    uint8_t GetAlphaValue() const { return m_byAlphaValue; }
    void SetAlphaValue(uint8_t value);
    lm::LmAlphaFormat GetAlphaFormat() const { return m_AlphaFormat; }
    // Shows at the next repaint from another cause.
    void SetAlphaFormat(lm::LmAlphaFormat value) { m_AlphaFormat = value; }

    virtual void PaintToBitmap(TBitmap* bitmap);
    virtual void PaintToParent(TBitmap* bitmap, bool flag);

    bool CanAutoSize(int& newWidth, int& newHeight) override;
    void PictureChanged(TObject* Sender);

protected:
    void Paint() override;

private:
    TPicture* m_pPicture;
    bool m_bAlphaChannel = true;
    bool m_bAlphaBlend = true;
    uint8_t m_byAlphaValue = 255;
    lm::LmAlphaFormat m_AlphaFormat = lm::lafPremultiplied;
};
