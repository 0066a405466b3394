// The distribution's helper program SetupHelper.exe, run at every start of
// the setup with the distribution folder as its argument. It only records
// its start; configuration in SetupHelper.ini beside it (see
// StandInCommon.h).

#include "../common/StandInCommon.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return standin::RecordAndRunOn();
}
