#pragma once
// Each test executable runs its tests on a desktop of its own, with every
// program it starts. Wine keeps the pointer's position per desktop, and a
// desktop's window process, started by the first program that needs it,
// lives until the last program on the desktop has ended. On one shared
// desktop, the windows of tests running beside this one feed their late
// pointer events into the position that a test has just set; and a window
// process that a test started keeps that test's output open (Wine hands its
// standard error on to every program it starts), so the runner, which reads
// the output to its end, waits for the test as long as any other test shows
// a window.

namespace nvtest {

// True when this process runs on a desktop that RunOnOwnDesktop made.
bool OnOwnDesktop();

// Puts this process in a job that ends its members with it (JoinKillOnCloseJob),
// starts the new desktop's window process and waits until it serves the
// desktop, runs this executable again there with the same command line on
// the new desktop, and gives its exit code. False, before joining any job, when no
// desktop can be made: the caller then runs the tests itself.
bool RunOnOwnDesktop(int* exitCode);

} // namespace nvtest
