/*
 * Checks bitmaps, canvases, fonts and colours against GDI itself: pixels written to memory are
 * read back through a device context, and drawing is read back from the scan lines. A bitmap's
 * canvas draws straight into the bitmap's rows, and sizing fills new area with the brush colour of
 * that moment, which is why the brush is often set before SetSize. Changes are reported through
 * OnChange, which several tests count. Px and SetPx take red as the high colour byte, whereas a
 * COLORREF has it lowest. Each test builds its own objects and shares nothing with the others.
 */
#include "Graphics.h"

#include "PixelUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using nvtest::Px;
using nvtest::SetPx;

// GDI's own view of a pixel, as COLORREF.
COLORREF GdiPx(TBitmap& bmp, int x, int y)
{
    // Goes through the canvas's device context, so what Px writes as 0x112233 comes back as
    // 0x332211, which is RGB(0x11, 0x22, 0x33).
    return GetPixel(bmp.GetCanvas()->GetHandle(), x, y);
}

} // namespace

TEST(TBitmap, ScanLineRowZeroIsTheTopRowAsGdiSeesIt)
{
    for (TPixelFormat pf : {pf24bit, pf32bit}) {
        TBitmap bmp;
        bmp.SetPixelFormat(pf);
        bmp.SetSize(5, 3);
        EXPECT_EQ(pf, bmp.GetPixelFormat());
        EXPECT_EQ(5, bmp.GetWidth());
        EXPECT_EQ(3, bmp.GetHeight());
        // The top right corner of a 5 x 3 image. Were the rows upside down, GDI would find this
        // pixel in row 2.
        SetPx(bmp, 4, 0, 0x00112233);
        EXPECT_EQ(RGB(0x11, 0x22, 0x33), GdiPx(bmp, 4, 0));
        // GDI writes through the canvas land in the scan lines.
        bmp.GetCanvas()->GetBrush()->SetColor(RGB(1, 2, 3));
        // Right and bottom are exclusive, so this fills row 2 alone, in all five columns, and row
        // 1 must stay as it was.
        bmp.GetCanvas()->FillRect(TRect(0, 2, 5, 3));
        // The mask drops the fourth byte, which a GDI fill does not set to anything useful in a
        // 32-bit image.
        EXPECT_EQ(0x010203u, Px(bmp, 0, 2) & 0xFFFFFF);
        EXPECT_EQ(0x010203u, Px(bmp, 4, 2) & 0xFFFFFF);
        EXPECT_NE(0x010203u, Px(bmp, 0, 1) & 0xFFFFFF);
        // Rows are DWORD aligned.
        auto* r0 = static_cast<unsigned char*>(bmp.ScanLine(0));
        auto* r1 = static_cast<unsigned char*>(bmp.ScanLine(1));
        // Five pixels take 15 bytes at 24 bits, rounded up to 16, and exactly 20 at 32 bits. The
        // positive difference also shows that row 1 lies behind row 0 in memory.
        EXPECT_EQ(pf == pf24bit ? 16 : 20, r1 - r0);
        // With a height of 3 the valid rows are 0 to 2. One step past either end throws.
        EXPECT_THROW(bmp.ScanLine(3), EInvalidGraphicOperation);
        EXPECT_THROW(bmp.ScanLine(-1), EInvalidGraphicOperation);
    }
}

TEST(TBitmap, PixelFormatConversionKeepsColours)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf32bit);
    bmp.SetSize(3, 2);
    SetPx(bmp, 2, 1, 0x80A0B0C0);
    // The conversion happens in place, on a bitmap that already has pixels, and must keep both
    // size and colours.
    bmp.SetPixelFormat(pf24bit);
    EXPECT_EQ(3, bmp.BytesPerPixel());
    EXPECT_EQ(0xA0B0C0u, Px(bmp, 2, 1));
    bmp.SetPixelFormat(pf32bit);
    EXPECT_EQ(0x00A0B0C0u, Px(bmp, 2, 1));  // the alpha channel was lost at 24 bits
    EXPECT_EQ(3, bmp.GetWidth());
    EXPECT_EQ(2, bmp.GetHeight());
}

