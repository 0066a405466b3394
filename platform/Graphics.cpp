/*
 * Wraps GDI fonts, brushes, device contexts and DIB sections in objects that announce their
 * changes through OnChange. Font and brush handles are made on demand. A canvas hooks the OnChange
 * of its own font and brush: a change puts the context's former object back, the stale handle is
 * then deleted, and the next GetHandle selects a new one. A bitmap keeps its pixels in a DIB
 * section that Rebuild replaces when size or format changes; its canvas must let go of the old
 * section before that is deleted. Drawing on this canvas comes back as the bitmap's own OnChange.
 */
#include "Graphics.h"

#include <algorithm>
#include <cstring>

namespace {

const wchar_t kDefaultFontName[] = L"Tahoma";
const int kDefaultFontHeight = -11;  // 8 points at 96 pixels per inch

// Falls back to 96 when no screen context or no positive value is available, so the point
// conversions never divide by zero.
int ScreenPixelsPerInch()
{
    HDC dc = GetDC(nullptr);
    int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc)
        ReleaseDC(nullptr, dc);
    return ppi > 0 ? ppi : 96;
}

} // namespace

COLORREF ColorToRGB(TColor color)
{
    // A system colour is negative because its top byte is 0xFF; the low byte is the GetSysColor
    // index. clBtnFace, 0xFF00000F, gives index 15.
    if (color < 0)
        return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color) & 0x00FFFFFF;
}

void TGraphicsObject::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TGraphic::Changed()
{
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- TFont

TFont::TFont()
    : m_Name(kDefaultFontName), m_nHeight(kDefaultFontHeight), m_Color(clBlack), m_Style(0),
      m_hFont(nullptr)
{
}

// No OnChange fires here, so whoever selected the handle into a context must have deselected it
// already.
TFont::~TFont()
{
    if (m_hFont)
        DeleteObject(m_hFont);
}

void TFont::Assign(TPersistent* Source)
{
    if (auto* other = dynamic_cast<TFont*>(Source)) {
        if (other == this)
            return;
        m_Name = other->m_Name;
        m_nHeight = other->m_nHeight;
        m_Color = other->m_Color;
        m_Style = other->m_Style;
        FontChanged();
        return;
    }
    TGraphicsObject::Assign(Source);
}

void TFont::SetName(const UnicodeString& name)
{
    // An empty name is ignored and the current face stays.
    if (name.empty() || name == m_Name)
        return;
    m_Name = name;
    FontChanged();
}

void TFont::SetHeight(int height)
{
    if (height == m_nHeight)
        return;
    m_nHeight = height;
    FontChanged();
}

int TFont::GetSize() const
{
    // Inverse of SetSize: at 96 pixels per inch a height of -11 gives 8.25, rounded to 8 points. A
    // positive height comes out as a negative size.
    return -MulDiv(m_nHeight, 72, ScreenPixelsPerInch());
}

void TFont::SetSize(int points)
{
    // The minus sign asks GDI for an em height. At 96 pixels per inch 8 points give 10.67, rounded
    // to 11 and stored as -11.
    SetHeight(-MulDiv(points, ScreenPixelsPerInch(), 72));
}

void TFont::SetColor(TColor color)
{
    if (color == m_Color)
        return;
    m_Color = color;
    // The colour is not part of the GDI font: keep the handle.
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == m_Style)
        return;
    m_Style = style;
    FontChanged();
}

void TFont::FontChanged()
{
    // Listeners (a canvas) deselect the old font first, so it can be deleted.
    Changed();
    // The next GetHandle builds a font from the new attributes; handles fetched earlier are
    // invalid from here on.
    if (m_hFont) {
        DeleteObject(m_hFont);
        m_hFont = nullptr;
    }
}

