#include "FolderSecurity.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

// Full control for the Administrators and SYSTEM, read and execute for
// Users; each for the folder, its sub-folders and its files. "P": nothing is
// inherited from the common application-data folder above.
const wchar_t kSuiteFolderSddl[] =
    L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

namespace {

const DWORD kAnyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The folder itself: never what a link there points to.
const DWORD kOwnObject = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// The owners whose folders the program trusts, besides the running account.
const struct {
    const wchar_t* sid;
    FolderOwner owner;
} kMachineOwners[] = {
    {L"S-1-5-32-544", FolderOwner::Administrators},
    {L"S-1-5-18", FolderOwner::System},
    {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
     FolderOwner::TrustedInstaller},
};

bool SidIs(PSID sid, const wchar_t* text)
{
    PSID other = nullptr;
    if (!ConvertStringSidToSidW(text, &other))
        return false;
    const bool same = EqualSid(sid, other) != FALSE;
    LocalFree(other);
    return same;
}

bool IsRunningAccount(PSID sid)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buf(size ? size : 1);
    bool same = false;
    if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size))
        same = EqualSid(sid, reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid) != FALSE;
    CloseHandle(token);
    return same;
}

std::wstring ReadSecurityText(HANDLE folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return std::wstring();
    std::wstring text;
    LPWSTR sddl = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what,
                                                             &sddl, nullptr)) {
        text = sddl;
        LocalFree(sddl);
    }
    LocalFree(descriptor);
    return text;
}

// An open handle to the folder itself, closed with the object.
class FolderHandle {
public:
    FolderHandle(const std::wstring& path, DWORD access)
        : m_h(CreateFileW(path.c_str(), access, kAnyShare, nullptr, OPEN_EXISTING, kOwnObject,
                          nullptr)),
          m_error(m_h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS)
    {
    }
    ~FolderHandle()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    bool Open() const { return m_h != INVALID_HANDLE_VALUE; }
    DWORD Error() const { return m_error; }
    operator HANDLE() const { return m_h; }
    // A folder, not a link.
    bool IsPlainFolder() const
    {
        BY_HANDLE_FILE_INFORMATION info = {};
        return Open() && GetFileInformationByHandle(m_h, &info) &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
               !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }

private:
    HANDLE m_h;
    DWORD m_error;
};

FolderOwner OwnerThrough(HANDLE folder)
{
    return OwnerInDescriptor(FolderSecuritySystem().readSecurity(folder));
}

} // namespace

FolderVerdict JudgeSuiteFolder(FolderOwner owner, SuiteFolder folder)
{
    if (owner == FolderOwner::Other)
        return FolderVerdict::Refuse;
    // The maker's folder may be another product's: its rights are not ours
    // to change.
    return folder == SuiteFolder::Data ? FolderVerdict::Secure : FolderVerdict::Use;
}

FolderOwner OwnerInDescriptor(const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sddl.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return FolderOwner::Other;
    FolderOwner owner = FolderOwner::Other;
    PSID sid = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(descriptor, &sid, &defaulted) && sid) {
        for (const auto& known : kMachineOwners) {
            if (SidIs(sid, known.sid)) {
                owner = known.owner;
                break;
            }
        }
        if (owner == FolderOwner::Other && IsRunningAccount(sid))
            owner = FolderOwner::RunningAccount;
    }
    LocalFree(descriptor);
    return owner;
}

SuiteFolderDescriptor::SuiteFolderDescriptor()
{
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSuiteFolderSddl, SDDL_REVISION_1,
                                                              &m_pDescriptor, nullptr))
        m_pDescriptor = nullptr;
}

SuiteFolderDescriptor::~SuiteFolderDescriptor()
{
    if (m_pDescriptor)
        LocalFree(m_pDescriptor);
}

FolderOwner ReadFolderOwner(const std::wstring& folder, bool* exists)
{
    const FolderHandle h(folder, READ_CONTROL | FILE_READ_ATTRIBUTES);
    *exists = h.Open() || (h.Error() != ERROR_FILE_NOT_FOUND && h.Error() != ERROR_PATH_NOT_FOUND);
    return h.Open() ? OwnerThrough(h) : FolderOwner::Other;
}

bool PrepareSuiteFolder(const std::wstring& folder, SuiteFolder which)
{
    const SuiteFolderDescriptor descriptor;
    if (!descriptor.Get())
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.Get(), FALSE};
    if (FolderSecuritySystem().createDirectory(folder.c_str(), &attributes))
        return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const FolderHandle h(folder, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES);
    if (!h.IsPlainFolder())
        return false;
    // What is checked is what is changed: the owner is read through the
    // handle that the descriptor is set through. Only this folder's own
    // descriptor is set; nothing below it is walked.
    const FolderVerdict verdict = JudgeSuiteFolder(OwnerThrough(h), which);
    if (verdict == FolderVerdict::Secure)
        FolderSecuritySystem().setSecurity(
            h, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor.Get());
    return verdict != FolderVerdict::Refuse;
}

FolderSecurityCalls& FolderSecuritySystem()
{
    static FolderSecurityCalls calls = {&CreateDirectoryW, &SetKernelObjectSecurity,
                                        &ReadSecurityText};
    return calls;
}
