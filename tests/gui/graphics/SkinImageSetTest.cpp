// The shipped skin images (ImageResource/): every file the windows load is
// there, decodes through GDI+ with alpha and survives the program's loader
// with it, and the sizes hold what the windows build from them: buttons of
// one size in all four states, a progress bar whose pieces fit its track,
// and backgrounds that hold the controls at their fixed places.

#include "image.h"

#include "MessageBoxWatcher.h"
#include "TestUtil.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Fixed places of the windows' controls.
const int kMainCloseLeft = 709, kMainCloseTop = 4;
const int kMinimizeLeft = 677, kMinimizeTop = 4;
const RECT kAppList = {22, 92, 22 + 707, 92 + 306};
const POINT kClearAll = {42, 402}, kSelectAll = {174, 402};
const POINT kInstall = {473, 506}, kLeave = {605, 506};
const POINT kDestFolderButton = {659, 414};
const POINT kFolderStrip = {338, 419};
const POINT kFolderText = {339 + 7, 421};  // ends 7 pixels before the destination button
const POINT kProgressBar = {20, 509};
const int kProgressBarWidth = 352;
const int kBoxCloseLeft = 351, kBoxCloseTop = 4;
const POINT kOk = {113, 156}, kCancel = {245, 156};
const RECT kMessage = {22, 45, 22 + 360, 45 + 120};

struct ButtonFiles {
    const char* name;
    const wchar_t* files[4];  // Raised, Sunken, Hovered, Disabled
};

const ButtonFiles kButtons[] = {
    {"close", {L"x\\x_n.png", L"x\\x_d.png", L"x\\x_o.png", L"x\\x_n.png"}},
    {"minimise", {L"x\\small_n.png", L"x\\small_d.png", L"x\\small_o.png", L"x\\small_n.png"}},
    {"text", {L"button\\n.png", L"button\\d.png", L"button\\o.png", L"button\\un.png"}},
    {"destination",
     {L"browse_button\\n.png", L"browse_button\\d.png", L"browse_button\\o.png",
      L"browse_button\\un.png"}},
};

const wchar_t kMainBack[] = L"setup_back.png";
const wchar_t kBoxBack[] = L"popup\\popup_01.png";
const wchar_t kStrip[] = L"progress_bar\\PG_bar02.png";
const wchar_t kTrack[] = L"progress_bar\\progress_bg01.png";
const wchar_t kBarLeft[] = L"progress_bar\\bar_left.png";
const wchar_t kBarMiddle[] = L"progress_bar\\bar_medium.png";
const wchar_t kBarRight[] = L"progress_bar\\bar_right.png";

std::wstring SkinFolder()
{
    return nvtest::HostFolder(NV_SHIPPED_IMAGES);
}

class GdiPlus {
public:
    GdiPlus()
    {
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&m_token, &in, nullptr);
    }
    ~GdiPlus() { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

// Width and height as GDI+ decodes the file; 0 x 0 when it does not.
SIZE DecodedSize(const std::wstring& rel, bool* hasAlpha = nullptr)
{
    using namespace Gdiplus;
    SIZE size = {0, 0};
    GpBitmap* image = nullptr;
    if (DllExports::GdipCreateBitmapFromFile((SkinFolder() + rel).c_str(), &image) != Ok) {
        ADD_FAILURE() << "GDI+ cannot decode " << nvtest::Narrow(rel);
        return size;
    }
    UINT w = 0, h = 0;
    PixelFormat format = 0;
    DllExports::GdipGetImageWidth(image, &w);
    DllExports::GdipGetImageHeight(image, &h);
    DllExports::GdipGetImagePixelFormat(image, &format);
    DllExports::GdipDisposeImage(image);
    size.cx = static_cast<LONG>(w);
    size.cy = static_cast<LONG>(h);
    if (hasAlpha)
        *hasAlpha = IsAlphaPixelFormat(format) != FALSE;
    return size;
}

uint8_t AlphaAt(TBitmap& bmp, int x, int y)
{
    return static_cast<const uint8_t*>(bmp.ScanLine(y))[x * 4 + 3];
}

RECT At(POINT p, SIZE s)
{
    return {p.x, p.y, p.x + s.cx, p.y + s.cy};
}

std::string Show(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

bool Inside(const RECT& r, SIZE area)
{
    return r.left >= 0 && r.top >= 0 && r.right <= area.cx && r.bottom <= area.cy;
}

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct Placed {
    const char* name;
    RECT rect;
};

// Every control lies on the background and none covers another.
void ExpectLaidOut(SIZE background, const std::vector<Placed>& controls)
{
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(Inside(controls[i].rect, background))
            << controls[i].name << " " << Show(controls[i].rect) << " on " << background.cx
            << " x " << background.cy;
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(Overlap(controls[i].rect, controls[j].rect))
                << controls[i].name << " " << Show(controls[i].rect) << " and "
                << controls[j].name << " " << Show(controls[j].rect);
    }
}

} // namespace

