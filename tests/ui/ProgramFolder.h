#pragma once
// A program folder of its own for code that looks for files beside the
// running program (the board library, "DrvResource\"): a temporary folder
// with a copy of the test executable, in which a child case runs.

#include "TestUtil.h"

#include <windows.h>

#include <string>

namespace nvtest {
class MessageBoxWatcher;
}

namespace uitest {

class ProgramFolder {
public:
    ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // With a trailing backslash.
    const std::wstring& Path() const { return m_dir.Path(); }
    bool Ready() const { return m_bReady; }
    // Copies a file of the build's bin folder (relative path) into the
    // program folder under the given relative name.
    bool CopyFromBin(const std::wstring& binRelative, const std::wstring& asName) const;
    // Runs the child case in the copied program; its exit code, or
    // STILL_ACTIVE when it did not end within `ms` (then it is killed).
    DWORD RunChild(const std::string& caseName, const std::wstring& args = L"",
                   DWORD ms = nvtest::kHangMs, nvtest::MessageBoxWatcher* watcher = nullptr,
                   const std::wstring& stdErrFile = std::wstring()) const;

private:
    nvtest::TempDir m_dir;
    std::wstring m_exe;
    bool m_bReady;
};

// Runs the child case in the given copy of the test executable, with its
// folder as the working folder; as ProgramFolder::RunChild. `watcher`, when
// given, watches the child's boxes; `stdErrFile`, when given, receives its
// standard error.
DWORD RunChildAt(const std::wstring& exe, const std::string& caseName,
                 const std::wstring& args = L"", DWORD ms = nvtest::kHangMs,
                 nvtest::MessageBoxWatcher* watcher = nullptr,
                 const std::wstring& stdErrFile = std::wstring());

} // namespace uitest
