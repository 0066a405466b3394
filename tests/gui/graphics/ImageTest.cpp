/*
 * Checks the pixel results of the lm functions that clip, blend, copy, premultiply and load
 * bitmaps, on images small enough to work out by hand. Most tests fill a destination and a source,
 * make one call, then compare pixels, pixel format and canvas state with computed values. The
 * software blend takes straight colours and leaves a 24-bit destination, while the system blend
 * takes premultiplied colours and keeps the format, so tests that run both choose their source and
 * expectations to suit. The loading tests write their own PNG to a temporary folder and need GDI+
 * started first. A failing assertion is observed from a child process, because it ends the
 * process.
 */
#include "image.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"
#include "TestUtil.h"

#include "PixelUtil.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using nvtest::Px;
using nvtest::SetPx;

// A bitmap of one colour; `argb` includes the alpha byte for pf32bit.
void Fill(TBitmap& bmp, TPixelFormat pf, int w, int h, unsigned argb)
{
    bmp.SetPixelFormat(pf);
    bmp.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPx(bmp, x, y, argb);
}

// --- a minimal PNG writer (RGBA, 8 bits, stored zlib blocks) for the loader

uint32_t Crc32(const std::string& s)
{
    // Bitwise CRC-32 in its reflected form, as PNG chunks require: the register starts as all ones
    // and is inverted at the end. `0 - (c & 1)` is all ones when the low bit is set and zero
    // otherwise, so the polynomial is applied without a branch.
    uint32_t c = 0xFFFFFFFF;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

// Appends the most significant byte first, the order PNG uses for its integers and zlib for its
// checksum: 51 becomes 00 00 00 33.
void Be32(std::string& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out += static_cast<char>((v >> s) & 0xFF);
}

// The length counts the data alone, while the CRC covers the type and the data, which is why both
// are joined in `body` first. `type` must hold at least four characters, as exactly four are read.
void Chunk(std::string& png, const char* type, const std::string& data)
{
    Be32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    Be32(png, Crc32(body));
}

// rgba: rows of w pixels, 0xAARRGGBB each.
std::string MakePng(int w, int h, const std::vector<uint32_t>& rgba)
{
    // Scanlines as PNG filters expect them: one filter byte (0, no filtering) before each row,
    // then R, G, B, A per pixel. A 4 x 3 image gives 3 * (1 + 4 * 4) = 51 bytes.
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        for (int x = 0; x < w; ++x) {
            uint32_t v = rgba[y * w + x];
            raw += static_cast<char>((v >> 16) & 0xFF);
            raw += static_cast<char>((v >> 8) & 0xFF);
            raw += static_cast<char>(v & 0xFF);
            raw += static_cast<char>(v >> 24);
        }
    }
    std::string z = "\x78\x01";
    // Marks the one deflate block as final and stored, so the data follows uncompressed.
    z += '\x01';
    // A stored block carries its length in 16 bits, so h * (4 * w + 1) must not exceed 65535. The
    // length and then its complement go out low byte first, unlike the PNG fields: 51 is written
    // as 33 00 CC FF.
    const uint16_t len = static_cast<uint16_t>(raw.size());
    z += static_cast<char>(len & 0xFF);
    z += static_cast<char>(len >> 8);
    z += static_cast<char>(~len & 0xFF);
    z += static_cast<char>((~len >> 8) & 0xFF);
    z += raw;
    // Adler-32, which zlib wants over the uncompressed bytes, not over the block header. Both sums
    // stay below 65521, so each fits its half of the 32-bit result.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, (b << 16) | a);

    std::string ihdr;
    Be32(ihdr, w);
    Be32(ihdr, h);
    // The explicit length keeps the three zero bytes, at the first of which a plain literal would
    // end. The bytes are bit depth 8, colour type 6 (RGBA), then default compression, filter and
    // no interlace.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

// Keeps GDI+ running for a scope. Tests declare it first, so that it is destroyed last, after the
// bitmaps and whatever else they use.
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

} // namespace

