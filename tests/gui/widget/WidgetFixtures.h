#pragma once
// Small fixtures of the widget tests: bitmaps filled in code, pixel access,
// a host that counts repaints, and widgets that paint a plain colour.

#include "Controls.h"
#include "Graphics.h"
#include "LmWidget.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace widgettest {

struct Bgra {
    uint8_t b, g, r, a;
};

inline std::unique_ptr<TBitmap> MakeBitmap(int w, int h, TPixelFormat format, Bgra fill)
{
    std::unique_ptr<TBitmap> bmp(new TBitmap());
    bmp->SetPixelFormat(format);
    bmp->SetSize(w, h);
    const int bpp = bmp->BytesPerPixel();
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
        for (int x = 0; x < w; ++x) {
            row[x * bpp + 0] = fill.b;
            row[x * bpp + 1] = fill.g;
            row[x * bpp + 2] = fill.r;
            if (bpp == 4)
                row[x * bpp + 3] = fill.a;
        }
    }
    return bmp;
}

inline Bgra PixelAt(TBitmap* bmp, int x, int y)
{
    const int bpp = bmp->BytesPerPixel();
    const auto* row = static_cast<const uint8_t*>(bmp->ScanLine(y));
    const uint8_t* p = row + x * bpp;
    return Bgra{p[0], p[1], p[2], static_cast<uint8_t>(bpp == 4 ? p[3] : 255)};
}

inline void SetPixel32(TBitmap* bmp, int x, int y, Bgra c)
{
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    uint8_t* p = row + x * 4;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = c.a;
}

// Colour bytes only: GDI leaves the fourth byte of what it draws undefined.
inline bool SameColour(Bgra a, Bgra b) { return a.b == b.b && a.g == b.g && a.r == b.r; }

// A control with no window that counts the repaints asked of it.
class CountingHost : public TControl {
public:
    void Invalidate() override { ++m_nCount; }
    int Count() const { return m_nCount; }
    void Reset() { m_nCount = 0; }

private:
    int m_nCount = 0;
};

// Fills its own rectangle with one colour through GDI, so the device
// context's viewport origin and clip decide where the colour lands.
class FillWidget : public lm::LmWidget {
public:
    explicit FillWidget(TColor colour, uint8_t options = 0x11) : m_Colour(colour)
    {
        SetOptions(options);
    }
    void Paint(TBitmap* target, const TRect& rect) override
    {
        ++m_nPaints;
        m_LastRect = rect;
        TCanvas* canvas = target->GetCanvas();
        canvas->GetBrush()->SetColor(m_Colour);
        // Wider than the widget on purpose: only the clip keeps it inside.
        canvas->FillRect(TRect(rect.left - 50, rect.top - 50, rect.right + 50, rect.bottom + 50));
    }
    int m_nPaints = 0;
    TRect m_LastRect;

private:
    TColor m_Colour;
};

} // namespace widgettest
