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

// Nobody may rename or delete a folder while it is held.
const DWORD kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The folder itself: never what a link there points to.
const DWORD kOwnObject = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// The rights through which an account could change what the program finds in
// a folder: add to it, delete or rename it or what is in it, change its
// rights or take it over.
const ACCESS_MASK kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                    DELETE | WRITE_DAC | WRITE_OWNER;

// The text form's word for a descriptor without rights (a NULL DACL).
const wchar_t kNoRights[] = L"NO_ACCESS_CONTROL";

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

// What an entry below the data folder inherits from it (kSuiteFolderSddl's
// entries, marked inherited), with the Administrators as its owner.
const wchar_t kInheritedFolderSddl[] =
    L"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)";
const wchar_t kInheritedFileSddl[] = L"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)";

bool SidIs(PSID sid, const wchar_t* text)
{
    PSID other = nullptr;
    if (!ConvertStringSidToSidW(text, &other))
        return false;
    const bool same = EqualSid(sid, other) != FALSE;
    LocalFree(other);
    return same;
}

FolderOwner MachineOwner(PSID sid)
{
    for (const auto& known : kMachineOwners)
        if (SidIs(sid, known.sid))
            return known.owner;
    return FolderOwner::Other;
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

// The folder itself, opened by its path without following a link there.
FileHandle OpenOwnObject(const std::wstring& path, DWORD access, DWORD share, DWORD* error)
{
    const HANDLE h =
        CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, kOwnObject, nullptr);
    *error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    return FileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// A folder, not a link.
bool IsPlainFolder(const FileHandle& h)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    return h.IsOpen() && GetFileInformationByHandle(h, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The descriptor's text built; null when it cannot be.
PSECURITY_DESCRIPTOR Built(const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sddl.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

// The SID an allowing entry names; null for an entry of a kind it cannot
// tell (read as anyone's by the caller).
PSID AllowedSid(const ACE_HEADER* header)
{
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
        header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
        return const_cast<DWORD*>(&reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->SidStart);
    return nullptr;
}

bool IsAllowing(BYTE type)
{
    return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
           type == ACCESS_ALLOWED_OBJECT_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
           type == ACCESS_ALLOWED_COMPOUND_ACE_TYPE;
}

} // namespace

FolderVerdict JudgeSuiteFolder(const std::wstring& sddl, SuiteFolder folder)
{
    if (OwnerInDescriptor(sddl) == FolderOwner::Other)
        return FolderVerdict::Refuse;
    if (folder == SuiteFolder::Data)
        return FolderVerdict::Secure;
    // The maker's folder may be another product's: its rights are not ours
    // to change, so it is used only when they keep other accounts out.
    return OthersMayChangeFolder(sddl) ? FolderVerdict::RefuseOpen : FolderVerdict::Use;
}

bool OthersMayChangeFolder(const std::wstring& sddl)
{
    // A folder without rights lets everyone do everything; not every reader
    // of the text form builds it as one without rights.
    if (sddl.find(kNoRights) != std::wstring::npos)
        return true;
    const PSECURITY_DESCRIPTOR descriptor = Built(sddl);
    if (!descriptor)
        return true;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    bool others = !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
                  !dacl;  // no rights at all: everyone may do everything
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                               FILE_ALL_ACCESS};
    for (DWORD i = 0; !others && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // An entry only for what is made inside grants nothing on the folder.
        if (!IsAllowing(header->AceType) || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        // Every allowing kind keeps its mask right after the header.
        ACCESS_MASK mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace)->Mask;
        MapGenericMask(&mask, &mapping);
        if (!(mask & kChangingRights))
            continue;
        // The account that runs the program is an administrator already.
        const PSID sid = AllowedSid(header);
        others = !sid || (MachineOwner(sid) == FolderOwner::Other && !IsRunningAccount(sid));
    }
    LocalFree(descriptor);
    return others;
}

FolderOwner OwnerInDescriptor(const std::wstring& sddl)
{
    const PSECURITY_DESCRIPTOR descriptor = Built(sddl);
    if (!descriptor)
        return FolderOwner::Other;
    FolderOwner owner = FolderOwner::Other;
    PSID sid = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(descriptor, &sid, &defaulted) && sid) {
        owner = MachineOwner(sid);
        if (owner == FolderOwner::Other && IsRunningAccount(sid))
            owner = FolderOwner::RunningAccount;
    }
    LocalFree(descriptor);
    return owner;
}

SuiteFolderDescriptor::SuiteFolderDescriptor(const std::wstring& sddl) : m_pDescriptor(Built(sddl))
{
}

SuiteFolderDescriptor::~SuiteFolderDescriptor()
{
    if (m_pDescriptor)
        LocalFree(m_pDescriptor);
}

std::wstring ReadFolderSecurity(const std::wstring& folder, bool* exists)
{
    DWORD error = ERROR_SUCCESS;
    const FileHandle h = OpenOwnObject(folder, READ_CONTROL | FILE_READ_ATTRIBUTES,
                                       kHoldShare | FILE_SHARE_DELETE, &error);
    *exists = h.IsOpen() || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND);
    return h.IsOpen() ? FolderSecuritySystem().readSecurity(h) : std::wstring();
}

PreparedFolder PrepareSuiteFolder(const std::wstring& folder, SuiteFolder which)
{
    PreparedFolder prepared;
    const SuiteFolderDescriptor descriptor;
    if (!descriptor.Get())
        return prepared;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.Get(), FALSE};
    prepared.made = FolderSecuritySystem().createDirectory(folder.c_str(), &attributes) != FALSE;
    if (!prepared.made && GetLastError() != ERROR_ALREADY_EXISTS)
        return prepared;
    DWORD error = ERROR_SUCCESS;
    prepared.handle = OpenOwnObject(folder,
                                    READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES |
                                        FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                    kHoldShare, &error);
    prepared.plain = IsPlainFolder(prepared.handle);
    if (!prepared.plain)
        return prepared;
    if (prepared.made) {
        prepared.verdict = FolderVerdict::Use;
        return prepared;
    }
    // What is checked is what is changed: the owner is read through the
    // handle that the descriptor is set through. Only this folder's own
    // descriptor is set here; what lies below it is SuiteTreeSecurity's.
    prepared.verdict = JudgeSuiteFolder(FolderSecuritySystem().readSecurity(prepared.handle), which);
    if (prepared.verdict == FolderVerdict::Secure &&
        !FolderSecuritySystem().setSecurity(
            prepared.handle, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            descriptor.Get()))
        prepared.unsecured = true;
    return prepared;
}

std::wstring InheritedEntrySddl(bool folder)
{
    return folder ? kInheritedFolderSddl : kInheritedFileSddl;
}

FolderSecurityCalls& FolderSecuritySystem()
{
    static FolderSecurityCalls calls = {&CreateDirectoryW, &SetKernelObjectSecurity,
                                        &ReadSecurityText};
    return calls;
}
