/*
 * Draws text plainly, as a coloured glow, or as text over an offset glow. A glow starts as white
 * text on black: its luminance goes into an integer map, a filter spreads each value to its
 * neighbours, and the result becomes the alpha of a rectangle filled with the glow colour. A
 * non-zero layer argument replaces the target rectangle instead of blending into it, and the alpha
 * argument selects premultiplied colours for the glow. The painters build on each other and take
 * their colour from the canvas font, so code that changes that font has to restore it.
 */
#include "TextPainter.h"

#include "LmAssert.h"
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace lm {

namespace {

// Must equal the factor 256 that BuildFilter puts into the weights; Apply divides it out again, so
// a full weight leaves a value unchanged: 255 * 256 / 256 = 255.
const int kGlowDivisor = 256;

// Weights and factors are defined on doubles; x87 code would otherwise keep
// them at extended precision.
inline double AsDouble(double v)
{
    // The volatile store and reload rounds the value to 64 bits and may not be optimised away.
    volatile double r = v;
    return r;
}

// Pixel rows of `rect` that lie inside the bitmap, as [first, last) per axis:
// the map functions never touch memory outside the bitmap, whatever
// rectangle a caller passes for its own bitmap.
struct PixelSpan {
    int x0, x1, y0, y1;
};

// Clips the rectangle to the bitmap: left -5 and right 20 on a bitmap 10 wide give x from 0 to 10.
// For a rectangle beside the bitmap the end can lie below the start; loops then run zero times,
// but code that subtracts the two has to check first.
PixelSpan Inside(TBitmap* bitmap, const TRect& rect)
{
    PixelSpan s;
    s.x0 = std::max<int>(rect.left, 0);
    s.y0 = std::max<int>(rect.top, 0);
    s.x1 = std::min<int>(rect.right, bitmap->GetWidth());
    s.y1 = std::min<int>(rect.bottom, bitmap->GetHeight());
    return s;
}

// The caller's bpp has to match the bitmap's real pixel format, or the offset lands inside another
// pixel.
unsigned char* PixelAt(TBitmap* bitmap, int x, int y, int bpp)
{
    return static_cast<unsigned char*>(bitmap->ScanLine(y)) + x * bpp;
}

// The result can have a negative size: a width of 10 deflated by 6 becomes -2. Callers that can't
// use such a rectangle have to clamp it.
TRect Deflate(const TRect& r, int d)
{
    return TRect(r.left + d, r.top + d, r.right - d, r.bottom - d);
}

// The two overloads let the templates below pick the narrow or wide call by character type. A
// length of -1 makes the text run to its terminating null.
int DrawSystemText(HDC dc, const char* text, RECT* rect, UINT format)
{
    return ::DrawTextA(dc, text, -1, rect, format);
}

int DrawSystemText(HDC dc, const wchar_t* text, RECT* rect, UINT format)
{
    return ::DrawTextW(dc, text, -1, rect, format);
}

// Fills the pixels of rect with a colour, alpha left as it is.
void FillColour(TBitmap* bitmap, const TRect& rect, TColor color)
{
    const COLORREF c = ColorToRGB(color);
    const int bpp = bitmap->BytesPerPixel();
    const PixelSpan s = Inside(bitmap, rect);
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x) {
            unsigned char* p = PixelAt(bitmap, x, y, bpp);
            // Pixels are stored blue first, then green and red.
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
}

template <typename Ch>
void RenderTextLayerOf(TBitmap* bitmap, const Ch* text, const TRect& rect, UINT format)
{
    const int w = rect.Width();
    const int h = rect.Height();
    if (w <= 0 || h <= 0)
        return;
    // The text is drawn into a separate mask whose font is a copy, so turning it white leaves the
    // bitmap's own font colour intact for the tinting step.
    std::unique_ptr<TBitmap> mask(CreateLayerBitmap(bitmap->GetCanvas(), rect));
    TCanvas* mc = mask->GetCanvas();
    mc->GetFont()->SetColor(clWhite);
    mc->GetBrush()->SetColor(clBlack);
    mc->FillRect(TRect(0, 0, w, h));
    DrawPlainText(mc, text, TRect(0, 0, w, h), format);

    // The rectangle takes the font colour, premultiplied by the coverage.
    const COLORREF fc = ColorToRGB(bitmap->GetCanvas()->GetFont()->GetColor());
    const unsigned colour[3] = {GetBValue(fc), GetGValue(fc), GetRValue(fc)};
    const int bpp = bitmap->BytesPerPixel();
    const PixelSpan s = Inside(bitmap, rect);
    for (int y = s.y0; y < s.y1; ++y) {
        // The mask starts at the rectangle's corner, not the bitmap's, so rows and columns are
        // shifted back by rect.top and rect.left. Clipping keeps the indices inside the mask even
        // when the rectangle hangs over the bitmap's edge.
        const auto* m = static_cast<const unsigned char*>(mask->ScanLine(y - rect.top));
        for (int x = s.x0; x < s.x1; ++x) {
            // White on black makes a channel value the coverage; the first byte, blue, is the one
            // used.
            const unsigned c = m[(x - rect.left) * 4];
            unsigned char* p = PixelAt(bitmap, x, y, bpp);
            // A colour value of 200 at coverage 128 gives 200 * 128 / 255 = 100. Where there is no
            // text the coverage is 0 and the pixel is overwritten with zero, so earlier contents
            // of the rectangle don't survive.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<unsigned char>(colour[k] * c / 255);
            if (bpp == 4)
                p[3] = static_cast<unsigned char>(c);
        }
    }
}

template <typename Ch>
void PlainDrawOnCanvas(TCanvas* canvas, const Ch* text, const TRect* rect, UINT format,
                       int layer, bool alpha)
{
    // Direct drawing is enough here. The other modes need a layer, because GDI text output does
    // not produce usable alpha values.
    if (!layer && !alpha) {
        DrawPlainText(canvas, text, *rect, format);
        return;
    }
    const int w = rect->Width();
    const int h = rect->Height();
    if (w <= 0 || h <= 0)
        return;
    std::unique_ptr<TBitmap> l(CreateLayerBitmap(canvas, *rect));
    RenderTextLayer(l.get(), text, TRect(0, 0, w, h), format);
    // Copying replaces the whole rectangle, background included; blending leaves the background
    // visible between the glyphs.
    if (layer)
        CopyBitmapToCanvas(canvas, *rect, l.get(), TPoint(0, 0));
    else
        AlphaBlendBitmapOnCanvas(canvas, *rect, l.get(), TPoint(0, 0), 255);
}

template <typename Ch>
void PlainDrawOnBitmap(TBitmap* bitmap, const Ch* text, const TRect* rect, UINT format,
                       int layer, bool alpha)
{
    if (!layer && !alpha) {
        DrawPlainText(bitmap->GetCanvas(), text, *rect, format);
        return;
    }
    const int w = rect->Width();
    const int h = rect->Height();
    if (w <= 0 || h <= 0)
        return;
    // The rendering overwrites the rectangle by itself, so layer mode works in place and needs no
    // temporary bitmap.
    if (layer) {
        RenderTextLayer(bitmap, text, *rect, format);
        return;
    }
    std::unique_ptr<TBitmap> l(CreateLayerBitmap(bitmap->GetCanvas(), *rect));
    RenderTextLayer(l.get(), text, TRect(0, 0, w, h), format);
    AlphaBlendBitmapRect(bitmap, *rect, l.get(), TPoint(0, 0), 255);
}

template <typename Ch>
void PlainCalcRect(TCanvas* canvas, const Ch* text, TRect* rect, UINT format)
{
    // DT_CALCRECT only measures and changes the rectangle, nothing is drawn. With DT_WORDBREAK the
    // incoming width counts, since the text is wrapped to it and the height grows.
    DrawSystemText(canvas->GetHandle(), text, rect, format | DT_CALCRECT);
}

} // namespace

// ---------------------------------------------------------------- maps

IntMap AllocMap(int rows, int columns)
{
    // A map is an array of separately allocated rows with uninitialised contents. Negative counts
    // are taken as 0, which still gives a non-null map that has to be freed. The row count isn't
    // stored, so the caller must pass the same one to FreeMap.
    IntMap map = new int32_t*[rows > 0 ? rows : 0];
    int i = 0;
    try {
        for (; i < rows; ++i)
            map[i] = new int32_t[columns > 0 ? columns : 0];
    } catch (...) {
        // The rows made so far go with the failed allocation.
        FreeMap(map, i);
        throw;
    }
    return map;
}

void FreeMap(IntMap map, int rows)
{
    // Null is accepted because ComputeGlowMap's error path may get here before the glow map
    // exists.
    if (!map)
        return;
    for (int i = 0; i < rows; ++i)
        delete[] map[i];
    delete[] map;
}

// ---------------------------------------------------------------- filters

NeighborWeightedFilter::NeighborWeightedFilter(IntMap kernel, int rowRadius, int columnRadius,
                                               int divisor)
    : m_pKernel(kernel), m_nDivisor(divisor), m_nRowRadius(rowRadius),
      m_nColumnRadius(columnRadius)
{
}

NeighborWeightedFilter::~NeighborWeightedFilter()
{
    // The filter owns its kernel, which must have been allocated with exactly this many rows: 7
    // for a row radius of 3.
    FreeMap(m_pKernel, 2 * m_nRowRadius + 1);
}

// Takes the largest weighted neighbour rather than a sum, so strokes that lie close together don't
// add up to a brighter glow. A value of 255 under weight 128 counts as 32640 and yields 127 after
// the division. Positions are relative to the origin, neighbours outside the rows and columns are
// skipped, and the result is never below 0 because the search starts there.
int32_t NeighborWeightedFilter::Apply(IntMap map, int rowOrigin, int columnOrigin, int rows,
                                      int columns, int i, int j)
{
    int32_t best = 0;
    for (int di = -m_nRowRadius; di <= m_nRowRadius; ++di) {
        const int r = i + di;
        if (r < 0 || r >= rows)
            continue;
        const int32_t* src = map[rowOrigin + r];
        const int32_t* weights = m_pKernel[m_nRowRadius + di];
        for (int dj = -m_nColumnRadius; dj <= m_nColumnRadius; ++dj) {
            const int c = j + dj;
            if (c < 0 || c >= columns)
                continue;
            const int32_t v = src[columnOrigin + c] * weights[m_nColumnRadius + dj];
            if (v > best)
                best = v;
        }
    }
    return best / m_nDivisor;
}

OuterGlowFilterFactory::~OuterGlowFilterFactory()
{
    DropCache();
}

void OuterGlowFilterFactory::DropCache()
{
    delete m_pCachedFilter;
    m_pCachedFilter = nullptr;
}

Filter* OuterGlowFilterFactory::GetFilter(int r, int c)
{
    LM_ASSERT(r == c);
    // Larger windows cost more than any glow is worth and 2r + 1 must not
    // overflow; a negative radius means none.
    r = std::min(std::max(r, 0), static_cast<int>(kMaxGlowRadius));
    // The cached radius means something only while the pointer is set. The returned filter stays
    // the factory's property and dies with the next change of radius, spread or intensity.
    if (m_pCachedFilter && m_nCachedRadius == r)
        return m_pCachedFilter;
    // Dropping first leaves the pointer null, not dangling, if building the new filter throws.
    DropCache();
    m_pCachedFilter = BuildFilter(r);
    m_nCachedRadius = r;
    return m_pCachedFilter;
}

void OuterGlowFilterFactory::ReleaseFilter(Filter* filter)
{
    // The cached filter is kept for the next call. Release a filter before changing a setting,
    // because a setter deletes the cached one and the pointer would no longer match here.
    if (filter != m_pCachedFilter)
        delete filter;
}

void OuterGlowFilterFactory::SetSpread(float spread)
{
    // The spread is baked into the kernel, so a change makes it stale. ComputeGlowMap sets it on
    // each call, and this test is what lets the cache survive between draws with equal settings.
    if (spread == m_fSpread)
        return;
    m_fSpread = spread;
    DropCache();
}

void OuterGlowFilterFactory::SetIntensity(float intensity)
{
    if (intensity == m_fIntensity)
        return;
    m_fIntensity = intensity;
    DropCache();
}

// Weights are full up to the inner radius and fall off along a bell curve beyond it. With r = 4,
// spread 0.5 and intensity 1, inner is 2 and width is 3: the centre gets 256, and a cell at
// distance 4 gets 256 * exp(-4 / 6), truncated to 131. The kernel is square, so its corners lie
// farther out than r and simply get smaller weights.
Filter* OuterGlowFilterFactory::BuildFilter(int r)
{
    const int n = 2 * r + 1;
    IntMap kernel = AllocMap(n, n);
    const double intensity = m_fIntensity;
    if (r == 0) {
        kernel[0][0] = static_cast<int32_t>(AsDouble(256 * intensity));
    } else {
        const double inner = AsDouble(r * static_cast<double>(m_fSpread));
        // The added 1 keeps the width at 1 when a spread of 1 makes inner equal to r; without it
        // the exponent below would have a zero divisor.
        const double width = AsDouble(r - inner + 1);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double d = AsDouble(std::sqrt(double((i - r) * (i - r) + (j - r) * (j - r))));
                if (d <= inner) {
                    kernel[i][j] = static_cast<int32_t>(AsDouble(256 * intensity));
                } else {
                    double f = AsDouble(std::exp(-(d - inner) * (d - inner) / (2 * width)));
                    if (f > 1.0)
                        f = 1.0;
                    kernel[i][j] = static_cast<int32_t>(AsDouble(AsDouble(256 * f) * intensity));
                }
            }
    }
    return new NeighborWeightedFilter(kernel, r, r, kGlowDivisor);
}

