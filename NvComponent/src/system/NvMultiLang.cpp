#include "NvMultiLang.h"

#include "IniAccess.h"

#include <cstdio>
#include <vector>

namespace {

const char kLangFolder[] = "LangFiles";
const char kTableFile[] = "NvMultiLang.ini";
const char kLanguagesSection[] = "Languages";
const char kEnglish[] = "English";
const char kIniExtension[] = ".ini";
const wchar_t kEnglishFile[] = L"English.ini";
const wchar_t kTranslationsSection[] = L"Translations";
// The default of every read; a read giving exactly this counts as missing.
const char kMissing[] = "Error 737";
const wchar_t kMissingW[] = L"Error 737";

const DWORD kInitialPathBuffer = 128;

// The text up to and including its last backslash. The shared path helpers
// live in the file-utility library, which itself builds on this one.
std::string DirectoryPart(const std::string& path)
{
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

namespace lm {

NvMultiLang::NvMultiLang() : m_wLanguageId(GetSystemDefaultLangID()) {}

NvMultiLang* NvMultiLang::Instance()
{
    static NvMultiLang* instance = new NvMultiLang();
    return instance;
}

std::wstring NvMultiLang::GetText(const std::wstring& key)
{
    std::wstring text = ReadTranslation(GetLanguageFilePathW(), key);
    if (text != kMissingW)
        return text;
    text = ReadTranslation(NarrowToWide(GetEnglishFolder()) + kEnglishFile, key);
    if (text != kMissingW)
        return text;
    return key;
}

std::string NvMultiLang::GetLanguageName()
{
    IniAccessor table;
    table.Open((GetBaseFolder() + kLangFolder + "\\" + kTableFile).c_str());
    char key[8];
    std::string name;
    std::snprintf(key, sizeof(key), "%04X", static_cast<unsigned>(m_wLanguageId));
    table.ReadString(kLanguagesSection, key, kMissing, name);
    if (name != kMissing)
        return name;
    // The primary language alone, in its low eight bits.
    std::snprintf(key, sizeof(key), "%02X", static_cast<unsigned>(m_wLanguageId & 0x3FF & 0xFF));
    table.ReadString(kLanguagesSection, key, kMissing, name);
    if (name != kMissing)
        return name;
    return kEnglish;
}

std::string NvMultiLang::GetLanguageFilePath()
{
    const std::string name = GetLanguageName();
    return GetBaseFolder() + kLangFolder + "\\" + name + "\\" + name + kIniExtension;
}

std::wstring NvMultiLang::GetLanguageFilePathW()
{
    return NarrowToWide(GetLanguageFilePath());
}

std::string NvMultiLang::GetEnglishFolder()
{
    return GetBaseFolder() + kLangFolder + "\\" + kEnglish + "\\";
}

std::string NvMultiLang::GetBaseFolder()
{
    if (m_BaseFolder.empty()) {
        std::vector<char> buf(kInitialPathBuffer);
        for (;;) {
            const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
            if (n < buf.size()) {
                m_BaseFolder = DirectoryPart(std::string(buf.data(), n));
                break;
            }
            buf.resize(buf.size() * 2);
        }
    }
    return m_BaseFolder;
}

std::wstring NvMultiLang::ReadTranslation(const std::wstring& file, const std::wstring& key)
{
    std::wstring text;
    ReadIniStringW(file, kTranslationsSection, key, kMissingW, text);
    return text;
}

} // namespace lm

UnicodeString Translate(const wchar_t* key)
{
    const std::wstring text = lm::NvMultiLang::Instance()->GetText(key ? key : L"");
    // Up to the first NUL, as a C string would end.
    return UnicodeString(text.c_str());
}

void SetLanguage(WORD languageId)
{
    lm::NvMultiLang::Instance()->SetLanguageId(languageId);
}
