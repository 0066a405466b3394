#include "SetupHelper.h"

#include "FolderCheck.h"
#include "FileStamp.h"
#include "FolderLinks.h"
#include "InstallLog.h"
#include "RegUnInstall.h"
#include "ShellFileOp.h"
#include "ShortCut.h"
#include "SuiteData.h"
#include "SuiteFolderRemoval.h"
#include "SysUtils.h"
#include "TextUtil.h"

#include <strsafe.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const char kKeyNotFound[] = "Key not found.\n";
const char kErrorOpeningKey[] = "Error opening key.\n";

const int kNarrowFolderBufLen = 260;
const size_t kKeyPathBufLen = 520;
const DWORD kSubKeyNameBufLen = 260;

// The shell may report a copy as done that left a file of the destination
// as it was (one held open by another program): the uninstaller that the
// registration names must be this program's copy, of its size and time.
bool UninstallerCopied(const std::wstring& destination)
{
    const std::wstring self = ProgramFileName();
    const lm::FileStamp own = lm::StampOf(self);
    return own.present &&
           lm::StampOf(destination + self.substr(self.find_last_of(L"\\") + 1)) == own;
}

// One level of the recursive delete; `path` is the key buffer of
// kKeyPathBufLen characters, extended in place by each level.
bool DeleteTreeStep(HKEY root, char* path)
{
    if (RegDeleteKeyA(root, path) == ERROR_SUCCESS)
        return true;

    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        if (rc == ERROR_FILE_NOT_FOUND) {
            std::fputs(kKeyNotFound, stdout);
            return true;
        }
        std::fputs(kErrorOpeningKey, stdout);
        return false;
    }

    size_t len = std::strlen(path);
    if (len == 0 || path[len - 1] != '\\') {
        if (len + 1 >= kKeyPathBufLen) {
            RegCloseKey(key);
            return false;
        }
        path[len++] = '\\';
        path[len] = '\0';
    }
    char* const end = path + len;

    std::string previous;
    for (;;) {
        char name[kSubKeyNameBufLen] = {};
        DWORD nameLen = kSubKeyNameBufLen;
        FILETIME written;
        if (RegEnumKeyExA(key, 0, name, &nameLen, nullptr, nullptr, nullptr, &written) !=
            ERROR_SUCCESS)
            break;
        // A sub-key whose name does not survive the narrow text (or whose full
        // path does not fit the buffer) cannot be reached by name; it keeps
        // its parent, instead of being tried forever or under a cut name.
        if (name == previous)
            break;
        if (FAILED(StringCchCopyA(end, kKeyPathBufLen - len, name)))
            break;
        previous = name;
        if (!DeleteTreeStep(root, path))
            break;
    }

    end[-1] = '\0';
    RegCloseKey(key);
    return RegDeleteKeyA(root, path) == ERROR_SUCCESS;
}

} // namespace

bool DeleteRegistryTree(HKEY root, const char* subKey)
{
    // An empty path would open the root itself and empty it.
    if (!subKey || !*subKey)
        return false;
    // A cut path could name another key.
    if (std::strlen(subKey) >= kKeyPathBufLen)
        return false;
    char path[kKeyPathBufLen] = {};
    StringCchCopyA(path, kKeyPathBufLen, subKey);
    return DeleteTreeStep(root, path);
}

CSetupHelper::CSetupHelper() : m_pRegUnInstall(new CRegUnInstall), m_pShortCut(new CShortCut)
{
}

CSetupHelper::~CSetupHelper()
{
    delete m_pRegUnInstall;
    delete m_pShortCut;
}

bool CSetupHelper::InstallComplete(std::string installFolder, std::string dataFolder)
{
    // The copy, the shortcut and the registration go into the data folder
    // that this run has just made or secured, held until they are done: a
    // folder refused now (SuiteDataFolderRefusal) gets none of them.
    const HeldSuiteDataFolder held = HoldSuiteDataFolder();
    if (held.Path().empty() || lm::LowerAsciiLetters(held.Path()) !=
                                   lm::LowerAsciiLetters(AnsiToWide(dataFolder)))
        return false;
    // Without the copy the program list and the shortcut would offer an
    // uninstaller that does not exist.
    if (!CopySetupFolder(dataFolder))
        return false;
    m_pShortCut->Create(installFolder, dataFolder);
    m_pRegUnInstall->Register();
    return true;
}

bool CSetupHelper::UninstallComplete(std::string dataFolder)
{
    m_pShortCut->Remove();
    m_pRegUnInstall->Unregister();
    DeleteProductKey();
    // The log lies in the data folder and goes with it; nothing is written
    // there again.
    RetireInstallLog();
    bool leftSaid = false;
    DeleteSetupFolder(dataFolder, &leftSaid);
    return leftSaid;
}

bool CSetupHelper::CopySetupFolder(const std::string& destination)
{
    const std::wstring folder = ProgramFolderW();
    // Only a folder whose NUL falls within the narrow buffer is copied, and
    // only one whose name the narrow text holds.
    if (folder.empty() || folder.size() >= static_cast<size_t>(kNarrowFolderBufLen) ||
        !SurvivesAnsiCodePage(folder))
        return false;
    // Never into whatever a link points to.
    const std::wstring target = AnsiToWide(destination);
    if (!FirstLinkOnPath(SuiteMakerDataFolderW(), target).empty() || TreeHoldsLink(target))
        return false;
    return CopyFolderContents(WideToAnsi(folder).c_str(), destination.c_str()) &&
           UninstallerCopied(target);
}

bool CSetupHelper::DeleteSetupFolder(const std::string& folder, bool* leftSaid)
{
    // The uninstall entry starts the copy of this program inside the folder:
    // the running program (and whatever it has loaded from there) cannot go
    // now, and goes at the restart that the run offers; so does the maker's
    // folder above it then.
    const FolderRemoval removal =
        RemoveSuiteFolder(SuiteMakerDataFolderW(), AnsiToWide(folder), InUse::GoesAtRestart);
    for (const std::wstring& line : removal.lines)
        AppendInstallLog(line);
    // A folder that went with all in it was at most rid of links (each said
    // too); nothing of it was left.
    if (leftSaid)
        *leftSaid = !removal.gone && !removal.lines.empty();
    return removal.gone;
}

void CSetupHelper::DeleteProductKey()
{
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSuiteRegKey);
}
