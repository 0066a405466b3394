#pragma once
// The install log in the suite data folder ("install.log"). The child setups
// write it (each install setup rewrites it whole); a silent run adds what its
// boxes would have said, under a section of its own ("[Tessera 3 Setup]"),
// so that the setups' own sections read as they wrote them.
//
// Nothing is written behind a link: while the data folder is reached through
// one (or the system has none), and from the moment a full uninstall starts
// removing the data folder with the log (RetireInstallLog), the lines go to
// the standard error instead, each once, those the log held before first.

#include <string>

// Full path of the log: the suite data folder + "install.log", built (and the
// folder created, unless a link lies on its path) on the first call and kept
// for the process. The child setups are given it to write to.
std::wstring InstallLogPath();

// Appends one line, with the local time in front, and keeps it so that
// RestoreInstallLogLines can put it back. Line breaks in the text become
// spaces. Safe from any thread.
void AppendInstallLog(const std::wstring& text);

// Appends again every line of this process that the log no longer holds:
// called after a setup, which may have rewritten the log. Where the lines go
// to the standard error, those not written there yet go there.
void RestoreInstallLogLines();

// The data folder is being removed with the log: from now on no line is
// written to the log, nor the log or its folder made again.
void RetireInstallLog();

// The whole file as bytes; empty when it cannot be opened. The setups keep
// their logs open for writing while they run, so the file is shared.
std::string ReadLogFile(const std::wstring& path);
