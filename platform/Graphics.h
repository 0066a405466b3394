#pragma once
// Graphics of the platform layer: colours, fonts, brushes, canvases over a
// device context and 32-bit capable bitmaps over DIB sections.
//
// Properties are Get/Set pairs; every setter that changes something fires the
// object's OnChange. A canvas selects its font and brush into the device
// context lazily, on the first use after a change (also when its Handle is
// fetched for a direct GDI call), and leaves the viewport origin to the caller.

#include "Classes.h"
#include "SysTypes.h"
#include "Types.h"

#include <windows.h>

#include <stdexcept>
#include <string>

// 0x00BBGGRR; negative values (0xFF0000nn) name system colours.
using TColor = int;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;

// The RGB value GDI takes: system colours resolved through GetSysColor.
COLORREF ColorToRGB(TColor color);

// Raised for bitmap operations that cannot be done (a scan line out of range,
// a pixel format this layer does not hold, a failed allocation).
class EInvalidGraphicOperation : public std::runtime_error {
public:
    explicit EInvalidGraphicOperation(const std::string& msg) : std::runtime_error(msg) {}
};

class TGraphicsObject : public TPersistent {
public:
    const char* ClassName() const override { return "TGraphicsObject"; }
    TNotifyEvent OnChange;

protected:
    void Changed();
};

// Font styles as a bit set.
using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

class TFont : public TGraphicsObject {
public:
    TFont();
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;
    const char* ClassName() const override { return "TFont"; }

    // Takes name, height, colour and style of another TFont (one OnChange).
    void Assign(TPersistent* Source) override;

    UnicodeString GetName() const { return m_Name; }
    void SetName(const UnicodeString& name);
    // Character height in pixels as LOGFONT takes it (negative: em height).
    int GetHeight() const { return m_nHeight; }
    void SetHeight(int height);
    // Size in points at the screen's pixels per inch.
    int GetSize() const;
    void SetSize(int points);
    TColor GetColor() const { return m_Color; }
    void SetColor(TColor color);
    TFontStyles GetStyle() const { return m_Style; }
    void SetStyle(TFontStyles style);

    // The GDI font, created on demand; owned by this object.
    HFONT GetHandle();

private:
    void FontChanged();

    UnicodeString m_Name;
    int m_nHeight;
    TColor m_Color;
    TFontStyles m_Style;
    HFONT m_hFont;
};

enum TBrushStyle { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
public:
    TBrush();
    ~TBrush() override;
    TBrush(const TBrush&) = delete;
    TBrush& operator=(const TBrush&) = delete;
    const char* ClassName() const override { return "TBrush"; }
    void Assign(TPersistent* Source) override;

    TColor GetColor() const { return m_Color; }
    // Choosing a colour makes a clear brush solid again.
    void SetColor(TColor color);
    TBrushStyle GetStyle() const { return m_Style; }
    void SetStyle(TBrushStyle style);

    HBRUSH GetHandle();

private:
    void BrushChanged();

    TColor m_Color;
    TBrushStyle m_Style;
    HBRUSH m_hBrush;
};

// Raster operation of CopyRect, Draw and StretchDraw.
using TCopyMode = DWORD;
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmDstInvert = DSTINVERT;
constexpr TCopyMode cmMergePaint = MERGEPAINT;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmWhiteness = WHITENESS;

class TGraphic;

