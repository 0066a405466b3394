#pragma once
// The base of skinned progress bars: a range, a position in it and the
// length in pixels of the filled part of a track that a subclass supplies.
// It draws nothing; the subclass paints the whole bar.

#include "LmButton.h"

#include <cstdint>

class LmCustomProgressBar_Temp : public LmCustomControl {
public:
    explicit LmCustomProgressBar_Temp(TComponent* AOwner = nullptr);
    // A reversed bar measures from the track's start toward lower
    // coordinates: its pixel lengths are 0 or negative.
    LmCustomProgressBar_Temp(TComponent* AOwner, bool reversed);
    const char* ClassName() const override { return "LmCustomProgressBar_Temp"; }

    int32_t GetMax() const { return m_nMax; }
    void SetMax(int32_t value);
    int32_t GetMin() const { return m_nMin; }
    void SetMin(int32_t value);
    int32_t GetPosition() const { return m_nPosition; }
    void SetPosition(int32_t value);
    int32_t GetPixelPosition() const { return m_nPixelPosition; }
    void SetPixelPosition(int32_t value) { m_nPixelPosition = value; }
    bool Reversed() const { return m_bReversed; }

    virtual int32_t GetTrackLength() = 0;
    virtual int32_t GetTrackOffset() = 0;
    virtual int32_t PositionToPixel(int32_t position);
    virtual int32_t PixelToPosition(int32_t pixel);

    void WndProc(TMessage& Message) override;
    void SetBounds(int left, int top, int width, int height) override;
    void PaintToParent(TBitmap*, bool, bool) override {}
    void Render(TBitmap*, bool) override {}
    lm::LmWidget* CreateWidget() override;

private:
    bool m_bReversed = false;
    int32_t m_nMax = 10;
    int32_t m_nMin = 0;
    int32_t m_nPosition = 10;
    int32_t m_nPixelPosition = 0;
};
