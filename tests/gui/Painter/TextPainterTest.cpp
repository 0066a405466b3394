/*
 * Draws short texts on small pf32bit surfaces and judges the painters by the bytes of single
 * pixels. Surface makes the bitmap with its font, At and BoxOf read it back, and where glyph
 * shapes matter the plain TTextPainter draws the reference, so their positions need not be known
 * in advance. The last two arguments of DrawText choose the mode: layer 1 replaces the rectangle
 * by text on transparent black with premultiplied colours, and layer 0 draws over what is there,
 * blended by coverage or plainly. Colours are picked so that single channels tell text, glow and
 * background apart.
 */
#include "TextPainter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace lm;

namespace {

const UINT kTopLeft = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;

// Fields follow the byte order of a pixel in memory, blue first. They are unsigned rather than
// bytes, so that a failed check prints numbers instead of characters.
struct Px4 {
    unsigned b, g, r, a;
};

// Holds only for pf32bit bitmaps, because of the step of four bytes, and x and y must lie inside,
// as neither is checked.
Px4 At(TBitmap& bmp, int x, int y)
{
    const auto* p = static_cast<const unsigned char*>(bmp.ScanLine(y)) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A glow painter from the factory, released (not deleted) at the end.
using GlowPainter = std::unique_ptr<TOuterGlowTextPainter, void (*)(TOuterGlowTextPainter*)>;
// The lambda captures nothing and so turns into the plain function pointer that the type asks for.
// The pointer calls Release when it goes out of scope, so a test must not call it as well.
GlowPainter MakeGlowPainter()
{
    return GlowPainter(CreateOuterGlowTextPainter(), [](TOuterGlowTextPainter* p) { p->Release(); });
}

// A pf32bit bitmap of one colour (0xAARRGGBB) with a large bold font.
std::unique_ptr<TBitmap> Surface(int w, int h, unsigned argb, TColor font = clWhite)
{
    std::unique_ptr<TBitmap> b(new TBitmap);
    b->SetPixelFormat(pf32bit);
    b->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        // Writing 0xAARRGGBB as one little-endian number puts the bytes in the order that At
        // reads: 0xFF00FF00 becomes b 0, g 255, r 0, a 255.
        auto* p = static_cast<unsigned*>(b->ScanLine(y));
        for (int x = 0; x < w; ++x)
            p[x] = argb;
    }
    TFont* f = b->GetCanvas()->GetFont();
    f->SetName(L"Tahoma");
    f->SetHeight(-24);
    f->SetStyle(fsBold);
    f->SetColor(font);
    return b;
}

// Starts inside out, so the first hit sets all four sides and a box without hits stays Empty; a
// single pixel has left == right and is not empty.
struct Box {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
    bool Empty() const { return right < left; }
};

// Scans the whole bitmap, so hit must also reject the background outside the drawn rectangle. Both
// ends count: a box from 3 to 5 covers three pixels, where a TRect would end at 6.
Box BoxOf(TBitmap& bmp, const std::function<bool(const Px4&)>& hit)
{
    Box box;
    for (int y = 0; y < bmp.GetHeight(); ++y)
        for (int x = 0; x < bmp.GetWidth(); ++x)
            if (hit(At(bmp, x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Text extent measured by the plain painter.
TRect Measure(TBitmap& bmp, const wchar_t* text)
{
    TRect r(0, 0, 0, 0);
    TTextPainter::GetInstance()->CalcRect(bmp.GetCanvas(), text, &r, kTopLeft);
    return r;
}

} // namespace

TEST(TTextPainter, SharedInstanceSurvivesRelease)
{
    TTextPainter* p = TTextPainter::GetInstance();
    // The instance is shared, so Release must leave it usable; p is used again below to prove
    // that.
    p->Release();
    EXPECT_EQ(p, TTextPainter::GetInstance());
    auto b = Surface(40, 30, 0);
    TRect r(0, 0, 0, 0);
    p->CalcRect(b->GetCanvas(), L"Hi", &r, kTopLeft);
    EXPECT_GT(r.Width(), 0);
}

TEST(TTextPainter, LayerModeReplacesEveryPixelNarrowAndWide)
{
    for (bool onCanvas : {false, true})
        for (bool wide : {false, true}) {
            auto b = Surface(120, 40, 0xFF00FF00, clRed);
            const TRect rect(5, 3, 105, 38);
            if (onCanvas && wide)
                TTextPainter::GetInstance()->DrawText(b->GetCanvas(), L"Wag", &rect, kTopLeft, 1,
                                                      false);
            else if (onCanvas)
                TTextPainter::GetInstance()->DrawText(b->GetCanvas(), "Wag", &rect, kTopLeft, 1,
                                                      false);
            else if (wide)
                TTextPainter::GetInstance()->DrawText(b.get(), L"Wag", &rect, kTopLeft, 1, false);
            else
                TTextPainter::GetInstance()->DrawText(b.get(), "Wag", &rect, kTopLeft, 1, false);
            // The per-pixel checks would also pass on a rectangle with no text at all or on a
            // solid red one; these counts demand both covered and empty pixels among the 100 x 35
            // inside.
            int full = 0, empty = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 120; ++x) {
                    const Px4 p = At(*b, x, y);
                    const bool inside = x >= 5 && x < 105 && y >= 3 && y < 38;
                    if (!inside) {
                        ASSERT_EQ(255u, p.g) << "outside the rectangle " << x << "," << y;
                        continue;
                    }
                    // Red font premultiplied by coverage: red == alpha, no green/blue.
                    ASSERT_EQ(p.a, p.r) << x << "," << y;
                    ASSERT_EQ(0u, p.g);
                    ASSERT_EQ(0u, p.b);
                    full += p.a == 255;
                    empty += p.a == 0;
                }
            EXPECT_GT(full, 30) << "canvas " << onCanvas << " wide " << wide;
            EXPECT_GT(empty, 1000);
        }
}

TEST(TTextPainter, BlendedModeKeepsBackgroundBetweenGlyphs)
{
    for (bool onCanvas : {false, true}) {
        auto b = Surface(120, 40, 0xFFFF0000);  // opaque red, white font
        const TRect rect(0, 0, 120, 40);
        if (onCanvas)
            TTextPainter::GetInstance()->DrawText(b->GetCanvas(), L"Wag", &rect, kTopLeft, 0, true);
        else
            TTextPainter::GetInstance()->DrawText(b.get(), L"Wag", &rect, kTopLeft, 0, true);
        // With coverage c, red is 255c + 255(1 - c) = 255 whatever c is, while green and blue are
        // 255c, about 128 for a half-covered pixel.
        int white = 0, red = 0, mixed = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                const Px4 p = At(*b, x, y);
                // White over red by coverage: red stays, green and blue = coverage.
                ASSERT_EQ(255u, p.r) << x << "," << y;
                ASSERT_EQ(p.g, p.b);
                white += p.g == 255;
                red += p.g == 0;
                mixed += p.g > 0 && p.g < 255;
            }
        EXPECT_GT(white, 30);
        EXPECT_GT(mixed, 10) << "anti-aliased edges mix by coverage";
        EXPECT_GT(red, 3000);
        EXPECT_EQ(0u, At(*b, 119, 39).g);
    }
}

TEST(TTextPainter, PlainModeDrawsTransparentlyAndInvisibleTextChangesNothing)
{
    auto b = Surface(120, 40, 0xFF0000FF);  // blue
    TRect rect(0, 0, 120, 40);
    TTextPainter::GetInstance()->DrawText(b.get(), "Wag", &rect, kTopLeft, 0, false);
    EXPECT_EQ(TRect(0, 0, 120, 40), rect);
    Box glyphs = BoxOf(*b, [](const Px4& p) { return p.r > 0; });
    ASSERT_FALSE(glyphs.Empty());
    EXPECT_EQ(255u, At(*b, 119, 39).b) << "no opaque background box";
    EXPECT_EQ(0u, At(*b, 119, 39).r);

    auto c = Surface(50, 20, 0xFF0000FF);
    const TRect all(0, 0, 50, 20);
    TTextPainter::GetInstance()->DrawText(c.get(), L"   ", &all, kTopLeft, 0, true);
    EXPECT_TRUE(BoxOf(*c, [](const Px4& p) { return p.b != 255 || p.r || p.g; }).Empty());
    TTextPainter::GetInstance()->DrawText(c.get(), L"   ", &all, kTopLeft, 1, true);
    EXPECT_TRUE(BoxOf(*c, [](const Px4& p) { return p.b || p.g || p.r || p.a; }).Empty())
        << "layer mode clears to transparent black";
}

TEST(TextPainterMeasure, CalcRectGrowsByRadiusAndOffset)
{
    auto b = Surface(10, 10, 0);
    const TRect text = Measure(*b, L"Hello");
    ASSERT_GT(text.Width(), 0);
    ASSERT_GT(text.Height(), 0);

    GlowPainter glow = MakeGlowPainter();
    // The margin is twice the radius plus the offset: 2 x 3 + 2 = 8 in width and 2 x 3 + 1 = 7 in
    // height.
    glow->Radius = 3;
    glow->OffsetX = 2;
    glow->OffsetY = 1;
    TRect r(0, 0, 0, 0);
    glow->CalcRect(b->GetCanvas(), L"Hello", &r, kTopLeft);
    EXPECT_EQ(text.Width() + 8, r.Width());
    EXPECT_EQ(text.Height() + 7, r.Height());
    // Starts away from the origin to show that left and top stay put and only right and bottom
    // grow.
    TRect n(10, 20, 10, 20);
    glow->CalcRect(b->GetCanvas(), "Hello", &n, kTopLeft);
    EXPECT_EQ(TRect(10, 20, 10 + text.Width() + 8, 20 + text.Height() + 7), n);

    TRect empty(0, 0, 0, 0);
    glow->CalcRect(b->GetCanvas(), L"", &empty, kTopLeft);
    EXPECT_EQ(0, empty.Width()) << "an empty text gets no margin";

    TRadiateTextPainter radiate;
    radiate.Radius = 3;
    TRect rr(0, 0, 0, 0);
    radiate.CalcRect(b->GetCanvas(), L"Hello", &rr, kTopLeft);
    EXPECT_EQ(text.Width() + 6, rr.Width());
    EXPECT_EQ(text.Height() + 6, rr.Height());
}

TEST(TRadiateTextPainter, RadiusZeroGlowIsTheCoverageInFontColour)
{
    auto ref = Surface(120, 40, 0, clWhite);
    const TRect rect(0, 0, 120, 40);
    // In layer mode the alpha of the reference is the bare coverage, whatever the font colour, so
    // a red glow of radius 0 can be compared with it.
    TTextPainter::GetInstance()->DrawText(ref.get(), L"Wag", &rect, kTopLeft, 1, true);

    auto b = Surface(120, 40, 0, clRed);
    TRadiateTextPainter radiate;
    radiate.DrawText(b.get(), L"Wag", &rect, kTopLeft, 1, true);
    EXPECT_EQ(clRed, b->GetCanvas()->GetFont()->GetColor()) << "font colour given back";
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const Px4 p = At(*b, x, y);
            ASSERT_EQ(At(*ref, x, y).a, p.a) << x << "," << y;
            ASSERT_EQ(p.a, p.r);
            ASSERT_EQ(0u, p.g + p.b);
        }
}

TEST(TRadiateTextPainter, GlowOnlyInFontColourAndSoftwareBlendGivesTwentyFourBits)
{
    auto b = Surface(140, 50, 0xFF000000, clLime);
    const TRect rect(0, 0, 140, 50);
    TRadiateTextPainter radiate;
    radiate.Radius = 3;
    radiate.DrawText(b->GetCanvas(), L"Wag", &rect, kTopLeft, 0, true);
    Box glow = BoxOf(*b, [](const Px4& p) { return p.g > 0; });
    EXPECT_FALSE(glow.Empty());
    EXPECT_TRUE(BoxOf(*b, [](const Px4& p) { return p.r || p.b; }).Empty())
        << "only the glow, in the font colour";
    EXPECT_EQ(pf32bit, b->GetPixelFormat());

    // Without alpha the draw leaves the bitmap in pf24bit, so At, which steps four bytes a pixel,
    // must not be used on b any more.
    radiate.DrawText(b.get(), L"Wag", &rect, kTopLeft, 0, false);
    EXPECT_EQ(pf24bit, b->GetPixelFormat());
}

TEST(TOuterGlowTextPainter, DefaultsAndOwnRelease)
{
    TOuterGlowTextPainter* p = CreateOuterGlowTextPainter();
    EXPECT_EQ(255, p->Opacity);
    EXPECT_EQ(0u, p->Radius);
    EXPECT_EQ(0, p->Spread);
    // TColor keeps red in the lowest byte, so this is red 255, green 255, blue 191, a pale yellow.
    EXPECT_EQ(0xBFFFFF, p->Color);
    EXPECT_EQ(0, p->OffsetX);
    EXPECT_EQ(0, p->OffsetY);
    EXPECT_NE(nullptr, dynamic_cast<OuterGlowFilterFactory*>(p->FilterFactory));
    p->Release();
}

// The text at (left + R, top + R), its glow the same shape shifted by the
// offset and spreading R beyond it: on bitmaps and, for left/top aligned
// text, on canvases alike.
TEST(TOuterGlowTextPainter, OffsetGlowSitsBehindTheText)
{
    const int R = 2, ox = 3, oy = 2;
    std::unique_ptr<TBitmap> drawn[2];
    for (bool onCanvas : {false, true}) {
        auto b = Surface(160, 60, 0xFF000000, clWhite);
        GlowPainter glow = MakeGlowPainter();
        glow->Radius = R;
        glow->OffsetX = ox;
        glow->OffsetY = oy;
        glow->Color = clBlue;
        // An empty rectangle at the wanted corner is grown by CalcRect to hold text, offset and
        // glow, so nothing is clipped at the right or bottom.
        TRect rect(10, 5, 10, 5);
        glow->CalcRect(b->GetCanvas(), L"Wag", &rect, kTopLeft);
        if (onCanvas)
            glow->DrawText(b->GetCanvas(), L"Wag", &rect, kTopLeft, 0, true);
        else
            glow->DrawText(b.get(), L"Wag", &rect, kTopLeft, 0, true);
        EXPECT_EQ(clWhite, b->GetCanvas()->GetFont()->GetColor());

        // The same text alone, where the painter must have put it.
        auto ref = Surface(160, 60, 0, clWhite);
        // The text is set in by the radius on both axes, to (12, 7), leaving room for the glow;
        // the right and bottom sides are merely far enough away.
        const TRect at(10 + R, 5 + R, 160, 60);
        TTextPainter::GetInstance()->DrawText(ref.get(), L"Wag", &at, kTopLeft, 1, true);
        const Box shape = BoxOf(*ref, [](const Px4& p) { return p.a > 0; });
        ASSERT_FALSE(shape.Empty());

        const Box text = BoxOf(*b, [](const Px4& p) { return p.r > 0; });  // glow has no red
        const Box all = BoxOf(*b, [](const Px4& p) { return p.b > 0; });
        EXPECT_EQ(shape.left, text.left) << "canvas " << onCanvas;
        EXPECT_EQ(shape.top, text.top);
        EXPECT_EQ(shape.right, text.right);
        EXPECT_EQ(shape.bottom, text.bottom);
        // The glow's right edge lies 3 + 2 = 5 beyond the text and its bottom 2 + 2 = 4. Its left
        // edge starts 3 - 2 = 1 inside the text and its top is level with it, 2 - 2 = 0, so on
        // those sides the joint box is that of the text.
        EXPECT_EQ(shape.right + ox + R, all.right) << "canvas " << onCanvas;
        EXPECT_EQ(shape.bottom + oy + R, all.bottom);
        EXPECT_EQ(shape.left, all.left);
        EXPECT_EQ(shape.top, all.top);
        drawn[onCanvas] = std::move(b);
    }
    // Not only the same places: the canvas shows the very colours that the
    // bitmap gets, glow shades and text over glow alike.
    int shaded = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x) {
            const Px4 onBitmap = At(*drawn[0], x, y);
            const Px4 onCanvas = At(*drawn[1], x, y);
            ASSERT_EQ(onBitmap.r, onCanvas.r) << x << "," << y;
            ASSERT_EQ(onBitmap.g, onCanvas.g) << x << "," << y;
            ASSERT_EQ(onBitmap.b, onCanvas.b) << x << "," << y;
            // Blue without red that is neither 0 nor full is glow with no text on it, partly
            // faded.
            shaded += onCanvas.r == 0 && onCanvas.b > 0 && onCanvas.b < 255;
        }
    EXPECT_GT(shaded, 20) << "the glow fades out";
}