// The two alphas multiply, and the result is cut, not rounded. For {64, 200, 10, 250}: 64 * 200 /
// 255 = 50.2, and 250 - 240 * 50.2 / 255 = 202.76, which gives 202.
TEST(Blend, SoftwareBlendTruncatesTable)
{
    struct Case {
        uint8_t alpha, srcAlpha, src, dst, expected;
    } cases[] = {
        {255, 255, 200, 100, 200},  // opaque source copies
        {255, 0, 200, 100, 100},    // transparent source leaves the destination
        {128, 255, 200, 100, 150},  // 150.196 truncated
        {128, 128, 200, 100, 125},
        {255, 128, 255, 0, 128},
        {64, 200, 10, 250, 202},
        {255, 1, 255, 0, 1},        // 255 * 1/255 must stay 1, not 0.999
    };
    for (const Case& c : cases) {
        TBitmap dst, src;
        Fill(dst, pf32bit, 2, 2, 0xFF000000u | c.dst * 0x010101u);
        // The colour is straight, not multiplied by its alpha. The tested value sits in the red
        // byte only, which is the byte read back below.
        Fill(src, pf32bit, 2, 2, (static_cast<unsigned>(c.srcAlpha) << 24) | c.src << 16 | 7u);
        lm::BlendBitmap(&dst, &src, c.alpha);
        EXPECT_EQ(pf24bit, dst.GetPixelFormat()) << "a software blend leaves a 24-bit destination";
        const unsigned v = Px(dst, 1, 1);
        EXPECT_EQ(c.expected, (v >> 16) & 0xFF)
            << "alpha " << int(c.alpha) << " source alpha " << int(c.srcAlpha);
    }
}

TEST(Blend, BlendBitmapCoversOnlyTheSharedTopLeftArea)
{
    TBitmap dst, src;
    Fill(dst, pf24bit, 4, 3, 0x000000);
    Fill(src, pf32bit, 2, 5, 0xFFFFFFFF);
    lm::BlendBitmap(&dst, &src, 255);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(x < 2 ? 0xFFFFFFu : 0u, Px(dst, x, y)) << x << "," << y;
}

TEST(Blend, ClipBlendRectTable)
{
    struct Case {
        TRect rect;
        TPoint pt;
        TRect clipped;
        TPoint moved;
    } cases[] = {
        // destination 10 x 8, source 6 x 5
        {{2, 1, 5, 4}, {1, 1}, {2, 1, 5, 4}, {1, 1}},      // inside: unchanged
        {{-2, -1, 3, 3}, {0, 0}, {0, 0, 3, 3}, {2, 1}},    // cut left/top, point follows
        {{2, 3, 6, 6}, {-1, -2}, {3, 5, 6, 6}, {0, 0}},    // negative point moves the edge in
        {{7, 6, 20, 20}, {0, 0}, {7, 6, 10, 8}, {0, 0}},   // past the destination's edges
        {{0, 0, 9, 9}, {4, 2}, {0, 0, 2, 3}, {4, 2}},      // past the source's edges
        {{12, 0, 15, 3}, {0, 0}, {12, 0, 10, 3}, {0, 0}},  // wholly outside: no area
        {{0, 0, 3, 3}, {7, 0}, {0, 0, 0, 3}, {7, 0}},      // source point beyond it: no area
    };
    TBitmap dst, src;
    Fill(dst, pf32bit, 10, 8, 0);
    Fill(src, pf32bit, 6, 5, 0);
    for (const Case& c : cases) {
        // ClipBlendRect moves the point in place, so it gets a copy and the table row keeps its
        // input. A rectangle without area may come back with its right edge left of its left edge,
        // as {12, 0, 10, 3} does, so a caller must test for a positive width and height.
        TPoint p = c.pt;
        TRect r = lm::ClipBlendRect(&dst, c.rect, &src, p);
        EXPECT_EQ(c.clipped, r) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_EQ(c.moved, p) << p.x << "," << p.y;
    }
}

