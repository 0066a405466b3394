// Setup.exe runs with administrator rights from wherever the suite was
// unpacked. Here someone has planted copies of system libraries beside a copy
// of the distribution's Setup.exe (each planted copy marks in
// "<name>.loaded" that it was loaded), and Wine is told to prefer such native
// copies to its own, as Windows does for every library that is not one of
// its known DLLs. The program must take none of them and still work; a
// program that takes the same names the ordinary way shows that it would.
#include "DistCopy.h"
#include "MessageBoxWatcher.h"
#include "SuiteKeyGuard.h"
#include "SuiteState.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

const char kSuiteKey[] = "SOFTWARE\\NORVIK\\TESSERA_II";
const char kUninstallEntry[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";
const wchar_t kSetup[] = L"Setup.exe";
const wchar_t kProbe[] = L"PlantedLibraryProbe.exe";
const wchar_t kPreferNative[] = L"native,builtin";
const wchar_t kMarkerPattern[] = L"*.loaded";
// A library that the sample suite's Lumen support library takes by bare name
// while the program asks it, and that the program itself never loads.
const wchar_t kTakenBySupportLibrary[] = L"dbghelp.dll";
const DWORD kModelType = 0x2A;

// The known DLLs of every Windows from 7 on: Windows takes each from the
// system folder whatever the search order says.
const char* const kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "comdlg32.dll", "gdi32.dll",   "imagehlp.dll",
    "imm32.dll",    "kernel32.dll", "msctf.dll",    "msvcrt.dll",  "normaliz.dll",
    "nsi.dll",      "ole32.dll",    "oleaut32.dll", "psapi.dll",   "rpcrt4.dll",
    "sechost.dll",  "setupapi.dll", "shell32.dll",  "shlwapi.dll", "user32.dll",
    "wldap32.dll",  "ws2_32.dll",
};

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return s;
}

// The names of the libraries a PE image imports (its import directory, not
// its delay-load one); empty when the image cannot be read.
std::vector<std::string> ImportedLibraries(const std::string& image)
{
    std::vector<std::string> names;
    auto at = [&](size_t offset, size_t size) {
        return offset <= image.size() && size <= image.size() - offset ? image.data() + offset
                                                                        : nullptr;
    };
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0, sizeof(IMAGE_DOS_HEADER)));
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return names;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
        at(static_cast<size_t>(dos->e_lfanew), sizeof(IMAGE_NT_HEADERS32)));
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE)
        return names;
    const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
        at(static_cast<size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
               nt->FileHeader.SizeOfOptionalHeader,
           nt->FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER)));
    if (!sections)
        return names;
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return image.size();
    };
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (size_t off = fileOffset(dir.VirtualAddress);; off += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* d =
            reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(off, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
        if (!d || d->Name == 0)
            break;
        const size_t name = fileOffset(d->Name);
        const char* text = at(name, 1);
        if (!text)
            break;
        names.emplace_back(text, strnlen(text, image.size() - name));
    }
    return names;
}

std::wstring BaseName(const std::wstring& file) { return file.substr(0, file.find_last_of(L'.')); }

std::string DataFolder() { return uitest::SuiteDataFolder(); }
std::string ShortcutFolder() { return uitest::SuiteStartMenuFolder(); }

void WriteSuiteValue(const char* name, const std::string& text)
{
    uitest::SuiteKeyGuard::SetValue(name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

bool ReadSuiteDword(const char* name, DWORD* value)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = sizeof(*value);
    const bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value),
                                     &size) == ERROR_SUCCESS &&
                    type == REG_DWORD;
    RegCloseKey(key);
    return ok;
}

struct WindowSearch {
    DWORD pid;
    HWND form;
};

