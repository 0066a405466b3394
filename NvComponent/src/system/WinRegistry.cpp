/*
 * Holds one registry key and turns each status code into a boolean. Open obtains a key and passes
 * it to Attach, which builds the two info objects; the one for sub-keys is what IsOpen tests.
 * Close undoes both and also runs from the destructor. The ownership flag decides whether the
 * handle itself is closed.
 */
#include "WinRegistry.h"

#include "LmAssert.h"

#include <new>

namespace tarn {

namespace {
// Both info objects keep room for the longest name the key reports.
void AllocNameBuffer(DWORD longest, bool ok, char*& buf, DWORD& size)
{
    // Set before the check, so a failed query leaves a null buffer, which delete[] accepts.
    buf = nullptr;
    size = 0;
    if (!ok)
        return;
    // The reported length leaves out the terminator: a longest name of 12 needs 13 bytes.
    size = longest + 1;
    buf = new char[size];
}
} // namespace

RegSubKeyBase::RegSubKeyBase(HKEY key) : m_hKey(key), m_pNameBuf(nullptr), m_dwBufSize(0)
{
    DWORD count = 0, longest = 0;
    LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, &longest, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
    AllocNameBuffer(longest, rc == ERROR_SUCCESS, m_pNameBuf, m_dwBufSize);
}

RegSubKeyBase::~RegSubKeyBase()
{
    m_dwBufSize = 0;
    delete[] m_pNameBuf;
}

namespace detail {
RegValueBase::RegValueBase(HKEY key) : m_hKey(key), m_pNameBuf(nullptr), m_dwBufSize(0)
{
    DWORD count = 0, longest = 0;
    LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &count, &longest, nullptr, nullptr, nullptr);
    AllocNameBuffer(longest, rc == ERROR_SUCCESS, m_pNameBuf, m_dwBufSize);
}

RegValueBase::~RegValueBase()
{
    m_dwBufSize = 0;
    delete[] m_pNameBuf;
}
} // namespace detail

bool IsWow64()
{
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Looked up at run time, so a system without the function gives false instead of failing to
    // load the program.
    auto fn = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process")));
    if (!fn)
        return false;
    BOOL wow = FALSE;
    fn(GetCurrentProcess(), &wow);
    return wow != FALSE;
}

RegAccessor::RegAccessor() : m_hKey(nullptr), m_bOwnsKey(false), m_pSubKeys(nullptr), m_pValues(nullptr)
{
}

RegAccessor::~RegAccessor()
{
    Close();
}

bool RegAccessor::Open(HKEY root, const char* subKey, bool create, bool view64)
{
    REGSAM access = KEY_ALL_ACCESS;
    // Without this flag a process under WOW64 is redirected to the 32-bit view of redirected keys.
    if (IsWow64() && view64)
        access |= KEY_WOW64_64KEY;
    // A second key would overwrite the handle and info objects of the first, so Close must come
    // before reopening.
    LM_ASSERT(!IsOpen());

    HKEY key = nullptr;
    LONG rc;
    if (create) {
        DWORD disposition = 0;
        rc = RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                             &key, &disposition);
    } else {
        rc = RegOpenKeyExA(root, subKey, 0, access, &key);
    }
    if (rc != ERROR_SUCCESS)
        return false;
    Attach(key);
    // Attach leaves the flag alone, so a key attached directly stays the caller's to close.
    m_bOwnsKey = true;
    return true;
}

bool RegAccessor::Attach(HKEY key)
{
    LM_ASSERT(!IsOpen());
    m_hKey = key;
    m_pValues = new detail::RegValueBase(key);
    m_pSubKeys = new RegSubKeyBase(key);
    return true;
}

void RegAccessor::Close()
{
    // Repeated calls do nothing: the flag is false by then and the pointers are null.
    if (m_bOwnsKey) {
        RegCloseKey(m_hKey);
        m_bOwnsKey = false;
    }
    delete m_pValues;
    m_pValues = nullptr;
    delete m_pSubKeys;
    m_pSubKeys = nullptr;
    // The handle is no longer ours to use: an attached root stays open, but
    // nothing may reach it through this accessor after Close.
    m_hKey = nullptr;
}

void RegAccessor::Flush()
{
    if (m_hKey)
        RegFlushKey(m_hKey);
}

bool RegAccessor::DeleteSubKey(const char* name)
{
    // The system refuses to delete a key that still has sub-keys, which gives false here.
    return RegDeleteKeyA(m_hKey, name) == ERROR_SUCCESS;
}

bool RegAccessor::SetDwordValue(const char* name, DWORD value)
{
    return RegSetValueExA(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

bool RegAccessor::GetDwordValue(const char* name, DWORD* value)
{
    DWORD type = 0;
    // Goes in as the room available, so data longer than four bytes fails. Four bytes of another
    // type are still copied before the type check, so the caller may use the value only on true.
    DWORD size = sizeof(DWORD);
    LONG rc = RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    return rc == ERROR_SUCCESS && type == REG_DWORD;
}

bool RegAccessor::SetStringValue(const char* name, const std::string& value)
{
    // The stored size counts the terminator: "abc" is written as 4 bytes.
    return RegSetValueExA(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool RegAccessor::GetStringValue(const char* name, std::string& value)
{
    DWORD type = 0;
    DWORD size = 0;
    // The null buffer asks for type and size only; the second query fetches the data. If the value
    // grew in between, that query fails and the caller's string stays unchanged.
    if (RegQueryValueExA(m_hKey, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
        return false;

    char* buf = new (std::nothrow) char[size + 1];
    if (!buf)
        return false;
    // A value stored without its terminator still ends here.
    buf[size] = '\0';
    LONG rc = RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    // Copies up to the first NUL, so a REG_MULTI_SZ value gives its first string; REG_EXPAND_SZ
    // text keeps its variables unexpanded.
    if (rc == ERROR_SUCCESS)
        value.assign(buf);
    delete[] buf;
    return rc == ERROR_SUCCESS;
}

} // namespace tarn
