#pragma once
// Text painters: captions on canvases and 32-bit bitmaps with anti-aliased
// alpha coverage, optionally with a glow ("radiation") around them, and the
// glow filters behind that glow (luminance map, a square kernel with a flat
// core and an exponential fall-off run as a weighted maximum, alpha writers).
//
// Maps are rows x columns grids of 32-bit integers held as row pointers;
// cell [i][j] belongs to pixel (rect.left + j, rect.top + i). Rectangles of
// the map functions are in pixel coordinates of private layers.
//
// (windows.h turns the name DrawText into DrawTextA or DrawTextW; every unit
// of the program sees the same one.)

#include "Graphics.h"

#include <cstdint>

namespace lm {

using IntMap = int32_t**;

// Largest glow radius a filter is built for: a larger radius (the painters'
// Radius is a plain field any option may set) glows as this one. The window
// costs (2r + 1)^2 weights per pixel, so this is far beyond any useful glow.
const uint32_t kMaxGlowRadius = 255;

// Allocates without clearing the cells.
IntMap AllocMap(int rows, int columns);
void FreeMap(IntMap map, int rows);

class Filter {
public:
    virtual ~Filter() = default;
    // Value of the filtered map at cell (i, j) of the region of `rows` x
    // `columns` cells that starts at (rowOrigin, columnOrigin) of `map`.
    virtual int32_t Apply(IntMap map, int rowOrigin, int columnOrigin, int rows, int columns,
                          int i, int j) = 0;
};

// Weighted maximum over a window: max(map x kernel) / divisor, with the
// window cut at the region's edges.
class NeighborWeightedFilter : public Filter {
public:
    // Takes ownership of the kernel of (2 rowRadius + 1) x (2 columnRadius + 1).
    NeighborWeightedFilter(IntMap kernel, int rowRadius, int columnRadius, int divisor);
    ~NeighborWeightedFilter() override;
    NeighborWeightedFilter(const NeighborWeightedFilter&) = delete;
    NeighborWeightedFilter& operator=(const NeighborWeightedFilter&) = delete;

    int32_t Apply(IntMap map, int rowOrigin, int columnOrigin, int rows, int columns, int i,
                  int j) override;

    IntMap Kernel() const { return m_pKernel; }
    int Divisor() const { return m_nDivisor; }

private:
    IntMap m_pKernel;
    int m_nDivisor;
    int m_nRowRadius;
    int m_nColumnRadius;
};

class FilterFactory {
public:
    virtual ~FilterFactory() = default;
    // A filter for a square window of radius r (r must equal c).
    virtual Filter* GetFilter(int r, int c) = 0;
    virtual void ReleaseFilter(Filter* filter) = 0;
};

// Builds the glow kernel and keeps the last one until the spread, the
// intensity or the radius asked for changes. The radius is taken within
// 0 to kMaxGlowRadius.
class OuterGlowFilterFactory : public FilterFactory {
public:
    OuterGlowFilterFactory() = default;
    ~OuterGlowFilterFactory() override;
    OuterGlowFilterFactory(const OuterGlowFilterFactory&) = delete;
    OuterGlowFilterFactory& operator=(const OuterGlowFilterFactory&) = delete;

    Filter* GetFilter(int r, int c) override;
    void ReleaseFilter(Filter* filter) override;
    void SetSpread(float spread);
    void SetIntensity(float intensity);

private:
    Filter* BuildFilter(int r);
    void DropCache();

    float m_fSpread = 0.0f;
    float m_fIntensity = 1.0f;
    Filter* m_pCachedFilter = nullptr;
    int m_nCachedRadius = 0;
};

// Fills destination cells (dstRow + i, dstColumn + j) with the filter's value
// of the source region, rows outer, columns inner.
void ApplyFilter(Filter* filter, IntMap src, int srcRow, int srcColumn, int rows, int columns,
                 IntMap dst, int dstRow, int dstColumn);
// Luminance of each pixel of the rectangle, rounded; handed to the caller.
IntMap LuminanceMap(TBitmap* bitmap, const TRect& rect);
// Glow value of each pixel of the rectangle, for the radius bounded by
// kMaxGlowRadius; handed to the caller.
IntMap ComputeGlowMap(TBitmap* bitmap, const TRect& rect, uint32_t radius, uint8_t spread,
                      uint8_t opacity, FilterFactory* factory);
// Map values (cut to 255 in the map itself) become the alpha bytes of a
// pf32bit bitmap; the second also premultiplies the colour bytes.
void WriteAlpha(TBitmap* bitmap, const TRect& rect, IntMap map);
void WritePremultipliedAlpha(TBitmap* bitmap, const TRect& rect, IntMap map);

// Plain text painter. Modes of DrawText: plain (layer 0, alpha false) draws
// straight through GDI; blended (layer 0, alpha true) composites an alpha
// layer of the text; layer (layer non-zero) replaces the rectangle's pixels
// by that layer. Rectangles are not changed by DrawText.
class TTextPainter {
public:
    TTextPainter() = default;
    TTextPainter(const TTextPainter&) = delete;
    TTextPainter& operator=(const TTextPainter&) = delete;

    // The process-wide plain painter; never destroyed.
    static TTextPainter* GetInstance();

