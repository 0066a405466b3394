#pragma once
// Cutting of narrow and wide paths at backslashes and drive colons. Pure text
// work: none of these touches the file system.

#include <string>

// The text up to and including its last character that is not a backslash.
std::string StripTrailingBackslashes(const std::string& path);
std::wstring StripTrailingBackslashes(const std::wstring& path);
std::string StripTrailingBackslashes(const char* path);

// The text up to and including its last backslash; empty without one.
std::string GetDirectoryPart(const std::string& path);

// The text up to and including its last backslash; without one, the drive.
std::string GetContainingFolder(const std::string& path);

// The text before its last backslash; without one, the drive.
std::string GetParentPath(const std::string& path);
std::wstring GetParentPath(const std::wstring& path);

// The text up to and including its first colon; empty without one.
std::string GetDrivePart(const std::string& path);
std::wstring GetDrivePart(const std::wstring& path);

// One backslash appended unless the text is empty or already ends with one.
std::wstring AppendBackslash(const std::wstring& path);
