#pragma once
// The front end's progress bar: a track image with a three-piece bar (left
// end, stretched middle, right end) drawn over the window background.

#include "Graphics.h"
#include "LmScrollBar.h"

#include <cstdint>

class MyProgressBar : public LmCustomProgressBar_Temp {
public:
    static constexpr int PieceCount = 12;

    explicit MyProgressBar(TComponent* AOwner);
    ~MyProgressBar() override;
    const char* ClassName() const override { return "MyProgressBar"; }

    // Loads the track into m_Background and the bar pieces into sets 0 and 2.
    void LoadImages();

    // As high as the track image, at least 10 wide.
    bool CanAutoSize(int& newWidth, int& newHeight) override;
    // The track image's width less its first and last column.
    int32_t GetTrackLength() override;
    int32_t GetTrackOffset() override;

    void DrawBackdrop(TBitmap* work);
    void DrawBar(TBitmap* work, int length);
    void IgnoreResize(TObject* Sender);

    TBitmap* GetBackground() const { return m_Background; }
    // Slot `index` (0..11): sets of left, middle, right; null while empty.
    TBitmap* GetPiece(int index) const;

protected:
    void Paint() override;

private:
    // Frees what the slot held and puts `bitmap` in its place.
    void SetPiece(int index, TBitmap* bitmap);

    TBitmap* m_Background = nullptr;
    // Set 0: slots 0-2, set 1: 3-5, set 2: 6-8 (enabled bar), set 3: 9-11
    // (disabled bar, set 2 stands in while slot 9 is empty).
    TBitmap* m_Pieces[PieceCount] = {};
};
