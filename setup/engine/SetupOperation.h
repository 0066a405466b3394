#pragma once
// The silent setup operations: an application's own setup program run hidden
// with its silent switches, waited for together with the temporary processes
// it leaves, and (for a removal) until its response file is gone. Also the
// control of the Program Compatibility Assistant service, which is stopped
// before every setup so it does not interfere with the silent runs.

#include <windows.h>

#include <string>

// Results of Execute.
enum SetupResult {
    kSetupNotRun = 0,          // empty target, unreadable registration, not startable
    kSetupDone = 1,
    kSetupTempProcessLeft = 2, // a temporary process outlived its wait
    kSetupResponseFileLeft = 3, // setup.iss still there after the wait
    kSetupFailed = 4            // the setup ran and reported a failure: a failure
                                // exit code, or a failure result in its log
};

class BasicSetupOperation {
public:
    virtual ~BasicSetupOperation();
    // Target: a setup program's path (install) or an application's name
    // (uninstall); the flag is the remove-all flag of an uninstall.
    virtual int Execute(std::wstring target, bool flag) = 0;
};

class InstallOperation : public BasicSetupOperation {
public:
    ~InstallOperation() override;
    // 0 when the target is empty or cannot be started, 4 when the setup
    // reported a failure, otherwise 1. The flag is not used.
    int Execute(std::wstring target, bool flag) override;

private:
    int RunSetup(const std::wstring& setupPath);
};

class UnInstallOperation : public BasicSetupOperation {
public:
    ~UnInstallOperation() override;
    // Runs the uninstall program registered under the application's sub-key
    // of the suite key; a SetupResult value. A failure exit code ends the
    // wait without the response-file wait: the program has given up.
    int Execute(std::wstring target, bool flag) override;

private:
    int RunUninstall(const std::wstring& appName, bool removeAll);
};

// Waits for running processes named "Set" + four characters + ".tmp" after a
// first pause, pass after pass until a pass finds none; false when one did not
// end within its wait.
bool WaitSetupTempProcesses();

// True once no file exists at path; false when one is still there after the
// last of its tests.
bool WaitFileGone(const std::wstring& path);

// Stops or starts the service "PcaSvc"; 0 when the service control manager
// cannot be opened, otherwise 1. Failures of the service itself are quiet.
int StopCompatibilityService();
int StartCompatibilityService();

// The program's waits, in milliseconds (the response-file wait as a number of
// one-poll-interval tests). Tests shorten them through SetupWaits(); the
// program never changes them.
struct SetupWaitTimes {
    DWORD tempFirstPause = 3000;
    DWORD tempProcessLimit = 180000;
    DWORD fileGonePoll = 1000;
    DWORD fileGoneTests = 300;
    DWORD servicePass = 500;
    DWORD serviceLimit = 2000;
    DWORD serviceFinish = 500;
};
SetupWaitTimes& SetupWaits();