// Source and destination must be separate maps: Apply reads neighbours on all sides, and writing
// in place would feed it values that are already filtered. The work grows with the square of the
// radius, as each cell visits up to (2r + 1) * (2r + 1) weights.
void ApplyFilter(Filter* filter, IntMap src, int srcRow, int srcColumn, int rows, int columns,
                 IntMap dst, int dstRow, int dstColumn)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            dst[dstRow + i][dstColumn + j] =
                filter->Apply(src, srcRow, srcColumn, rows, columns, i, j);
}

IntMap LuminanceMap(TBitmap* bitmap, const TRect& rect)
{
    const int h = std::max(rect.Height(), 0);
    const int w = std::max(rect.Width(), 0);
    IntMap map = AllocMap(h, w);
    // Formats other than 24 and 32 bit are converted, which changes the caller's bitmap. This has
    // to precede the choice of bpp, or the pixel offsets would be computed for the old format.
    if (bitmap->GetPixelFormat() != pf24bit && bitmap->GetPixelFormat() != pf32bit)
        bitmap->SetPixelFormat(pf24bit);
    const int bpp = bitmap->GetPixelFormat() == pf32bit ? 4 : 3;
    // Cells whose pixels lie outside the bitmap are never written below, so they have to start as
    // 0.
    for (int i = 0; i < h; ++i)
        std::fill(map[i], map[i] + w, 0);
    const PixelSpan s = Inside(bitmap, rect);
    for (int y = s.y0; y < s.y1; ++y) {
        int32_t* row = map[y - rect.top];
        for (int x = s.x0; x < s.x1; ++x) {
            const unsigned char* p = PixelAt(bitmap, x, y, bpp);
            // Pure red gives 0.299 * 255 = 76.245, stored as 76 after rounding; white gives 255.
            const double sum = AsDouble(AsDouble(AsDouble(0.299 * p[2]) + AsDouble(0.587 * p[1])) +
                                        AsDouble(0.114 * p[0]));
            row[x - rect.left] = static_cast<int32_t>(AsDouble(sum + 0.5));
        }
    }
    return map;
}

