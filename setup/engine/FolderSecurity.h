#pragma once
// Who may change the suite's folders in the common application-data folder.
// Every user may create folders there and owns what they create, while the
// program list starts the data folder's Setup.exe with an administrator's
// rights. So the maker's folder and the data folder that the program creates
// get a descriptor of their own, not inherited from above: full control for
// the Administrators and SYSTEM, read and execute for Users, all of it
// inherited by what is put in them. An existing folder is judged by its
// owner: an account other than the machine's own and the running one could
// have put anything there; and the maker's folder, which may be another
// product's and keeps its own rights, also by who else its rights let change
// it.

#include "FolderHandles.h"

#include <windows.h>

#include <string>

enum class SuiteFolder {
    Maker,  // "NORVIK": may belong to another product of the maker
    Data    // the suite data folder inside it
};

enum class FolderOwner {
    Administrators,
    System,
    TrustedInstaller,
    RunningAccount,  // the account that runs the program
    Other            // any other account, or an owner that cannot be read
};

enum class FolderVerdict {
    Use,        // used as it is
    Secure,     // given the suite's descriptor, then used
    Refuse,     // not used at all: it belongs to another account
    RefuseOpen  // not used at all: its rights let other accounts change it
};

// What becomes of an existing folder with that descriptor (owner and rights,
// in text form; empty when unreadable).
FolderVerdict JudgeSuiteFolder(const std::wstring& sddl, SuiteFolder folder);

// True when the rights in the descriptor let an account other than the
// Administrators, SYSTEM, TrustedInstaller and the running one (an
// administrator already) add entries to the folder,
// delete or rename it or its entries, change its rights or take it over; a
// descriptor without rights (or unreadable) lets everyone.
bool OthersMayChangeFolder(const std::wstring& sddl);

// The owner named in a descriptor's text form ("O:BAD:..."); Other when the
// text names none.
FolderOwner OwnerInDescriptor(const std::wstring& sddl);

// The descriptor that the suite's folders get, in text form.
extern const wchar_t kSuiteFolderSddl[];

// That descriptor (or another in text form), built; freed with the object.
// Empty (Get() null) only when the system cannot build it.
class SuiteFolderDescriptor {
public:
    explicit SuiteFolderDescriptor(const std::wstring& sddl = kSuiteFolderSddl);
    ~SuiteFolderDescriptor();
    SuiteFolderDescriptor(const SuiteFolderDescriptor&) = delete;
    SuiteFolderDescriptor& operator=(const SuiteFolderDescriptor&) = delete;
    PSECURITY_DESCRIPTOR Get() const { return m_pDescriptor; }

private:
    PSECURITY_DESCRIPTOR m_pDescriptor = nullptr;
};

// The owner and rights of an existing folder in text form, read through a
// handle to the folder itself (a link there is not followed). `exists` tells
// whether anything is at the path; empty when it cannot be opened or read.
std::wstring ReadFolderSecurity(const std::wstring& folder, bool* exists);

// A suite folder made or reached for use.
struct PreparedFolder {
    FolderVerdict verdict = FolderVerdict::Refuse;
    bool made = false;   // made now, with the suite's descriptor
    bool plain = false;  // a folder, not a link or a file
    bool unsecured = false;  // its descriptor was to be set, and the system refused
    // The folder, open for as long as this lives and shared with nobody who
    // would rename or delete it: what was checked (or made) is what is used.
    FileHandle handle;
    bool Usable() const
    {
        return plain && !unsecured &&
               (verdict == FolderVerdict::Use || verdict == FolderVerdict::Secure);
    }
};

// Makes the folder with the suite's descriptor when nothing is at the path;
// an existing data folder that its owner lets be used gets the descriptor,
// through the handle its owner was read through. Not usable: a link, a
// file, or a folder refused by its owner or rights.
PreparedFolder PrepareSuiteFolder(const std::wstring& folder, SuiteFolder which);

// The descriptor an entry below the data folder is given: the Administrators
// as owner, and only the rights it inherits from the data folder, in text
// form.
std::wstring InheritedEntrySddl(bool folder);

// What the program asks of the system for its folders' security. Wine keeps
// no descriptor of a file (it maps one to mode bits and shows its own), so
// tests read what is asked and choose what is shown through these; nothing
// else changes them.
struct FolderSecurityCalls {
    BOOL(WINAPI* createDirectory)(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
    BOOL(WINAPI* setSecurity)(HANDLE object, SECURITY_INFORMATION what,
                              PSECURITY_DESCRIPTOR descriptor);
    // The folder's owner and rights in text form; empty when unreadable.
    std::wstring (*readSecurity)(HANDLE folder);
};
FolderSecurityCalls& FolderSecuritySystem();
