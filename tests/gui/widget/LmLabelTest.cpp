// The glow label: its radiation values and the label's size, drawing
// enabled and disabled, the layout of the text rectangle, empty captions
// and accelerator characters.

#include "HostFixtures.h"
#include "LmLabel.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace {

// Counts the size adjustments asked of it.
class CountingLabel : public LmLabel {
public:
    explicit CountingLabel(TComponent* owner) : LmLabel(owner) {}
    // Counts each request, even one that leaves the size as it was. Tests reset the counter just
    // before the step they look at, because the setup also causes adjustments.
    void AdjustBounds() override
    {
        ++m_nAdjusts;
        LmLabel::AdjustBounds();
    }
    int m_nAdjusts = 0;
};

struct LmLabelTest : HostFixture {
    void SetUp() override
    {
        HostFixture::SetUp();
        label = new CountingLabel(form.get());
        label->SetParent(form.get());
        label->GetFont()->SetName(L"Tahoma");
        // A negative height gives the character height in pixels, without the internal leading.
        label->GetFont()->SetHeight(-14);
        label->SetCaption(L"Glow");
    }
    // The extent the system gives the caption in the label's font.
    SIZE PlainExtent(const wchar_t* text, UINT format)
    {
        TBitmap b;
        b.SetSize(1, 1);
        b.GetCanvas()->SetFont(label->GetFont());
        // DT_CALCRECT draws nothing and only grows the rectangle. As it starts at zero, its right
        // and bottom are the width and height.
        RECT r = {0, 0, 0, 0};
        ::DrawTextW(b.GetCanvas()->GetHandle(), text, -1, &r, format | DT_CALCRECT);
        return SIZE{r.right, r.bottom};
    }
    TRect Measured(const wchar_t* caption, UINT format)
    {
        // The caption stays changed after the call, so a later measurement has to set its own.
        label->SetCaption(caption);
        TBitmap b;
        // One pixel is enough: the bitmap only gives the canvas something to measure on.
        b.SetSize(1, 1);
        TRect r(0, 0, 0, 0);
        label->MeasureText(b.GetCanvas(), r, format);
        return r;
    }
    CountingLabel* label = nullptr;
};

} // namespace

TEST_F(LmLabelTest, WithoutGlowItMeasuresLikeTheText)
{
    const SIZE plain = PlainExtent(L"Glow", DT_EXPANDTABS);
    EXPECT_EQ(label->GetWidth(), plain.cx);
    EXPECT_EQ(label->GetHeight(), plain.cy);
}

TEST_F(LmLabelTest, RadiationResizesAnAutoSizedLabelButNotWhileItIsRead)
{
    const int w = label->GetWidth(), h = label->GetHeight();
    label->GetRadiation()->SetRadius(4);
    // The radius is added on both sides: 4 makes the label 8 wider and 8 higher.
    EXPECT_EQ(label->GetWidth(), w + 8);
    EXPECT_EQ(label->GetHeight(), h + 8);

    // While reading, a new radius is stored without resizing. EndReading then catches up, and
    // radius 6 gives w + 12.
    label->BeginReading();
    label->GetRadiation()->SetRadius(6);
    EXPECT_EQ(label->GetWidth(), w + 8);
    label->EndReading();
    EXPECT_EQ(label->GetWidth(), w + 12);

    // The same value again changes nothing; a new one asks for a new size.
    label->m_nAdjusts = 0;
    label->GetRadiation()->SetColor(label->GetRadiation()->GetColor());
    EXPECT_EQ(label->m_nAdjusts, 0);
    // A colour cannot change the size, yet any changed value goes through the same adjustment.
    label->GetRadiation()->SetColor(0x00FF00);
    EXPECT_EQ(label->m_nAdjusts, 1);

    // Copying takes every value at once, with one adjustment.
    LmLabel other(nullptr);
    // All six values differ from those of the label, so a value left out of the copy would show
    // below.
    other.GetRadiation()->SetOpacity(100);
    other.GetRadiation()->SetRadius(2);
    other.GetRadiation()->SetSpread(7);
    other.GetRadiation()->SetColor(0x123456);
    other.GetRadiation()->SetX(3);
    other.GetRadiation()->SetY(-1);
    label->m_nAdjusts = 0;
    label->SetRadiation(other.GetRadiation());
    // Six values change but the size is adjusted once. Copying through the single setters would
    // count up to six.
    EXPECT_EQ(label->m_nAdjusts, 1);
    LmRadiation* r = label->GetRadiation();
    EXPECT_EQ(r->GetOpacity(), 100);
    EXPECT_EQ(r->GetRadius(), 2u);
    EXPECT_EQ(r->GetSpread(), 7);
    EXPECT_EQ(r->GetColor(), 0x123456);
    EXPECT_EQ(r->GetX(), 3);
    EXPECT_EQ(r->GetY(), -1);
    // Only the values are taken over; the label keeps its own radiation object and does not share
    // the one of the other label.
    EXPECT_NE(r, other.GetRadiation());
}