// The returned map has max(height, 0) rows and belongs to the caller. The luminance map is only an
// intermediate and is freed on both the normal and the failing path.
IntMap ComputeGlowMap(TBitmap* bitmap, const TRect& rect, uint32_t radius, uint8_t spread,
                      uint8_t opacity, FilterFactory* factory)
{
    const int h = std::max(rect.Height(), 0);
    const int w = std::max(rect.Width(), 0);
    IntMap lum = LuminanceMap(bitmap, rect);
    IntMap glow = nullptr;
    try {
        glow = AllocMap(h, w);
        // Only this factory type knows spread and opacity; another factory supplies its filter
        // without them. The settings must be made before GetFilter, since the kernel is built from
        // them. Byte values map to 0..1, so 255 becomes 1.0.
        if (auto* glowFactory = dynamic_cast<OuterGlowFilterFactory*>(factory)) {
            glowFactory->SetSpread(static_cast<float>(spread * (1.0L / 255)));
            glowFactory->SetIntensity(static_cast<float>(opacity * (1.0L / 255)));
        }
        // The limit is applied while the radius is still unsigned; a huge value cast first could
        // turn negative.
        const int r = static_cast<int>(std::min(radius, kMaxGlowRadius));
        Filter* filter = factory->GetFilter(r, r);
        ApplyFilter(filter, lum, 0, 0, h, w, glow, 0, 0);
        factory->ReleaseFilter(filter);
    } catch (...) {
        // An allocation that fails leaves no map behind.
        FreeMap(glow, h);
        FreeMap(lum, h);
        throw;
    }
    FreeMap(lum, h);
    return glow;
}

