#include "FolderCheck.h"

#include "FolderLinks.h"
#include "FolderSecurity.h"
#include "NvMultiLang.h"
#include "SuiteData.h"
#include "SysUtils.h"

#include <windows.h>

namespace {

// The texts: a language key, and the English text for a program that
// cannot read its language files (its own folder's name is one the code
// page cannot hold, so the language table cannot find them either).
struct Text {
    const wchar_t* key;
    const wchar_t* english;
};
const Text kCannotUse = {L"FolderRefused", L"Setup cannot use the folder"};
const Text kNotInCodePage = {L"FolderNameNotInCodePage",
                             L"Its name cannot be written in the system's code page."};
// What to do. The refused start has counted itself in the suite's key
// already, so the advice claims only that nothing was installed or removed.
const Text kNotInCodePageAdvice = {
    L"FolderNameAdvice",
    L"Setup has installed and removed nothing; start it from (or install into) a folder whose "
    L"name the system's language can write."};
const Text kThroughLink = {L"FolderLink", L"It is reached through the link"};
const Text kThroughLinkAdvice = {
    L"FolderLinkAdvice",
    L"Setup has installed and removed nothing; remove the link and start it again."};
const Text kForeignOwner = {
    L"FolderOwner",
    L"It belongs to another account, which could change what Setup later runs from it with "
    L"administrator rights."};
const Text kForeignOwnerAdvice = {
    L"FolderOwnerAdvice",
    L"Setup has installed and removed nothing; remove the folder (or make the Administrators "
    L"its owner) and start Setup again."};
const Text kOpenToOthers = {
    L"FolderOpenToOthers",
    L"Its rights let other accounts add, delete or rename what is in it, which could change what "
    L"Setup later runs from it with administrator rights."};
const Text kOpenToOthersAdvice = {
    L"FolderOpenToOthersAdvice",
    L"Setup has installed and removed nothing; give the folder rights that let only the "
    L"Administrators and SYSTEM change it, and start Setup again."};
const Text kNotUsable = {L"FolderNotUsable", L"It is not a folder that Setup can make or open."};
const Text kNotUsableAdvice = {
    L"FolderNotUsableAdvice",
    L"Setup has installed and removed nothing; remove what is in its place and start Setup again."};
const Text kEntryNotSecured = {
    L"FolderEntry",
    L"This entry in it can neither be given to the Administrators nor removed:"};
const Text kEntryNotSecuredAdvice = {
    L"FolderEntryAdvice",
    L"Setup has installed nothing; remove the entry (or make the Administrators its owner) and "
    L"start Setup again."};
const Text kRunStopped = {
    L"FolderRunStopped",
    L"Setup stopped the run here; what it installed or removed before stays as it is. Make the "
    L"Administrators the folder's owner (or remove the folder) and start Setup again."};
const Text kPickAnother = {L"FolderPickAnother", L"Choose another folder."};

std::wstring Say(const Text& text)
{
    const std::wstring said = Translate(text.key);
    return said == text.key ? std::wstring(text.english) : said;
}

std::wstring WithBackslash(std::wstring path)
{
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

} // namespace

FolderRefusal Refused(FolderProblem problem, const std::wstring& folder)
{
    FolderRefusal refusal;
    refusal.problem = problem;
    refusal.folder = WithBackslash(folder);
    return refusal;
}

namespace {

FolderRefusal CheckDataFolder()
{
    const std::wstring data = SuiteDataFolderPathW();
    const std::wstring maker = SuiteMakerDataFolderW();
    if (!SurvivesAnsiCodePage(data))
        return Refused(kFolderNotInCodePage, data);
    const std::wstring link = FirstLinkOnPath(maker, data);
    if (!link.empty()) {
        FolderRefusal refusal = Refused(kFolderThroughLink, data);
        refusal.link = link;
        return refusal;
    }
    // The maker's folder first: whoever owns it can replace what lies in it.
    const struct {
        const std::wstring& path;
        SuiteFolder which;
    } folders[] = {{maker, SuiteFolder::Maker}, {data, SuiteFolder::Data}};
    for (const auto& f : folders) {
        if (f.path.empty())
            continue;
        bool exists = false;
        const std::wstring security = ReadFolderSecurity(f.path, &exists);
        if (!exists)
            continue;
        const FolderProblem problem = ProblemOf(JudgeSuiteFolder(security, f.which));
        if (problem != kFolderFine)
            return Refused(problem, f.path);
    }
    return FolderRefusal();
}

} // namespace

FolderProblem ProblemOf(FolderVerdict verdict)
{
    switch (verdict) {
    case FolderVerdict::Refuse:
        return kFolderForeignOwner;
    case FolderVerdict::RefuseOpen:
        return kFolderOpenToOthers;
    default:
        return kFolderFine;
    }
}

bool SurvivesAnsiCodePage(const std::wstring& text)
{
    // A character the code page lacks comes back as another one.
    return AnsiToWide(WideToAnsi(text)) == text;
}

FolderRefusal CheckSuiteFolders(const std::wstring& programFolder)
{
    const FolderRefusal data = CheckDataFolder();
    FolderRefusal refusal;
    if (!SurvivesAnsiCodePage(programFolder))
        refusal = Refused(kFolderNotInCodePage, programFolder);
    else if (data.problem != kFolderFine)
        refusal = data;
    else {
        const std::wstring root = SuiteInstallRootW();
        if (!SurvivesAnsiCodePage(root))
            refusal = Refused(kFolderNotInCodePage, root);
    }
    refusal.logFolderRefused = data.problem != kFolderFine;
    return refusal;
}

FolderRefusal CheckPickedInstallRoot(const std::wstring& root)
{
    // As the install root at the start: its name alone. Nothing of the suite
    // deletes there (the applications' own setups install and uninstall
    // there), so a mounted or linked folder that the administrator chose is
    // used as it is.
    if (!SurvivesAnsiCodePage(root))
        return Refused(kFolderNotInCodePage, root);
    return FolderRefusal();
}

std::wstring FolderRefusalText(const FolderRefusal& refusal, bool picked)
{
    std::wstring why;
    const Text* advice = nullptr;
    switch (refusal.problem) {
    case kFolderFine:
        return std::wstring();
    case kFolderNotInCodePage:
        why = Say(kNotInCodePage);
        advice = &kNotInCodePageAdvice;
        break;
    case kFolderThroughLink:
        why = Say(kThroughLink) + L"\n" + refusal.link;
        advice = &kThroughLinkAdvice;
        break;
    case kFolderForeignOwner:
        why = Say(kForeignOwner);
        advice = &kForeignOwnerAdvice;
        break;
    case kFolderOpenToOthers:
        why = Say(kOpenToOthers);
        advice = &kOpenToOthersAdvice;
        break;
    case kFolderNotUsable:
        why = Say(kNotUsable);
        advice = &kNotUsableAdvice;
        break;
    case kFolderEntryNotSecured:
        why = Say(kEntryNotSecured) + L"\n" + refusal.entry;
        advice = &kEntryNotSecuredAdvice;
        break;
    }
    return Say(kCannotUse) + L"\n" + refusal.folder + L"\n" + why + L"\n" +
           Say(picked ? kPickAnother : refusal.duringRun ? kRunStopped : *advice);
}