HFONT TFont::GetHandle()
{
    if (!m_hFont) {
        LOGFONTW lf = {};
        lf.lfHeight = m_nHeight;
        lf.lfWeight = (m_Style & fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (m_Style & fsItalic) ? 1 : 0;
        lf.lfUnderline = (m_Style & fsUnderline) ? 1 : 0;
        lf.lfStrikeOut = (m_Style & fsStrikeOut) ? 1 : 0;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH;
        // Copies at most 31 characters and always terminates, so a longer face name is cut to fit
        // LOGFONT.
        lstrcpynW(lf.lfFaceName, m_Name.c_str(), LF_FACESIZE);
        m_hFont = CreateFontIndirectW(&lf);
    }
    return m_hFont;
}

// ---------------------------------------------------------------- TBrush

TBrush::TBrush() : m_Color(clWhite), m_Style(bsSolid), m_hBrush(nullptr) {}

TBrush::~TBrush()
{
    if (m_hBrush)
        DeleteObject(m_hBrush);
}

void TBrush::Assign(TPersistent* Source)
{
    if (auto* other = dynamic_cast<TBrush*>(Source)) {
        if (other == this)
            return;
        m_Color = other->m_Color;
        m_Style = other->m_Style;
        BrushChanged();
        return;
    }
    TGraphicsObject::Assign(Source);
}

void TBrush::SetColor(TColor color)
{
    // The style is part of the test: giving a clear brush the colour it already has must still
    // make it solid.
    if (color == m_Color && m_Style == bsSolid)
        return;
    m_Color = color;
    m_Style = bsSolid;
    BrushChanged();
}

void TBrush::SetStyle(TBrushStyle style)
{
    if (style == m_Style)
        return;
    m_Style = style;
    BrushChanged();
}

void TBrush::BrushChanged()
{
    // Same order as in TFont::FontChanged: the canvas has to deselect the brush before the handle
    // is deleted.
    Changed();
    if (m_hBrush) {
        DeleteObject(m_hBrush);
        m_hBrush = nullptr;
    }
}

HBRUSH TBrush::GetHandle()
{
    // The stock brush is returned without being stored in m_hBrush, so the DeleteObject calls of
    // this class never see it. The colour is kept for a later return to bsSolid.
    if (m_Style == bsClear)
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    if (!m_hBrush)
        m_hBrush = CreateSolidBrush(ColorToRGB(m_Color));
    return m_hBrush;
}

// ---------------------------------------------------------------- TCanvas

TCanvas::TCanvas()
{
    // Before the font or brush object is replaced, GDI must no longer hold it.
    m_Font.OnChange = [this](TObject*) {
        // Runs inside the font's Changed call, while the old handle still exists. Clearing the
        // valid flag also makes a mere colour change reach SetTextColor on the next use.
        if (m_hDC && m_hOldFont)
            SelectObject(m_hDC, m_hOldFont);
        m_hOldFont = nullptr;
        m_bFontValid = false;
    };
    m_Brush.OnChange = [this](TObject*) {
        if (m_hDC && m_hOldBrush)
            SelectObject(m_hDC, m_hOldBrush);
        m_hOldBrush = nullptr;
        m_bBrushValid = false;
    };
}

TCanvas::~TCanvas()
{
    // Must happen in the destructor body: m_Font and m_Brush are destroyed after it and delete
    // their handles, which the context may no longer hold by then.
    DeselectObjects();
}

void TCanvas::DeselectObjects()
{
    if (m_hDC) {
        if (m_hOldFont)
            SelectObject(m_hDC, m_hOldFont);
        if (m_hOldBrush)
            SelectObject(m_hDC, m_hOldBrush);
    }
    m_hOldFont = nullptr;
    m_hOldBrush = nullptr;
    m_bFontValid = false;
    m_bBrushValid = false;
}

void TCanvas::SetHandle(HDC dc)
{
    if (dc == m_hDC)
        return;
    // Gives the old context its own font and brush back while m_hDC still names it. Both valid
    // flags drop, so the new context is set up on first use.
    DeselectObjects();
    m_hDC = dc;
}

void TCanvas::RequireHandle()
{
    if (!m_hDC)
        CreateHandle();
}

// Brings the context up to date with font and brush, touching only what is marked invalid. Without
// a context, as on a plain canvas before SetHandle, it does nothing and GetHandle returns nullptr.
void TCanvas::RequireObjects()
{
    RequireHandle();
    if (!m_hDC)
        return;
    if (!m_bFontValid) {
        HGDIOBJ old = SelectObject(m_hDC, m_Font.GetHandle());
        // Only the object found first is remembered; it is the context's own and the one to
        // restore later.
        if (!m_hOldFont)
            m_hOldFont = old;
        SetTextColor(m_hDC, ColorToRGB(m_Font.GetColor()));
        m_bFontValid = true;
    }
    if (!m_bBrushValid) {
        HGDIOBJ old = SelectObject(m_hDC, m_Brush.GetHandle());
        if (!m_hOldBrush)
            m_hOldBrush = old;
        // The brush also sets the text background: solid fills behind the letters, clear lets what
        // lies below show through.
        if (m_Brush.GetStyle() == bsSolid) {
            SetBkColor(m_hDC, ColorToRGB(m_Brush.GetColor()));
            SetBkMode(m_hDC, OPAQUE);
        } else {
            SetBkMode(m_hDC, TRANSPARENT);
        }
        m_bBrushValid = true;
    }
}

HDC TCanvas::GetHandle()
{
    RequireObjects();
    return m_hDC;
}

void TCanvas::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& src)
{
    if (!source)
        return;
    HDC dc = GetHandle();
    HDC sdc = source->GetHandle();
    if (!dc || !sdc)
        return;
    // Shrinking drops the surplus rows and columns instead of combining their colours.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, dest.left, dest.top, dest.Width(), dest.Height(), sdc, src.left, src.top,
               src.Width(), src.Height(), m_CopyMode);
    Changed();
}