void WriteAlpha(TBitmap* bitmap, const TRect& rect, IntMap map)
{
    if (bitmap->GetPixelFormat() != pf32bit)
        AssertFailed("bitmap->PixelFormat == pf32bit", __FILE__, __LINE__);
    const PixelSpan s = Inside(bitmap, rect);
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x) {
            // The reference makes the clamp change the map itself as well as the pixel. Map
            // indices count from the rectangle's corner, bitmap coordinates from the bitmap's.
            int32_t& v = map[y - rect.top][x - rect.left];
            if (v > 255)
                v = 255;
            PixelAt(bitmap, x, y, 4)[3] = static_cast<unsigned char>(v);
        }
}

void WritePremultipliedAlpha(TBitmap* bitmap, const TRect& rect, IntMap map)
{
    if (bitmap->GetPixelFormat() != pf32bit)
        AssertFailed("bitmap->PixelFormat == pf32bit", __FILE__, __LINE__);
    const PixelSpan s = Inside(bitmap, rect);
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x) {
            int32_t& v = map[y - rect.top][x - rect.left];
            if (v > 255)
                v = 255;
            unsigned char* p = PixelAt(bitmap, x, y, 4);
            p[3] = static_cast<unsigned char>(v);
            // Scales the colour already in the pixel, so the fill has to happen before. At alpha
            // 128 a value of 200 becomes 200 * 128 / 255 + 0.5, truncated to 100. Running this
            // twice on the same pixels would darken them twice.
            const double f = AsDouble(v * (1.0 / 255));
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<unsigned char>(static_cast<int>(AsDouble(p[k] * f + 0.5)));
        }
}

// ---------------------------------------------------------------- helpers

