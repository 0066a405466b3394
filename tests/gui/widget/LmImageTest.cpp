// The image control painted by a real parent window, by alpha settings; its
// auto size; and its drawing into a parent's bitmap.

#include "HostFixtures.h"
#include "LmImage.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace {

// Bgra lists blue first, so the red below has its 255 in the third place.
const Bgra kGrey = {0x40, 0x40, 0x40, 255};
const Bgra kRed = {0, 0, 255, 255};

// Paints itself grey under its windowless children.
class GreyPanel : public TCustomControl {
public:
    explicit GreyPanel(TComponent* owner) : TCustomControl(owner) {}
    void Paint() override
    {
        // The three channels are equal, so the colour matches kGrey whatever the byte order.
        GetCanvas()->GetBrush()->SetColor(0x404040);
        GetCanvas()->FillRect(TRect(0, 0, GetWidth(), GetHeight()));
    }
};

struct LmImageTest : HostFixture {
    void SetUp() override
    {
        HostFixture::SetUp();
        panel = new GreyPanel(form.get());
        panel->SetBounds(0, 0, 40, 40);
        panel->SetParent(form.get());
        image = new LmImage(form.get());
        image->SetBounds(0, 0, 4, 4);
        // The image hangs on the panel, not on the form, so that painting the panel also paints
        // the image over the grey.
        image->SetParent(panel);
    }
    // What the parent window shows.
    std::unique_ptr<TBitmap> Shot()
    {
        // Starts as zero bytes, so grey in the shot can only come from the panel's own Paint.
        auto bmp = MakeBitmap(40, 40, pf32bit, Bgra{0, 0, 0, 0});
        panel->PaintTo(bmp->GetCanvas(), 0, 0);
        return bmp;
    }
    // A 2 x 2 picture, red, its bottom-right pixel without alpha.
    void LoadPicture(TPixelFormat format, int size = 2)
    {
        auto pic = MakeBitmap(size, size, format, kRed);
        // A 24-bit picture has no alpha to clear, so its last pixel stays red. The zeroed pixel
        // has no colour either, which keeps it valid as premultiplied data.
        if (format == pf32bit)
            SetPixel32(pic.get(), size - 1, size - 1, Bgra{0, 0, 0, 0});
        image->GetPicture()->SetBitmap(pic.get());
    }
    GreyPanel* panel = nullptr;
    LmImage* image = nullptr;
};

} // namespace

TEST_F(LmImageTest, StretchedUnlessA32BitPictureWithItsAlphaChannel)
{
    struct Case {
        TPixelFormat format;
        bool alphaChannel;
        Bgra at33;  // stretched: the picture's last pixel; else the parent
    } cases[] = {{pf24bit, true, kRed}, {pf32bit, false, Bgra{0, 0, 0, 0}},
                 {pf32bit, true, kGrey}};
    // The control is 4 x 4 and the picture 2 x 2. Stretched, picture pixel (1, 1) covers (2, 2) to
    // (3, 3); unstretched, the picture ends at (1, 1) and (3, 3) shows the panel. Pixel (6, 6) is
    // outside the control in every case.
    for (const Case& c : cases) {
        LoadPicture(c.format);
        image->SetAlphaChannel(c.alphaChannel);
        auto shot = Shot();
        EXPECT_TRUE(SameColour(PixelAt(shot.get(), 0, 0), kRed)) << c.format << c.alphaChannel;
        EXPECT_TRUE(SameColour(PixelAt(shot.get(), 3, 3), c.at33)) << c.format << c.alphaChannel;
        EXPECT_TRUE(SameColour(PixelAt(shot.get(), 6, 6), kGrey));
    }
}

TEST_F(LmImageTest, ConstantOpacityOnlyWithAlphaBlend)
{
    LoadPicture(pf32bit);
    image->SetAlphaValue(128);
    for (lm::LmAlphaFormat f : {lm::lafPremultiplied, lm::lafDefined, lm::lafIgnored}) {
        image->SetAlphaFormat(f);
        auto shot = Shot();
        const Bgra p = PixelAt(shot.get(), 0, 0);
        // Opacity 128 of 255 is about half: red gives 128, and the grey 64 behind it adds about
        // 32, so red is near 160 while green keeps only the 32. The tolerance of 4 allows for
        // rounding.
        EXPECT_NEAR(p.r, 128 + 32, 4) << f;
        EXPECT_NEAR(p.g, 32, 4) << f;
        // The pixel without alpha lets the panel through in all three formats, lafIgnored
        // included.
        EXPECT_TRUE(SameColour(PixelAt(shot.get(), 1, 1), kGrey)) << f;
    }
    // AlphaValue is still 128 here, but it no longer counts, so red comes out at full strength.
    image->SetAlphaBlend(false);
    auto shot = Shot();
    EXPECT_TRUE(SameColour(PixelAt(shot.get(), 0, 0), kRed));
    // The per-pixel alpha still counts.
    EXPECT_TRUE(SameColour(PixelAt(shot.get(), 1, 1), kGrey));
}

