// Stand-in of a suite program that is recognised by its image name only: it
// runs for the number of milliseconds given as its first argument (a minute
// when none is given) and then ends with exit code 0.

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    DWORD ms = 60000;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc > 1)
        ms = static_cast<DWORD>(wcstoul(argv[1], nullptr, 0));
    if (argv)
        LocalFree(argv);
    Sleep(ms);
    return 0;
}