TEST(SkinImageSet, EveryFileDecodesWithAlphaThroughTheLoader)
{
    // Which corners are see-through: all four, the left or the right pair
    // (the bar's ends, which join its middle on their inner side), or none.
    enum Edge { kTransparentCorners, kRoundLeft, kRoundRight, kOpaque };
    struct Case {
        const wchar_t* file;
        Edge edge;
    };
    // The strip is copied onto the main background without blending, so it
    // must be opaque, and so is the bar's middle, which is stretched between
    // the round ends; everything else is rounded with see-through corners.
    std::vector<Case> cases = {
        {kMainBack, kTransparentCorners}, {kBoxBack, kTransparentCorners},
        {kStrip, kOpaque},                {kTrack, kTransparentCorners},
        {kBarLeft, kRoundLeft},           {kBarRight, kRoundRight},
    };
    for (const auto& b : kButtons)
        for (const wchar_t* f : b.files)
            cases.push_back({f, kTransparentCorners});
    cases.push_back({kBarMiddle, kOpaque});

    GdiPlus gdiplus;
    nvtest::MessageBoxWatcher watcher;
    for (const auto& c : cases) {
        SCOPED_TRACE(nvtest::Narrow(c.file));
        bool hasAlpha = false;
        const SIZE size = DecodedSize(c.file, &hasAlpha);
        if (size.cx == 0)
            continue;
        EXPECT_TRUE(hasAlpha);

        TBitmap bmp;
        lm::LoadImage(SkinFolder() + c.file, &bmp);
        ASSERT_EQ(pf32bit, bmp.GetPixelFormat());
        ASSERT_EQ(size.cx, bmp.GetWidth());
        ASSERT_EQ(size.cy, bmp.GetHeight());
        const int r = size.cx - 1, b = size.cy - 1;
        if (c.edge != kOpaque) {
            for (POINT p : {POINT{0, 0}, POINT{r, 0}, POINT{0, b}, POINT{r, b}}) {
                const bool round = c.edge == kTransparentCorners ||
                                   (c.edge == kRoundLeft) == (p.x == 0);
                if (round)
                    EXPECT_EQ(0, AlphaAt(bmp, p.x, p.y)) << "corner " << p.x << "," << p.y;
                else
                    EXPECT_EQ(255, AlphaAt(bmp, p.x, p.y)) << "corner " << p.x << "," << p.y;
            }
        } else {
            int transparent = 0;
            for (int y = 0; y < size.cy; ++y)
                for (int x = 0; x < size.cx; ++x)
                    transparent += AlphaAt(bmp, x, y) != 255;
            EXPECT_EQ(0, transparent);
        }
    }
    EXPECT_TRUE(watcher.Boxes().empty());
}

