// The progress-bar base: range, clamped position, the mapping between
// positions and pixels of the subclass's track, and what it leaves alone.

#include "HostFixtures.h"
#include "LmScrollBar.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace {

class Bar : public LmCustomProgressBar_Temp {
public:
    explicit Bar(TComponent* owner) : LmCustomProgressBar_Temp(owner) {}
    Bar(TComponent* owner, bool reversed) : LmCustomProgressBar_Temp(owner, reversed) {}
    // Read from the field, so a test can change the track after construction.
    int32_t GetTrackLength() override { return m_nTrack; }
    // The offset is not part of the mapping: the expected pixels run from 0 to the track length.
    int32_t GetTrackOffset() override { return 1; }
    int32_t m_nTrack = 100;
};

// Only the test that needs a real window uses the host form; the others build the bar without an
// owner.
struct LmProgressBarTest : HostFixture {};

} // namespace

TEST(LmProgressBar, ConstructionValues)
{
    Bar bar(nullptr);
    EXPECT_EQ(bar.GetMin(), 0);
    EXPECT_EQ(bar.GetMax(), 10);
    EXPECT_EQ(bar.GetPosition(), 10);
    // The position starts at the maximum while its pixel value is still 0, since the pixels are
    // set only when SetPosition gets a new value.
    EXPECT_EQ(bar.GetPixelPosition(), 0);
    EXPECT_EQ(bar.GetWidth(), 0);
    EXPECT_EQ(bar.GetHeight(), 0);
    EXPECT_FALSE(bar.Reversed());
}

TEST(LmProgressBar, PositionsToPixelsAndBack)
{
    // Pixels are (position - min) * track / (max - min), rounded: 1 of 3 on 100 is 33.3, so 33,
    // and 2 of 3 is 66.7, so 67. From -10 to 10 on 200, position 0 is 10 * 200 / 20 = 100. A
    // reversed bar gives the same distance with a minus sign.
    struct Case {
        int32_t min, max, track;
        bool reversed;
        int32_t position, pixel;
    } toPixel[] = {
        {0, 3, 100, false, 0, 0},    {0, 3, 100, false, 1, 33},   {0, 3, 100, false, 2, 67},
        {0, 3, 100, false, 3, 100},  {0, 3, 100, true, 1, -33},   {0, 3, 100, true, 3, -100},
        {0, 2, 1, false, 1, 1},      // exactly halfway goes up
        {0, 10, 50, false, 20, 50},  // beyond the range: cut to the track
        {0, 10, 50, false, -5, 0},   {-10, 10, 200, false, 0, 100},
        {5, 5, 100, false, 5, 0},    // an empty range has no filled part
    };
    for (const Case& c : toPixel) {
        Bar bar(nullptr, c.reversed);
        bar.SetMax(c.max);
        bar.SetMin(c.min);
        bar.m_nTrack = c.track;
        EXPECT_EQ(bar.PositionToPixel(c.position), c.pixel)
            << c.min << ".." << c.max << " track " << c.track << " pos " << c.position;
    }
    // The way back rounds too: on a track of 100 with 3 steps, pixel 16 is 0.48, so 0; 17 is 0.51,
    // so 1; 50 is 1.5, so 2. Pixels beyond either end are cut to the range, and a track of zero
    // length gives the minimum.
    struct Back {
        bool reversed;
        int32_t track, pixel, position;
    } toPosition[] = {{false, 100, 16, 0}, {false, 100, 17, 1}, {false, 100, 49, 1},
                      {false, 100, 50, 2}, {true, 100, -50, 2}, {false, 100, 500, 3},
                      {false, 100, -40, 0}, {false, 0, 10, 0}};
    for (const Back& c : toPosition) {
        Bar bar(nullptr, c.reversed);
        bar.SetMax(3);
        bar.m_nTrack = c.track;
        EXPECT_EQ(bar.PixelToPosition(c.pixel), c.position) << c.pixel << " of " << c.track;
    }
}

TEST(LmProgressBar, SetPositionClampsAndSkipsTheCurrentValue)
{
    Bar bar(nullptr);
    // Asking for 10 here would be skipped as the current value and leave the pixels at 0.
    bar.SetPosition(15);
    EXPECT_EQ(bar.GetPosition(), 10);
    // 15 was not the current value before clamping, so the pixels follow.
    EXPECT_EQ(bar.GetPixelPosition(), 100);
    bar.SetPosition(-3);
    EXPECT_EQ(bar.GetPosition(), 0);
    EXPECT_EQ(bar.GetPixelPosition(), 0);
    bar.SetPosition(10);
    EXPECT_EQ(bar.GetPixelPosition(), 100);

    // A new range leaves the bar as it was until a new position comes.
    bar.SetMax(100);
    // Position 10 is already current, so the call is skipped and the pixels stay at 100, though 10
    // of 100 would now map to 10.
    bar.SetPosition(10);
    EXPECT_EQ(bar.GetPixelPosition(), 100);
    bar.SetPosition(25);
    EXPECT_EQ(bar.GetPixelPosition(), 25);

    // Max below Min: Min wins.
    bar.SetMax(-5);
    // The minimum is still 0 and the maximum -5, so 3 ends at 0.
    bar.SetPosition(3);
    EXPECT_EQ(bar.GetPosition(), 0);

    Bar reversed(nullptr, true);
    reversed.SetPosition(5);
    // Half of the range is half of the track, 50, counted the other way.
    EXPECT_EQ(reversed.GetPixelPosition(), -50);
}

TEST_F(LmProgressBarTest, BoundsReachTheWidgetUnlessZeroAndTheBackgroundIsNeverErased)
{
    auto* bar = new Bar(form.get());
    bar->SetParent(form.get());
    bar->SetBounds(10, 10, 120, 14);
    EXPECT_EQ(bar->GetWidget()->Width(), 120);
    EXPECT_EQ(bar->GetWidget()->Height(), 14);
    // Width and height are judged separately: the zero width is not passed on and the widget keeps
    // 120, while the new height of 20 arrives.
    bar->SetBounds(10, 10, 0, 20);
    EXPECT_EQ(bar->GetWidget()->Width(), 120);
    EXPECT_EQ(bar->GetWidget()->Height(), 20);
    bar->SetBounds(10, 10, 60, 0);
    EXPECT_EQ(bar->GetWidget()->Width(), 60);
    EXPECT_EQ(bar->GetWidget()->Height(), 20);

    bar->SetBounds(10, 10, 60, 20);
    HDC dc = GetDC(bar->GetHandle());
    RECT r = {0, 0, 60, 20};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    DeleteObject(red);
    // Returning 1 tells the system that the background is done; the red pixel still there shows
    // that nothing was drawn over it.
    EXPECT_EQ(SendMessageW(bar->GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    ReleaseDC(bar->GetHandle(), dc);

    ValidateRect(bar->GetHandle(), nullptr);
    // 0 is already the minimum, so no repaint may follow; the change to 1 must cause one.
    bar->SetMin(0);
    EXPECT_FALSE(NeedsPaint(bar->GetHandle()));
    bar->SetMin(1);
    EXPECT_TRUE(NeedsPaint(bar->GetHandle()));
}