TEST(Blend, ViewportOriginPlacesBothBlends)
{
    for (bool system : {false, true}) {
        TBitmap dst, src;
        Fill(dst, pf32bit, 32, 32, 0xFF000000);
        Fill(src, pf32bit, 5, 5, 0xFFFFFFFF);
        // With this origin the logical rectangle (0, 0, 5, 5) covers device pixels 10 to 14 across
        // and 20 to 24 down. The source is opaque white, which is the same straight or
        // premultiplied, so one source serves both blends.
        SetViewportOrgEx(dst.GetCanvas()->GetHandle(), 10, 20, nullptr);
        const TPoint pt(0, 0);
        if (system)
            lm::AlphaBlendBitmapRect(&dst, TRect(0, 0, 5, 5), &src, pt, 255);
        else
            lm::BlendBitmapRect(&dst, TRect(0, 0, 5, 5), &src, pt, 255);
        EXPECT_EQ(system ? pf32bit : pf24bit, dst.GetPixelFormat());
        int changed = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= 10 && x <= 14 && y >= 20 && y <= 24;
                const bool white = (Px(dst, x, y) & 0xFFFFFF) == 0xFFFFFF;
                changed += white;
                EXPECT_EQ(inside, white) << (system ? "system " : "software ") << x << "," << y;
            }
        EXPECT_EQ(25, changed);
        // The origin must survive the call, even when the software blend has changed the bitmap's
        // format.
        POINT org;
        GetViewportOrgEx(dst.GetCanvas()->GetHandle(), &org);
        EXPECT_EQ(10, org.x);
        EXPECT_EQ(20, org.y);
    }
}

TEST(Blend, SystemBlendTakesPremultipliedPixelsAndKeepsFormat)
{
    TBitmap dst, src;
    Fill(dst, pf32bit, 4, 1, 0xFF204060);
    src.SetPixelFormat(pf32bit);
    src.SetSize(4, 1);
    SetPx(src, 0, 0, 0xFF0000FF);  // opaque blue
    SetPx(src, 1, 0, 0x00000000);  // transparent
    SetPx(src, 2, 0, 0x80000080);  // half blue, premultiplied
    SetPx(src, 3, 0, 0xFF0000FF);
    EXPECT_TRUE(lm::AlphaBlendBitmapRect(&dst, TRect(0, 0, 3, 1), &src, TPoint(0, 0), 255));
    EXPECT_EQ(pf32bit, dst.GetPixelFormat());
    EXPECT_EQ(0xFF0000FFu, Px(dst, 0, 0));
    EXPECT_EQ(0xFF204060u, Px(dst, 1, 0));
    // Source plus destination times (255 - 128) / 255: blue is 128 + 96 * 127 / 255, about 175,
    // and green is 64 * 127 / 255, about 31. The tolerance of 1 leaves room for the system's
    // rounding.
    const unsigned half = Px(dst, 2, 0);
    EXPECT_NEAR(0x80 + 0x60 * 127 / 255, half & 0xFF, 1);
    EXPECT_NEAR(0x40 * 127 / 255, (half >> 8) & 0xFF, 1);
    EXPECT_EQ(0xFF204060u, Px(dst, 3, 0)) << "outside the rectangle";

    // An empty area draws nothing and reports the failure.
    EXPECT_FALSE(lm::AlphaBlendBitmapRect(&dst, TRect(5, 0, 9, 1), &src, TPoint(0, 0), 255));

    // A 24-bit source has no alpha of its own: it is blended whole at the
    // constant alpha, whatever its fourth byte might say.
    TBitmap rgb;
    Fill(rgb, pf24bit, 4, 1, 0x0000FF);
    Fill(dst, pf32bit, 4, 1, 0xFF204060);
    EXPECT_TRUE(lm::AlphaBlendBitmapRect(&dst, TRect(0, 0, 4, 1), &rgb, TPoint(0, 0), 128));
    const unsigned mixed = Px(dst, 1, 0);
    EXPECT_NEAR(0xFF * 128 / 255 + 0x60 * 127 / 255, mixed & 0xFF, 1);
    EXPECT_NEAR(0x40 * 127 / 255, (mixed >> 8) & 0xFF, 1);
    EXPECT_NEAR(0x20 * 127 / 255, (mixed >> 16) & 0xFF, 1);
}

