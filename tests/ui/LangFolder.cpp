/*
 * Swaps a copy of the shipped language files in beside the test executable and selects a language.
 * A folder already there is renamed with the process id and moved back by the destructor.
 */
#include "LangFolder.h"

#include "NvMultiLang.h"
#include "SkinFolder.h"
#include "TestUtil.h"

namespace uitest {

LangFolder::LangFolder(WORD languageId)
    : m_wPreviousLanguage(lm::NvMultiLang::Instance()->GetLanguageId())
{
    m_path = nvtest::ExeDir() + L"LangFiles\\";
    // The rename needs the folder's name without its trailing backslash.
    const std::wstring bare = m_path.substr(0, m_path.size() - 1);
    if (GetFileAttributesW(bare.c_str()) != INVALID_FILE_ATTRIBUTES) {
        m_saved = bare + L".saved-" + std::to_wstring(GetCurrentProcessId());
        if (!MoveFileW(bare.c_str(), m_saved.c_str())) {
            m_saved.clear();
            return;
        }
    }
    m_bReady = CopyTree(nvtest::HostFolder(NV_SHIPPED_LANGFILES), m_path);
    SetLanguage(languageId);
}

LangFolder::~LangFolder()
{
    SetLanguage(m_wPreviousLanguage);
    nvtest::RemoveTree(m_path);
    if (!m_saved.empty())
        MoveFileW(m_saved.c_str(), m_path.substr(0, m_path.size() - 1).c_str());
}

} // namespace uitest
