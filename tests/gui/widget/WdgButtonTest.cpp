// Text and button widgets: text rectangle and flags, caption placement,
// the button's state choice, repaint requests and the alpha hit test.

#include "WdgButton.h"
#include "WdgCustomControl.h"
#include "WidgetFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgettest;
using lm::WdgButton;
using lm::WdgCustomControl;

namespace {

// Measures every text as 20 wide and m_nTextHeight high and records what it
// was asked to draw.
class FixedSizePainter : public lm::TTextPainter {
public:
    // The empty overloads record nothing, so a caption drawn through one of them leaves m_Text and
    // m_Rect at their defaults and fails the placement test.
    void DrawText(TCanvas*, const char*, const TRect*, UINT, int, bool) override {}
    void DrawText(TCanvas*, const wchar_t*, const TRect*, UINT, int, bool) override {}
    void DrawText(TBitmap*, const char*, const TRect*, UINT, int, bool) override {}
    void DrawText(TBitmap* bitmap, const wchar_t* text, const TRect* rect, UINT format, int layer,
                  bool alpha) override
    {
        m_Text = text;
        m_Rect = *rect;
        m_nFormat = format;
        m_nLayer = layer;
        m_bAlpha = alpha;
        m_FontColour = bitmap->GetCanvas()->GetFont()->GetColor();
        ++m_nDraws;
    }
    void CalcRect(TCanvas*, const char*, TRect*, UINT) override {}
    void CalcRect(TCanvas*, const wchar_t*, TRect* rect, UINT) override
    {
        ++m_nCalcs;
        rect->right = rect->left + 20;
        rect->bottom = rect->top + m_nTextHeight;
    }
    void Release() override {}

    int m_nTextHeight = 28;
    std::wstring m_Text;
    TRect m_Rect;
    UINT m_nFormat = 0;
    // Starts at a value that no test expects, so the 0 compared later can only come from a draw.
    int m_nLayer = -1;
    bool m_bAlpha = false;
    TColor m_FontColour = clNone;
    int m_nDraws = 0;
    int m_nCalcs = 0;
};

// Hands out the same recording painter for every state and remembers which state was asked for, so
// a test can look at both after PaintText.
class TextWidget : public WdgCustomControl {
public:
    lm::TTextPainter* GetTextPainter(int state) override
    {
        m_nLastState = state;
        return &m_Painter;
    }
    FixedSizePainter m_Painter;
    int m_nLastState = -1;
};

} // namespace

TEST(WdgCustomControl, TextFlags)
{
    // The numbers are DrawText flags: 1 centre, 2 right, 4 vertical centre, 8 bottom, 0x10 word
    // break, 0x20 single line. Unwrapped text starts from 0x24, so top and centre layout give the
    // same value and bottom adds 8: 0x2C. Wrapped text starts from 0x10 and takes 4 or 8 from the
    // layout alone: right and centre make 0x10 + 4 + 2 = 0x16.
    struct Case { TAlignment align; TTextLayout layout; bool wrap; UINT flags; } cases[] = {
        {taLeftJustify, tlTop, false, 0x24},
        {taRightJustify, tlTop, false, 0x26},
        {taCenter, tlTop, false, 0x25},
        {taCenter, tlCenter, false, 0x25},
        {taLeftJustify, tlBottom, false, 0x2C},
        {taLeftJustify, tlTop, true, 0x10},
        {taRightJustify, tlCenter, true, 0x16},
        {taCenter, tlBottom, true, 0x19},
    };
    TextWidget w;
    EXPECT_EQ(taCenter, w.Alignment());
    EXPECT_EQ(tlCenter, w.Layout());
    EXPECT_FALSE(w.WordWrap());
    for (const Case& c : cases) {
        w.SetAlignment(c.align);
        w.SetLayout(c.layout);
        w.SetWordWrap(c.wrap);
        EXPECT_EQ(c.flags, w.TextFlags()) << int(c.align) << int(c.layout) << c.wrap;
    }
}

TEST(WdgCustomControl, MarginsInsetTheTextRectangleAndAreCopied)
{
    TextWidget w;
    w.SetBounds(0, 0, 100, 30);
    EXPECT_EQ(TRect(0, 0, 100, 30), w.TextRect());
    lm::LmTextMargins given;
    given.SetLeft(4);
    given.SetTop(2);
    given.SetRight(6);
    given.SetBottom(8);
    // Taken before the call: SetTextMargins must copy the values into this object and keep it,
    // since the given one is a local that the widget does not own.
    lm::LmTextMargins* own = w.TextMargins();
    w.SetTextMargins(&given);
    EXPECT_EQ(own, w.TextMargins());
    EXPECT_EQ(TRect(4, 2, 94, 22), w.TextRect());
    given.SetLeft(30);  // later changes of the given object stay there
    EXPECT_EQ(TRect(4, 2, 94, 22), w.TextRect());
}

