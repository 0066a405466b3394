#pragma once
// The image control of the platform layer.

#include "Controls.h"
#include "Picture.h"

// Shows its picture at its top-left corner, or stretched to the control;
// with AutoSize it takes the picture's size.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner = nullptr);
    ~TImage() override;
    const char* ClassName() const override { return "TImage"; }

    TPicture* GetPicture() { return m_pPicture; }
    void SetPicture(TPicture* value) { m_pPicture->Assign(value); }
    bool GetStretch() const { return m_bStretch; }
    void SetStretch(bool value);
    bool CanAutoSize(int& newWidth, int& newHeight) override;

protected:
    void Paint() override;
    void PictureChanged(TObject* Sender);

private:
    TPicture* m_pPicture;
    bool m_bStretch = false;
};