    virtual void DrawText(TCanvas* canvas, const char* text, const TRect* rect, UINT format,
                          int layer, bool alpha);
    virtual void DrawText(TCanvas* canvas, const wchar_t* text, const TRect* rect, UINT format,
                          int layer, bool alpha);
    virtual void DrawText(TBitmap* bitmap, const char* text, const TRect* rect, UINT format,
                          int layer, bool alpha);
    virtual void DrawText(TBitmap* bitmap, const wchar_t* text, const TRect* rect, UINT format,
                          int layer, bool alpha);
    // Replaces right and bottom by the extent the text needs.
    virtual void CalcRect(TCanvas* canvas, const char* text, TRect* rect, UINT format);
    virtual void CalcRect(TCanvas* canvas, const wchar_t* text, TRect* rect, UINT format);
    // Gives the painter back; the shared instance stays.
    virtual void Release();
    virtual ~TTextPainter() = default;
};

// Draws only the glow of a text, in the target canvas's font colour.
class TRadiateTextPainter : public TTextPainter {
public:
    TRadiateTextPainter();

    void DrawText(TCanvas* canvas, const char* text, const TRect* rect, UINT format, int layer,
                  bool alpha) override;
    void DrawText(TCanvas* canvas, const wchar_t* text, const TRect* rect, UINT format,
                  int layer, bool alpha) override;
    void DrawText(TBitmap* bitmap, const char* text, const TRect* rect, UINT format, int layer,
                  bool alpha) override;
    void DrawText(TBitmap* bitmap, const wchar_t* text, const TRect* rect, UINT format,
                  int layer, bool alpha) override;
    // The text's extent grown by 2 x Radius when it has an area.
    void CalcRect(TCanvas* canvas, const char* text, TRect* rect, UINT format) override;
    void CalcRect(TCanvas* canvas, const wchar_t* text, TRect* rect, UINT format) override;
    // Destroys the painter.
    void Release() override;
    ~TRadiateTextPainter() override;

    uint8_t Opacity = 255;   // glow intensity x 255
    uint32_t Radius = 0;     // glow radius in pixels (glows at most as kMaxGlowRadius),
                             // also the margin around the text
    uint8_t Spread = 0;      // share of the radius x 255 at full strength
    lm::FilterFactory* FilterFactory;  // owned

protected:
    // Turns the white-on-black text in `rect` of `layer` into a glow of `color`.
    void ApplyGlow(TBitmap* layer, const TRect& rect, bool premultiplied, TColor color);

private:
    template <typename Ch>
    void DrawOnCanvas(TCanvas* canvas, const Ch* text, const TRect* rect, UINT format, int layer,
                      bool alpha);
    template <typename Ch>
    void DrawOnBitmap(TBitmap* bitmap, const Ch* text, const TRect* rect, UINT format, int layer,
                      bool alpha);
    template <typename Ch>
    TBitmap* MakeGlow(TCanvas* canvas, const Ch* text, const TRect& rect, UINT format,
                      bool alpha);
};

// The glow in its own colour, shifted by (OffsetX, OffsetY), and the text
// over it in the target's font colour.
class TOuterGlowTextPainter : public TRadiateTextPainter {
public:
    TOuterGlowTextPainter() = default;

    void DrawText(TCanvas* canvas, const char* text, const TRect* rect, UINT format, int layer,
                  bool alpha) override;
    void DrawText(TCanvas* canvas, const wchar_t* text, const TRect* rect, UINT format,
                  int layer, bool alpha) override;
    void DrawText(TBitmap* bitmap, const char* text, const TRect* rect, UINT format, int layer,
                  bool alpha) override;
    void DrawText(TBitmap* bitmap, const wchar_t* text, const TRect* rect, UINT format,
                  int layer, bool alpha) override;
    // W x H becomes W + 2 Radius + OffsetX by H + 2 Radius + OffsetY.
    void CalcRect(TCanvas* canvas, const char* text, TRect* rect, UINT format) override;
    void CalcRect(TCanvas* canvas, const wchar_t* text, TRect* rect, UINT format) override;
    void Release() override;
    ~TOuterGlowTextPainter() override = default;

    TColor Color = 0xBFFFFF;  // glow colour
    int32_t OffsetX = 0;      // shift of the glow against the text
    int32_t OffsetY = 0;

private:
    template <typename Ch>
    void DrawOnCanvas(TCanvas* canvas, const Ch* text, const TRect* rect, UINT format, int layer,
                      bool alpha);
    template <typename Ch>
    void DrawOnBitmap(TBitmap* bitmap, const Ch* text, const TRect* rect, UINT format, int layer,
                      bool alpha);
    template <typename Ch>
    void CalcRectOf(TCanvas* canvas, const Ch* text, TRect* rect, UINT format);
};

// A new glow painter with the defaults; give it back with Release.
TOuterGlowTextPainter* CreateOuterGlowTextPainter();

// Helpers of the painters.
// Transparent background, system DrawText (length -1) into a copy of rect.
void DrawPlainText(TCanvas* canvas, const char* text, const TRect& rect, UINT format);
void DrawPlainText(TCanvas* canvas, const wchar_t* text, const TRect& rect, UINT format);
// pf32bit, rect's size, every byte 0, font a copy of the canvas's.
TBitmap* CreateLayerBitmap(TCanvas* canvas, const TRect& rect);
// pf32bit, black of alpha 0.
TBitmap* CreateClearBitmap(int width, int height);
// The rectangle of `bitmap` becomes a premultiplied layer of the text in the
// bitmap canvas's font colour, alpha = coverage.
void RenderTextLayer(TBitmap* bitmap, const char* text, const TRect& rect, UINT format);
void RenderTextLayer(TBitmap* bitmap, const wchar_t* text, const TRect& rect, UINT format);
// A layer bitmap filled black with a white font.
TBitmap* CreateGlowLayer(TCanvas* canvas, const TRect& rect);

} // namespace lm
