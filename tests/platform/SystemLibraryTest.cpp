// Libraries of the system folder against planted copies: a copy of this test
// program runs in a folder where copies of system libraries were planted
// (each marks in "<name>.loaded" that it was loaded), with Wine told to
// prefer native copies of those names for that program, as Windows does for
// every library that is not one of its known DLLs.
#include "SystemLibrary.h"

#include "SystemApi.h"

#include "ChildCase.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The copy's own name, so that Wine's overrides for it touch nothing else.
const wchar_t kCopyName[] = L"SystemLibraryProbe.exe";
const wchar_t kPreferNative[] = L"native,builtin";
const wchar_t kOverridesKey[] = L"Software\\Wine\\AppDefaults\\SystemLibraryProbe.exe\\DllOverrides";

// Each library named on the child's command line, taken the given way; the
// exit code counts those that did not load.
int TakeEach(int argc, wchar_t** argv, HMODULE (*take)(const wchar_t*))
{
    int missing = 0;
    for (int i = 2; i < argc; ++i)
        if (!take(argv[i]))
            ++missing;
    return missing;
}

HMODULE ByBareName(const wchar_t* name) { return LoadLibraryW(name); }

// The library of the system folder, or null when SystemLibrary gave none or
// gave the copy beside this program. (Libraries that a system library takes
// later by itself are not its concern.)
HMODULE FromSystemFolderOnly(const wchar_t* name)
{
    HMODULE module = SystemLibrary(name);
    if (!module)
        return nullptr;
    wchar_t self[MAX_PATH] = {};
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring folder = self;
    folder.resize(folder.find_last_of(L'\\') + 1);
    return _wcsnicmp(path, folder.c_str(), folder.size()) == 0 ? nullptr : module;
}

} // namespace

NV_CHILD_CASE(take_by_bare_name)
{
    return TakeEach(argc, argv, &ByBareName);
}

NV_CHILD_CASE(take_from_system_folder)
{
    return TakeEach(argc, argv, &FromSystemFolderOnly);
}

NV_CHILD_CASE(take_by_bare_name_after_restricting)
{
    if (!RestrictLibrarySearchToSystem())
        return 100;
    return TakeEach(argc, argv, &ByBareName);
}

namespace {

// A copy of this program with the planted libraries beside it.
class PlantedBeside : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring planted = nvtest::ExeDir() + L"planted\\";
        for (const std::wstring& dll : nvtest::FilesIn(planted, L"*.dll")) {
            ASSERT_TRUE(CopyFileW((planted + dll).c_str(), (m_dir.Path() + dll).c_str(), FALSE));
            m_names.push_back(dll);
        }
        ASSERT_FALSE(m_names.empty());
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        ASSERT_TRUE(CopyFileW(self, (m_dir.Path() + kCopyName).c_str(), FALSE));

        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kOverridesKey, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                                                 nullptr));
        for (const std::wstring& dll : m_names) {
            const std::wstring name = dll.substr(0, dll.find_last_of(L'.'));
            RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kPreferNative),
                           sizeof(kPreferNative));
        }
        RegCloseKey(key);
    }
    void TearDown() override
    {
        RegDeleteKeyExW(HKEY_CURRENT_USER, kOverridesKey, KEY_WOW64_64KEY, 0);
    }

    // Runs the copy as the named child case with every planted name; its exit
    // code, STILL_ACTIVE after a time-out (the copy is then ended).
    DWORD RunCopy(const char* childCase)
    {
        std::wstring cmd = L"\"" + m_dir.Path() + kCopyName + L"\" --nv-child=" +
                           nvtest::Widen(childCase);
        for (const std::wstring& dll : m_names)
            cmd += L" " + dll;
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                            m_dir.Path().c_str(), &si, &pi))
            return 0xFFFFFFFF;
        return nvtest::FinishProcess(pi, nvtest::kHangMs);
    }

    std::vector<std::wstring> Markers() const { return nvtest::FilesIn(m_dir.Path(), L"*.loaded"); }

    nvtest::TempDir m_dir;
    std::vector<std::wstring> m_names;  // file names of the planted libraries
};

} // namespace

TEST_F(PlantedBeside, TakenByBareNameEachPlantedCopyLoads)
{
    EXPECT_EQ(0u, RunCopy("take_by_bare_name"));
    EXPECT_EQ(m_names.size(), Markers().size());
}

TEST_F(PlantedBeside, SystemLibraryTakesEachFromTheSystemFolder)
{
    // The exit code counts the names it did not take from there.
    EXPECT_EQ(0u, RunCopy("take_from_system_folder"));
}

TEST_F(PlantedBeside, AfterTheRestrictionABareNameTakesNoneOfThem)
{
    EXPECT_EQ(0u, RunCopy("take_by_bare_name_after_restricting"));
    for (const std::wstring& marker : Markers())
        ADD_FAILURE() << nvtest::Narrow(marker);
}

