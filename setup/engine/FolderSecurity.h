#pragma once
// Who may change the suite's folders in the common application-data folder.
// Every user may create folders there and owns what they create, while the
// program list starts the data folder's Setup.exe with an administrator's
// rights. So the maker's folder and the data folder that the program creates
// get a descriptor of their own, not inherited from above: full control for
// the Administrators and SYSTEM, read and execute for Users, all of it
// inherited by what is put in them. An existing folder is judged by its
// owner: an account other than the machine's own and the running one could
// have put anything there.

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
    Use,     // used as it is
    Secure,  // given the suite's descriptor, then used
    Refuse   // not used at all: the start is refused
};

// What becomes of an existing folder with that owner.
FolderVerdict JudgeSuiteFolder(FolderOwner owner, SuiteFolder folder);

// The owner named in a descriptor's text form ("O:BAD:..."); Other when the
// text names none.
FolderOwner OwnerInDescriptor(const std::wstring& sddl);

// The descriptor that the suite's folders get, in text form.
extern const wchar_t kSuiteFolderSddl[];

// That descriptor, built; freed with the object. Empty (Get() null) only
// when the system cannot build it.
class SuiteFolderDescriptor {
public:
    SuiteFolderDescriptor();
    ~SuiteFolderDescriptor();
    SuiteFolderDescriptor(const SuiteFolderDescriptor&) = delete;
    SuiteFolderDescriptor& operator=(const SuiteFolderDescriptor&) = delete;
    PSECURITY_DESCRIPTOR Get() const { return m_pDescriptor; }

private:
    PSECURITY_DESCRIPTOR m_pDescriptor = nullptr;
};

// The owner of an existing folder, read through a handle to the folder
// itself (a link there is not followed). `exists` tells whether anything is
// at the path; Other also when the folder cannot be opened or read.
FolderOwner ReadFolderOwner(const std::wstring& folder, bool* exists);

// Makes the folder with the suite's descriptor when nothing is at the path;
// an existing data folder that its owner lets be used gets the descriptor.
// True when a folder that may be used is there afterwards: false for a
// link, a file, or a folder of another account.
bool PrepareSuiteFolder(const std::wstring& folder, SuiteFolder which);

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
