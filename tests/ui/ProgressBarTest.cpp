// The skinned progress bar: sizing from its track image, the pieces it loads,
// and its drawing checked byte by byte with small opaque test images whose
// blend arithmetic is exact (alpha 255 copies, alpha 0 keeps what is below).

#include "ProgressBar.h"

#include "Common.h"
#include "MessageBoxWatcher.h"
#include "SkinFolder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Track: 30 x 8, an opaque frame colour in the first and last column, an
// opaque grey inside, except one see-through pixel at (10, 6).
const int kTrackW = 30, kTrackH = 8;
const uint32_t kTrackEdge = 0xFF405060, kTrackInside = 0xFF202020;
const int kHoleX = 10, kHoleY = 6;
// Pieces: 4 x 4 left and right, a 1 x 4 middle, all opaque.
const uint32_t kLeft = 0xFFC00000, kMiddle = 0xFF00B000, kRight = 0xFF0000A0;
const int kEndW = 4, kPieceH = 4;

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_skin.Ready());
        std::vector<uint32_t> track(kTrackW * kTrackH, kTrackInside);
        for (int y = 0; y < kTrackH; ++y)
            track[y * kTrackW] = track[y * kTrackW + kTrackW - 1] = kTrackEdge;
        track[kHoleY * kTrackW + kHoleX] = 0x00000000;
        ASSERT_TRUE(m_skin.WritePng(L"progress_bar\\progress_bg01.png", kTrackW, kTrackH, track));
        ASSERT_TRUE(m_skin.WritePng(L"progress_bar\\bar_left.png", kEndW, kPieceH, kLeft));
        ASSERT_TRUE(m_skin.WritePng(L"progress_bar\\bar_medium.png", 1, kPieceH, kMiddle));
        ASSERT_TRUE(m_skin.WritePng(L"progress_bar\\bar_right.png", kEndW, kPieceH, kRight));
        m_host.SetBounds(0, 0, 200, 100);
    }

    // What the bar paints on its window, 0x00RRGGBB per pixel; pixels it
    // leaves alone keep a marker colour.
    std::vector<uint32_t> Painted(MyProgressBar* bar)
    {
        TBitmap shot;
        shot.SetPixelFormat(pf32bit);
        shot.SetSize(bar->GetWidth(), bar->GetHeight());
        shot.GetCanvas()->GetBrush()->SetColor(kMarker);
        shot.GetCanvas()->FillRect(TRect(0, 0, shot.GetWidth(), shot.GetHeight()));
        bar->PaintTo(shot.GetCanvas(), 0, 0);
        std::vector<uint32_t> out;
        for (int y = 0; y < shot.GetHeight(); ++y) {
            auto* row = static_cast<uint32_t*>(shot.ScanLine(y));
            for (int x = 0; x < shot.GetWidth(); ++x)
                out.push_back(row[x] & 0xFFFFFF);
        }
        return out;
    }

    // The expected picture: the track, then a bar of `width` pixels from x = 1.
    static std::vector<uint32_t> Expected(int width, int barWidth, uint32_t hole)
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < kTrackH; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t c = kMarker;
                if (x < kTrackW)
                    c = Rgb(x == 0 || x == kTrackW - 1 ? kTrackEdge : kTrackInside);
                if (x == kHoleX && y == kHoleY)
                    c = hole;
                const int bx = x - 1;
                if (barWidth > 0 && y >= 1 && y < 1 + kPieceH && bx >= 0 && bx < barWidth) {
                    if (bx < kEndW)
                        c = Rgb(kLeft);
                    else if (bx >= barWidth - kEndW)
                        c = Rgb(kRight);
                    else
                        c = Rgb(kMiddle);
                }
                out.push_back(c);
            }
        return out;
    }

    static constexpr uint32_t kMarker = 0x00FF00FF;  // TColor of magenta, same bytes
    uitest::SkinFolder m_skin;
    TWinControl m_host;
};

} // namespace

TEST_F(ProgressBarTest, NewBarIsFullInRangeButShowsNoBarAndSizesToItsTrack)
{
    nvtest::MessageBoxWatcher watcher;
    MyProgressBar* bar = CreateSkinProgressBar(&m_host, 20, 40, 5);
    EXPECT_TRUE(watcher.Boxes().empty());
    EXPECT_EQ(&m_host, bar->GetOwner());
    EXPECT_EQ(&m_host, bar->GetParent());
    EXPECT_EQ(20, bar->GetLeft());
    EXPECT_EQ(40, bar->GetTop());
    EXPECT_EQ(10, bar->GetWidth());  // at least 10 wide
    EXPECT_EQ(kTrackH, bar->GetHeight());
    EXPECT_TRUE(bar->GetAutoSize());
    EXPECT_TRUE(bar->ControlStyle & csOpaque);
    EXPECT_EQ(0, bar->GetMin());
    EXPECT_EQ(10, bar->GetMax());
    EXPECT_EQ(10, bar->GetPosition());
    EXPECT_EQ(0, bar->GetPixelPosition());
    EXPECT_EQ(kTrackW - 2, bar->GetTrackLength());
    EXPECT_EQ(1, bar->GetTrackOffset());

    int w = 5, h = 40;
    EXPECT_TRUE(bar->CanAutoSize(w, h));
    EXPECT_EQ(10, w);
    EXPECT_EQ(kTrackH, h);

    // Sets 0 and 2 hold their own copies of left, middle, right; 1 and 3 stay empty.
    const int widths[3] = {kEndW, 1, kEndW};
    for (int slot = 0; slot < MyProgressBar::PieceCount; ++slot) {
        SCOPED_TRACE(slot);
        const int set = slot / 3;
        TBitmap* piece = bar->GetPiece(slot);
        if (set == 0 || set == 2) {
            ASSERT_NE(nullptr, piece);
            EXPECT_EQ(pf32bit, piece->GetPixelFormat());
            EXPECT_EQ(widths[slot % 3], piece->GetWidth());
        } else {
            EXPECT_EQ(nullptr, piece);
        }
    }
    EXPECT_NE(bar->GetPiece(0), bar->GetPiece(6));

    // A resize does nothing of its own: the event is the bar's own no-op.
    bar->SetWidth(kTrackW);
    EXPECT_EQ(kTrackW, bar->GetWidth());
    EXPECT_EQ(kTrackH, bar->GetHeight());
}