namespace {

// A loader without SetDefaultDllDirectories and without the search flags, as
// Windows 7 before its loader update: an unknown flag is refused.
FARPROC WINAPI LoaderProcOfAnOldLoader(HMODULE module, LPCSTR name)
{
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) && strcmp(name, "SetDefaultDllDirectories") == 0)
        return nullptr;
    return GetProcAddress(module, name);
}

HMODULE WINAPI LoadOnAnOldLoader(LPCWSTR name, HANDLE file, DWORD flags)
{
    if (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryExW(name, file, flags);
}

void StandForAnOldLoader()
{
    g_pfnGetLoaderProc = &LoaderProcOfAnOldLoader;
    g_pfnLoadLibraryEx = &LoadOnAnOldLoader;
}

// A library of a name the system lacks, in a folder that is neither the
// program's nor the system's.
const wchar_t kStrayName[] = L"nvstray.dll";

} // namespace

NV_CHILD_CASE(take_from_system_folder_on_an_old_loader)
{
    StandForAnOldLoader();
    return TakeEach(argc, argv, &FromSystemFolderOnly);
}

// argv[2]: "restrict" or "as is"; argv[3]: a library name. The child runs in
// a folder holding that library, which it then makes its library folder
// (SetDllDirectoryW) and leaves. Exit code: 1 when the library loaded, 0 when
// not, 100 when the restriction was not the fallback.
NV_CHILD_CASE(stray_library_on_an_old_loader)
{
    if (argc < 4)
        return 99;
    StandForAnOldLoader();
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    SetCurrentDirectoryW(L"C:\\");
    SetDllDirectoryW(folder);
    if (wcscmp(argv[2], L"restrict") == 0 && RestrictLibrarySearchToSystem())
        return 100;
    return LoadLibraryW(argv[3]) ? 1 : 0;
}

TEST_F(PlantedBeside, OnALoaderWithoutTheSearchFlagSystemLibraryStillTakesTheSystemsCopy)
{
    EXPECT_EQ(0u, RunCopy("take_from_system_folder_on_an_old_loader"));
}

TEST(OldLoader, TheRestrictionsFallbackEmptiesTheLibraryFolder)
{
    // On Windows the fallback's empty library folder also takes the working
    // folder out of the search; Wine 8 keeps searching the working folder
    // after it, so what is shown here is the folder it empties.
    nvtest::TempDir dir;
    const std::wstring stray = dir.Path() + L"stray\\";
    ASSERT_TRUE(nvtest::MakeDirs(stray));
    ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"planted\\msimg32.dll").c_str(),
                          (stray + kStrayName).c_str(), FALSE));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    struct Case {
        const wchar_t* restrict;
        DWORD loaded;
    } cases[] = {
        {L"as is", 1},  // the library folder is searched
        {L"restrict", 0},
    };
    for (const Case& c : cases) {
        std::wstring cmd = L"\"" + std::wstring(self) +
                           L"\" --nv-child=stray_library_on_an_old_loader \"" + c.restrict +
                           L"\" " + kStrayName;
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   stray.c_str(), &si, &pi));
        EXPECT_EQ(c.loaded, nvtest::FinishProcess(pi, nvtest::kHangMs)) << nvtest::Narrow(c.restrict);
    }
}

// On an old loader the restriction falls back and the program's own folder
// is searched first again: the common controls and GDI+ draw and decode,
// taking whatever libraries they take by bare name then. Exit code: 0 when
// all of that worked.
NV_CHILD_CASE(draw_and_decode_on_an_old_loader)
{
    StandForAnOldLoader();
    if (RestrictLibrarySearchToSystem())
        return 100;
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    if (!sysapi::InitCommonControlsEx(&classes))
        return 101;
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | WS_VISIBLE | LVS_REPORT, 0, 0,
                                200, 100, nullptr, nullptr, nullptr, nullptr);
    if (!list)
        return 102;
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    DestroyWindow(list);

    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (sysapi::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return 103;
    // One white pixel as a 24-bit bitmap file.
    static const unsigned char kBmp[] = {
        'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
        1,   0,   24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0,
        0,   0,   0xFF, 0xFF, 0xFF, 0};
    const std::wstring image = nvtest::ExeDir() + L"pixel.bmp";
    if (!nvtest::WriteFileBytes(image, std::string(reinterpret_cast<const char*>(kBmp), sizeof(kBmp))))
        return 104;
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (sysapi::GdipCreateBitmapFromFile(image.c_str(), &bitmap) != Gdiplus::Ok)
        return 105;
    sysapi::GdipDisposeImage(bitmap);
    return 0;
}

TEST_F(PlantedBeside, OnALoaderWithoutTheSearchFlagDrawingAndDecodingTakeNoneOfThem)
{
    // The libraries those take later are taken from the system folder first.
    EXPECT_EQ(0u, RunCopy("draw_and_decode_on_an_old_loader"));
    for (const std::wstring& marker : Markers())
        ADD_FAILURE() << nvtest::Narrow(marker);
}
