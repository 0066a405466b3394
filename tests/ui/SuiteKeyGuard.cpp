/*
 * Captures named values of one registry key at construction and writes them back at destruction.
 * The snapshot and the restore go through the same static accessors a test can call, and each
 * accessor opens and closes the key for itself, so no handle is held between calls. Only the
 * values named to the constructor are put back; changes to others stay unless the whole key is
 * deleted.
 */
#include "SuiteKeyGuard.h"

namespace uitest {

const char kSuiteKeyPath[] = "SOFTWARE\\NORVIK\\TESSERA_II";

namespace {

// With `create`, an existing key is opened and a missing one made. A null result covers every
// failure, not just a missing key; otherwise the caller closes the handle.
HKEY OpenSuiteKey(bool create)
{
    HKEY key = nullptr;
    LONG rc = create ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSuiteKeyPath, 0, nullptr, 0,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr)
                     : RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKeyPath, 0, KEY_ALL_ACCESS, &key);
    return rc == ERROR_SUCCESS ? key : nullptr;
}

} // namespace

SuiteKeyGuard::SuiteKeyGuard(std::vector<std::string> valueNames)
{
    // Opened without creating, since the probe would otherwise bring about the very key it looks
    // for.
    HKEY key = OpenSuiteKey(false);
    m_bKeyExisted = key != nullptr;
    if (key)
        RegCloseKey(key);
    for (const std::string& name : valueNames) {
        Saved s{name, false, 0, std::string()};
        s.present = GetValue(name.c_str(), &s.type, &s.data);
        m_saved.push_back(s);
    }
}

SuiteKeyGuard::~SuiteKeyGuard()
{
    for (const Saved& s : m_saved) {
        if (s.present)
            SetValue(s.name.c_str(), s.type, s.data);
        else if (HKEY key = OpenSuiteKey(false)) {
            // Reached only if the key still opens, so removing a value never recreates a key the
            // test deleted.
            RegDeleteValueA(key, s.name.c_str());
            RegCloseKey(key);
        }
    }
    // Created during the test: removed again (a key with sub-keys stays).
    if (!m_bKeyExisted)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSuiteKeyPath);
}

bool SuiteKeyGuard::SetValue(const char* name, DWORD type, const std::string& data)
{
    HKEY key = OpenSuiteKey(true);
    if (!key)
        return false;
    LONG rc = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void SuiteKeyGuard::DeleteValue(const char* name)
{
    if (HKEY key = OpenSuiteKey(false)) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

bool SuiteKeyGuard::GetValue(const char* name, DWORD* type, std::string* data)
{
    HKEY key = OpenSuiteKey(false);
    if (!key)
        return false;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        // The first query gave only the size. A stored "abc" with its terminator is 4 bytes, and
        // all 4 are kept, so SetValue writes back the same length.
        data->assign(size, '\0');
        rc = RegQueryValueExA(key, name, nullptr, type,
                              reinterpret_cast<BYTE*>(size ? &(*data)[0] : nullptr), &size);
        data->resize(size);
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

} // namespace uitest