TEST(TBitmap, ResizeKeepsTopLeftAndFillsWithBrushColour)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf32bit);
    // Must come before SetSize, which is when the new pixels get their colour.
    bmp.GetCanvas()->GetBrush()->SetColor(clBlack);
    bmp.SetSize(2, 2);
    EXPECT_EQ(0u, Px(bmp, 1, 1));
    SetPx(bmp, 1, 1, 0xFF445566);
    bmp.GetCanvas()->GetBrush()->SetColor(RGB(9, 8, 7));
    // Growing from 2 x 2 to 4 x 3 keeps the old square, including its alpha byte, and paints only
    // the new part with the current brush.
    bmp.SetSize(4, 3);
    EXPECT_EQ(0xFF445566u, Px(bmp, 1, 1));
    // Filled pixels have an alpha of 0, unlike the kept pixel with its 0xFF.
    EXPECT_EQ(0x00090807u, Px(bmp, 3, 2));
    // One side of 0 is enough to empty the bitmap: the height is still 3 when the handle goes.
    bmp.SetWidth(0);
    EXPECT_TRUE(bmp.GetEmpty());
    EXPECT_EQ(nullptr, bmp.GetHandle());
}

TEST(TBitmap, SetHandleTakesOwnershipAndTurnsBottomUpRowsAround)
{
    // A bottom-up 32-bit DIB section, as GDI+ hands them out.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 2;
    // A positive height means bottom-up: the first row in memory is the lowest one of the image.
    bi.bmiHeader.biHeight = 2;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, h);
    unsigned* px = static_cast<unsigned*>(bits);
    px[0] = 0x11000001;  // bottom-left in memory order
    // The image is 2 pixels wide, so index 2 starts the second row in memory.
    px[2] = 0x22000002;  // top-left
    TBitmap bmp;
    int changes = 0;
    bmp.OnChange = [&](TObject*) { ++changes; };
    // From here on h must not be deleted by the test, and bits must not be used, since the memory
    // goes with the handle.
    bmp.SetHandle(h);
    EXPECT_EQ(1, changes);
    EXPECT_EQ(pf32bit, bmp.GetPixelFormat());
    EXPECT_EQ(0x22000002u, Px(bmp, 0, 0));
    EXPECT_EQ(0x11000001u, Px(bmp, 0, 1));
    EXPECT_EQ(0, GetObjectType(h)) << "the given handle belongs to the bitmap and is gone";

    // A device-dependent bitmap becomes a pfDevice image with its pixels.
    HDC screen = GetDC(nullptr);
    // Made from the screen's context because a fresh memory context holds a monochrome bitmap, and
    // a bitmap compatible with that would have no colours.
    HBITMAP ddb = CreateCompatibleBitmap(screen, 3, 2);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, ddb);
    SetPixel(mem, 2, 1, RGB(200, 100, 50));
    // A bitmap can be selected into only one context at a time, so it is taken out before it is
    // handed over.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    bmp.SetHandle(ddb);
    EXPECT_EQ(pfDevice, bmp.GetPixelFormat());
    EXPECT_EQ(3, bmp.GetWidth());
    // 200, 100 and 50 are C8, 64 and 32 in hexadecimal.
    EXPECT_EQ(0xC86432u, Px(bmp, 2, 1) & 0xFFFFFF);
    bmp.SetHandle(nullptr);
    EXPECT_TRUE(bmp.GetEmpty());
}

TEST(TBitmap, AssignCopiesPixelsAndNullEmpties)
{
    TBitmap a, b;
    a.SetPixelFormat(pf32bit);
    a.SetSize(3, 3);
    SetPx(a, 2, 2, 0x7F010203);
    b.Assign(&a);
    EXPECT_EQ(pf32bit, b.GetPixelFormat());
    EXPECT_EQ(3, b.GetWidth());
    EXPECT_EQ(0x7F010203u, Px(b, 2, 2));
    SetPx(a, 2, 2, 0);
    EXPECT_EQ(0x7F010203u, Px(b, 2, 2)) << "a copy, not a shared image";
    b.Assign(nullptr);
    EXPECT_TRUE(b.GetEmpty());
    TFont font;
    EXPECT_THROW(b.Assign(&font), EConvertError);
}

