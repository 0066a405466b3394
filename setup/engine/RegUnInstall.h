#pragma once
// The suite's entry under the Windows Uninstall key (HKEY_LOCAL_MACHINE,
// 32-bit view), naming the setup copy in the suite data folder as the
// suite's uninstaller; also clears the entry of the older product generation
// when it carries the suite's own display name and publisher.

#include <string>

class CRegUnInstall {
public:
    CRegUnInstall();

    // True when all five values were written.
    bool Register();
    // Always true; a missing or undeletable entry is left as it is.
    bool Unregister();
    // Always true.
    bool RemoveOldEntry();
    // The suite data folder with its trailing backslash, created when missing;
    // empty when the shell has no common application-data folder.
    std::string GetDataFolder();

    // `wide` in the ANSI code page into `buffer` (NUL included); the size
    // written, or 0 (nothing converted) when it cannot be converted or does
    // not fit `bufferSize` bytes.
    static int WideToNarrow(const wchar_t* wide, char* buffer, int bufferSize);

    const std::string& GetEntryKey() const { return m_strEntryKey; }
    const std::string& GetOldEntryKey() const { return m_strOldEntryKey; }

private:
    std::string m_strEntryKey;
    std::string m_strOldEntryKey;
};
