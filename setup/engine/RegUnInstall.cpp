/*
 * Keeps the suite's entry in the machine-wide list of installed programs. The constructor derives
 * two key paths from fixed GUIDs, one for the current product and one for the older generation,
 * and the other methods work on these stored paths. Registering clears the old entry and then
 * writes the current one; unregistering removes both. The uninstall command names a file in the
 * data folder, so CSetupHelper copies the setup there before it calls Register.
 */
#include "RegUnInstall.h"

#include "SuiteData.h"
#include "SysUtils.h"
#include "VersionIni.h"
#include "WinRegistry.h"

#include <windows.h>
#include <objbase.h>

namespace {

const char kUninstallRoot[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// {5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}
const GUID kSuiteProductId = {
    0x5E82A7C4, 0x0D39, 0x4B61, {0xA7, 0xE5, 0x93, 0xF2, 0xB8, 0xC1, 0x6D, 0x04}};
// {81C5F3A6-E472-4D9B-B618-0A7D3E95C2F8}, the older product generation.
const GUID kOldProductId = {
    0x81C5F3A6, 0xE472, 0x4D9B, {0xB6, 0x18, 0x0A, 0x7D, 0x3E, 0x95, 0xC2, 0xF8}};

const char kValDisplayName[] = "DisplayName";
const char kValUninstallString[] = "UninstallString";
const char kValDisplayIcon[] = "DisplayIcon";
const char kValPublisher[] = "Publisher";
const char kValDisplayVersion[] = "DisplayVersion";

const char kDisplayName[] = "Tessera 3";
const char kPublisher[] = "Norvitec Computer Inc.";
const char kSetupExeName[] = "Setup.exe";
const char kIconName[] = "Setup.ico";
const char kUninstallSwitch[] = "-u";


// Yields the root followed by the braced GUID, as in
// "...\Uninstall\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}". That text has 38 characters, 39 with its
// NUL, so both 40-element buffers hold it. A failed conversion gives an empty path, not the bare
// root.
std::string EntryKeyOf(const GUID& id)
{
    wchar_t wide[40] = {};
    char narrow[40] = {};
    if (StringFromGUID2(id, wide, 40) == 0 ||
        CRegUnInstall::WideToNarrow(wide, narrow, sizeof(narrow)) == 0)
        return std::string();
    return std::string(kUninstallRoot) + narrow;
}

void DeleteHklmSubKey(const std::string& path)
{
    tarn::RegAccessor hklm;
    hklm.Attach(HKEY_LOCAL_MACHINE);
    hklm.DeleteSubKey(path.c_str());
    hklm.Flush();
    hklm.Close();
}

} // namespace

CRegUnInstall::CRegUnInstall()
    : m_strEntryKey(EntryKeyOf(kSuiteProductId)), m_strOldEntryKey(EntryKeyOf(kOldProductId))
{
}

int CRegUnInstall::WideToNarrow(const wchar_t* wide, char* buffer, int bufferSize)
{
    if (!wide || !buffer || bufferSize <= 0)
        return 0;
    // A length of -1 makes the measured size include the NUL. Measuring first means a text that is
    // too long is refused whole, not cut.
    int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size == 0 || size > bufferSize)
        return 0;
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, size, nullptr, nullptr);
}

std::string CRegUnInstall::GetDataFolder()
{
    return SuiteDataFolder();
}

bool CRegUnInstall::Register()
{
    // Without a data folder (none, or refused) there is no uninstaller to
    // name.
    const std::string folder = GetDataFolder();
    if (folder.empty())
        return false;
    // Done before the new key is opened, so the old entry is cleared even if a later step fails.
    RemoveOldEntry();

    tarn::RegAccessor entry;
    if (!entry.Open(HKEY_LOCAL_MACHINE, m_strEntryKey.c_str(), true, false))
        return false;

    // The quotes keep a folder with spaces in one argument; the folder brings its own trailing
    // backslash. CSetupManager looks for this switch to enter uninstall mode.
    const std::string uninstall =
        std::string("\"") + folder + kSetupExeName + "\" " + kUninstallSwitch;
    const std::string icon = folder + kIconName;
    const std::string version = WideToAnsi(ReadVersionIni(kVersionIniSection, kVersionIniVersion));

    const std::string displayName = kDisplayName;
    const std::string publisher = kPublisher;
    const struct {
        const char* name;
        const std::string& data;
    } values[] = {
        {kValDisplayName, displayName},
        {kValUninstallString, uninstall},
        {kValDisplayIcon, icon},
        {kValPublisher, publisher},
        {kValDisplayVersion, version},
    };
    for (const auto& v : values) {
        // Values written before a failure stay in the key; nothing is rolled back.
        if (!entry.SetStringValue(v.name, v.data))
            return false;  // the accessor closes the key, without a flush
    }
    entry.Flush();
    entry.Close();
    return true;
}

bool CRegUnInstall::Unregister()
{
    RemoveOldEntry();
    DeleteHklmSubKey(m_strEntryKey);
    return true;
}

bool CRegUnInstall::RemoveOldEntry()
{
    tarn::RegAccessor old;
    // Opened without creating, so a mere check leaves no empty old key behind.
    if (!old.Open(HKEY_LOCAL_MACHINE, m_strOldEntryKey.c_str(), false, false))
        return true;
    std::string name, publisher;
    old.GetStringValue(kValDisplayName, name);
    old.GetStringValue(kValPublisher, publisher);
    old.Close();
    // Both texts must match exactly, including case: "tessera 3" would keep its entry.
    if (name == kDisplayName && publisher == kPublisher)
        DeleteHklmSubKey(m_strOldEntryKey);
    return true;
}