BOOL CALLBACK FindMainForm(HWND hwnd, LPARAM lp)
{
    auto* search = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (owner == search->pid && IsWindowVisible(hwnd) && wcscmp(cls, L"TMainForm") == 0) {
        search->form = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The main window of the process once it shows.
HWND VisibleMainForm(DWORD pid)
{
    WindowSearch search{pid, nullptr};
    EnumWindows(&FindMainForm, reinterpret_cast<LPARAM>(&search));
    return search.form;
}

// A copy of the distribution with the planted libraries beside Setup.exe,
// the Lumen support library taking one of those names itself, and a clean
// machine state before and after. The board check runs against the board
// library: no override.
class PlantedLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clean();
        m_dist = m_dir.Path() + L"dist\\";
        m_root = m_dir.PathA() + "root\\";
        ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), m_dist));
        for (const std::wstring& dll : nvtest::FilesIn(Planted(), L"*.dll")) {
            ASSERT_TRUE(CopyFileW((Planted() + dll).c_str(), (m_dist + dll).c_str(), FALSE));
            m_names.push_back(BaseName(dll));
        }
        ASSERT_FALSE(m_names.empty());
        ASSERT_TRUE(WritePrivateProfileStringW(L"Support", L"LoadsLibrary", kTakenBySupportLibrary,
                                               (m_dist + L"Lumen\\AppSetup\\LumenSupport.ini").c_str()));
        ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + L"NvAcpi.ini", "[NvAcpi]\r\n"));
        ASSERT_TRUE(nvtest::WriteFileBytes(m_dist + L"DrvResource\\BoardWmi.ini",
                                           "[BoardWmi]\r\nStatusValue=" +
                                               std::to_string(kModelType) + "\r\n"));
        WriteSuiteValue("RootPath", m_root);
        PreferPlanted(kSetup);
    }
    void TearDown() override
    {
        for (const std::wstring& key : m_overridden)
            RegDeleteKeyExW(HKEY_CURRENT_USER, key.c_str(), KEY_WOW64_64KEY, 0);
        Clean();
        nvtest::RemoveTree(nvtest::Widen(m_root));
    }

    static std::wstring Planted() { return nvtest::ExeDir() + L"planted\\"; }

    static void Clean()
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSuiteKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUninstallEntry);
        nvtest::RemoveTree(nvtest::Widen(ShortcutFolder()));
        nvtest::RemoveTree(nvtest::Widen(DataFolder()));
    }

    // Tells Wine to prefer a native copy of each planted name to its own
    // for the named program (Wine's per-program overrides; a child does not
    // take them from an environment block its parent builds).
    void PreferPlanted(const wchar_t* program)
    {
        const std::wstring key = AppOverridesKey(program);
        HKEY h;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &h,
                                                 nullptr));
        for (const std::wstring& name : m_names)
            RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kPreferNative),
                           sizeof(kPreferNative));
        RegCloseKey(h);
        m_overridden.push_back(key);
    }

    static std::wstring AppOverridesKey(const wchar_t* program)
    {
        return std::wstring(L"Software\\Wine\\AppDefaults\\") + program + L"\\DllOverrides";
    }

    // Starts a program of the copied distribution, in its folder.
    bool Start(const std::wstring& program, const std::wstring& args, PROCESS_INFORMATION* pi)
    {
        std::wstring cmd = L"\"" + m_dist + program + L"\" " + args;
        STARTUPINFOW si = {sizeof(si)};
        return CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                              m_dist.c_str(), &si, pi) != FALSE;
    }

    DWORD Run(const std::wstring& program, const std::wstring& args,
              nvtest::MessageBoxWatcher* watcher, DWORD ms = 90000)
    {
        PROCESS_INFORMATION pi = {};
        if (!Start(program, args, &pi))
            return 0xFFFFFFFF;
        if (watcher)
            watcher->SetPid(pi.dwProcessId);
        return nvtest::FinishProcess(pi, ms);
    }

    // The markers written, each with the programs that loaded that copy.
    std::string Markers() const
    {
        std::string seen;
        for (const std::wstring& marker : nvtest::FilesIn(m_dist, kMarkerPattern)) {
            std::string by;
            nvtest::ReadFileBytes(m_dist + marker, by);
            seen += nvtest::Narrow(marker) + " by " + by;
        }
        return seen;
    }

    nvtest::TempDir m_dir;
    std::wstring m_dist;
    std::string m_root;
    std::vector<std::wstring> m_names;       // the planted libraries' base names
    std::vector<std::wstring> m_overridden;  // Wine's override keys written
};

} // namespace

