/*
 * Blends, copies and converts bitmaps, either with a per-pixel loop over scan lines or through GDI
 * calls on device contexts. The rectangle variants first clip in pixel coordinates, then hand the
 * result to the loop, or turn it back into logical coordinates for GDI. The canvas variants fetch
 * the background into a temporary bitmap, blend there and copy the whole rectangle back. The loop
 * expects straight colours and GDI premultiplied ones, so the same source bitmap does not suit
 * both.
 */
#include "image.h"

#include "LmAssert.h"
#include "SystemApi.h"

#include <gdiplus.h>

#include <algorithm>
#include <memory>

namespace lm {

namespace {

const wchar_t kLoadImageCaption[] = L"LoadImage";
const wchar_t kLoadImageFailed[] = L"Can not load image ";
// GDI+ background of the conversion to a bitmap handle: opaque black, so the
// colours come back premultiplied with the alpha kept.
const Gdiplus::ARGB kOpaqueBlack = 0xFF000000;

// The blend works in doubles. x87 code would otherwise keep intermediate
// values at extended precision, where 255 x (128/255) comes out just below
// 128 and truncates to 127.
inline double AsDouble(double v)
{
    // The volatile store forces the value out of the register into a 64-bit double, which drops
    // the extra x87 precision before the next step uses it.
    volatile double r = v;
    return r;
}

// Offset from the canvas's logical coordinates to pixels of its bitmap: pixel = logical + origin.
// The point stays (0, 0) if the origin can't be read.
TPoint ViewportOrigin(TBitmap* bitmap)
{
    POINT org = {0, 0};
    GetViewportOrgEx(bitmap->GetCanvas()->GetHandle(), &org);
    return TPoint(org);
}

} // namespace

// Both rectangles are shifted into pixels, then the near edges are cut, then the far ones. Cutting
// a near edge moves the other side's start by the same amount, so pixels stay paired: left -3 with
// source x 0 becomes left 0 with source x 3. If nothing overlaps, the returned width or height can
// be zero or negative.
TRect ClipBlendRect(TBitmap* dst, const TRect& rect, TBitmap* src, TPoint& pt)
{
    const TPoint od = ViewportOrigin(dst);
    const TPoint os = ViewportOrigin(src);
    TRect c(rect.left + od.x, rect.top + od.y, rect.right + od.x, rect.bottom + od.y);
    TPoint p(pt.x + os.x, pt.y + os.y);

    if (c.left < 0) {
        p.x -= c.left;
        c.left = 0;
    }
    // Runs after the destination cut because that cut can already have lifted p.x to 0 or more. It
    // moves c.left only to the right, so the edge fixed above stays non-negative.
    if (p.x < 0) {
        c.left -= p.x;
        p.x = 0;
    }
    if (c.top < 0) {
        p.y -= c.top;
        c.top = 0;
    }
    if (p.y < 0) {
        c.top -= p.y;
        p.y = 0;
    }
    // Taken from the moved source point, so it counts the pixels really left in the source. A
    // point beyond the source gives 0 rather than a negative size.
    const int availW = std::max<int>(src->GetWidth() - p.x, 0);
    const int availH = std::max<int>(src->GetHeight() - p.y, 0);
    c.right = std::min<int>(c.right, dst->GetWidth());
    c.bottom = std::min<int>(c.bottom, dst->GetHeight());
    if (c.Width() > availW)
        c.right = c.left + availW;
    if (c.Height() > availH)
        c.bottom = c.top + availH;
    pt = p;
    return c;
}

// Each colour byte becomes s x f + d x (1 - f), where f is the constant alpha times the pixel's
// alpha, both scaled to 0..1. With alpha 255, pixel alpha 128, source 200 and destination 100, f
// is about 0.502 and v about 150.2, stored as 150. A rectangle of zero or negative size runs no
// iterations.
void BlendBitmapPixels(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                       uint8_t alpha)
{
    // The loop steps four bytes per source pixel and reads the alpha from the fourth, which fits
    // this format alone.
    if (src->GetPixelFormat() != pf32bit)
        AssertFailed("src->PixelFormat == pf32bit", __FILE__, __LINE__);
    // Must come before the first ScanLine of the destination, because the loop writes three bytes
    // per pixel.
    if (dst->GetPixelFormat() != pf24bit)
        dst->SetPixelFormat(pf24bit);

    const double a = AsDouble(alpha * (1.0 / 255));
    const int width = rect.Width();
    const int height = rect.Height();
    for (int i = 0; i < height; ++i) {
        // The row pointer is fetched anew for each line, so neither row padding nor bottom-up
        // storage matters here.
        const auto* s = static_cast<const unsigned char*>(src->ScanLine(pt.y + i)) + pt.x * 4;
        auto* d = static_cast<unsigned char*>(dst->ScanLine(rect.top + i)) + rect.left * 3;
        for (int j = 0; j < width; ++j, s += 4, d += 3) {
            const double f = AsDouble(a * AsDouble(s[3] * (1.0 / 255)));
            const double g = AsDouble(1.0 - f);
            for (int k = 0; k < 3; ++k) {
                const double v = AsDouble(s[k] * f + d[k] * g);
                d[k] = static_cast<unsigned char>(static_cast<int>(v));  // truncated
            }
        }
    }
}

// Both areas have the same size, so nothing is stretched. GDI adds the source colours without
// multiplying them by their own alpha, so a pf32bit source that is not premultiplied comes out too
// bright.
bool AlphaBlendBitmap(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                      uint8_t alpha)
{
    BLENDFUNCTION bf;
    bf.BlendOp = AC_SRC_OVER;
    bf.BlendFlags = 0;
    bf.SourceConstantAlpha = alpha;
    // For other formats the constant alpha alone sets the strength.
    bf.AlphaFormat = src->GetPixelFormat() == pf32bit ? AC_SRC_ALPHA : 0;
    // gdi32's own alpha blend, which msimg32's AlphaBlend only forwards to:
    // gdi32 always comes from the system folder, msimg32 does not.
    return ::GdiAlphaBlend(dst->GetCanvas()->GetHandle(), rect.left, rect.top, rect.Width(),
                           rect.Height(), src->GetCanvas()->GetHandle(), pt.x, pt.y, rect.Width(),
                           rect.Height(), bf) != FALSE;
}

// Needs no clipping, since the smaller width and height fit both bitmaps. Viewport origins play no
// part.
void BlendBitmap(TBitmap* dst, TBitmap* src, uint8_t alpha)
{
    const int width = std::min(dst->GetWidth(), src->GetWidth());
    const int height = std::min(dst->GetHeight(), src->GetHeight());
    BlendBitmapPixels(dst, TRect(0, 0, width, height), src, TPoint(0, 0), alpha);
}

void BlendBitmapRect(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                     uint8_t alpha)
{
    TPoint p = pt;
    const TRect c = ClipBlendRect(dst, rect, src, p);
    BlendBitmapPixels(dst, c, src, p, alpha);
}

bool AlphaBlendBitmapRect(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                          uint8_t alpha)
{
    TPoint p = pt;
    TRect c = ClipBlendRect(dst, rect, src, p);
    const TPoint od = ViewportOrigin(dst);
    const TPoint os = ViewportOrigin(src);
    // The clip result is in pixels but GDI adds the viewport origin again, so it is taken off
    // here. With origin 10, a left of -15 is pixel -5, is clipped to 0 and goes out as -10.
    c = TRect(c.left - od.x, c.top - od.y, c.right - od.x, c.bottom - od.y);
    p = TPoint(p.x - os.x, p.y - os.y);
    return AlphaBlendBitmap(dst, c, src, p, alpha);
}

void BlendBitmapOnCanvas(TCanvas* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                         uint8_t alpha)
{
    // A rectangle without area draws nothing; the copy back would otherwise
    // run with a negative size, which the system takes as a mirrored copy.
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    std::unique_ptr<TBitmap> tmp(new TBitmap);
    // Set before the blend so that BlendBitmapPixels finds the format it writes and converts
    // nothing.
    tmp->SetPixelFormat(pf24bit);
    CopyCanvasToBitmap(dst, tmp.get(), rect);
    BlendBitmapRect(tmp.get(), TRect(0, 0, rect.Width(), rect.Height()), src, pt, alpha);
    CopyBitmapToCanvas(dst, rect, tmp.get(), TPoint(0, 0));
}

void AlphaBlendBitmapOnCanvas(TCanvas* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                              uint8_t alpha)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    std::unique_ptr<TBitmap> tmp(new TBitmap);
    tmp->SetPixelFormat(pf32bit);
    CopyCanvasToBitmap(dst, tmp.get(), rect);
    AlphaBlendBitmapRect(tmp.get(), TRect(0, 0, rect.Width(), rect.Height()), src, pt, alpha);
    CopyBitmapToCanvas(dst, rect, tmp.get(), TPoint(0, 0));
}

