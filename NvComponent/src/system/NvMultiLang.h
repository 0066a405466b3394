#pragma once
// The process-wide table of UI texts in the chosen language, read from the
// language INI files under "LangFiles" beside the program. The files' contents
// are kept in memory only while each file keeps its last write time and size,
// so a new language or a changed file takes effect on the next lookup. Safe to
// call from any thread.

#include "SysTypes.h"

#include <windows.h>

#include <string>

namespace lm {

class NvMultiLang {
public:
    // Created on first use and never freed.
    static NvMultiLang* Instance();

    void SetLanguageId(WORD id) { m_wLanguageId = id; }
    WORD GetLanguageId() const { return m_wLanguageId; }

    // The text of the current language, else the English text, else the key.
    std::wstring GetText(const std::wstring& key);
    std::string GetLanguageName();
    std::string GetLanguageFilePath();
    std::wstring GetLanguageFilePathW();
    std::string GetEnglishFolder();
    std::string GetBaseFolder();
    std::wstring ReadTranslation(const std::wstring& file, const std::wstring& key);

private:
    std::wstring LookUpTranslation(const std::wstring& file, const std::wstring& key);
    std::string ReadLanguageName(const std::string& tablePath);

    NvMultiLang();
    NvMultiLang(const NvMultiLang&) = delete;
    NvMultiLang& operator=(const NvMultiLang&) = delete;

    WORD m_wLanguageId;
    std::string m_BaseFolder;
};

} // namespace lm

// The text for a key in the current language; a null key counts as empty.
UnicodeString Translate(const wchar_t* key);
void SetLanguage(WORD languageId);