TEST(TBitmap, OnChangeFollowsSizeFormatAndCanvasDrawing)
{
    TBitmap bmp;
    int changes = 0;
    bmp.OnChange = [&](TObject* sender) {
        EXPECT_EQ(&bmp, sender);
        ++changes;
    };
    bmp.SetSize(2, 2);
    EXPECT_EQ(1, changes);
    // Setting the size it already has is no change and must stay silent.
    bmp.SetSize(2, 2);
    EXPECT_EQ(1, changes);
    bmp.SetPixelFormat(pf32bit);
    EXPECT_EQ(2, changes);
    // The canvas tells its bitmap about drawing, so one fill makes one more event.
    bmp.GetCanvas()->FillRect(TRect(0, 0, 1, 1));
    EXPECT_EQ(3, changes);
}

TEST(TCanvas, CopyRectUsesCopyModeAndKeepsAlphaOfThirtyTwoBitPixels)
{
    TBitmap src, dst;
    for (TBitmap* b : {&src, &dst}) {
        b->SetPixelFormat(pf32bit);
        // Set ahead of SetSize so that both images start out as all zeros.
        b->GetCanvas()->GetBrush()->SetColor(clBlack);
        b->SetSize(4, 4);
    }
    SetPx(src, 1, 1, 0x80402010);
    EXPECT_EQ(cmSrcCopy, dst.GetCanvas()->GetCopyMode());
    // Both rectangles are 2 x 2, so nothing is scaled and source pixel 1,1 lands at 3,3. A plain
    // copy moves all 32 bits, and the 0x80 in the top byte comes along.
    dst.GetCanvas()->CopyRect(TRect(2, 2, 4, 4), src.GetCanvas(), TRect(0, 0, 2, 2));
    EXPECT_EQ(0x80402010u, Px(dst, 3, 3));
    EXPECT_EQ(0u, Px(dst, 2, 2));

    // This mode paints white whatever the source holds, so the result shows that CopyRect really
    // uses the mode that was set.
    dst.GetCanvas()->SetCopyMode(cmWhiteness);
    dst.GetCanvas()->CopyRect(TRect(0, 0, 1, 1), src.GetCanvas(), TRect(0, 0, 1, 1));
    EXPECT_EQ(0xFFFFFFu, Px(dst, 0, 0) & 0xFFFFFF);
}

TEST(TCanvas, DrawAndStretchDraw)
{
    TBitmap src, dst;
    src.SetPixelFormat(pf24bit);
    src.SetSize(2, 1);
    SetPx(src, 0, 0, 0x0000FF);
    SetPx(src, 1, 0, 0x00FF00);
    dst.SetPixelFormat(pf24bit);
    dst.GetCanvas()->GetBrush()->SetColor(clBlack);
    dst.SetSize(6, 4);
    // Drawn at its own size of 2 x 1: it covers 1,1 and 2,1, and 3,1 keeps the black.
    dst.GetCanvas()->Draw(1, 1, &src);
    EXPECT_EQ(0x0000FFu, Px(dst, 1, 1));
    EXPECT_EQ(0x00FF00u, Px(dst, 2, 1));
    EXPECT_EQ(0u, Px(dst, 3, 1));
    // 2 x 1 goes into 4 x 2, so each source pixel becomes a 2 x 2 block: the first in columns 2
    // and 3, the second in columns 4 and 5.
    dst.GetCanvas()->StretchDraw(TRect(2, 2, 6, 4), &src);
    EXPECT_EQ(0x0000FFu, Px(dst, 3, 3));
    EXPECT_EQ(0x00FF00u, Px(dst, 4, 2));
    EXPECT_EQ(0x00FF00u, Px(dst, 5, 3));
}

TEST(TCanvas, ViewportOriginIsTheCallersAndSurvivesResize)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf32bit);
    bmp.GetCanvas()->GetBrush()->SetColor(clBlack);
    bmp.SetSize(20, 30);
    SetViewportOrgEx(bmp.GetCanvas()->GetHandle(), 10, 20, nullptr);
    // The origin was set directly on the device context, so the canvas has to carry it over when
    // the image behind it changes.
    bmp.SetSize(20, 31);
    bmp.GetCanvas()->GetBrush()->SetColor(clWhite);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 2, 2));
    // Shifted by 10,20 the 2 x 2 fill covers columns 10 and 11 of rows 20 and 21. 12,22 is the
    // first pixel diagonally past it.
    EXPECT_EQ(0xFFFFFFu, Px(bmp, 10, 20) & 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, Px(bmp, 11, 21) & 0xFFFFFF);
    EXPECT_EQ(0u, Px(bmp, 0, 0));
    EXPECT_EQ(0u, Px(bmp, 12, 22));
}

