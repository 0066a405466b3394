#pragma once
// The test process and everything it starts share one job that ends them all
// when the test process ends, however it ends: a passed or failed case, an
// assertion, or a runner that kills the process at its time-out. Only this
// process holds a handle of the job, so its end closes the job.

#include <windows.h>

#include <string>
#include <vector>

namespace nvtest {

struct JobProcess {
    DWORD pid;
    std::wstring image;  // base name of the program, "?" when it cannot be read
    std::wstring path;   // full path of the program, empty when it cannot be read
};

// Wine's own background programs (its desktop, services, device and RPC
// hosts) in the Windows folder. Wine starts them from whichever process first
// needs them, a test's included, so they may join a test's job; they are
// Wine's, never left running by a test, and not ended by one.
bool IsWineProgram(const std::wstring& path);

// Puts this process in a new job that kills its members when it closes.
// Processes started afterwards (and theirs) join it. False when the system
// refuses; the tests then run without the guard.
bool JoinKillOnCloseJob();

// The processes of the job other than this one and Wine's own programs,
// nested jobs included.
std::vector<JobProcess> JobProcessesLeft();

// Waits up to `ms` for the other processes of the job to end by themselves
// (a process that was just told to end may need a moment), then terminates
// those still running and returns them.
std::vector<JobProcess> EndJobProcessesLeft(DWORD ms);

// After each test: a process the test started and did not end within
// `graceMs` fails that test, and is ended so that it cannot disturb the next
// one.
void AddLeftRunningCheck(DWORD graceMs);

} // namespace nvtest