TEST(WdgCustomControl, WrappedCaptionIsPlacedVertically)
{
    // DrawText applies its vertical flags to single lines only, so wrapped text has to be measured
    // and its rectangle moved down. In the 40 high widget a text of 28 leaves 12: bottom moves by
    // 12, centre by 6. Top needs no shift, and so no measuring.
    struct Case { TTextLayout layout; int textHeight; int top; bool measured; } cases[] = {
        {tlBottom, 28, 12, true},
        {tlCenter, 28, 6, true},
        {tlCenter, 27, 6, true},  // half of 13, rounded down
        {tlBottom, 50, 0, true},  // taller than the rectangle: not moved
        {tlTop, 28, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.layout) * 100 + c.textHeight);
        TextWidget w;
        w.SetBounds(0, 0, 80, 40);
        w.SetCaption(L"two words");
        w.SetWordWrap(true);
        w.SetLayout(c.layout);
        w.m_Painter.m_nTextHeight = c.textHeight;
        auto bmp = MakeBitmap(80, 40, pf32bit, Bgra{0, 0, 0, 0});
        w.PaintText(bmp.get(), 2);
        EXPECT_EQ(2, w.m_nLastState);
        EXPECT_EQ(c.measured ? 1 : 0, w.m_Painter.m_nCalcs);
        EXPECT_EQ(TRect(0, c.top, 80, 40), w.m_Painter.m_Rect);
        EXPECT_EQ(L"two words", w.m_Painter.m_Text);
        EXPECT_EQ(w.TextFlags(), w.m_Painter.m_nFormat);
        EXPECT_EQ(0, w.m_Painter.m_nLayer);
        EXPECT_TRUE(w.m_Painter.m_bAlpha);
    }
}

TEST(WdgCustomControl, DisabledCaptionTurnsTheFontGrey)
{
    TextWidget w;
    w.SetBounds(0, 0, 40, 20);
    auto bmp = MakeBitmap(40, 20, pf32bit, Bgra{0, 0, 0, 0});
    // Red is set on the bitmap's own canvas, so the first paint shows that an enabled widget
    // leaves the font colour as it finds it.
    bmp->GetCanvas()->GetFont()->SetColor(clRed);
    w.PaintText(bmp.get(), 0);
    EXPECT_EQ(clRed, w.m_Painter.m_FontColour);
    w.SetEnabled(false);
    w.PaintText(bmp.get(), 3);
    // A system colour in the VCL's form: 0xFF in the top byte marks it, and the low byte is the
    // index 17, COLOR_GRAYTEXT.
    EXPECT_EQ(static_cast<TColor>(0xFF000011), w.m_Painter.m_FontColour);
}

// ---- the button ---------------------------------------------------------------

namespace {

// A raised image whose every pixel has its own alpha: alpha = x + 10 * y.
std::unique_ptr<TBitmap> AlphaRamp(int w, int h)
{
    auto bmp = MakeBitmap(w, h, pf32bit, Bgra{0, 0, 0, 0});
    // The values are distinct only up to a width of 10, and the cast would wrap past 255 from the
    // 26th row on. The 10 by 5 ramp used below ends at 9 + 40 = 49.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel32(bmp.get(), x, y, Bgra{0, 0, 0, static_cast<uint8_t>(x + 10 * y)});
    return bmp;
}

} // namespace

TEST(WdgButton, TakesTheSizeOfTheRaisedBitmap)
{
    WdgButton b;
    int resizes = 0;
    b.OnResize = [&](lm::LmWidget*) { ++resizes; };
    auto raised = MakeBitmap(30, 12, pf32bit, Bgra{1, 1, 1, 255});
    b.Appearance()->SetRaised(raised.get());
    EXPECT_EQ(30, b.Width());
    EXPECT_EQ(12, b.Height());
    EXPECT_GE(resizes, 1);
    auto other = MakeBitmap(50, 50, pf32bit, Bgra{1, 1, 1, 255});
    b.Appearance()->SetHovered(other.get());
    EXPECT_EQ(30, b.Width());
}