TEST(SetupImports, OnlyLibrariesWindowsTakesFromTheSystemFolder)
{
    std::string image;
    ASSERT_TRUE(nvtest::ReadFileBytes(uitest::BuiltDistFolder() + L"Setup.exe", image));
    const std::vector<std::string> imported = ImportedLibraries(image);
    ASSERT_FALSE(imported.empty());
    const std::set<std::string> known(std::begin(kKnownDlls), std::end(kKnownDlls));
    for (const std::string& name : imported)
        EXPECT_TRUE(known.count(Lower(name))) << name << " is not a known DLL";
}

TEST_F(PlantedLibraries, AProgramTakingThemTheOrdinaryWayLoadsEveryOne)
{
    ASSERT_TRUE(CopyFileW((Planted() + kProbe).c_str(), (m_dist + kProbe).c_str(), FALSE));
    PreferPlanted(kProbe);
    std::wstring names;
    for (const std::wstring& name : m_names)
        names += name + L".dll ";
    EXPECT_EQ(0u, Run(kProbe, names, nullptr, 30000));
    for (const std::wstring& name : m_names)
        EXPECT_TRUE(nvtest::FileExists(m_dist + name + L".loaded")) << nvtest::Narrow(name);
}

TEST_F(PlantedLibraries, SilentInstallTakesNoneAndInstalls)
{
    nvtest::MessageBoxWatcher watcher(0);
    ASSERT_EQ(0u, Run(kSetup, L"-s", &watcher));
    EXPECT_TRUE(watcher.Boxes().empty());
    EXPECT_EQ("", Markers());

    // The board library passed the board; each support library was asked
    // (Beacon's refuses); each supported application's setup ran; the WMI
    // library answered; the Start-menu folders were made.
    std::string calls;
    EXPECT_TRUE(nvtest::ReadFileBytes(m_dist + L"NvAcpi.log", calls));
    EXPECT_NE(std::string::npos, calls.find("AcpiInit")) << calls;
    for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"})
        EXPECT_TRUE(nvtest::FileExists(m_dist + app + L"\\AppSetup\\SetupStub.log"))
            << nvtest::Narrow(app);
    EXPECT_FALSE(nvtest::FileExists(m_dist + L"Beacon\\AppSetup\\SetupStub.log"));
    DWORD modelType = 0;
    EXPECT_TRUE(ReadSuiteDword("Model Type WMI", &modelType));
    EXPECT_EQ(kModelType, modelType);
    EXPECT_TRUE(nvtest::FileExists(nvtest::Widen(ShortcutFolder() + "Tessera 3.lnk")));
}

TEST_F(PlantedLibraries, WindowStartTakesNoneAndShowsTheSkinnedList)
{
    nvtest::MessageBoxWatcher watcher(0);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(Start(kSetup, L"", &pi));
    watcher.SetPid(pi.dwProcessId);

    // The window shows with its list (Beacon's support library refuses, the
    // dashboard never gets a row), every skin image loaded.
    HWND form = nullptr;
    int rows = -1;
    for (int i = 0; i < 600 && rows != 3; ++i) {
        if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0)
            break;
        form = VisibleMainForm(pi.dwProcessId);
        HWND list = form ? FindWindowExW(form, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
        if (list)
            rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    }
    EXPECT_EQ(3, rows);
    if (form)
        PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, nvtest::FinishProcess(pi, nvtest::kHangMs));
    EXPECT_TRUE(watcher.Boxes().empty());
    EXPECT_EQ("", Markers());
}