void DrawPlainText(TCanvas* canvas, const char* text, const TRect& rect, UINT format)
{
    HDC dc = canvas->GetHandle();
    // Keeps GDI from painting a background box behind the glyphs, which would spoil the mask and
    // any picture under the text.
    SetBkMode(dc, TRANSPARENT);
    // DrawText may modify the rectangle it is given, so it works on a copy.
    TRect r = rect;
    DrawSystemText(dc, text, &r, format);
}

void DrawPlainText(TCanvas* canvas, const wchar_t* text, const TRect& rect, UINT format)
{
    HDC dc = canvas->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    TRect r = rect;
    DrawSystemText(dc, text, &r, format);
}

TBitmap* CreateLayerBitmap(TCanvas* canvas, const TRect& rect)
{
    auto* bitmap = new TBitmap;
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(rect.Width(), rect.Height());
    // Every byte starts at zero, alpha included, so untouched pixels are fully transparent.
    for (int y = 0; y < bitmap->GetHeight(); ++y)
        std::memset(bitmap->ScanLine(y), 0, static_cast<size_t>(bitmap->GetWidth()) * 4);
    // The copied font brings its colour along, which RenderTextLayer later reads from the layer.
    // The caller owns the bitmap.
    bitmap->GetCanvas()->GetFont()->Assign(canvas->GetFont());
    return bitmap;
}

// Takes no font from anywhere, so callers assign one before drawing text on it. The returned
// bitmap is theirs to delete.
TBitmap* CreateClearBitmap(int width, int height)
{
    auto* bitmap = new TBitmap;
    bitmap->SetPixelFormat(pf32bit);
    bitmap->GetCanvas()->GetBrush()->SetColor(clBlack);
    bitmap->SetSize(width, height);
    return bitmap;
}

void RenderTextLayer(TBitmap* bitmap, const char* text, const TRect& rect, UINT format)
{
    RenderTextLayerOf(bitmap, text, rect, format);
}

void RenderTextLayer(TBitmap* bitmap, const wchar_t* text, const TRect& rect, UINT format)
{
    RenderTextLayerOf(bitmap, text, rect, format);
}

TBitmap* CreateGlowLayer(TCanvas* canvas, const TRect& rect)
{
    TBitmap* layer = CreateLayerBitmap(canvas, rect);
    TCanvas* c = layer->GetCanvas();
    // Black ground and white text turn luminance into coverage. The original text colour is gone
    // from this layer, so whoever needs it must read it from the source canvas.
    c->GetBrush()->SetColor(clBlack);
    c->FillRect(TRect(0, 0, rect.Width(), rect.Height()));
    c->GetFont()->SetColor(clWhite);
    return layer;
}

// ---------------------------------------------------------------- TTextPainter

TTextPainter* TTextPainter::GetInstance()
{
    // Created on the first call and shared from then on; it is not deleted here.
    static TTextPainter* instance = new TTextPainter;
    return instance;
}

// The overloads for each character type only forward to one template, so narrow and wide text take
// the same path.
void TTextPainter::DrawText(TCanvas* canvas, const char* text, const TRect* rect, UINT format,
                            int layer, bool alpha)
{
    PlainDrawOnCanvas(canvas, text, rect, format, layer, alpha);
}

void TTextPainter::DrawText(TCanvas* canvas, const wchar_t* text, const TRect* rect,
                            UINT format, int layer, bool alpha)
{
    PlainDrawOnCanvas(canvas, text, rect, format, layer, alpha);
}

void TTextPainter::DrawText(TBitmap* bitmap, const char* text, const TRect* rect, UINT format,
                            int layer, bool alpha)
{
    PlainDrawOnBitmap(bitmap, text, rect, format, layer, alpha);
}

void TTextPainter::DrawText(TBitmap* bitmap, const wchar_t* text, const TRect* rect,
                            UINT format, int layer, bool alpha)
{
    PlainDrawOnBitmap(bitmap, text, rect, format, layer, alpha);
}

void TTextPainter::CalcRect(TCanvas* canvas, const char* text, TRect* rect, UINT format)
{
    PlainCalcRect(canvas, text, rect, format);
}

void TTextPainter::CalcRect(TCanvas* canvas, const wchar_t* text, TRect* rect, UINT format)
{
    PlainCalcRect(canvas, text, rect, format);
}

// Deliberately empty, because the shared instance must outlive its users. The glow painters delete
// themselves in their own Release.
void TTextPainter::Release() {}

// ---------------------------------------------------------------- TRadiateTextPainter

TRadiateTextPainter::TRadiateTextPainter() : FilterFactory(new OuterGlowFilterFactory) {}

TRadiateTextPainter::~TRadiateTextPainter()
{
    // The painter owns the factory it created in its constructor.
    delete FilterFactory;
}

