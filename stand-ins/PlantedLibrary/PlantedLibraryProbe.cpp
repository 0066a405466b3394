// A program that takes libraries the ordinary way: it imports the system
// libraries that a planted copy stands in for, as any program linked against
// them does, and loads each library named on its command line by its bare
// name. Beside planted copies, it shows that the loader does take them.

#include <windows.h>
#include <commctrl.h>
#include <dbghelp.h>
#include <gdiplus.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Never true; keeps the imports, which bind when the program starts.
    if (argc > 1000) {
        MakeSureDirectoryPathExists(argv[0]);
        AlphaBlend(nullptr, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, BLENDFUNCTION{});
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
        Gdiplus::GpBitmap* bitmap = nullptr;
        Gdiplus::DllExports::GdipCreateBitmapFromFile(nullptr, &bitmap);
    }
    int missing = 0;
    for (int i = 1; i < argc; ++i)
        if (!LoadLibraryA(argv[i]))
            ++missing;
    return missing;
}