TEST_F(LmImageTest, APictureLargerThanTheControlIsCut)
{
    auto pic = MakeBitmap(8, 8, pf32bit, kRed);
    image->GetPicture()->SetBitmap(pic.get());
    auto shot = Shot();
    // Column and row 3 are the last inside the control. The two grey points lie within the 8 x 8
    // picture but outside the control, the second one only horizontally.
    EXPECT_TRUE(SameColour(PixelAt(shot.get(), 3, 3), kRed));
    EXPECT_TRUE(SameColour(PixelAt(shot.get(), 4, 4), kGrey));
    EXPECT_TRUE(SameColour(PixelAt(shot.get(), 6, 1), kGrey));
}

TEST_F(LmImageTest, AlphaValueWithoutAlphaBlendNeitherRepaintsNorResizes)
{
    LoadPicture(pf32bit, 6);
    image->SetAutoSize(true);
    image->SetAlphaBlend(false);
    image->SetBounds(0, 0, 3, 3);
    // While auto size is on, a request for 3 x 3 is turned back into the picture's 6.
    EXPECT_EQ(image->GetWidth(), 6);
    image->SetAutoSize(false);
    image->SetBounds(0, 0, 3, 3);
    image->SetAutoSize(true);
    HWND w = panel->GetHandle();
    // Validating empties the window's update region, so a later NeedsPaint reports only what was
    // invalidated after this point.
    ValidateRect(w, nullptr);
    image->SetAutoSize(false);
    image->SetBounds(0, 0, 3, 3);
    image->SetAutoSize(true);
    // (SetAutoSize adjusted the size again; start from a clean window.)
    ValidateRect(w, nullptr);
    image->SetAlphaBlend(false);
    image->SetAlphaValue(10);
    EXPECT_FALSE(NeedsPaint(w));
    // Turning the blend on changes how the picture looks, so it has to invalidate, although
    // AlphaValue was already set before.
    image->SetAlphaBlend(true);
    EXPECT_TRUE(NeedsPaint(w));
    // Cleared again, or the repaint asked for by SetAlphaBlend would hide whether SetAlphaValue
    // asks for one itself.
    ValidateRect(w, nullptr);
    image->SetAlphaValue(20);
    EXPECT_TRUE(NeedsPaint(w));
}

TEST_F(LmImageTest, AutoSizeTakesTheLoadedPictureButNotAnEmptyOne)
{
    image->SetAutoSize(true);
    LoadPicture(pf32bit, 5);
    EXPECT_EQ(image->GetWidth(), 5);
    EXPECT_EQ(image->GetHeight(), 5);
    // An emptied picture has no size to take over, so the control keeps 5 instead of shrinking to
    // nothing.
    image->GetPicture()->Assign(nullptr);
    EXPECT_EQ(image->GetWidth(), 5);
    image->SetAutoSize(false);
    auto wide = MakeBitmap(9, 2, pf32bit, kRed);
    // With auto size off, the 9 x 2 picture must not change the width.
    image->GetPicture()->SetBitmap(wide.get());
    EXPECT_EQ(image->GetWidth(), 5);
}

TEST_F(LmImageTest, IntoAParentBitmapAtFullOpacityWhateverTheSettings)
{
    LoadPicture(pf32bit);
    // An opacity of 50 would show as a mix of red and grey if PaintToParent used it; the test
    // wants pure red.
    image->SetAlphaValue(50);
    image->SetBounds(3, 2, 4, 4);
    auto target = MakeBitmap(10, 10, pf32bit, kGrey);
    image->PaintToParent(target.get(), false);
    // The control's place is the offset into the bitmap: picture pixel (0, 0) lands on (3, 2) and
    // the one without alpha on (4, 3), where the grey stays. Pixel (2, 2) is just left of the
    // control.
    EXPECT_TRUE(SameColour(PixelAt(target.get(), 3, 2), kRed));
    EXPECT_TRUE(SameColour(PixelAt(target.get(), 4, 3), kGrey));
    EXPECT_TRUE(SameColour(PixelAt(target.get(), 2, 2), kGrey));

    auto copy = MakeBitmap(4, 4, pf32bit, kGrey);
    // PaintToBitmap draws at the bitmap's own corner and ignores the control's place at (3, 2).
    image->PaintToBitmap(copy.get());
    EXPECT_EQ(copy->GetWidth(), 4);
    EXPECT_TRUE(SameColour(PixelAt(copy.get(), 0, 0), kRed));
    // Here the picture's alpha replaces that of the target, where PaintToParent let the grey show
    // through. Pixel (3, 3) is past the 2 x 2 picture and keeps its grey.
    EXPECT_EQ(PixelAt(copy.get(), 1, 1).a, 0);
    EXPECT_TRUE(SameColour(PixelAt(copy.get(), 3, 3), kGrey));
}