void TCanvas::FillRect(const TRect& rect)
{
    HDC dc = GetHandle();
    if (!dc)
        return;
    ::FillRect(dc, &rect, m_Brush.GetHandle());
    Changed();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (!graphic || graphic->GetEmpty())
        return;
    // The target has the graphic's own size, so nothing is scaled: a 16x16 graphic at (5, 5) fills
    // (5, 5, 21, 21).
    StretchDraw(TRect(x, y, x + graphic->GetWidth(), y + graphic->GetHeight()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic)
{
    // GetHandle is called here for its effect too: it creates the context if it can and selects
    // font and brush before the graphic draws.
    if (!graphic || graphic->GetEmpty() || !GetHandle())
        return;
    graphic->Draw(this, rect);
    Changed();
}

void TCanvas::TextOut(int x, int y, const UnicodeString& text)
{
    HDC dc = GetHandle();
    if (!dc)
        return;
    ::TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    Changed();
}

// Measures with the current font. Nothing is drawn, so OnChange stays quiet; without a context the
// size is 0 by 0.
SIZE TCanvas::TextExtent(const UnicodeString& text)
{
    SIZE size = {0, 0};
    HDC dc = GetHandle();
    if (dc)
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// ---------------------------------------------------------------- TBitmap

// The canvas of a bitmap: a memory context made on first use, holding the
// bitmap's current DIB section (or the context's own 1x1 bitmap while the
// bitmap is empty). The context lives as long as the bitmap, so a viewport
// origin set on it stays while the bitmap is resized.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* owner) : m_pOwner(owner) {}
    ~TBitmapCanvas() override { FreeContext(); }

    // The owner's DIB section is about to change: give it back.
    void Unselect()
    {
        // A bitmap cannot be deleted while a context holds it, so the context's own bitmap goes
        // back in. m_hOldBitmap is set only while the owner's section is selected.
        if (m_hDC && m_hOldBitmap) {
            SelectObject(m_hDC, m_hOldBitmap);
            m_hOldBitmap = nullptr;
        }
    }
    void Reselect()
    {
        // Does nothing before the context exists, while the owner is empty, or when its section is
        // already selected; CreateHandle and Rebuild can both call it.
        if (m_hDC && m_pOwner->m_hBitmap && !m_hOldBitmap)
            m_hOldBitmap = SelectObject(m_hDC, m_pOwner->m_hBitmap);
    }

protected:
    void CreateHandle() override
    {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc)
            return;
        SetHandle(dc);
        Reselect();
    }

private:
    void FreeContext()
    {
        if (!m_hDC)
            return;
        // Keeps a copy because SetHandle(nullptr) clears m_hDC. Bitmap, font and brush must all be
        // out of the context before DeleteDC; the base destructor then finds nothing left to do.
        HDC dc = m_hDC;
        Unselect();
        SetHandle(nullptr);
        DeleteDC(dc);
    }

    TBitmap* m_pOwner;
    HGDIOBJ m_hOldBitmap = nullptr;
};

TBitmap::TBitmap()
{
    m_pCanvas = new TBitmapCanvas(this);
    m_pCanvas->OnChange = [this](TObject*) { Changed(); };
}

TBitmap::~TBitmap()
{
    // The canvas goes first: its context may still hold the DIB section, which could not be
    // deleted until released.
    delete m_pCanvas;
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
}

TCanvas* TBitmap::GetCanvas()
{
    return m_pCanvas;
}

int TBitmap::BitsOf(TPixelFormat format)
{
    switch (format) {
    case pf24bit:
        return 24;
    case pfDevice:
    case pf32bit:
        return 32;
    default:
        throw EInvalidGraphicOperation("Unsupported pixel format");
    }
}

int TBitmap::RowBytes() const
{
    // DIB rows are padded to a multiple of four bytes. Five pixels at 24 bits take 120 bits, so
    // (120 + 31) / 32 = 4 and the row is 16 bytes, not 15.
    return ((m_nWidth * BitsOf(m_PixelFormat) + 31) / 32) * 4;
}

void* TBitmap::ScanLine(int row)
{
    if (row < 0 || row >= m_nHeight || !m_pBits)
        throw EInvalidGraphicOperation("Scan line index out of range");
    // GDI may batch drawing calls; flushing puts their result into memory before the caller reads
    // or writes it. The address holds only until the next Rebuild, and writing through it fires no
    // OnChange.
    GdiFlush();
    return m_pBits + static_cast<size_t>(row) * RowBytes();
}

void TBitmap::Rebuild(int width, int height, TPixelFormat format, bool fill)
{
    // Pending drawing must land in the old pixels before they are copied. The old section is left
    // alone until the new one exists, so a failed allocation throws with the bitmap unchanged.
    GdiFlush();
    HBITMAP newBitmap = nullptr;
    unsigned char* newBits = nullptr;
    const int bits = BitsOf(format);
    if (width > 0 && height > 0) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;  // top-down: row 0 is the top row
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = static_cast<WORD>(bits);
        bi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        newBitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        if (!newBitmap || !p)
            throw EInvalidGraphicOperation("Out of system resources");
        newBits = static_cast<unsigned char*>(p);
    }
    const int newStride = ((width * bits + 31) / 32) * 4;
    const int newBpp = bits / 8;

    if (newBits && fill) {
        COLORREF c = ColorToRGB(m_pCanvas->GetBrush()->GetColor());
        // DIB pixels lie in memory as blue, green, red; the fourth byte is copied only when newBpp
        // is 4.
        const unsigned char px[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
        for (int y = 0; y < height; ++y) {
            unsigned char* row = newBits + static_cast<size_t>(y) * newStride;
            for (int x = 0; x < width; ++x)
                std::memcpy(row + x * newBpp, px, newBpp);
        }
    }
    if (newBits && m_pBits) {
        // RowBytes and BytesPerPixel read the members, so they describe the old layout only until
        // those are updated below. Going from 10x4 to 6x8 copies 6 pixels in each of 4 rows.
        const int oldStride = RowBytes();
        const int oldBpp = BytesPerPixel();
        const int w = std::min(width, m_nWidth);
        const int h = std::min(height, m_nHeight);
        for (int y = 0; y < h; ++y) {
            const unsigned char* s = m_pBits + static_cast<size_t>(y) * oldStride;
            unsigned char* d = newBits + static_cast<size_t>(y) * newStride;
            if (oldBpp == newBpp) {
                std::memcpy(d, s, static_cast<size_t>(w) * newBpp);
            } else {
                for (int x = 0; x < w; ++x) {
                    d[x * newBpp] = s[x * oldBpp];
                    d[x * newBpp + 1] = s[x * oldBpp + 1];
                    d[x * newBpp + 2] = s[x * oldBpp + 2];
                    if (newBpp == 4)
                        d[x * newBpp + 3] = 0;
                }
            }
        }
    }

    // The order matters: release the old section from the context, delete it, store the new one,
    // then select that.
    m_pCanvas->Unselect();
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
    m_hBitmap = newBitmap;
    m_pBits = newBits;
    m_nWidth = newBits ? width : 0;
    m_nHeight = newBits ? height : 0;
    // Kept even for an empty bitmap, so a later SetSize builds in this format.
    m_PixelFormat = format;
    m_pCanvas->Reselect();
}

void TBitmap::ImageChanged()
{
    Changed();
}

void TBitmap::SetSize(int width, int height)
{
    // Negative sizes count as 0, and a zero in either direction empties the bitmap.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_nWidth && height == m_nHeight)
        return;
    Rebuild(width, height, m_PixelFormat, true);
    ImageChanged();
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == m_PixelFormat)
        return;
    BitsOf(format);  // throws for a format this layer does not hold
    // No fill is needed: the size stays the same, so the copy covers every pixel.
    Rebuild(m_nWidth, m_nHeight, format, false);
    ImageChanged();
}

