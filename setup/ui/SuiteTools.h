#pragma once
// Closing the suite's running tools before a run replaces or removes their
// files: exit requests to three tool windows, termination of the processes of
// six tool windows, then a look at the running processes for the suite's
// main program (given time to end) and the energy-saving tool (refusal).
// TMainFormChecks::CloseSuiteTools (MainFormChecks.h) runs the three stages.

#include "MainFormChecks.h"

#include <windows.h>

// Messages that make the suite's tools exit (wParam 0, lParam 0).
constexpr UINT WM_ATLAS_EXIT = 0x401;
constexpr UINT WM_LUX_EXIT = 0x7E9;
constexpr UINT WM_GLIMRA_EXIT = 0x7E8;

struct SuiteToolExitRequest {
    const char* className;
    const char* title;
    UINT message;
};

struct SuiteToolWindow {
    const char* className;  // "" is a class name of length 0, not "any class"
    const char* title;
};

enum SuiteToolTreatment {
    stWaitForEnd,  // given time to end; still running afterwards: refusal
    stRefuse,      // refusal at once
};

struct SuiteToolProcess {
    const wchar_t* imageName;  // compared exactly, letter case included
    SuiteToolTreatment treatment;
};

extern const SuiteToolExitRequest SuiteToolExitRequests[3];
extern const SuiteToolWindow SuiteToolWindows[6];
extern const SuiteToolProcess SuiteToolProcesses[2];

// Pause after each exit request whose window exists.
constexpr DWORD kSuiteToolExitPauseMs = 3000;
// Time the suite's main program is given to end, per process of that name.
constexpr DWORD kSuiteMainProgramWaitMs = 10000;

// Terminates, with exit code 9, the process of the first top-level window
// found for each entry of SuiteToolWindows. Always true.
bool TerminateSuiteTools();
// Terminates the process that created the top-level window of this class and
// title; true when the process was told to terminate.
bool TerminateWindowProcess(const char* className, const char* title);
