// The service-platform component's installer DrvResource\QRTP\qrIns.exe, run
// at every start of the setup. It records its start (configuration in
// qrIns.ini beside it, see StandInCommon.h) and registers the component's
// COM local server QrtpServer.exe beside it, unless qrIns.ini says
// Register=0 in [StandIn].

#include "../common/StandInCommon.h"
#include "../QrtpServer/QrtpRegistration.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int code = standin::RecordAndRunOn();
    if (standin::ReadIniInt(standin::OwnConfigFile(), L"StandIn", L"Register", 1) != 0)
        qrtp::Register(standin::OwnFolder());
    return code;
}
