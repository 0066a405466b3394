// The board's I/O driver installer DrvResource\NVIO2\InstDrv.exe, run with
// "-i" at every start of the setup. It only records its start; configuration
// in InstDrv.ini beside it (see StandInCommon.h).

#include "../common/StandInCommon.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return standin::RecordAndRunOn();
}