TEST(TFont, ChangeNotificationAndAssign)
{
    TFont a;
    int changes = 0;
    a.OnChange = [&](TObject*) { ++changes; };
    a.SetColor(clRed);
    a.SetHeight(-20);
    a.SetName(L"Arial");
    a.SetStyle(fsBold);
    EXPECT_EQ(4, changes);
    a.SetColor(clRed);
    a.SetHeight(-20);
    EXPECT_EQ(4, changes) << "setting the same value changes nothing";

    TFont b;
    int bChanges = 0;
    b.OnChange = [&](TObject*) { ++bChanges; };
    b.Assign(&a);
    // Four properties differ, yet Assign reports them as one change.
    EXPECT_EQ(1, bChanges);
    EXPECT_EQ(L"Arial", b.GetName());
    EXPECT_EQ(-20, b.GetHeight());
    EXPECT_EQ(clRed, b.GetColor());
    EXPECT_EQ(fsBold, b.GetStyle());
    LOGFONTW lf = {};
    // Asks GDI what the font handle really holds, and not only what the TFont remembers.
    ASSERT_EQ(static_cast<int>(sizeof(lf)), GetObjectW(b.GetHandle(), sizeof(lf), &lf));
    EXPECT_EQ(-20, lf.lfHeight);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    EXPECT_STREQ(L"Arial", lf.lfFaceName);
}

TEST(TCanvas, FontChangesReachTheDeviceContext)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.GetCanvas()->GetBrush()->SetColor(clWhite);
    bmp.SetSize(200, 60);
    TCanvas* c = bmp.GetCanvas();
    c->GetFont()->SetHeight(-12);
    SIZE small = c->TextExtent(L"Wide text");
    // Changed after the canvas has already measured with the old font, so the new one must be put
    // into the context again.
    c->GetFont()->SetHeight(-36);
    SIZE large = c->TextExtent(L"Wide text");
    // The height is three times as large. Asking for more than twice leaves room for the rounding
    // of font widths.
    EXPECT_GT(large.cx, small.cx * 2);
    EXPECT_GT(large.cy, small.cy * 2);

    // A red font on a clear brush: red glyph pixels, white elsewhere.
    c->GetFont()->SetColor(clRed);
    // Keeps TextOut from filling the background behind the letters.
    c->GetBrush()->SetStyle(bsClear);
    EXPECT_EQ(static_cast<COLORREF>(clRed), GetTextColor(c->GetHandle()));
    c->TextOut(2, 2, L"WWWW");
    int red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            red += Px(bmp, x, y) == 0xFF0000u;
    EXPECT_GT(red, 20);
    EXPECT_EQ(0xFFFFFFu, Px(bmp, 199, 59));
}

TEST(TCanvas, AttachedContextIsGivenBackUnchanged)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    {
        // The inner block ends the canvas while dc still exists. The context stays the test's own:
        // the canvas must restore it but not delete it.
        TCanvas c;
        c.SetHandle(dc);
        c.GetFont()->SetHeight(-30);
        EXPECT_NE(font, GetCurrentObject(c.GetHandle(), OBJ_FONT));
        c.GetFont()->SetHeight(-31);  // the old font is deselected before it goes
        EXPECT_EQ(c.GetFont()->GetHandle(), GetCurrentObject(c.GetHandle(), OBJ_FONT));
    }
    EXPECT_EQ(font, GetCurrentObject(dc, OBJ_FONT));
    DeleteDC(dc);
}

TEST(TColor, ColorToRgbResolvesSystemColours)
{
    EXPECT_EQ(RGB(255, 0, 0), ColorToRGB(clRed));
    // The value is read as a COLORREF, blue first: 0xFFFFBF has BF as its lowest byte, which is
    // red.
    EXPECT_EQ(RGB(0xBF, 0xFF, 0xFF), ColorToRGB(0xFFFFBF));
    // System colours depend on the user's settings, so the expected value is asked for at run
    // time.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), ColorToRGB(clBtnFace));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), ColorToRGB(clWindowText));
}
