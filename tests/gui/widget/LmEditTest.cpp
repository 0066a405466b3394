// The edit box copied into a parent's bitmap: only where it overlaps the
// bitmap and the parent's clip, always opaque, and never when hidden and
// forced.

#include "HostFixtures.h"
#include "LmEdit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace {

// Alpha 0 tells an untouched pixel from a copied one, because the copy is expected to leave alpha
// 255.
const Bgra kMark = {1, 2, 3, 0};

struct LmEditTest : HostFixture {
    void SetUp() override
    {
        HostFixture::SetUp();
        edit = new LmEdit(form.get());
        edit->SetParent(form.get());
        // The left edge at -5 puts five of the 30 columns off the bitmap, so the part that can be
        // copied is x 0 to 24 and y 10 to 29.
        edit->SetBounds(-5, 10, 30, 20);
        edit->SetText(L"Wg");
    }
    // Compares alpha as well as colour, so a write that changes nothing but the alpha byte still
    // counts as a touch.
    static bool Untouched(TBitmap* b, int x, int y)
    {
        const Bgra p = PixelAt(b, x, y);
        return p.b == kMark.b && p.g == kMark.g && p.r == kMark.r && p.a == kMark.a;
    }
    LmEdit* edit = nullptr;
};

} // namespace

TEST_F(LmEditTest, CopiedOpaqueOnlyWhereItOverlapsTheBitmapAndTheClip)
{
    auto target = MakeBitmap(40, 40, pf32bit, kMark);
    edit->PaintToParent(target.get(), true, false);
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x < 25 && y >= 10 && y < 30;
            if (!inside) {
                EXPECT_TRUE(Untouched(target.get(), x, y)) << x << "," << y;
                continue;
            }
            const Bgra p = PixelAt(target.get(), x, y);
            EXPECT_EQ(p.a, 255) << x << "," << y;
            // Near-black pixels stand for the text. Without this count a copy of just the opaque
            // background would pass.
            dark += p.r < 100 && p.g < 100 && p.b < 100;
        }
    EXPECT_GT(dark, 5);

    // With a clip on the parent's canvas, and the canvas state kept.
    target = MakeBitmap(40, 40, pf32bit, kMark);
    HDC dc = target->GetCanvas()->GetHandle();
    HRGN clip = CreateRectRgn(0, 0, 40, 15);
    SelectClipRgn(dc, clip);
    // SelectClipRgn works on a copy of the region, so the handle can be deleted while the clip
    // stays in force.
    DeleteObject(clip);
    edit->PaintToParent(target.get(), true, false);
    // Row 12 lies in both the edit and the clip. Row 20 is inside the edit but below the clip's
    // last row, 14.
    EXPECT_EQ(PixelAt(target.get(), 3, 12).a, 255);
    EXPECT_TRUE(Untouched(target.get(), 3, 20));
    RECT box;
    // The call must leave the canvas as it found it: the clip is still one rectangle ending at 15
    // and the viewport origin is back at zero. An origin left shifted would displace whatever the
    // parent draws next.
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.bottom, 15);
    POINT org;
    GetViewportOrgEx(dc, &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(org.y, 0);
}

TEST_F(LmEditTest, NothingWithoutThePaintFlagOrWhenHiddenAndForced)
{
    struct Case {
        // A hidden edit is skipped when force is set and copied when it is not; a visible one is
        // copied even with force. Without paint nothing is copied.
        bool visible, paint, force, painted;
    } cases[] = {{true, false, false, false}, {false, true, true, false},
                 {true, true, true, true},    {false, true, false, true}};
    for (const Case& c : cases) {
        edit->SetVisible(c.visible);
        auto target = MakeBitmap(40, 40, pf32bit, kMark);
        edit->PaintToParent(target.get(), c.paint, c.force);
        EXPECT_EQ(!Untouched(target.get(), 5, 15), c.painted)
            << c.visible << c.paint << c.force;
    }
}
