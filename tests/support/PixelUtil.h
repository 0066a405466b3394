#pragma once
// Reading and writing single pixels of a 24- or 32-bit bitmap in tests.

#include "Graphics.h"

namespace nvtest {

// Pixel bytes (b, g, r[, a]) as one number 0xAARRGGBB (alpha 0 for 24 bit).
inline unsigned Px(TBitmap& bmp, int x, int y)
{
    const auto* p = static_cast<const unsigned char*>(bmp.ScanLine(y)) + x * bmp.BytesPerPixel();
    unsigned v = p[0] | (p[1] << 8) | (p[2] << 16);
    if (bmp.BytesPerPixel() == 4)
        v |= static_cast<unsigned>(p[3]) << 24;
    return v;
}

inline void SetPx(TBitmap& bmp, int x, int y, unsigned argb)
{
    auto* p = static_cast<unsigned char*>(bmp.ScanLine(y)) + x * bmp.BytesPerPixel();
    p[0] = argb & 0xFF;
    p[1] = (argb >> 8) & 0xFF;
    p[2] = (argb >> 16) & 0xFF;
    if (bmp.BytesPerPixel() == 4)
        p[3] = argb >> 24;
}

} // namespace nvtest