void TRadiateTextPainter::Release()
{
    // Requires an object made with new, and nothing may touch the painter afterwards.
    delete this;
}

void TRadiateTextPainter::ApplyGlow(TBitmap* layer, const TRect& rect, bool premultiplied,
                                    TColor color)
{
    // The order matters: the map is read from the white text, which the colour fill then wipes
    // out, and the alpha is written last because the premultiplied form scales the filled colour.
    IntMap glow = ComputeGlowMap(layer, rect, Radius, Spread, Opacity, FilterFactory);
    FillColour(layer, rect, color);
    if (premultiplied)
        WritePremultipliedAlpha(layer, rect, glow);
    else
        WriteAlpha(layer, rect, glow);
    // The row count repeats the one ComputeGlowMap used for its allocation.
    FreeMap(glow, std::max(rect.Height(), 0));
}

template <typename Ch>
TBitmap* TRadiateTextPainter::MakeGlow(TCanvas* canvas, const Ch* text, const TRect& rect,
                                       UINT format, bool alpha)
{
    const int w = rect.Width();
    const int h = rect.Height();
    const int r = static_cast<int>(Radius);
    // Taken from the caller's canvas, since the glow layer's font is white.
    const TColor colour = canvas->GetFont()->GetColor();
    TBitmap* g = CreateGlowLayer(canvas, rect);
    // The text is inset by the radius so that its glow has room on each side: with a width of 50
    // and a radius of 5 it is laid out from 5 to 45.
    DrawPlainText(g->GetCanvas(), text, TRect(r, r, w - r, h - r), format);
    ApplyGlow(g, TRect(0, 0, w, h), alpha, colour);
    return g;
}

template <typename Ch>
void TRadiateTextPainter::DrawOnCanvas(TCanvas* canvas, const Ch* text, const TRect* rect,
                                       UINT format, int layer, bool alpha)
{
    if (rect->Width() <= 0 || rect->Height() <= 0)
        return;
    // The alpha flag decides whether MakeGlow premultiplies the colours, so the blend call below
    // has to be chosen by the same flag.
    std::unique_ptr<TBitmap> g(MakeGlow(canvas, text, *rect, format, alpha));
    if (layer)
        CopyBitmapToCanvas(canvas, *rect, g.get(), TPoint(0, 0));
    else if (alpha)
        AlphaBlendBitmapOnCanvas(canvas, *rect, g.get(), TPoint(0, 0), 255);
    else
        BlendBitmapOnCanvas(canvas, *rect, g.get(), TPoint(0, 0), 255);
}

template <typename Ch>
void TRadiateTextPainter::DrawOnBitmap(TBitmap* bitmap, const Ch* text, const TRect* rect,
                                       UINT format, int layer, bool alpha)
{
    if (rect->Width() <= 0 || rect->Height() <= 0)
        return;
    TCanvas* canvas = bitmap->GetCanvas();
    if (!layer) {
        std::unique_ptr<TBitmap> g(MakeGlow(canvas, text, *rect, format, alpha));
        if (alpha)
            AlphaBlendBitmapRect(bitmap, *rect, g.get(), TPoint(0, 0), 255);
        else
            BlendBitmapRect(bitmap, *rect, g.get(), TPoint(0, 0), 255);
        return;
    }
    // Layer mode works on the bitmap itself: black, white text, then glow.
    // Only the part of the rectangle inside the bitmap is cleared; a
    // rectangle beside the bitmap clears nothing.
    const int bpp = bitmap->BytesPerPixel();
    const PixelSpan s = Inside(bitmap, *rect);
    // A negative width cast to size_t would become an enormous byte count, so the clear runs only
    // for a real span.
    if (s.x1 > s.x0)
        for (int y = s.y0; y < s.y1; ++y)
            std::memset(PixelAt(bitmap, s.x0, y, bpp), 0, static_cast<size_t>(s.x1 - s.x0) * bpp);
    TFont* font = canvas->GetFont();
    const TColor colour = font->GetColor();
    // The glow is computed from luminance, so the text must be white whatever colour was asked
    // for. The saved colour goes to ApplyGlow and is put back into the font at the end.
    font->SetColor(clWhite);
    DrawPlainText(canvas, text, Deflate(*rect, static_cast<int>(Radius)), format);
    ApplyGlow(bitmap, *rect, alpha, colour);
    font->SetColor(colour);
}

void TRadiateTextPainter::DrawText(TCanvas* canvas, const char* text, const TRect* rect,
                                   UINT format, int layer, bool alpha)
{
    DrawOnCanvas(canvas, text, rect, format, layer, alpha);
}

void TRadiateTextPainter::DrawText(TCanvas* canvas, const wchar_t* text, const TRect* rect,
                                   UINT format, int layer, bool alpha)
{
    DrawOnCanvas(canvas, text, rect, format, layer, alpha);
}

