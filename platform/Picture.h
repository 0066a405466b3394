#pragma once
// A picture holds one graphic; this layer's graphics are bitmaps.

#include "Graphics.h"

class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
    const char* ClassName() const override { return "TPicture"; }

    // The picture's bitmap, made empty on first use; changes made to it in
    // place are reported through OnChange.
    TBitmap* GetBitmap();
    void SetBitmap(TBitmap* value);
    TGraphic* GetGraphic() const { return m_pBitmap; }
    int GetWidth() const { return m_pBitmap ? m_pBitmap->GetWidth() : 0; }
    int GetHeight() const { return m_pBitmap ? m_pBitmap->GetHeight() : 0; }

    // Takes a TPicture's or a TBitmap's image; nullptr empties.
    void Assign(TPersistent* Source) override;

    TNotifyEvent OnChange;

protected:
    void AssignTo(TPersistent* Dest) override;

private:
    void Changed();
    TBitmap* m_pBitmap = nullptr;
};
