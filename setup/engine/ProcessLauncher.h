#pragma once
// Starting the distribution's outside programs: the launcher, the three
// start-up runs (helper program, I/O driver installer, service-platform
// installer), the presence test of the service-platform component's COM
// server and the lookup of that component's program.

#include "SysTypes.h"

#include <windows.h>

// Starts `path` with `args` (command line: the quoted path, one space, the
// arguments unchanged) from the program's own folder, which stays the
// process's current directory. 0 when started (and, with `wait`, ended); 1
// when it could not be started, after the "CreateProcess failed" box.
// Waits up to `ms` (INFINITE: without a limit) for `object`, as
// WaitForSingleObject does. Meanwhile the calling thread answers what other
// programs send its windows (a silent run works on the window's thread): the
// system's question whether the session may end, among others, is answered
// (and refused while a run works) rather than left hanging.
DWORD WaitAnsweringSentMessages(HANDLE object, DWORD ms);

int RunProgram(const UnicodeString& path, const UnicodeString& args, bool wait, bool show);

// The start-up runs, each hidden and waited for; their results are ignored.
void RunSetupHelper();
void InstallNVIO2Driver();
void InstallQRTP();

// True when an object of the service-platform component's COM local server
// can be created. COM must be initialised on the calling thread.
bool IsQRTPServerAvailable();

// The component's program ("EXEPATH" of HKLM\SOFTWARE\NORVIK\QRTP); empty when
// the key or the value is missing. A value that is no string raises
// ERegistryException.
UnicodeString GetQRTPExePath();
