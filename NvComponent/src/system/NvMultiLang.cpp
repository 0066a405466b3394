#include "NvMultiLang.h"

#include "FileStamp.h"

#include "IniAccess.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

using lm::FileStamp;
using lm::StampOf;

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

// One translation file's "Translations" texts, as the profile reader gives
// them while the file has `stamp`. The texts of every window come from the
// same two files, so each file's texts are read once and read again only
// after it changed.
struct TranslationFile {
    bool loaded = false;
    FileStamp stamp;
    std::map<std::wstring, std::wstring> texts; // by the key exactly as asked

    // Every key the reader lists, each with the text the reader gives for it.
    void Load(const std::wstring& path, const FileStamp& now)
    {
        texts.clear();
        stamp = now;
        loaded = true;
        if (!now.present)
            return;
        for (const std::wstring& key : ReadIniKeyNamesW(path, kTranslationsSection))
            ReadIniStringW(path, kTranslationsSection, key, kMissingW, texts[key]);
    }
};

std::recursive_mutex g_lock;
std::map<std::wstring, TranslationFile> g_files;

// The language name last found, for the table file's stamp and the id it was
// found for.
struct {
    bool known = false;
    FileStamp stamp;
    WORD id = 0;
    std::string name;
} g_name;

} // namespace

namespace lm {

NvMultiLang::NvMultiLang() : m_wLanguageId(GetSystemDefaultLangID()) {}

NvMultiLang* NvMultiLang::Instance()
{
    static NvMultiLang* instance = new NvMultiLang();
    return instance;
}

// The same text as ReadTranslation gives, kept while the file keeps its time
// and size. A key asked for in another form than the file's own (other
// letter case, blanks around it) or missing is read from the file once and
// kept too, so whatever the reader makes of it is the answer.
std::wstring NvMultiLang::LookUpTranslation(const std::wstring& file, const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    TranslationFile& kept = g_files[file];
    const FileStamp now = StampOf(file);
    if (!kept.loaded || kept.stamp != now)
        kept.Load(file, now);
    const auto found = kept.texts.find(key);
    if (found != kept.texts.end())
        return found->second;
    std::wstring& text = kept.texts[key];
    text = ReadTranslation(file, key);
    return text;
}

std::wstring NvMultiLang::GetText(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    std::wstring text = LookUpTranslation(GetLanguageFilePathW(), key);
    if (text != kMissingW)
        return text;
    text = LookUpTranslation(NarrowToWide(GetEnglishFolder()) + kEnglishFile, key);
    if (text != kMissingW)
        return text;
    return key;
}

std::string NvMultiLang::GetLanguageName()
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const std::string tablePath = GetBaseFolder() + kLangFolder + "\\" + kTableFile;
    const FileStamp now = StampOf(NarrowToWide(tablePath));
    if (!(g_name.known && g_name.stamp == now && g_name.id == m_wLanguageId)) {
        g_name.name = ReadLanguageName(tablePath);
        g_name.stamp = now;
        g_name.id = m_wLanguageId;
        g_name.known = true;
    }
    return g_name.name;
}

std::string NvMultiLang::ReadLanguageName(const std::string& tablePath)
{
    IniAccessor table;
    table.Open(tablePath.c_str());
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
    std::lock_guard<std::recursive_mutex> hold(g_lock);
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
