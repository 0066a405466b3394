#pragma once
// What must be said where no log may be written (the log's folder is
// refused or reached through a link) goes to the standard error, which a
// script that starts a silent run can redirect to a file or a pipe.

#include <string>

// The text as one line: its line breaks become spaces, and the line ends
// with CR LF. Written in UTF-8, so every name reaches the reader as it is,
// whatever the system's code pages hold. Nothing when there is no standard
// error.
void WriteStandardError(const std::wstring& text);