TEST(SkinImageSet, EachButtonHasOneSizeInAllFourStates)
{
    GdiPlus gdiplus;
    for (const auto& b : kButtons) {
        SCOPED_TRACE(b.name);
        const SIZE raised = DecodedSize(b.files[0]);
        EXPECT_GT(raised.cx, 0);
        EXPECT_GT(raised.cy, 0);
        for (int state = 1; state < 4; ++state) {
            const SIZE s = DecodedSize(b.files[state]);
            EXPECT_EQ(raised.cx, s.cx) << nvtest::Narrow(b.files[state]);
            EXPECT_EQ(raised.cy, s.cy) << nvtest::Narrow(b.files[state]);
        }
    }
}

TEST(SkinImageSet, ProgressBarPiecesFitTheTrack)
{
    GdiPlus gdiplus;
    const SIZE track = DecodedSize(kTrack);
    const SIZE left = DecodedSize(kBarLeft);
    const SIZE middle = DecodedSize(kBarMiddle);
    const SIZE right = DecodedSize(kBarRight);
    ASSERT_GT(track.cy, 0);

    // The control is as wide as the main window makes it and paints only the
    // track image: the image fills it, and the bar's last column (track
    // length + the one-pixel offset) stays inside it.
    const int trackLength = track.cx - 2;
    EXPECT_GE(track.cx, kProgressBarWidth);
    EXPECT_LE(1 + trackLength, kProgressBarWidth);

    // The strip is as high as the left piece, is drawn one pixel down and is
    // never narrower than both ends together.
    EXPECT_GT(left.cy, 0);
    EXPECT_EQ(left.cy, middle.cy);
    EXPECT_EQ(left.cy, right.cy);
    EXPECT_LE(1 + left.cy, track.cy);
    EXPECT_GT(middle.cx, 0);
    EXPECT_GT(left.cx, 0);
    EXPECT_GT(right.cx, 0);
    EXPECT_LE(left.cx + right.cx, trackLength);
}

TEST(SkinImageSet, BackgroundsHoldTheControlsAtTheirPlaces)
{
    GdiPlus gdiplus;
    const SIZE close = DecodedSize(kButtons[0].files[0]);
    const SIZE minimise = DecodedSize(kButtons[1].files[0]);
    const SIZE text = DecodedSize(kButtons[2].files[0]);
    const SIZE browse = DecodedSize(kButtons[3].files[0]);
    const SIZE track = DecodedSize(kTrack);
    const SIZE strip = DecodedSize(kStrip);
    const SIZE main = DecodedSize(kMainBack);
    const SIZE box = DecodedSize(kBoxBack);

    {
        SCOPED_TRACE("main window");
        const RECT dest = At(kDestFolderButton, browse);
        ExpectLaidOut(main, {
                                {"list", kAppList},
                                {"close", At({kMainCloseLeft, kMainCloseTop}, close)},
                                {"minimise", At({kMinimizeLeft, kMinimizeTop}, minimise)},
                                {"Clear All", At(kClearAll, text)},
                                {"Select All", At(kSelectAll, text)},
                                {"Install", At(kInstall, text)},
                                {"Leave", At(kLeave, text)},
                                {"destination", dest},
                                {"folder strip", At(kFolderStrip, strip)},
                                {"progress bar", At(kProgressBar, {kProgressBarWidth, track.cy})},
                            });
        // The folder text runs on the strip, up to 7 pixels before the button.
        const RECT s = At(kFolderStrip, strip);
        EXPECT_LE(s.left, kFolderText.x);
        EXPECT_GE(s.right, dest.left - 7) << Show(s);
        EXPECT_LE(s.top, kFolderText.y);
    }
    {
        SCOPED_TRACE("message box");
        ExpectLaidOut(box, {
                               {"close", At({kBoxCloseLeft, kBoxCloseTop}, close)},
                               {"OK", At(kOk, text)},
                               {"Cancel", At(kCancel, text)},
                           });
        // The message label may reach down behind the buttons, but not off
        // the picture.
        EXPECT_TRUE(Inside(kMessage, box)) << box.cx << " x " << box.cy;
        EXPECT_FALSE(Overlap(kMessage, At({kBoxCloseLeft, kBoxCloseTop}, close)));
    }
}