TEST(Blend, CanvasBlendsUseTheCanvasAsBackground)
{
    for (bool system : {false, true}) {
        TBitmap target, src;
        Fill(target, pf32bit, 8, 8, 0xFFFF0000);  // red
        // Source: white at 50 % except pixel (1, 1), which is opaque green.
        Fill(src, pf32bit, 4, 4, system ? 0x80808080 : 0x80FFFFFF);
        SetPx(src, 1, 1, 0xFF00FF00);
        TCanvas* c = target.GetCanvas();
        // A copy mode that would paint everything white: the blend has to set source copy itself
        // before it uses the canvas as background, and leaves that mode behind.
        c->SetCopyMode(cmWhiteness);
        if (system)
            lm::AlphaBlendBitmapOnCanvas(c, TRect(2, 2, 5, 5), &src, TPoint(1, 1), 255);
        else
            lm::BlendBitmapOnCanvas(c, TRect(2, 2, 5, 5), &src, TPoint(1, 1), 255);
        EXPECT_EQ(cmSrcCopy, c->GetCopyMode());
        // Source point (1, 1) lands on the rectangle's corner (2, 2), so the green pixel shows
        // there. Target (3, 3) then takes half white over red: red stays 255 and blue rises to
        // about 128. Pixel (5, 5) is outside, as right and bottom are exclusive.
        EXPECT_EQ(0x00FF00u, Px(target, 2, 2) & 0xFFFFFF);
        const unsigned mixed = Px(target, 3, 3) & 0xFFFFFF;
        EXPECT_NEAR(0xFF, mixed >> 16, 1);
        EXPECT_NEAR(0x80, mixed & 0xFF, 2);
        EXPECT_EQ(0xFF0000u, Px(target, 1, 1) & 0xFFFFFF);
        EXPECT_EQ(0xFF0000u, Px(target, 5, 5) & 0xFFFFFF);
    }
}

TEST(Copy, BitmapAndCanvasCopiesSetSourceCopy)
{
    TBitmap a, b;
    Fill(a, pf32bit, 6, 6, 0x11223344);
    SetPx(a, 3, 4, 0x99AABBCC);
    Fill(b, pf32bit, 6, 6, 0);
    b.GetCanvas()->SetCopyMode(cmBlackness);
    // The marked pixel (3, 4) lies one right and one below the source point (2, 3), so it arrives
    // at (1, 1). The alpha byte is copied with the colour.
    lm::CopyBitmapRect(&b, TRect(0, 0, 2, 2), &a, TPoint(2, 3));
    EXPECT_EQ(cmSrcCopy, b.GetCanvas()->GetCopyMode());
    EXPECT_EQ(0x99AABBCCu, Px(b, 1, 1));
    EXPECT_EQ(0x11223344u, Px(b, 0, 0));
    EXPECT_EQ(0u, Px(b, 2, 2));

    TBitmap c;
    c.SetPixelFormat(pf32bit);
    a.GetCanvas()->SetCopyMode(cmWhiteness);
    // The copy gives `c` the rectangle's size, 2 x 2, which is why no size was set before.
    lm::CopyCanvasToBitmap(a.GetCanvas(), &c, TRect(3, 4, 5, 6));
    EXPECT_EQ(cmSrcCopy, a.GetCanvas()->GetCopyMode());
    EXPECT_EQ(2, c.GetWidth());
    EXPECT_EQ(2, c.GetHeight());
    EXPECT_EQ(0x99AABBCCu, Px(c, 0, 0));
    EXPECT_EQ(0x11223344u, Px(c, 1, 1));
}

TEST(Premultiply, ThirtyTwoBitOnly)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf32bit);
    bmp.SetSize(2, 1);
    SetPx(bmp, 0, 0, 0x800180FF);  // alpha 128, red 1, green 128, blue 255
    SetPx(bmp, 1, 0, 0xFFC8C8C8);
    lm::PremultiplyAlpha(&bmp);
    // Each colour becomes colour * 128 / 255, cut: red 1 gives 0.5 and so 0, green 128 gives 64,
    // blue 255 gives 128. The alpha byte stays.
    EXPECT_EQ(0x80004080u, Px(bmp, 0, 0));
    EXPECT_EQ(0xFFC8C8C8u, Px(bmp, 1, 0));

    TBitmap rgb;
    Fill(rgb, pf24bit, 1, 1, 0x0180FF);
    lm::PremultiplyAlpha(&rgb);
    EXPECT_EQ(0x0180FFu, Px(rgb, 0, 0));
}

// Returns 0 only if the blend accepts the 24-bit source, so an assertion that does not fire shows
// up as a wrong exit code.
NV_CHILD_CASE(blend_24bit_source)
{
    TBitmap dst, src;
    Fill(dst, pf32bit, 2, 2, 0);
    Fill(src, pf24bit, 2, 2, 0);
    lm::BlendBitmap(&dst, &src, 255);
    return 0;
}

