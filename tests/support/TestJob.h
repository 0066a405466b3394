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
};

// Puts this process in a new job that kills its members when it closes.
// Processes started afterwards (and theirs) join it. False when the system
// refuses; the tests then run without the guard.
bool JoinKillOnCloseJob();

// The processes of the job other than this one, nested jobs included.
std::vector<JobProcess> JobProcessesLeft();

// Waits up to `ms` for the other processes of the job to end by themselves
// (a process that was just told to end may need a moment), then terminates
// those still running and returns them.
std::vector<JobProcess> EndJobProcessesLeft(DWORD ms);

} // namespace nvtest