class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    const char* ClassName() const override { return "TCanvas"; }

    // The device context with the canvas's font (and its colour as text
    // colour) and brush selected. A canvas does not own a context given by
    // SetHandle; SetHandle(nullptr) gives the selected objects back.
    HDC GetHandle();
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return m_hDC != nullptr; }

    TFont* GetFont() { return &m_Font; }
    void SetFont(TFont* font) { m_Font.Assign(font); }
    TBrush* GetBrush() { return &m_Brush; }
    void SetBrush(TBrush* brush) { m_Brush.Assign(brush); }
    TCopyMode GetCopyMode() const { return m_CopyMode; }
    void SetCopyMode(TCopyMode mode) { m_CopyMode = mode; }

    // Copies (stretching when the sizes differ) the area src of source into
    // dest with CopyMode; both rectangles in logical coordinates.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& src);
    void FillRect(const TRect& rect);
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    // Opaque in the brush colour unless the brush is clear.
    void TextOut(int x, int y, const UnicodeString& text);
    SIZE TextExtent(const UnicodeString& text);
    int TextWidth(const UnicodeString& text) { return TextExtent(text).cx; }
    int TextHeight(const UnicodeString& text) { return TextExtent(text).cy; }

    // Fired after each drawing operation of the canvas.
    TNotifyEvent OnChange;

protected:
    // Canvases that make their own context (a bitmap's) override these.
    virtual void CreateHandle() {}
    void Changed();
    void DeselectObjects();

    HDC m_hDC = nullptr;

private:
    void RequireHandle();
    void RequireObjects();

    TFont m_Font;
    TBrush m_Brush;
    TCopyMode m_CopyMode = cmSrcCopy;
    bool m_bFontValid = false;
    bool m_bBrushValid = false;
    HGDIOBJ m_hOldFont = nullptr;
    HGDIOBJ m_hOldBrush = nullptr;
};

class TGraphic : public TPersistent {
public:
    const char* ClassName() const override { return "TGraphic"; }
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool GetEmpty() const = 0;
    // Draws the whole graphic into rect of canvas (stretching).
    virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;

    TNotifyEvent OnChange;

protected:
    void Changed();
};

// pfDevice is this layer's default: a 32-bit DIB whose fourth byte no one
// defines. pf24bit and pf32bit are the formats the library works in; the
// others are named only so that callers can compare against them.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class TBitmapCanvas;

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    const char* ClassName() const override { return "TBitmap"; }

    // Copies size, pixel format and pixels of another TBitmap; nullptr empties.
    void Assign(TPersistent* Source) override;

    int GetWidth() const override { return m_nWidth; }
    int GetHeight() const override { return m_nHeight; }
    bool GetEmpty() const override { return m_hBitmap == nullptr; }
    // Resizing keeps the pixels of the overlapping top-left area and fills
    // the rest with the canvas's brush colour (fourth byte 0).
    void SetWidth(int width) { SetSize(width, m_nHeight); }
    void SetHeight(int height) { SetSize(m_nWidth, height); }
    void SetSize(int width, int height);

    TPixelFormat GetPixelFormat() const { return m_PixelFormat; }
    // Converting keeps the colours; 24 to 32 bits gives alpha 0, 32 to 24
    // bits drops the alpha.
    void SetPixelFormat(TPixelFormat format);

    // Address of pixel row `row`, row 0 the top row (GDI is flushed first).
    void* ScanLine(int row);
    int BytesPerPixel() const { return m_PixelFormat == pf24bit ? 3 : 4; }
    int RowBytes() const;

    TCanvas* GetCanvas();

    // The DIB section; nullptr while the bitmap is empty.
    HBITMAP GetHandle() const { return m_hBitmap; }
    // Takes ownership of `bitmap`: its pixels become this bitmap's (a 24- or
    // 32-bit DIB section keeps its format, anything else becomes pfDevice)
    // and the handle is deleted. nullptr empties the bitmap.
    void SetHandle(HBITMAP bitmap);

    void Draw(TCanvas* canvas, const TRect& rect) override;

private:
    friend class TBitmapCanvas;
    static int BitsOf(TPixelFormat format);
    // Builds a DIB of the given size and format from the old one's pixels.
    void Rebuild(int width, int height, TPixelFormat format, bool fill);
    void ImageChanged();

    HBITMAP m_hBitmap = nullptr;
    unsigned char* m_pBits = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    TPixelFormat m_PixelFormat = pfDevice;
    TBitmapCanvas* m_pCanvas = nullptr;
};
