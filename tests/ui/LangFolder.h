#pragma once
// The shipped language files beside the test executable ("LangFiles\") for
// one test, in a chosen language; the folder and the language that were
// there before come back at the end.

#include <windows.h>

#include <string>

namespace uitest {

class LangFolder {
public:
    explicit LangFolder(WORD languageId);
    ~LangFolder();
    LangFolder(const LangFolder&) = delete;
    LangFolder& operator=(const LangFolder&) = delete;

    bool Ready() const { return m_bReady; }

private:
    std::wstring m_path;
    std::wstring m_saved;
    WORD m_wPreviousLanguage;
    bool m_bReady = false;
};

} // namespace uitest
