#pragma once
// The program's calls into system libraries that are not known DLLs (the
// common controls and GDI+), made through SystemFunction instead of imports
// so that those libraries come from the system folder alone (SystemLibrary.h
// says why). Arguments and results are those of the functions of the same
// names; one that cannot be reached fails the way its original reports it.

#include <windows.h>

#include <commctrl.h>
#include <gdiplus.h>

namespace sysapi {

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes);

Gdiplus::Status GdiplusStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                               Gdiplus::GdiplusStartupOutput* output);
Gdiplus::GpStatus GdipCreateBitmapFromFile(const WCHAR* fileName, Gdiplus::GpBitmap** bitmap);
Gdiplus::GpStatus GdipCreateHBITMAPFromBitmap(Gdiplus::GpBitmap* bitmap, HBITMAP* handle,
                                              Gdiplus::ARGB background);
Gdiplus::GpStatus GdipDisposeImage(Gdiplus::GpImage* image);

} // namespace sysapi