TEST_F(LmLabelTest, DisabledLabelDrawsGreyTextWithoutGlow)
{
    label->GetRadiation()->SetRadius(3);
    label->GetRadiation()->SetColor(0x00FF00);
    label->GetFont()->SetColor(clBlack);
    label->SetTransparent(true);
    // Returns the green pixels and hands the grey ones back through the reference, which it resets
    // on each call. White, black and pure grey have equal green and red, so they never count as
    // green. The grey limits leave out black text and the white background.
    auto countGreen = [](TBitmap* b, int& grey) {
        int green = 0;
        grey = 0;
        for (int y = 0; y < b->GetHeight(); ++y)
            for (int x = 0; x < b->GetWidth(); ++x) {
                const Bgra p = PixelAt(b, x, y);
                green += p.g > p.r + 60;
                grey += p.r == p.g && p.g == p.b && p.r > 60 && p.r < 200;
            }
        return green;
    };
    int grey = 0;
    auto on = MakeBitmap(1, 1, pf32bit, Bgra{255, 255, 255, 255});
    auto enabled = MakeBitmap(label->GetWidth(), label->GetHeight(), pf32bit,
                              Bgra{255, 255, 255, 255});
    label->PaintToBitmap(enabled.get());
    EXPECT_GT(countGreen(enabled.get(), grey), 10);

    label->SetEnabled(false);
    auto disabled = MakeBitmap(label->GetWidth(), label->GetHeight(), pf32bit,
                               Bgra{255, 255, 255, 255});
    label->PaintToBitmap(disabled.get());
    // This call also refills grey for the disabled bitmap, so it must come before the check of
    // grey below.
    EXPECT_EQ(countGreen(disabled.get(), grey), 0);
    EXPECT_GT(grey, 5);
}

TEST_F(LmLabelTest, LayoutMovesTheTextRectangle)
{
    // With auto size on, the label would replace the heights set below by its own.
    label->SetAutoSize(false);
    label->SetBounds(20, 10, 80, 16);
    TBitmap b;
    b.SetSize(1, 1);
    TRect m(0, 0, 0, 0);
    label->MeasureText(b.GetCanvas(), m, label->TextFlags());
    const int textHeight = m.bottom - m.top;
    // Top is where the text rectangle must start for a label at y 10. If the text were 17 high,
    // tlBottom in 16 would give 10 - 1 = 9, and tlCenter in 5 would give 10 - 6 = 4: text higher
    // than the label starts above it.
    struct Case {
        TTextLayout layout;
        int height;
        int top;
    } cases[] = {{tlTop, 16, 10},
                 {tlBottom, 16, 10 + 16 - textHeight},
                 {tlCenter, 16, 10 + (16 - textHeight) / 2},
                 {tlCenter, 5, 10 + (5 - textHeight) / 2}};
    for (const Case& c : cases) {
        label->SetLayout(c.layout);
        label->SetBounds(20, 10, 80, c.height);
        TRect r = label->GetBoundsRect();
        label->ApplyLayout(b.GetCanvas(), r, label->TextFlags());
        // The rectangle is moved, not cut: it keeps the full height of the label, and its left and
        // right stay at 20 and 100.
        EXPECT_EQ(r, TRect(20, c.top, 100, c.top + c.height)) << c.layout << " " << c.height;
    }
}