void TRadiateTextPainter::DrawText(TBitmap* bitmap, const char* text, const TRect* rect,
                                   UINT format, int layer, bool alpha)
{
    DrawOnBitmap(bitmap, text, rect, format, layer, alpha);
}

void TRadiateTextPainter::DrawText(TBitmap* bitmap, const wchar_t* text, const TRect* rect,
                                   UINT format, int layer, bool alpha)
{
    DrawOnBitmap(bitmap, text, rect, format, layer, alpha);
}

void TRadiateTextPainter::CalcRect(TCanvas* canvas, const char* text, TRect* rect, UINT format)
{
    TTextPainter::CalcRect(canvas, text, rect, format);
    // Drawing insets the text by the radius on each side, so the measured size grows by twice the
    // radius: 40 by 12 with radius 3 becomes 46 by 18. An empty result stays empty.
    if (rect->Width() > 0 && rect->Height() > 0) {
        rect->right += 2 * static_cast<int>(Radius);
        rect->bottom += 2 * static_cast<int>(Radius);
    }
}

void TRadiateTextPainter::CalcRect(TCanvas* canvas, const wchar_t* text, TRect* rect,
                                   UINT format)
{
    TTextPainter::CalcRect(canvas, text, rect, format);
    if (rect->Width() > 0 && rect->Height() > 0) {
        rect->right += 2 * static_cast<int>(Radius);
        rect->bottom += 2 * static_cast<int>(Radius);
    }
}

// ---------------------------------------------------------------- TOuterGlowTextPainter

TOuterGlowTextPainter* CreateOuterGlowTextPainter()
{
    // The caller ends the object's life with Release.
    return new TOuterGlowTextPainter;
}

void TOuterGlowTextPainter::Release()
{
    delete this;
}

template <typename Ch>
void TOuterGlowTextPainter::DrawOnCanvas(TCanvas* canvas, const Ch* text, const TRect* rect,
                                         UINT format, int layer, bool alpha)
{
    const int r = static_cast<int>(Radius);
    const int ox = OffsetX;
    const int oy = OffsetY;
    TFont* font = canvas->GetFont();
    const TColor fc = font->GetColor();
    if (!layer) {
        // The glow takes its colour from the canvas font, so the font carries Color during that
        // call and gets the text colour back before the text is drawn on top.
        font->SetColor(Color);
        // The text rectangle grows by the offset so that a centred text sits
        // on its glow; it never gets a negative size.
        TRect t = Deflate(*rect, r);
        t.right += ox;
        t.bottom += oy;
        // A rectangle narrower than twice the radius would turn inside out: width 4 with radius 3
        // and no offset ends 2 before its start, so it is closed to zero width.
        if (t.right < t.left)
            t.right = t.left;
        if (t.bottom < t.top)
            t.bottom = t.top;
        // Only the left and top edges move, so with positive offsets the glow is shifted without
        // leaving the caller's rectangle.
        TRect glow(rect->left + ox, rect->top + oy, rect->right, rect->bottom);
        if (r > 0)
            TRadiateTextPainter::DrawText(canvas, text, &glow, format, 0, alpha);
        font->SetColor(fc);
        TTextPainter::DrawText(canvas, text, &t, format, 0, alpha);
        return;
    }
    const int w = rect->Width();
    const int h = rect->Height();
    // Text area and glow area have the same size and differ only in position: with a width of 60
    // and an offset of 2 they span 0 to 58 and 2 to 60.
    const TRect a(0, 0, w - ox, h - oy);
    const TRect b(ox, oy, w, h);
    if (r == 0) {
        TRect t(rect->left, rect->top, rect->left + a.right, rect->top + a.bottom);
        TTextPainter::DrawText(canvas, text, &t, format, 1, alpha);
        return;
    }
    if (w <= 0 || h <= 0)
        return;
    // Glow and text are composed off screen, in coordinates that start at 0, and reach the canvas
    // in a single copy.
    std::unique_ptr<TBitmap> g1(CreateClearBitmap(w, h));
    g1->GetCanvas()->GetFont()->Assign(font);
    // Only the bitmap's copy of the font takes the glow colour, so the canvas font needs no
    // restoring on this path.
    g1->GetCanvas()->GetFont()->SetColor(Color);
    TRadiateTextPainter::DrawText(g1.get(), text, &b, format, 1, alpha);
    std::unique_ptr<TBitmap> g2(CreateClearBitmap(w, h));
    g2->GetCanvas()->GetFont()->Assign(font);
    // The glow painter insets its own text by the same radius, which keeps the two aligned apart
    // from the offset.
    const TRect textRect = Deflate(a, r);
    TTextPainter::DrawText(g2.get(), text, &textRect, format, 1, alpha);
    // The text layer is premultiplied in either case, but the glow only with alpha set. Converting
    // it here brings both to the same form before they are blended.
    if (!alpha)
        PremultiplyAlpha(g1.get());
    AlphaBlendBitmapRect(g1.get(), TRect(0, 0, w, h), g2.get(), TPoint(0, 0), 255);
    CopyBitmapToCanvas(canvas, *rect, g1.get(), TPoint(0, 0));
}

