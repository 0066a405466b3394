/*
 * Paints an edit box into a 32-bit parent bitmap by way of a temporary bitmap. The canvas origin
 * and clip are narrowed to the edit's rectangle, the surviving pixels are copied by hand, and the
 * canvas state is put back at the end.
 */
#include "LmEdit.h"

#include <cstdint>
#include <memory>

void LmEdit::PaintToParent(TBitmap* bitmap, bool paint, bool force)
{
    if (!paint || (!GetVisible() && force))
        return;
    // Pixels are written as four bytes each; a bitmap of another format is
    // not one this operation can fill.
    if (bitmap->GetPixelFormat() != pf32bit)
        return;
    HDC dc = bitmap->GetCanvas()->GetHandle();
    POINT origin;
    GetViewportOrgEx(dc, &origin);
    // GetClipRgn fills an existing region, so an empty one is made first; it returns 1 only if a
    // clip is set.
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    const bool hadClip = GetClipRgn(dc, saved) > 0;

    // Clip regions use device coordinates, so the origin is added: origin 10,5 with Left 20 and
    // Top 8 gives 30,13.
    const POINT place = {origin.x + GetLeft(), origin.y + GetTop()};
    const int w = GetWidth();
    const int h = GetHeight();
    HRGN area = CreateRectRgn(place.x, place.y, place.x + w, place.y + h);
    SetViewportOrgEx(dc, place.x, place.y, nullptr);
    if (hadClip) {
        ExtSelectClipRgn(dc, area, RGN_AND);
        // Reads the intersection back, because the pixel loop tests against area.
        GetClipRgn(dc, area);
    } else {
        SelectClipRgn(dc, area);
    }

    if (w > 0 && h > 0) {
        std::unique_ptr<TBitmap> temp(new TBitmap());
        temp->SetPixelFormat(pf32bit);
        temp->SetSize(w, h);
        PaintTo(temp->GetCanvas(), 0, 0);
        const int bw = bitmap->GetWidth();
        const int bh = bitmap->GetHeight();
        for (int i = 0; i < h; ++i) {
            const int y = place.y + i;
            if (y < 0)
                continue;
            if (y >= bh)
                break;
            const auto* src = static_cast<const uint8_t*>(temp->ScanLine(i));
            auto* dst = static_cast<uint8_t*>(bitmap->ScanLine(y));
            for (int j = 0; j < w; ++j) {
                const int x = place.x + j;
                if (x < 0)
                    continue;
                if (x >= bw)
                    break;
                // Writes through ScanLine bypass GDI clipping, so each pixel is tested here.
                if (!PtInRegion(area, x, y))
                    continue;
                dst[x * 4 + 0] = src[j * 4 + 0];
                dst[x * 4 + 1] = src[j * 4 + 1];
                dst[x * 4 + 2] = src[j * 4 + 2];
                dst[x * 4 + 3] = 255;
            }
        }
    }

    DeleteObject(area);
    // Selecting a null region removes the clip. The device context keeps a copy, so saved can be
    // deleted next.
    SelectClipRgn(dc, hadClip ? saved : nullptr);
    DeleteObject(saved);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}
