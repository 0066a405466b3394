/*
 * Reads settings from INI files, mostly through the Windows profile functions. IniAccessor keeps a
 * file name and a buffer between Open and Close, and the buffer grows to fit the longest value
 * read. LastIniTextValue parses text already in memory instead, and the wide functions at the end
 * keep no state between calls.
 */
#include "IniAccess.h"

#include "LmAssert.h"
#include "TextUtil.h"

#include <new>
#include <vector>

namespace lm {

namespace {
const DWORD kInitialBufferSize = 128;
const long kOutOfMemory = static_cast<long>(0x8007000EUL);
} // namespace

IniAccessor::IniAccessor() : m_pBuffer(nullptr), m_dwBufSize(0) {}

IniAccessor::~IniAccessor()
{
    Close();
}

bool IniAccessor::Open(const char* path)
{
    LM_ASSERT(!IsOpen());
    try {
        m_dwBufSize = kInitialBufferSize;
        m_pBuffer = new char[m_dwBufSize];
        m_FileName = path;
        return true;
    } catch (...) {
        // Reached when the allocation or the copy of the path throws; Close puts the object back
        // to its unopened state.
        Close();
        return false;
    }
}

void IniAccessor::ReadString(const char* section, const char* key, const char* def, std::string& out)
{
    // A reader that is not open has no file and no buffer to grow: it reads
    // as a missing file does.
    if (!IsOpen()) {
        out.assign(def ? def : "");
        return;
    }
    // With a null section or key the system lists names, each NUL-terminated,
    // and reports a cut list as size - 2 instead of size - 1.
    const DWORD slack = (section && key) ? 1 : 2;
    for (;;) {
        DWORD n = GetPrivateProfileStringA(section, key, def, m_pBuffer, m_dwBufSize,
                                           m_FileName.c_str());
        // A cut value is reported as size - 1. In 128 bytes, n = 127 may be cut or an exact fit,
        // so both are read again with 256.
        if (n + slack < m_dwBufSize) {
            out.assign(m_pBuffer);
            return;
        }
        delete[] m_pBuffer;
        // Cleared before the allocation: if new throws, Close must not free the old buffer a
        // second time.
        m_pBuffer = nullptr;
        m_dwBufSize *= 2;
        m_pBuffer = new char[m_dwBufSize];
    }
}

void IniAccessor::ReadInt(const char* section, const char* key, int def, int* out)
{
    *out = static_cast<int>(GetPrivateProfileIntA(section, key, def, m_FileName.c_str()));
}

void IniAccessor::Close()
{
    // All-null arguments ask the system to flush its cached copy of the file. This needs the name,
    // so it comes before the clear; a second Close skips it.
    if (!m_FileName.empty())
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, m_FileName.c_str());
    m_FileName.clear();
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_dwBufSize = 0;
}

// Scans the whole text and lets the last match win, across repeated sections too: "k=1" under [a],
// then "K = 2" under [A], gives "2". Without a match, out is left untouched.
bool LastIniTextValue(const std::string& text, const std::string& section,
                      const std::string& key, std::string& out)
{
    const std::string header = "[" + LowerAsciiLetters(section) + "]";
    const std::string name = LowerAsciiLetters(key);
    bool inSection = false;
    bool found = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = TrimBlanks(text.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line[0] == '[') {
            // Any line that starts with a bracket ends the current section, even if it is
            // malformed.
            inSection = LowerAsciiLetters(line) == header;
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos ||
            LowerAsciiLetters(TrimBlanks(line.substr(0, eq))) != name)
            continue;
        // Only the first equals sign separates, so "k=a=b" gives "a=b".
        out = TrimBlanks(line.substr(eq + 1));
        found = true;
    }
    return found;
}

AnsiToUnicode::AnsiToUnicode(const char* text) : m_pText(nullptr), m_nLength(0)
{
    if (!text)
        return;
    // The length -1 makes the count include the terminator: "abc" gives 4 in a single-byte code
    // page.
    m_nLength = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (m_nLength > 0)
        m_pText = new (std::nothrow) wchar_t[m_nLength];
    // Also reached when the conversion reports no length. What is thrown is a long, so a handler
    // for std::exception does not catch it.
    if (!m_pText)
        throw kOutOfMemory;
    MultiByteToWideChar(CP_ACP, 0, text, -1, m_pText, m_nLength);
}

AnsiToUnicode::~AnsiToUnicode()
{
    delete[] m_pText;
}

} // namespace lm

// The buffer is fixed, so a value is cut to 4095 characters, unlike in IniAccessor::ReadString.
void ReadIniStringW(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                    const std::wstring& def, std::wstring& out)
{
    const DWORD kChars = 4096;
    std::vector<wchar_t> buf(kChars, L'\0');
    GetPrivateProfileStringW(section.c_str(), key.c_str(), def.c_str(), buf.data(), kChars,
                             path.c_str());
    buf[kChars - 1] = L'\0';
    out.assign(buf.data());
}

std::vector<std::wstring> ReadIniKeyNamesW(const std::wstring& path, const std::wstring& section)
{
    // Each name NUL-terminated, the list closed by a second NUL; a cut list
    // comes back as size - 2.
    std::vector<wchar_t> buf(32768);
    DWORD n;
    for (;;) {
        n = GetPrivateProfileStringW(section.c_str(), nullptr, L"", buf.data(),
                                     static_cast<DWORD>(buf.size()), path.c_str());
        // A list cut at 32768 returns 32766, which fails this test and doubles the buffer.
        if (n + 2 < buf.size())
            break;
        buf.assign(buf.size() * 2, L'\0');
    }
    std::vector<std::wstring> names;
    // For the names "ab" and "cd", at goes 0, 3, 6 and stops there, as n is 6. A missing or empty
    // section gives no names.
    for (size_t at = 0; at < n && buf[at];) {
        names.emplace_back(&buf[at]);
        at += names.back().size() + 1;
    }
    return names;
}

std::wstring NarrowToWide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // Converts up to the first NUL, so anything after an embedded one is dropped.
    lm::AnsiToUnicode conv(text.c_str());
    return std::wstring(conv.Buffer());
}
