/*
 * Joins the program's own folder and the file name into a full path, so the lookup does not depend
 * on the current directory, and reads one value with an empty default.
 */
#include "VersionIni.h"

#include "SysUtils.h"

#include "IniFiles.h"

#include <windows.h>

#include <memory>
#include <vector>

const wchar_t* const kVersionIniSection = L"common";
const wchar_t* const kVersionIniVersion = L"version";
const wchar_t* const kVersionIniLangId = L"langid";

namespace {

const wchar_t kVersionIniName[] = L"version.ini";

} // namespace

UnicodeString ReadVersionIni(const UnicodeString& Section, const UnicodeString& Key)
{
    std::unique_ptr<TIniFile> ini(
        new TIniFile(ProgramFolderW() + kVersionIniName));
    return ini->ReadString(Section, Key, UnicodeString());
}
