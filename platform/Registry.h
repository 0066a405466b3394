#pragma once
// TRegistry: one current key below a root key, opened with the object's
// access rights (all access by default) in the calling process's own view.

#include "Classes.h"

#include <windows.h>

#include <stdexcept>

// Raised when a value cannot be read as the asked type.
class ERegistryException : public std::runtime_error {
public:
    explicit ERegistryException(const std::string& msg) : std::runtime_error(msg) {}
};

class TRegistry : public TObject {
public:
    TRegistry();
    explicit TRegistry(REGSAM Access);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    const char* ClassName() const override { return "TRegistry"; }

    HKEY RootKey() const { return m_hRoot; }
    // Closes the current key first.
    void SetRootKey(HKEY Root);
    HKEY CurrentKey() const { return m_hCurrent; }

    // A leading backslash makes Key absolute (below the root); otherwise it
    // is relative to the current key when one is open.
    bool OpenKey(const UnicodeString& Key, bool CanCreate);
    void CloseKey();

    bool ValueExists(const UnicodeString& Name) const;
    // Empty when no key is open or the value is missing; a value that is no
    // string (REG_SZ or REG_EXPAND_SZ) raises ERegistryException.
    UnicodeString ReadString(const UnicodeString& Name) const;

private:
    HKEY m_hRoot;
    HKEY m_hCurrent;
    REGSAM m_Access;
};
