/*
 * Keeps at most one registry key open and reads string values from it. OpenKey replaces the
 * current key, which ValueExists and ReadString then query; without one they report nothing found.
 * Changing the root or destroying the object closes it.
 */
#include "Registry.h"

#include <vector>

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}

TRegistry::TRegistry(REGSAM Access)
    : m_hRoot(HKEY_CURRENT_USER), m_hCurrent(nullptr), m_Access(Access)
{
}

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(HKEY Root)
{
    CloseKey();
    m_hRoot = Root;
}

bool TRegistry::OpenKey(const UnicodeString& Key, bool CanCreate)
{
    // With Software open, "\Fonts" opens Fonts below the root, while "Fonts" opens Software\Fonts.
    bool absolute = !Key.empty() && Key[0] == L'\\';
    UnicodeString path = absolute ? Key.substr(1) : Key;
    HKEY base = (absolute || !m_hCurrent) ? m_hRoot : m_hCurrent;
    HKEY opened = nullptr;
    LONG rc;
    if (CanCreate)
        rc = RegCreateKeyExW(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, m_Access,
                             nullptr, &opened, nullptr);
    else
        rc = RegOpenKeyExW(base, path.c_str(), 0, m_Access, &opened);
    if (rc != ERROR_SUCCESS)
        return false;
    // The old key is closed only now: it may have been the base of the open above, and a failed
    // open leaves it current.
    CloseKey();
    m_hCurrent = opened;
    return true;
}

void TRegistry::CloseKey()
{
    if (m_hCurrent) {
        RegCloseKey(m_hCurrent);
        m_hCurrent = nullptr;
    }
}

bool TRegistry::ValueExists(const UnicodeString& Name) const
{
    return m_hCurrent &&
           RegQueryValueExW(m_hCurrent, Name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
}

UnicodeString TRegistry::ReadString(const UnicodeString& Name) const
{
    if (!m_hCurrent)
        return UnicodeString();
    DWORD type = 0;
    DWORD size = 0;
    // This first call fetches only the type and the size in bytes.
    if (RegQueryValueExW(m_hCurrent, Name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return UnicodeString();
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        std::string name(Name.begin(), Name.end());
        throw ERegistryException("Invalid data type for '" + name + "'");
    }
    // Room for a value stored without its terminating NUL.
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
    // For 6 stored bytes the buffer has 4 characters, and only 6 bytes are offered, so the last
    // one stays NUL.
    DWORD bytes = static_cast<DWORD>((buf.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(m_hCurrent, Name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buf.data()), &bytes) != ERROR_SUCCESS)
        return UnicodeString();
    // The text ends at the first NUL; variables in a REG_EXPAND_SZ value are not expanded.
    return UnicodeString(buf.data());
}
