#include "VersionIni.h"

#include "IniFiles.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace {

const wchar_t kVersionIniName[] = L"version.ini";

// Folder of the running program, ending with a backslash.
UnicodeString ProgramFolder()
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return UnicodeString();
        if (n < buf.size())
            break;
        buf.resize(buf.size() * 2);
    }
    UnicodeString path = buf.data();
    return path.substr(0, path.find_last_of(L"\\/:") + 1);
}

} // namespace

UnicodeString ReadVersionIni(const UnicodeString& Section, const UnicodeString& Key)
{
    std::unique_ptr<TIniFile> ini(new TIniFile(ProgramFolder() + kVersionIniName));
    return ini->ReadString(Section, Key, UnicodeString());
}
