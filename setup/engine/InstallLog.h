#pragma once
// The install log in the suite data folder ("install.log"). The child setups
// write it (each install setup rewrites it whole); a silent run adds what its
// boxes would have said, under a section of its own ("[Tessera 3 Setup]"),
// so that the setups' own sections read as they wrote them.

#include <string>

// Full path of the log: the suite data folder + "install.log", built (and the
// folder created) on the first call and kept for the process. The child
// setups are given it to write to.
std::wstring InstallLogPath();

// Appends one line, with the local time in front, and keeps it so that
// RestoreInstallLogLines can put it back. Line breaks in the text become
// spaces. Safe from any thread.
void AppendInstallLog(const std::wstring& text);

// Appends again every line of this process that the log no longer holds:
// called after a setup, which may have rewritten the log.
void RestoreInstallLogLines();

// The whole file as bytes; empty when it cannot be opened. The setups keep
// their logs open for writing while they run, so the file is shared.
std::string ReadLogFile(const std::wstring& path);
