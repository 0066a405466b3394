#pragma once
// The distribution's version.ini beside the running program: section
// "common" with "version" (the suite's version) and "langid" (hexadecimal
// Windows language id).

#include "SysTypes.h"

// The file's section and keys.
extern const wchar_t* const kVersionIniSection;   // "common"
extern const wchar_t* const kVersionIniVersion;   // "version"
extern const wchar_t* const kVersionIniLangId;    // "langid"

// The value of Key in Section of version.ini, read anew on every call; empty
// when the file, the section or the key is missing.
UnicodeString ReadVersionIni(const UnicodeString& Section, const UnicodeString& Key);