void CopyBitmapRect(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt)
{
    CopyBitmapToCanvas(dst->GetCanvas(), rect, src, pt);
}

void CopyBitmapToCanvas(TCanvas* dst, const TRect& rect, TBitmap* src, const TPoint& pt)
{
    // CopyRect works with the raster operation held in the canvas, so a mode left by earlier
    // drawing would otherwise combine the pixels instead of replacing them.
    dst->SetCopyMode(cmSrcCopy);
    dst->CopyRect(rect, src->GetCanvas(),
                  TRect(pt.x, pt.y, pt.x + rect.Width(), pt.y + rect.Height()));
}

void CopyCanvasToBitmap(TCanvas* src, TBitmap* dst, const TRect& rect)
{
    dst->SetSize(rect.Width(), rect.Height());
    src->SetCopyMode(cmSrcCopy);
    dst->GetCanvas()->CopyRect(TRect(0, 0, rect.Width(), rect.Height()), src, rect);
}

// Integer arithmetic, rounded down: 200 at alpha 128 gives 25600 / 255 = 100. Alpha itself is
// kept, so a second run on the same bitmap would darken it again.
void PremultiplyAlpha(TBitmap* bitmap)
{
    if (bitmap->GetPixelFormat() != pf32bit)
        return;
    const int width = bitmap->GetWidth();
    for (int y = 0; y < bitmap->GetHeight(); ++y) {
        auto* p = static_cast<unsigned char*>(bitmap->ScanLine(y));
        for (int x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            p[0] = static_cast<unsigned char>(p[0] * a / 255);
            p[1] = static_cast<unsigned char>(p[1] * a / 255);
            p[2] = static_cast<unsigned char>(p[2] * a / 255);
        }
    }
}

void LoadImage(const UnicodeString& fileName, TBitmap* bitmap)
{
    using namespace Gdiplus;
    GpBitmap* image = nullptr;
    Status status = sysapi::GdipCreateBitmapFromFile(fileName.c_str(), &image);
    if (status != Ok) {
        const UnicodeString text = kLoadImageFailed + fileName;
        MessageBoxW(nullptr, text.c_str(), kLoadImageCaption, MB_OK);
    } else {
        // Reached only with an opened image, so a file that can't be read does not cost the caller
        // the old picture.
        bitmap->SetSize(0, 0);
        HBITMAP handle = nullptr;
        if (sysapi::GdipCreateHBITMAPFromBitmap(image, &handle, kOpaqueBlack) == Ok)
            bitmap->SetHandle(handle);
        bitmap->SetPixelFormat(pf32bit);
    }
    // Runs on both branches; the pointer is still null when no image was created.
    if (image)
        sysapi::GdipDisposeImage(image);
}

} // namespace lm