template <typename Ch>
void TOuterGlowTextPainter::DrawOnBitmap(TBitmap* bitmap, const Ch* text, const TRect* rect,
                                         UINT format, int layer, bool alpha)
{
    const int r = static_cast<int>(Radius);
    const int ox = OffsetX;
    const int oy = OffsetY;
    TFont* font = bitmap->GetCanvas()->GetFont();
    const TColor fc = font->GetColor();
    if (!layer) {
        font->SetColor(Color);
        TRect t = Deflate(*rect, r);
        // Shrinking by the offset gives the text as much room as the glow's text. With width 60,
        // radius 3 and offset 2 the text spans 3 to 55 and the glow's text 5 to 57, exactly 2
        // further right.
        t.right -= ox;
        t.bottom -= oy;
        TRect glow(rect->left + ox, rect->top + oy, rect->right, rect->bottom);
        if (r > 0)
            TRadiateTextPainter::DrawText(bitmap, text, &glow, format, 0, alpha);
        font->SetColor(fc);
        TTextPainter::DrawText(bitmap, text, &t, format, 0, alpha);
        return;
    }
    const int w = rect->Width();
    const int h = rect->Height();
    const TRect a(0, 0, w - ox, h - oy);
    if (r == 0) {
        // Without a radius there is no glow, only the text in its area; RenderTextLayer itself
        // returns on an empty or negative size.
        RenderTextLayer(bitmap, text,
                        TRect(rect->left, rect->top, rect->left + a.right, rect->top + a.bottom),
                        format);
        return;
    }
    if (w <= 0 || h <= 0)
        return;
    std::unique_ptr<TBitmap> t(CreateClearBitmap(w, h));
    // The font must be copied before its colour is changed below, or the text would come out in
    // the glow colour.
    t->GetCanvas()->GetFont()->Assign(font);
    RenderTextLayer(t.get(), text, Deflate(a, r), format);
    font->SetColor(Color);
    TRect glow(rect->left + ox, rect->top + oy, rect->right, rect->bottom);
    // Layer mode overwrites the glow rectangle in the bitmap, so the text has to wait in its own
    // bitmap and be blended in afterwards.
    TRadiateTextPainter::DrawText(bitmap, text, &glow, format, 1, alpha);
    font->SetColor(fc);
    // The target is smaller by the offset, matching the area in which the text was laid out.
    AlphaBlendBitmapRect(bitmap, TRect(rect->left, rect->top, rect->right - ox, rect->bottom - oy),
                         t.get(), TPoint(0, 0), 255);
}

template <typename Ch>
void TOuterGlowTextPainter::CalcRectOf(TCanvas* canvas, const Ch* text, TRect* rect,
                                       UINT format)
{
    // The qualified call runs the base measurement, which already includes the radius; the offset
    // comes on top. Text 40 wide with radius 3 and offset 2 needs 40 + 6 + 2 = 48, and layer
    // drawing then leaves exactly 40 for it.
    TRadiateTextPainter::CalcRect(canvas, text, rect, format);
    if (rect->Width() != 0 && rect->Height() != 0) {
        rect->right += OffsetX;
        rect->bottom += OffsetY;
    }
}

void TOuterGlowTextPainter::DrawText(TCanvas* canvas, const char* text, const TRect* rect,
                                     UINT format, int layer, bool alpha)
{
    DrawOnCanvas(canvas, text, rect, format, layer, alpha);
}

void TOuterGlowTextPainter::DrawText(TCanvas* canvas, const wchar_t* text, const TRect* rect,
                                     UINT format, int layer, bool alpha)
{
    DrawOnCanvas(canvas, text, rect, format, layer, alpha);
}

void TOuterGlowTextPainter::DrawText(TBitmap* bitmap, const char* text, const TRect* rect,
                                     UINT format, int layer, bool alpha)
{
    DrawOnBitmap(bitmap, text, rect, format, layer, alpha);
}

void TOuterGlowTextPainter::DrawText(TBitmap* bitmap, const wchar_t* text, const TRect* rect,
                                     UINT format, int layer, bool alpha)
{
    DrawOnBitmap(bitmap, text, rect, format, layer, alpha);
}

void TOuterGlowTextPainter::CalcRect(TCanvas* canvas, const char* text, TRect* rect,
                                     UINT format)
{
    CalcRectOf(canvas, text, rect, format);
}

void TOuterGlowTextPainter::CalcRect(TCanvas* canvas, const wchar_t* text, TRect* rect,
                                     UINT format)
{
    CalcRectOf(canvas, text, rect, format);
}

} // namespace lm