TEST_F(ProgressBarTest, DrawsTrackAndBarByPosition)
{
    struct Case {
        const char* name;
        int position;
        bool enabled;
        int barWidth;
    };
    // Max is the track length (28), so a position is its pixel length.
    const Case cases[] = {
        {"at Min: the track alone", 0, true, 0},
        {"3 pixels: the two ends side by side", 3, true, 8},
        {"halfway", 14, true, 14},
        {"at Max: columns 1 to 28", 28, true, 28},
        {"disabled: the same pieces", 14, false, 14},
    };
    const int width = kTrackW + 6;  // wider than the track: the rest is not painted
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MyProgressBar* bar = CreateSkinProgressBar(&m_host, 3, 2, width);
        bar->SetMax(kTrackW - 2);
        bar->SetPosition(c.position);
        bar->SetEnabled(c.enabled);
        ASSERT_EQ(c.position, bar->GetPixelPosition());
        // Without a backdrop the see-through pixel shows the loader's opaque black.
        EXPECT_EQ(Expected(width, c.barWidth, 0x000000), Painted(bar));
        delete bar;
    }
}

TEST_F(ProgressBarTest, SeeThroughTrackShowsTheWindowBackgroundUnderTheBar)
{
    // Each backdrop pixel names its place: blue = x, green = y.
    TBitmap backdrop;
    backdrop.SetPixelFormat(pf32bit);
    backdrop.SetSize(200, 100);
    for (int y = 0; y < 100; ++y) {
        auto* row = static_cast<uint32_t*>(backdrop.ScanLine(y));
        for (int x = 0; x < 200; ++x)
            row[x] = 0xFF000000u | 0x770000u | (static_cast<uint32_t>(y) << 8) | x;
    }
    const int left = 17, top = 33;
    MyProgressBar* bar = CreateSkinProgressBar(&m_host, left, top, kTrackW);
    bar->SetInputBkgnd(&backdrop);
    bar->SetMax(kTrackW - 2);
    bar->SetPosition(5);
    const uint32_t under = 0x770000u | ((top + kHoleY) << 8) | (left + kHoleX);
    EXPECT_EQ(Expected(kTrackW, 8, under), Painted(bar));
}

TEST_F(ProgressBarTest, ShippedImagesGiveTheTrackOfTheDistribution)
{
    ASSERT_TRUE(m_skin.CopyShipped());
    nvtest::MessageBoxWatcher watcher;
    MyProgressBar* bar = CreateSkinProgressBar(&m_host, 20, 50, 352);
    EXPECT_TRUE(watcher.Boxes().empty());
    EXPECT_EQ(16, bar->GetHeight());
    EXPECT_EQ(350, bar->GetTrackLength());
    bar->SetMax(100);
    bar->SetPosition(100);
    EXPECT_EQ(350, bar->GetPixelPosition());
    // The filled bar covers columns 1 to 350; the track's own first and
    // last column stay as the empty bar shows them.
    const std::vector<uint32_t> full = Painted(bar);
    bar->SetPosition(0);
    const std::vector<uint32_t> empty = Painted(bar);
    ASSERT_EQ(full.size(), empty.size());
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(empty[y * 352], full[y * 352]) << "row " << y;
        EXPECT_EQ(empty[y * 352 + 351], full[y * 352 + 351]) << "row " << y;
    }
    EXPECT_NE(empty[8 * 352 + 175], full[8 * 352 + 175]);
}

TEST_F(ProgressBarTest, MissingImagesAreReportedInLoadOrderAndTheBarHasNoHeight)
{
    uitest::SkinFolder empty;  // replaces the drawn images with an empty folder
    ASSERT_TRUE(empty.Ready());
    nvtest::MessageBoxWatcher watcher;
    MyProgressBar* bar = CreateSkinProgressBar(&m_host, 0, 0, 100);
    const std::wstring folder = GetProgressBarImageFolder();
    // Each piece is loaded twice, one set after the other; each missing
    // file is told of once.
    const std::wstring order[] = {L"progress_bg01.png", L"bar_left.png", L"bar_medium.png",
                                  L"bar_right.png"};
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(4u, boxes.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(L"LoadPng", boxes[i].caption);
        EXPECT_EQ(L"Can not load " + folder + order[i], boxes[i].text);
    }
    EXPECT_EQ(0, bar->GetHeight());
    bar->SetPosition(3);
    bar->Repaint();  // a bar of no height paints nothing, and does not fail
    delete bar;
}
