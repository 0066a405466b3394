#pragma once
// Pixel toolkit of the skinned controls: blending a 32-bit source with
// per-pixel alpha onto bitmaps and canvases (a software loop over straight
// colours, or the system's AlphaBlend over premultiplied colours), clipping
// against both bitmaps, plain copies, premultiplying, and loading image files
// through GDI+ into 32-bit bitmaps.
//
// Rectangles and points are in the logical coordinates of the canvas they
// belong to; the viewport origin of a canvas's device context turns them into
// pixel coordinates. The destination rectangle fixes the size of the area,
// the source area starts at the source point. Nothing is kept between calls.

#include "Graphics.h"

#include <cstdint>

namespace lm {

// Software blend from the top-left corners over the area both share;
// the destination becomes pf24bit. `src` must be pf32bit.
void BlendBitmap(TBitmap* dst, TBitmap* src, uint8_t alpha);
// Software blend over the clipped rectangle; the destination becomes pf24bit.
void BlendBitmapRect(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                     uint8_t alpha);
// System blend (premultiplied source when pf32bit) over the clipped
// rectangle; the destination keeps its pixel format. Returns AlphaBlend's result.
bool AlphaBlendBitmapRect(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                          uint8_t alpha);
// The same two blends with the canvas's pixels as background, through a
// temporary bitmap; a rectangle without area (empty or inverted) draws nothing.
void BlendBitmapOnCanvas(TCanvas* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                         uint8_t alpha);
void AlphaBlendBitmapOnCanvas(TCanvas* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                              uint8_t alpha);

void CopyBitmapRect(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt);
// Leaves the canvas's CopyMode at cmSrcCopy.
void CopyBitmapToCanvas(TCanvas* dst, const TRect& rect, TBitmap* src, const TPoint& pt);
// Sizes `dst` to the rectangle and copies the canvas area into it; leaves the
// canvas's CopyMode at cmSrcCopy.
void CopyCanvasToBitmap(TCanvas* src, TBitmap* dst, const TRect& rect);

// Multiplies each pixel's colour by its alpha; only pf32bit bitmaps.
void PremultiplyAlpha(TBitmap* bitmap);

// (windows.h makes this name LoadImageA or LoadImageW; every unit of the
// program sees the same one.)
// Loads an image file as pf32bit, colours premultiplied, over opaque black.
// On failure shows "Can not load image <file>" and leaves the bitmap as it was.
// GDI+ must have been started by the program.
void LoadImage(const UnicodeString& fileName, TBitmap* bitmap);

// Building blocks of the above, for the unit's own use.
// The software blend loop, in pixel coordinates, without clipping: the
// caller guarantees that both areas lie inside their bitmaps.
void BlendBitmapPixels(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                       uint8_t alpha);
// One AlphaBlend call from the source canvas to the destination canvas, in
// logical coordinates.
bool AlphaBlendBitmap(TBitmap* dst, const TRect& rect, TBitmap* src, const TPoint& pt,
                      uint8_t alpha);
// Clips the rectangle against both bitmaps in pixel coordinates (viewport
// origins applied) and moves `pt` with it; both are returned in pixels.
TRect ClipBlendRect(TBitmap* dst, const TRect& rect, TBitmap* src, TPoint& pt);

} // namespace lm
