#pragma once
// The text types at every control boundary: UTF-16 and narrow (ANSI code
// page) strings of the standard library.

#include <string>

using UnicodeString = std::wstring;
using AnsiString = std::string;