TEST_F(LmLabelTest, EmptyCaptionLeavesTheBitmapAlone)
{
    label->SetCaption(L"");
    // Four different channel values make any write visible, a pure alpha change included.
    auto b = MakeBitmap(3, 3, pf32bit, Bgra{1, 2, 3, 4});
    label->PaintToBitmap(b.get());
    label->PaintToParent(b.get(), true);
    EXPECT_EQ(b->GetWidth(), 3);
    const Bgra p = PixelAt(b.get(), 1, 1);
    EXPECT_EQ(p.r, 3);
    EXPECT_EQ(p.a, 4);
}

TEST_F(LmLabelTest, AmpersandsAreAcceleratorPrefixes)
{
    // A doubled ampersand is measured as one literal character. DT_NOPREFIX makes the reference
    // text count its ampersand as it stands.
    const int doubled = Measured(L"A&&B", 0).right;
    EXPECT_EQ(doubled, PlainExtent(L"A&B", DT_NOPREFIX).cx);
    // A single ampersand marks the next letter and takes no width of its own.
    const int single = Measured(L"A&B", 0).right;
    EXPECT_EQ(single, PlainExtent(L"AB", DT_NOPREFIX).cx);
    label->SetShowAccelChar(false);
    // With format 0 the width does not depend on ShowAccelChar: the ampersand is still left out.
    EXPECT_EQ(Measured(L"A&B", 0).right, single);
}

TEST_F(LmLabelTest, IntoAParentBitmapAtItsOwnPlace)
{
    label->SetAutoSize(false);
    label->SetBounds(20, 10, 60, 20);
    label->GetFont()->SetColor(clBlack);
    label->SetTransparent(true);
    auto target = MakeBitmap(100, 50, pf32bit, Bgra{255, 255, 255, 255});
    label->PaintToParent(target.get(), false);
    int inside = 0, outside = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool dark = PixelAt(target.get(), x, y).r < 128;
            // The label covers x 20 to 79 and y 10 to 29. Text drawn at the bitmap's corner
            // instead would show up as dark pixels outside.
            if (x >= 20 && x < 80 && y >= 10 && y < 30)
                inside += dark;
            else
                outside += dark;
        }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(target->GetWidth(), 100);
}

TEST_F(LmLabelTest, OnAWindowTheParentsPaintDrawsTheGlowText)
{
    label->SetAutoSize(false);
    label->SetBounds(20, 10, 60, 40);
    // The label is 40 high, much more than one line of text needs, so text at the bottom leaves
    // the upper half free.
    label->SetLayout(tlBottom);
    label->SetTransparent(false);
    label->SetColor(clWhite);
    label->GetFont()->SetColor(clBlack);
    label->GetRadiation()->SetRadius(2);
    label->GetRadiation()->SetColor(0x00FF00);
    // Differs from the label's white, so the edges of the label can be found in the shot.
    form->SetColor(0x404040);
    auto shot = MakeBitmap(300, 200, pf32bit, Bgra{0, 0, 0, 0});
    form->PaintTo(shot->GetCanvas(), 0, 0);
    // Background inside the label, the form's colour outside it.
    EXPECT_TRUE(SameColour(PixelAt(shot.get(), 21, 11), Bgra{255, 255, 255, 255}));
    // The label ends at x 79, so 19 and 81 lie just beside it.
    EXPECT_TRUE(SameColour(PixelAt(shot.get(), 19, 11), Bgra{0x40, 0x40, 0x40, 255}));
    EXPECT_TRUE(SameColour(PixelAt(shot.get(), 81, 45), Bgra{0x40, 0x40, 0x40, 255}));
    // Text and glow sit at the bottom of the label.
    int darkTop = 0, darkBottom = 0, green = 0;
    for (int y = 10; y < 50; ++y)
        for (int x = 20; x < 80; ++x) {
            const Bgra p = PixelAt(shot.get(), x, y);
            // The form's grey, 0x40, would also pass as dark. The loop therefore stays inside the
            // label, and darkTop is zero only if the white background covers the whole upper half.
            const bool dark = p.r < 100 && p.g < 100 && p.b < 100;
            (y < 30 ? darkTop : darkBottom) += dark;
            green += p.g > p.r + 60;
        }
    EXPECT_EQ(darkTop, 0);
    EXPECT_GT(darkBottom, 10);
    EXPECT_GT(green, 5);
}