TEST(TOuterGlowTextPainter, RadiusZeroMovesTheTextRectangleByTheOffset)
{
    const int ox = 7;
    // Right alignment makes the text follow the rectangle's right edge, so a moved edge shows;
    // left-aligned text would hide it.
    const UINT right = DT_RIGHT | DT_TOP | DT_SINGLELINE;
    for (bool onCanvas : {false, true}) {
        auto b = Surface(160, 40, 0xFF000000, clWhite);
        GlowPainter glow = MakeGlowPainter();
        glow->OffsetX = ox;
        const TRect rect(10, 0, 120, 40);
        if (onCanvas)
            glow->DrawText(b->GetCanvas(), "Wag", &rect, right, 0, true);
        else
            glow->DrawText(b.get(), "Wag", &rect, right, 0, true);

        auto ref = Surface(160, 40, 0, clWhite);
        // The right edge is expected at 127 on a canvas and at 113 on a bitmap: the two take the
        // offset in opposite directions.
        const TRect moved(10, 0, 120 + (onCanvas ? ox : -ox), 40);
        TTextPainter::GetInstance()->DrawText(ref.get(), "Wag", &moved, right, 1, true);
        const Box expected = BoxOf(*ref, [](const Px4& p) { return p.a > 0; });
        const Box drawn = BoxOf(*b, [](const Px4& p) { return p.r > 0; });
        EXPECT_EQ(expected.right, drawn.right) << "canvas " << onCanvas;
        EXPECT_EQ(expected.left, drawn.left);
        // White on black has equal channels, while the default glow colour has less blue than red,
        // so a glow would show as a difference.
        EXPECT_TRUE(BoxOf(*b, [](const Px4& p) { return p.r != p.b; }).Empty()) << "no glow";
    }

    // On a canvas a negative offset wider than the rectangle leaves the text
    // rectangle without width, never less: a right-aligned plain text that is
    // not clipped then ends at the rectangle's left edge.
    const UINT unclipped = right | DT_NOCLIP;
    auto b = Surface(160, 40, 0xFF000000, clWhite);
    GlowPainter glow = MakeGlowPainter();
    // 140 - 150 would put the right edge at -10, left of 100, so the text rectangle is held at
    // zero width from 100 to 100, as in none below.
    glow->OffsetX = -150;
    const TRect rect(100, 0, 140, 40);
    glow->DrawText(b->GetCanvas(), "Wag", &rect, unclipped, 0, false);
    auto ref = Surface(160, 40, 0xFF000000, clWhite);
    const TRect none(100, 0, 100, 40);
    TTextPainter::GetInstance()->DrawText(ref->GetCanvas(), "Wag", &none, unclipped, 0, false);
    const Box expected = BoxOf(*ref, [](const Px4& p) { return p.r > 0; });
    const Box drawn = BoxOf(*b, [](const Px4& p) { return p.r > 0; });
    // Two empty boxes would compare equal, so the reference must show text first.
    ASSERT_FALSE(expected.Empty());
    EXPECT_EQ(expected.left, drawn.left);
    EXPECT_EQ(expected.right, drawn.right);
}

