#pragma once
// The program's plain message boxes: no owner window, one OK button. A
// silent run ("-s") is started by scripts and remote sessions with nobody at
// the screen, so there no box may wait for an answer: the caption and the
// text go to the install log instead, and the exit code tells the outcome
// (ExitCodes.h).

#include <string>

// Set once by the start-up, as soon as the command line is read.
void SetSilentRun(bool silent);
bool IsSilentRun();

// Shows the box, or in a silent run appends "caption: text" to the install
// log. Returns when the box was answered or the line written.
void ShowPlainBox(const std::wstring& text, const std::wstring& caption);