TEST(Blend, TwentyFourBitSourceFailsTheAssertion)
{
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("blend_24bit_source");
    // 3 is the exit code of abort(), which a failed assertion ends in.
    EXPECT_EQ(3u, run.exitCode);
    const auto& boxes = run.boxes;
    ASSERT_EQ(1u, boxes.size());
    // Position 0 makes this a prefix match: the line number after it stays open, so edits to
    // image.cpp do not break the test, but moving the file or rewording the condition does.
    EXPECT_EQ(0u, boxes[0].text.find(L"Assertion failed: src->PixelFormat == pf32bit, file "
                                     L"NvComponent/src/gui/graphics/image.cpp, line "))
        << nvtest::Narrow(boxes[0].text);
}

TEST(ImageLoading, PngWithAlphaBecomesPremultipliedThirtyTwoBit)
{
    GdiPlus gdiplus;
    nvtest::TempDir dir;
    const std::vector<uint32_t> pixels = {
        0x00FFFFFF, 0xFF102030, 0xFF102030, 0x00FFFFFF,
        0xFF405060, 0x80C86432, 0xFFFFFFFF, 0xFF000000,
        0x00FFFFFF, 0xFF102030, 0xFF102030, 0x00FFFFFF,
    };
    const std::wstring path = dir.Path() + L"corners.png";
    ASSERT_TRUE(nvtest::WriteFileBytes(path, MakePng(4, 3, pixels)));

    nvtest::MessageBoxWatcher watcher;
    TBitmap bmp;
    // Starts with another format, size and colour, so that everything checked below must come from
    // the file.
    Fill(bmp, pf24bit, 9, 9, 0x123456);
    lm::LoadImage(path, &bmp);
    EXPECT_TRUE(watcher.Boxes().empty());
    EXPECT_EQ(pf32bit, bmp.GetPixelFormat());
    ASSERT_EQ(4, bmp.GetWidth());
    ASSERT_EQ(3, bmp.GetHeight());
    for (auto xy : {std::make_pair(0, 0), {3, 0}, {0, 2}, {3, 2}})
        EXPECT_EQ(0u, Px(bmp, xy.first, xy.second) >> 24) << xy.first << "," << xy.second;
    EXPECT_EQ(0xFF102030u, Px(bmp, 1, 0));
    EXPECT_EQ(0xFF405060u, Px(bmp, 0, 1));
    const unsigned half = Px(bmp, 1, 1);  // 0x80 over (200, 100, 50)
    EXPECT_EQ(0x80u, half >> 24);
    EXPECT_NEAR(200 * 128 / 255, (half >> 16) & 0xFF, 1);
    EXPECT_NEAR(100 * 128 / 255, (half >> 8) & 0xFF, 1);
    EXPECT_NEAR(50 * 128 / 255, half & 0xFF, 1);
}

TEST(ImageLoading, MissingFileShowsTheBoxAndKeepsTheOldImage)
{
    GdiPlus gdiplus;
    nvtest::TempDir dir;
    const std::wstring path = dir.Path() + L"missing.png";
    TBitmap bmp;
    Fill(bmp, pf32bit, 3, 2, 0xFF0A0B0C);
    // One watcher spans both loads and its count is cumulative, so the second load waits for two
    // boxes.
    nvtest::MessageBoxWatcher watcher;
    lm::LoadImage(path, &bmp);
    ASSERT_TRUE(watcher.WaitFor(1));
    auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"LoadImage", boxes[0].caption);
    EXPECT_EQ(L"Can not load image " + path, boxes[0].text);
    // A failed load must leave format, size and pixels as they were.
    EXPECT_EQ(pf32bit, bmp.GetPixelFormat());
    EXPECT_EQ(3, bmp.GetWidth());
    EXPECT_EQ(2, bmp.GetHeight());
    EXPECT_EQ(0xFF0A0B0Cu, Px(bmp, 2, 1));

    // A file that is no image is refused the same way.
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"junk.png", "not an image"));
    lm::LoadImage(dir.Path() + L"junk.png", &bmp);
    ASSERT_TRUE(watcher.WaitFor(2));
    EXPECT_EQ(3, bmp.GetWidth());
}