void TBitmap::Assign(TPersistent* Source)
{
    // Without this test the first Rebuild below would wipe the pixels that are to be copied.
    if (Source == this)
        return;
    if (!Source) {
        Rebuild(0, 0, m_PixelFormat, false);
        ImageChanged();
        return;
    }
    if (auto* other = dynamic_cast<TBitmap*>(Source)) {
        // Emptying first leaves the second Rebuild no old pixels to carry over.
        Rebuild(0, 0, other->m_PixelFormat, false);
        Rebuild(other->m_nWidth, other->m_nHeight, other->m_PixelFormat, false);
        if (m_pBits) {
            GdiFlush();
            // Width and format now match the source, so both have the same row length and one
            // block copy takes all rows, padding included.
            std::memcpy(m_pBits, other->m_pBits, static_cast<size_t>(RowBytes()) * m_nHeight);
        }
        ImageChanged();
        return;
    }
    TGraphic::Assign(Source);
}

void TBitmap::SetHandle(HBITMAP bitmap)
{
    // Returning early protects the bitmap's own handle, which Rebuild would delete before it could
    // be read.
    if (bitmap == m_hBitmap)
        return;
    Rebuild(0, 0, m_PixelFormat, false);
    if (bitmap) {
        DIBSECTION ds = {};
        BITMAP bm = {};
        // GetObject fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns
        // a smaller size, and a plain BITMAP is asked for instead.
        const bool isDib = GetObjectW(bitmap, sizeof(ds), &ds) == sizeof(ds) &&
                           ds.dsBm.bmBits != nullptr;
        if (!isDib)
            GetObjectW(bitmap, sizeof(bm), &bm);
        else
            bm = ds.dsBm;
        const int width = bm.bmWidth;
        const int height = bm.bmHeight;
        if (width > 0 && height > 0) {
            const int bits = isDib ? ds.dsBmih.biBitCount : 0;
            if (isDib && (bits == 24 || bits == 32) && ds.dsBmih.biCompression == BI_RGB) {
                // Copy the rows straight, turning a bottom-up DIB around.
                Rebuild(width, height, bits == 24 ? pf24bit : pf32bit, false);
                const bool bottomUp = ds.dsBmih.biHeight > 0;
                const int stride = RowBytes();
                const auto* src = static_cast<const unsigned char*>(ds.dsBm.bmBits);
                for (int y = 0; y < height; ++y) {
                    // With height 4 a bottom-up source gives row 3 for y = 0 and row 0 for y = 3.
                    int sy = bottomUp ? height - 1 - y : y;
                    std::memcpy(m_pBits + static_cast<size_t>(y) * stride,
                                src + static_cast<size_t>(sy) * ds.dsBm.bmWidthBytes, stride);
                }
            } else {
                Rebuild(width, height, pfDevice, false);
                BITMAPINFO bi = {};
                bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
                bi.bmiHeader.biWidth = width;
                bi.bmiHeader.biHeight = -height;
                bi.bmiHeader.biPlanes = 1;
                bi.bmiHeader.biBitCount = 32;
                bi.bmiHeader.biCompression = BI_RGB;
                HDC dc = GetDC(nullptr);
                // GDI converts any other depth to 32 bits here; the negative height above asks for
                // top-down rows, matching m_pBits.
                GetDIBits(dc, bitmap, 0, height, m_pBits, &bi, DIB_RGB_COLORS);
                ReleaseDC(nullptr, dc);
            }
        }
        // Ownership passed to this call, so the handle goes even when nothing was copied from it.
        DeleteObject(bitmap);
    }
    ImageChanged();
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect)
{
    if (!canvas || GetEmpty())
        return;
    HDC dc = canvas->GetHandle();
    HDC sdc = m_pCanvas->GetHandle();
    if (!dc || !sdc)
        return;
    // Our own context may have a moved viewport; draw from the pixels' origin.
    POINT org;
    // StretchBlt takes logical source coordinates. With the origin at (10, 0), logical x = -10 is
    // device x = 0, so the negated origin reaches the first pixel.
    GetViewportOrgEx(sdc, &org);
    SetStretchBltMode(dc, COLORONCOLOR);
    // The raster operation comes from the target canvas. Its OnChange is not fired here;
    // TCanvas::StretchDraw does that after this returns.
    StretchBlt(dc, rect.left, rect.top, rect.Width(), rect.Height(), sdc, -org.x, -org.y,
               m_nWidth, m_nHeight, canvas->GetCopyMode());
}