TEST(WdgButton, AlphaHitTest)
{
    WdgButton b;
    auto raised = AlphaRamp(10, 5);
    b.Appearance()->SetRaised(raised.get());
    // Hit points are in the parent's coordinates: with the button at (100, 200), the point (101,
    // 204) reads pixel (1, 4) of the ramp, whose alpha is 41.
    b.SetLeft(100);
    b.SetTop(200);
    EXPECT_TRUE(b.TransparentHit());
    EXPECT_TRUE(b.HitTest(100, 200));  // alpha 0, but the rectangle decides

    b.SetTransparentHit(false);
    struct Case { int x, y; bool hit; } cases[] = {
        {100, 204, false},  // alpha 40: equal to the limit misses
        {101, 204, true},   // alpha 41
        {109, 204, true},
        {110, 204, false},  // outside the rectangle
        {99, 204, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hit, b.HitTest(c.x, c.y)) << c.x << "," << c.y;
    b.SetHitAlphaLimit(48);
    EXPECT_FALSE(b.HitTest(108, 204));
    EXPECT_TRUE(b.HitTest(109, 204));

    // The bottom edge of the rectangle misses; and in a widget larger than
    // the picture it shows, the picture's own right and bottom edges do.
    b.SetHitAlphaLimit(0);
    // With the limit at 0 a single step of alpha is enough to hit, so the misses on the ramp from
    // here on come from the edges and not from the alpha.
    EXPECT_FALSE(b.HitTest(109, 205));
    b.SetWidth(12);
    b.SetHeight(7);
    // The widget is now 12 by 7 around a picture of 10 by 5. Column 10 of row 2 is past the
    // picture's row, but in packed 32-bit rows that address holds the first pixel of a
    // neighbouring row, with alpha 10 or 30, so reading it without a bounds check would count as a
    // hit.
    const Case larger[] = {
        {109, 204, true},  {110, 202, false}, {110, 204, false},
        {109, 205, false}, {110, 205, false}, {111, 206, false},
    };
    for (const Case& c : larger)
        EXPECT_EQ(c.hit, b.HitTest(c.x, c.y)) << "larger " << c.x << "," << c.y;

    // No image: nothing to hit.
    WdgButton empty;
    empty.SetBounds(0, 0, 10, 10);
    empty.SetTransparentHit(false);
    EXPECT_FALSE(empty.HitTest(5, 5));

    // A 24-bit image has no alpha to read.
    WdgButton flat;
    auto rgb = MakeBitmap(10, 5, pf24bit, Bgra{255, 255, 255, 255});
    flat.Appearance()->SetRaised(rgb.get());
    flat.SetTransparentHit(false);
    EXPECT_FALSE(flat.HitTest(9, 4));
}

TEST(WdgButton, StateFollowsPointerAndLeftButton)
{
    CountingHost host;
    WdgButton b;
    b.SetHost(&host);
    // Each bitmap has a colour of its own, so one pixel tells which was painted: state 0 is
    // Raised, 1 Sunken, 2 Hovered and 3 Disabled.
    auto raised = MakeBitmap(20, 10, pf32bit, Bgra{0, 0, 255, 255});
    auto sunken = MakeBitmap(20, 10, pf32bit, Bgra{0, 255, 0, 255});
    auto hovered = MakeBitmap(20, 10, pf32bit, Bgra{255, 0, 0, 255});
    auto disabled = MakeBitmap(20, 10, pf32bit, Bgra{9, 9, 9, 255});
    b.Appearance()->SetRaised(raised.get());
    b.Appearance()->SetSunken(sunken.get());
    b.Appearance()->SetHovered(hovered.get());
    b.Appearance()->SetDisabled(disabled.get());
    auto target = MakeBitmap(20, 10, pf32bit, Bgra{0, 0, 0, 255});
    const TShiftState left{ssLeft};

    // The steps are one run, each starting from what the last one left, so their order matters.
    // Disabling while pressed ends the press: enabling again over the button shows 2, not 1. A
    // move while disabled is not remembered either, and enabling then shows 0. Moves that change
    // no state ask for no repaint.
    struct Step {
        const char* what;
        std::function<void()> input;
        int repaints;  // asked of the host by the input
        int state;     // shown by the following paint
        Bgra pixel;
    } steps[] = {
        {"enter", [&] { b.DoMouseMove({}, 5, 5); }, 1, 2, {255, 0, 0, 255}},
        {"move", [&] { b.DoMouseMove({}, 6, 5); }, 0, 2, {255, 0, 0, 255}},
        {"press", [&] { b.DoMouseDown(mbLeft, left, 6, 5); }, 1, 1, {0, 255, 0, 255}},
        {"drag", [&] { b.DoMouseMove(left, 7, 5); }, 0, 1, {0, 255, 0, 255}},
        {"release", [&] { b.DoMouseUp(mbLeft, {}, 7, 5); }, 1, 2, {255, 0, 0, 255}},
        {"leave", [&] { b.DoMouseLeave(); }, 1, 0, {0, 0, 255, 255}},
        {"disable", [&] { b.SetEnabled(false); }, 1, 3, {9, 9, 9, 255}},
        {"move while disabled", [&] { b.DoMouseMove({}, 5, 5); }, 0, 3, {9, 9, 9, 255}},
        // The remaining mixes of enabled, hovered and pressed.
        {"enable", [&] { b.SetEnabled(true); }, 1, 0, {0, 0, 255, 255}},
        {"enter again", [&] { b.DoMouseMove({}, 5, 5); }, 1, 2, {255, 0, 0, 255}},
        {"press again", [&] { b.DoMouseDown(mbLeft, left, 5, 5); }, 1, 1, {0, 255, 0, 255}},
        {"pressed outside", [&] { b.DoMouseLeave(); }, 1, 0, {0, 0, 255, 255}},
        {"back in pressed", [&] { b.DoMouseMove(left, 5, 5); }, 1, 1, {0, 255, 0, 255}},
        {"disabled over it pressed", [&] { b.SetEnabled(false); }, 1, 3, {9, 9, 9, 255}},
        {"enabled over it", [&] { b.SetEnabled(true); }, 1, 2, {255, 0, 0, 255}},
        {"disabled over it", [&] { b.SetEnabled(false); }, 1, 3, {9, 9, 9, 255}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Cleared just before the input, and read before Draw, so that only repaints asked for by
        // this input are counted.
        host.Reset();
        s.input();
        EXPECT_EQ(s.repaints, host.Count());
        b.Draw(target.get());
        EXPECT_EQ(s.state, b.State());
        EXPECT_TRUE(SameColour(s.pixel, PixelAt(target.get(), 10, 5)));
    }
    // The appearance's own bitmaps are untouched by painting.
    EXPECT_TRUE(SameColour(Bgra{255, 0, 0, 255}, PixelAt(b.Appearance()->Hovered(), 10, 5)));
}

TEST(WdgButton, PressedFollowsTheButtons)
{
    WdgButton b;
    b.SetBounds(0, 0, 10, 10);
    const TShiftState left{ssLeft};
    b.DoMouseDown(mbLeft, left, 1, 1);
    EXPECT_TRUE(b.Pressed());
    b.DoMouseDown(mbRight, left, 1, 1);  // another button while held
    EXPECT_FALSE(b.Pressed());
    b.DoMouseDown(mbLeft, left, 1, 1);
    EXPECT_TRUE(b.Pressed());
    b.DoMouseLeave();  // leaving keeps it: re-entering shows Sunken again
    EXPECT_TRUE(b.Pressed());
    b.DoMouseMove(left, 1, 1);
    auto target = MakeBitmap(10, 10, pf32bit, Bgra{0, 0, 0, 255});
    b.Draw(target.get());
    EXPECT_EQ(1, b.State());
    b.DoMouseUp(mbRight, {}, 1, 1);  // any release ends it
    EXPECT_FALSE(b.Pressed());
    // Pressed once more, since the release above has already cleared the flag and disabling could
    // not be seen to do it.
    b.DoMouseDown(mbLeft, left, 1, 1);
    b.SetEnabled(false);
    EXPECT_FALSE(b.Pressed());
}

TEST(WdgButton, PainterPerStateFromTheTextEffect)
{
    WdgButton b;
    EXPECT_EQ(b.TextEffect()->Raised()->GetPainter(), b.GetTextPainter(0));
    // A state number with no effect of its own, such as 7, gets the painter of Raised.
    EXPECT_EQ(b.TextEffect()->Raised()->GetPainter(), b.GetTextPainter(7));
    EXPECT_EQ(b.TextEffect()->Sunken()->GetPainter(), b.GetTextPainter(1));
}

TEST(WdgButton, CaptionGoesOntoACopyOfTheStateBitmap)
{
    WdgButton b;
    auto raised = MakeBitmap(60, 20, pf32bit, Bgra{0, 0, 0, 255});
    b.Appearance()->SetRaised(raised.get());
    b.TextEffect()->Raised()->Font()->SetColor(clWhite);
    b.TextEffect()->Raised()->Font()->SetHeight(-14);

    // Filled red first: a pixel that Draw did not cover would be counted as lit, so 0 also proves
    // that the whole target is painted.
    auto target = MakeBitmap(60, 20, pf32bit, Bgra{0, 0, 255, 255});
    b.Draw(target.get());  // empty caption: the bitmap alone
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            lit += !SameColour(Bgra{0, 0, 0, 0}, PixelAt(target.get(), x, y));
    EXPECT_EQ(0, lit);

    b.SetCaption(L"OK");
    b.Draw(target.get());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            lit += !SameColour(Bgra{0, 0, 0, 0}, PixelAt(target.get(), x, y));
    EXPECT_GT(lit, 5);
    // A caption drawn straight onto the appearance's bitmap would stay there and show under the
    // next one. ASSERT stops at the first wrong pixel instead of reporting up to 1200.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_TRUE(SameColour(Bgra{0, 0, 0, 0}, PixelAt(b.Appearance()->Raised(), x, y)));
}
