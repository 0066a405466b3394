#pragma once
// Keeps the suite's registry key as a test found it: remembers whether the
// key and some of its values existed and restores them at the end, deleting
// the key again when the test (or the code under test) created it.

#include <windows.h>

#include <string>
#include <vector>

namespace uitest {

extern const char kSuiteKeyPath[];

class SuiteKeyGuard {
public:
    explicit SuiteKeyGuard(std::vector<std::string> valueNames);
    ~SuiteKeyGuard();
    SuiteKeyGuard(const SuiteKeyGuard&) = delete;
    SuiteKeyGuard& operator=(const SuiteKeyGuard&) = delete;

    // Raw access to the suite key's values (created when missing).
    static bool SetValue(const char* name, DWORD type, const std::string& data);
    static void DeleteValue(const char* name);
    // False when the value is missing.
    static bool GetValue(const char* name, DWORD* type, std::string* data);

private:
    struct Saved {
        std::string name;
        bool present;
        DWORD type;
        std::string data;
    };
    bool m_bKeyExisted;
    std::vector<Saved> m_saved;
};

} // namespace uitest
