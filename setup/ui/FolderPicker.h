#pragma once
// The shell's folder picker of the destination button, in UTF-16: a name
// the code page cannot hold reaches the program as it is, so that the check
// of the picked folder sees the real name.

#include <windows.h>

#include <string>

// The folder the user picked (any file-system folder; the user may type one
// or make a new one), owned by `owner`; empty when the user cancels.
std::wstring PickFolder(HWND owner, const wchar_t* title);

// The picker used by the destination button. No test can click the shell's
// dialog reliably, so tests give its answer through this; nothing else
// changes it.
extern std::wstring (*pfnPickFolder)(HWND owner, const wchar_t* title);
