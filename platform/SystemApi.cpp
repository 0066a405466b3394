#include "SystemApi.h"

#include "SystemLibrary.h"

namespace {

const wchar_t kCommonControls[] = L"comctl32.dll";
const wchar_t kGdiPlus[] = L"gdiplus.dll";

// Libraries that the common controls and GDI+ take by bare name only when
// they first draw or decode: the visual styles, the image blend those draw
// with, the imaging codecs. Not every loader keeps such later loads to the
// system folder (Windows 7 without its loader update, Wine); taken from the
// system folder beforehand, the names are already loaded when asked for.
const wchar_t* const kTakenByCommonControls[] = {L"uxtheme.dll", L"msimg32.dll"};
const wchar_t* const kTakenByGdiPlus[] = {L"windowscodecs.dll"};

using InitCommonControlsExFn = decltype(&::InitCommonControlsEx);
using GdiplusStartupFn = decltype(&Gdiplus::GdiplusStartup);
using GdipCreateBitmapFromFileFn = decltype(&Gdiplus::DllExports::GdipCreateBitmapFromFile);
using GdipCreateHBITMAPFromBitmapFn = decltype(&Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap);
using GdipDisposeImageFn = decltype(&Gdiplus::DllExports::GdipDisposeImage);

// A function of a system library, whose later loads are taken first.
template <class Fn, size_t N>
Fn Find(const wchar_t* library, const wchar_t* const (&taken)[N], const char* name)
{
    for (const wchar_t* t : taken)
        SystemLibrary(t);
    return SystemFunction<Fn>(library, name);
}

} // namespace

// Each function is looked up once, on its first call; its library stays
// loaded.
namespace sysapi {

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes)
{
    static const auto fn =
        Find<InitCommonControlsExFn>(kCommonControls, kTakenByCommonControls, "InitCommonControlsEx");
    return fn ? fn(classes) : FALSE;
}

Gdiplus::Status GdiplusStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                               Gdiplus::GdiplusStartupOutput* output)
{
    static const auto fn = Find<GdiplusStartupFn>(kGdiPlus, kTakenByGdiPlus, "GdiplusStartup");
    return fn ? fn(token, input, output) : Gdiplus::Win32Error;
}

Gdiplus::GpStatus GdipCreateBitmapFromFile(const WCHAR* fileName, Gdiplus::GpBitmap** bitmap)
{
    static const auto fn =
        Find<GdipCreateBitmapFromFileFn>(kGdiPlus, kTakenByGdiPlus, "GdipCreateBitmapFromFile");
    return fn ? fn(fileName, bitmap) : Gdiplus::Win32Error;
}

Gdiplus::GpStatus GdipCreateHBITMAPFromBitmap(Gdiplus::GpBitmap* bitmap, HBITMAP* handle,
                                              Gdiplus::ARGB background)
{
    static const auto fn = Find<GdipCreateHBITMAPFromBitmapFn>(kGdiPlus, kTakenByGdiPlus,
                                                               "GdipCreateHBITMAPFromBitmap");
    return fn ? fn(bitmap, handle, background) : Gdiplus::Win32Error;
}

Gdiplus::GpStatus GdipDisposeImage(Gdiplus::GpImage* image)
{
    static const auto fn = Find<GdipDisposeImageFn>(kGdiPlus, kTakenByGdiPlus, "GdipDisposeImage");
    return fn ? fn(image) : Gdiplus::Win32Error;
}

} // namespace sysapi