TEST(TOuterGlowTextPainter, LayerModeComposesTextOverGlow)
{
    const int R = 2, ox = 2, oy = 1;
    // Alpha off is premultiplied on the way onto a canvas only.
    const struct {
        bool onCanvas, alpha;
    } cases[] = {{false, true}, {true, true}, {true, false}};
    for (const auto& c : cases) {
        const bool onCanvas = c.onCanvas;
        SCOPED_TRACE(c.alpha ? "alpha on" : "alpha off");
        auto b = Surface(160, 60, 0xFF00FF00, clWhite);  // green, must vanish
        GlowPainter glow = MakeGlowPainter();
        glow->Radius = R;
        glow->OffsetX = ox;
        glow->OffsetY = oy;
        glow->Color = clBlue;
        TRect rect(4, 4, 4, 4);
        glow->CalcRect(b->GetCanvas(), L"Wag", &rect, kTopLeft);
        if (onCanvas)
            glow->DrawText(b->GetCanvas(), L"Wag", &rect, kTopLeft, 1, c.alpha);
        else
            glow->DrawText(b.get(), L"Wag", &rect, kTopLeft, 1, c.alpha);
        // On a bitmap the glow layer is made in place at the offset, so the
        // strips left of and above it keep what was there.
        const int x0 = onCanvas ? rect.left : rect.left + ox;
        // With the rectangle at (4, 4), the bitmap is checked from (6, 5) on and the canvas from
        // (4, 4).
        const int y0 = onCanvas ? rect.top : rect.top + oy;
        if (!onCanvas) {
            EXPECT_EQ(255u, At(*b, rect.left, rect.top).g);
        }
        int transparent = 0;
        for (int y = y0; y < rect.bottom; ++y)
            for (int x = x0; x < rect.right; ++x) {
                const Px4 p = At(*b, x, y);
                // White and blue give equal red and green at any mix, so a trace of the green
                // ground would make green the larger.
                ASSERT_EQ(p.r, p.g) << "white text over blue glow, no green left " << x << ","
                                    << y << " canvas " << onCanvas;
                ASSERT_LE(p.r, p.a) << "premultiplied";
                ASSERT_LE(p.b, p.a);
                transparent += p.a == 0;
            }
        EXPECT_GT(transparent, 100);
        // The search covers the whole bitmap, but the green left around the rectangle has no blue
        // and can't count as glow.
        EXPECT_FALSE(BoxOf(*b, [](const Px4& p) { return p.b > 0 && p.r == 0; }).Empty())
            << "some glow shows beside the text";
        EXPECT_EQ(255u, At(*b, 159, 59).g) << "outside the rectangle untouched";
    }
}
