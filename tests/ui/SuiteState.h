#pragma once
// What the program leaves on the machine: the suite's registry key, its
// uninstall entry, its Start-menu folder and its data folder (with the
// restart lock). A test that runs the program starts by removing all of it,
// so that a test killed half-way cannot decide the outcome of the next one,
// and removes it again at its end.

#include <string>

namespace uitest {

extern const char kUninstallEntryPath[];

// A special folder of the shell (CSIDL_...), with a trailing backslash.
std::string SpecialFolder(int csidl);

// With a trailing backslash.
std::string SuiteDataFolder();
std::string SuiteStartMenuFolder();

void ResetSuiteState();

// COM keeps the class objects that local servers register in Wine's RPC
// service. A server that was killed together with a test stays registered
// there, and the next activation of its class reaches the dead server instead
// of starting a new one; restarting the service forgets it. True when the
// service runs again.
bool RestartComService();

} // namespace uitest
