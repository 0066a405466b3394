// The main window in window mode, made by the application object as the
// program does, in a child process whose folder holds a copy of the built
// distribution (so the catalogue, the skin and the start-up programs are the
// real ones). The child writes what it sees into a report file; the test
// compares it.
#include "MainForm.h"

#include "FolderPicker.h"
#include "FolderSecurity.h"
#include "MsgDlg.h"
#include "NvMultiLang.h"
#include "PowerMgr.h"
#include "ProgressBar.h"

#include "Common.h"
#include "DistCopy.h"
#include "LmButton.h"
#include "LmLabel.h"
#include "ProgramFolder.h"
#include "SetupManager.h"
#include "SuiteState.h"
#include "SetupOperation.h"
#include "TestUtil.h"

#include "ChildCase.h"
#include "FolderLink.h"
#include "MessageBoxWatcher.h"
#include "PendingRenames.h"
#include "SkinnedWindow.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kSuiteKey[] = "SOFTWARE\\NORVIK\\TESSERA_II";
const char kForceSentence[] = "We accept full blame for a forced setup onto a board we chose.";
const wchar_t kReportVar[] = L"NV_WINDOW_REPORT";
const char kUninstallEntry[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E82A7C4-0D39-4B61-A7E5-93F2B8C16D04}";

void SetSuiteString(const std::string& sub, const char* name, const std::string& value)
{
    HKEY key;
    const std::string path = sub.empty() ? kSuiteKey : std::string(kSuiteKey) + "\\" + sub;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

// Collects "key=value" lines and writes them to the report file.
class Report {
public:
    template <class T>
    void Put(const std::string& key, const T& value)
    {
        std::wostringstream s;
        s << value;
        m_text += key + "=" + nvtest::Narrow(s.str()) + "\n";
    }
    // The plain message boxes seen: how many, and each as "caption: text".
    void PutBoxes(const nvtest::MessageBoxWatcher& watcher)
    {
        const auto boxes = watcher.Boxes();
        Put("plainBoxes", boxes.size());
        // The report holds a line a value: a box's lines are joined by " | ".
        for (size_t i = 0; i < boxes.size(); ++i) {
            const std::vector<std::wstring> lines = nvtest::TextLines(boxes[i].text);
            std::wstring text = boxes[i].caption + L": ";
            for (size_t k = 0; k < lines.size(); ++k)
                text += (k ? L" | " : L"") + lines[k];
            Put("plain" + std::to_string(i), text);
        }
    }
    void Write()
    {
        wchar_t path[MAX_PATH] = {};
        GetEnvironmentVariableW(kReportVar, path, MAX_PATH);
        nvtest::WriteFileBytes(path, m_text);
    }

private:
    std::string m_text;
};

std::map<std::string, std::string> ReadReport(const std::wstring& path)
{
    std::string bytes;
    nvtest::ReadFileBytes(path, bytes);
    std::map<std::string, std::string> map;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            map[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return map;
}

std::wstring Row(TListView* list, int i)
{
    TListItem* item = list->GetItems()->GetItem(i);
    std::wstring s = item->GetCaption();
    for (int k = 0; k < item->GetSubItems()->GetCount(); ++k)
        s += L"|" + item->GetSubItems()->Get(k);
    return s + (item->GetChecked() ? L"|ticked" : L"|unticked");
}

// The uninstall entry's value, empty when absent.
std::string EntryValue(const char* name)
{
    char buf[1024] = {};
    DWORD size = sizeof(buf) - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kUninstallEntry, name, RRF_RT_REG_SZ,
                     nullptr, buf, &size) != ERROR_SUCCESS)
        return std::string();
    return buf;
}

// The large icon that the shell takes from a file (an icon file or a
// program's first icon), drawn at 32 x 32 over black; empty without one.
std::vector<uint32_t> LargeIconPixels(const std::wstring& file)
{
    HICON icon = nullptr;
    if (ExtractIconExW(file.c_str(), 0, &icon, nullptr, 1) != 1 || !icon)
        return {};
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 32;
    bi.bmiHeader.biHeight = -32;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, dib);
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 32 * 32);
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    DestroyIcon(icon);
    return pixels;
}

std::wstring Money(double mb)
{
    wchar_t buf[64];
    swprintf(buf, 64, L"%.1f MB", mb);
    return buf;
}

struct CompletionCase;

// A folder for the child with the distribution beside the test program, the
// board check let through and two applications installed earlier: Tempo
// with the package's own version, Lumen with "1.10", which compares lower
// than the package's "1.4.2" as text.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.Ready());
        ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder(), m_folder.Path()));
        ResetMachine();
        m_report = m_installed.Path() + L"report.txt";
        SetEnvironmentVariableW(kReportVar, m_report.c_str());
    }
    // The machine as the fixture describes it, whatever a run left.
    void ResetMachine()
    {
        uitest::ResetSuiteState();
        SetSuiteString("", "ForceInstallTessera3", kForceSentence);
        for (auto app : {std::make_pair("Tempo", "2.1.0"), std::make_pair("Lumen", "1.10")}) {
            const std::wstring dir = m_installed.Path() + nvtest::Widen(app.first);
            nvtest::WriteFileBytes(dir + L"\\AppSetup.ini",
                                   std::string("[Setup]\r\nName=") + app.first +
                                       "\r\nVersion=" + app.second + "\r\n");
            SetSuiteString(app.first, "AppSetup", nvtest::Narrow(dir));
            SetSuiteString(app.first, "Uninstall", "C:\\nowhere\\Setup.exe");
        }
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(kReportVar, nullptr);
        uitest::ResetSuiteState();
    }
    // Runs the window's install or uninstall of every row as the case says
    // and checks the boxes it showed.
    void ExpectCompletion(const CompletionCase& c);
    std::map<std::string, std::string> RunWindow(const char* childCase, const std::wstring& args)
    {
        EXPECT_EQ(0u, m_folder.RunChild(childCase, args, nvtest::kHangMs));
        return ReadReport(m_report);
    }

    uitest::ProgramFolder m_folder;
    nvtest::TempDir m_installed;
    std::wstring m_report;
};

} // namespace

NV_CHILD_CASE(main_window_install)
{
    Report r;
    Application->Initialize();
    Application->CreateForm(MainForm);
    TMainForm* f = MainForm;
    TListView* list = f->AppListView;
    r.Put("rows", list->GetItems()->GetCount());
    for (int i = 0; i < list->GetItems()->GetCount(); ++i)
        r.Put("row" + std::to_string(i), Row(list, i));
    r.Put("required", f->RequiredLabel->GetCaption());
    r.Put("available", f->AvailableLabel->GetCaption());
    r.Put("install", f->InstallButton->GetEnabled());
    r.Put("dest", f->DestFolderButton->GetEnabled());
    r.Put("selectAll", f->SelectAllButton->GetEnabled());
    r.Put("clearAll", f->ClearAllButton->GetEnabled());
    r.Put("folder", f->DestFolderLabel->GetCaption());
    r.Put("centred", f->GetLeft() == (Screen->GetWidth() - f->GetWidth()) / 2 &&
                         f->GetTop() == (Screen->GetHeight() - f->GetHeight()) / 2);
    r.Put("size", std::to_wstring(f->GetWidth()) + L"x" + std::to_wstring(f->GetHeight()));
    r.Put("backSize", std::to_wstring(f->BackgroundImage->GetWidth()) + L"x" +
                          std::to_wstring(f->BackgroundImage->GetHeight()));
    r.Put("dashboard", f->GetSetupManager()->GetMainAppInfo().dSize);

    // Every change raises one summary; Clear All adds one more of its own.
    int changes = 0;
    TLVChangeEvent original = list->OnChange;
    list->OnChange = [&](TObject* s, TListItem* i, TItemChange c) {
        ++changes;
        original(s, i, c);
    };
    f->ClearAllButtonClick(nullptr);
    r.Put("clearChanges", changes);
    r.Put("clearedRequired", f->RequiredLabel->GetCaption());
    r.Put("clearedInstall", f->InstallButton->GetEnabled());
    f->SelectAllButtonClick(nullptr);
    r.Put("allRequired", f->RequiredLabel->GetCaption());
    r.Put("allChecked", f->IsAllChecked());

    // Dragging by the background: the window follows the cursor's travel.
    EXPECT_TRUE(nvtest::PlaceCursor(200, 200));
    const int left = f->GetLeft(), top = f->GetTop();
    f->FormMouseDown(f->BackgroundImage, mbRight, TShiftState(), 5, 5);
    EXPECT_TRUE(nvtest::PlaceCursor(230, 190));
    f->FormMouseMove(f->BackgroundImage, TShiftState(), 35, -5);
    f->FormMouseUp(f->BackgroundImage, mbRight, TShiftState(), 35, -5);
    EXPECT_TRUE(nvtest::PlaceCursor(300, 300));
    f->FormMouseMove(f->BackgroundImage, TShiftState(), 0, 0);
    r.Put("moved", std::to_wstring(f->GetLeft() - left) + L"," + std::to_wstring(f->GetTop() - top));

    // The close message frees the list and ends the application.
    SendMessageW(f->GetHandle(), WM_SETUP_CLOSE, 0, 0);
    r.Put("listAfterClose", f->AppListView == nullptr);
    r.Put("terminated", Application->Terminated());
    r.Write();
    return 0;
}

NV_CHILD_CASE(main_window_uninstall)
{
    Report r;
    Application->Initialize();
    Application->CreateForm(MainForm);
    TMainForm* f = MainForm;
    TListView* list = f->AppListView;
    r.Put("mode", f->IsUninstallMode());
    r.Put("rows", list->GetItems()->GetCount());
    int ticked = 0;
    for (int i = 0; i < list->GetItems()->GetCount(); ++i)
        ticked += list->GetItems()->GetItem(i)->GetChecked() ? 1 : 0;
    r.Put("ticked", ticked);
    r.Put("install", f->InstallButton->GetEnabled());
    r.Put("installCaption", f->InstallButton->GetCaption());
    r.Put("dest", f->DestFolderButton->GetEnabled());
    r.Put("packageWidth", list->GetColumns()->GetItem(3)->GetWidth());
    // A divider drag or double-click on the header is swallowed.
    HWND header = ListView_GetHeader(list->GetHandle());
    for (int code :
         {HDN_BEGINTRACKW, HDN_DIVIDERDBLCLICKW, HDN_BEGINTRACKA, HDN_DIVIDERDBLCLICKA}) {
        NMHEADERW nm = {};
        nm.hdr.hwndFrom = header;
        nm.hdr.code = static_cast<UINT>(code);
        nm.iItem = 2;
        const LRESULT result =
            SendMessageW(list->GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
        r.Put("swallowed" + std::to_string(-code), result);
    }
    r.Write();
    return 0;
}

// The install run in window mode, driven by a timer on the GUI thread: it
// presses Install once the window shows, answers every skinned box with OK
// (or YES) and notes what the window shows when the first box appears.
namespace {
Report* g_runReport = nullptr;
int g_boxes = 0;
bool g_started = false;
bool g_restartAsked = false;
bool g_answerByKey = false;  // Return on the focused window, as a user would
bool g_selectAll = false;    // tick every row before the run
// The message box's background at its centre, as 0xAARRGGBB.
std::wstring BoxPixel()
{
    TBitmap* picture = MsgDlg->Background->GetPicture()->GetBitmap();
    if (picture->GetWidth() <= 200 || picture->GetHeight() <= 100)
        return L"none";
    wchar_t text[16];
    swprintf(text, 16, L"%08x", static_cast<const uint32_t*>(picture->ScanLine(100))[200]);
    return text;
}
// Each percentage the run shows, in order. Every step of a run lasts at
// least the 3 s pause after a setup, far longer than the timer's period.
std::wstring g_percents;

BOOL WINAPI RecordRestart(LPSTR, LPSTR, DWORD, BOOL, BOOL reboot)
{
    // The real call would restart the machine that runs the tests.
    g_restartAsked = reboot != FALSE;
    return TRUE;
}

void CALLBACK DriveRun(HWND, UINT, UINT_PTR, DWORD)
{
    TMainForm* f = MainForm;
    if (!g_started) {
        if (!f || !IsWindowVisible(f->GetHandle()))
            return;
        g_started = true;
        g_runReport->Put("folderBefore", f->DestFolderLabel->GetCaption());
        g_runReport->Put("destBefore", f->DestFolderButton->GetEnabled());
        f->InstallButtonClick(f->InstallButton);
        g_runReport->Put("busyInstall", f->InstallButton->GetEnabled());
        g_runReport->Put("busyClose", f->CloseButton->GetEnabled());
        g_runReport->Put("busyList", f->AppListView->GetEnabled());
        return;
    }
    if (f && f->PercentLabel) {
        const std::wstring percent = f->PercentLabel->GetCaption();
        const size_t last = g_percents.rfind(L',');
        const std::wstring shown =
            last == std::wstring::npos ? g_percents : g_percents.substr(last + 1);
        if (!percent.empty() && percent != shown)
            g_percents += (g_percents.empty() ? L"" : L",") + percent;
    }
    if (!MsgDlg || !MsgDlg->IsModal() || MsgDlg->GetModalResult() != mrNone)
        return;
    ++g_boxes;
    const std::string n = std::to_string(g_boxes);
    g_runReport->Put("box" + n + "mode", static_cast<int>(MsgDlg->GetMode()));
    g_runReport->Put("box" + n + "lines",
                     MsgDlg->GetMessage().find('\n') != std::string::npos ? 2 : 1);
    g_runReport->Put("box" + n + "title", nvtest::Widen(MsgDlg->GetTitle()));
    std::string message = MsgDlg->GetMessage();  // one report line
    for (char& c : message)
        if (c == '\n')
            c = '|';
    g_runReport->Put("box" + n + "message", nvtest::Widen(message));
    g_runReport->Put("box" + n + "answers",
                     MsgDlg->OkButton->GetCaption() + L"/" + MsgDlg->CancelButton->GetCaption());
    g_runReport->Put("box" + n + "skin", BoxPixel());
    g_runReport->Put("box" + n + "langFile",
                     nvtest::FileExists(nvtest::ExeDir() + L"LangFiles\\English\\English.ini"));
    if (f->AppListView)
        for (int i = 0; i < f->AppListView->GetItems()->GetCount(); ++i)
            g_runReport->Put("box" + n + "row" + std::to_string(i), Row(f->AppListView, i));
    if (g_boxes == 1 && f->AppListView) {
        TListView* list = f->AppListView;
        for (int i = 0; i < list->GetItems()->GetCount(); ++i)
            g_runReport->Put("run" + std::to_string(i), Row(list, i));
        g_runReport->Put("percent", f->PercentLabel->GetCaption());
        g_runReport->Put("status", f->StatusLabel->GetCaption());
        g_runReport->Put("progress", std::to_wstring(f->SetupProgressBar->GetPosition()) + L"/" +
                                         std::to_wstring(f->SetupProgressBar->GetMax()));
    }
    if (!g_answerByKey) {
        MsgDlg->SetModalResult(mrOk);
        return;
    }
    HWND box = MsgDlg->GetHandle();
    HWND focus = GetFocus();
    g_runReport->Put("box" + n + "focused", focus && (focus == box || IsChild(box, focus)));
    g_runReport->Put("box" + n + "size", std::to_wstring(MsgDlg->GetWidth()) + L"x" +
                                             std::to_wstring(MsgDlg->GetHeight()));
    g_runReport->Put("box" + n + "yes", std::to_wstring(MsgDlg->OkButton->GetWidth()) + L"x" +
                                            std::to_wstring(MsgDlg->OkButton->GetHeight()) +
                                            L" " + MsgDlg->OkButton->GetCaption());
    PostMessageW(focus ? focus : box, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(focus ? focus : box, WM_KEYUP, VK_RETURN, 0xC0000001);
}

int RunInstallWindow()
{
    Report r;
    g_runReport = &r;
    pfnInitiateSystemShutdown = &RecordRestart;
    nvtest::MessageBoxWatcher plainBoxes;  // a missing skin picture's box
    Application->Initialize();
    Application->CreateForm(MainForm);
    Application->CreateForm(MsgDlg);
    r.Put("skinAtStart", BoxPixel());
    if (g_selectAll)
        MainForm->SelectAllButtonClick(nullptr);
    SetTimer(nullptr, 0, 100, &DriveRun);
    Application->Run();
    r.Put("boxes", g_boxes);
    r.Put("restart", g_restartAsked);
    r.Put("listAfterClose", MainForm->AppListView == nullptr);
    r.PutBoxes(plainBoxes);
    r.Put("percents", g_percents);
    r.Write();
    return 0;
}
} // namespace

NV_CHILD_CASE(main_window_run) { return RunInstallWindow(); }

NV_CHILD_CASE(main_window_run_by_keys)
{
    g_answerByKey = true;
    return RunInstallWindow();
}

NV_CHILD_CASE(main_window_run_all)
{
    g_selectAll = true;
    return RunInstallWindow();
}

NV_CHILD_CASE(main_window_run_all_short_waits)
{
    // Only the pause after each setup is shortened: the stand-ins leave no
    // temporary process to wait for.
    SetupWaits().tempFirstPause = 100;
    g_selectAll = true;
    return RunInstallWindow();
}

namespace {

std::wstring (*g_realSecurity)(HANDLE) = nullptr;

// The data folder is an ordinary user's from the moment the run's lock is in
// it (Wine shows every file as the running account's).
std::wstring DataFolderForeignOnceLocked(HANDLE folder)
{
    const std::wstring data = nvtest::Widen(uitest::SuiteDataFolder());
    if (nvtest::ComparablePathOf(folder) == nvtest::ComparablePath(data) &&
        nvtest::FileExists(data + L"lock"))
        return L"O:S-1-5-21-1004336348-1177238915-682003330-1001D:(A;OICI;FA;;;WD)";
    return g_realSecurity(folder);
}

} // namespace

NV_CHILD_CASE(main_window_run_whose_data_folder_turns_foreign)
{
    g_realSecurity = FolderSecuritySystem().readSecurity;
    FolderSecuritySystem().readSecurity = &DataFolderForeignOnceLocked;
    g_selectAll = true;
    return RunInstallWindow();
}

// A window run whose data folder becomes an ordinary user's after the start:
// the refusal's box says the run stopped there and names the folder, the
// window closes, and no setup runs, no completion or restart question is
// shown, nothing is copied into the folder.
TEST_F(MainWindow, RunWhoseDataFolderTurnsForeignSaysSoAndCloses)
{
    auto r = RunWindow("main_window_run_whose_data_folder_turns_foreign", L"");
    const std::wstring data = nvtest::Widen(uitest::SuiteDataFolder());
    EXPECT_EQ("0", r["boxes"]);
    EXPECT_EQ("0", r["restart"]);
    EXPECT_EQ("1", r["listAfterClose"]);
    ASSERT_EQ("1", r["plainBoxes"]);
    const std::wstring box = nvtest::Widen(r["plain0"]);
    EXPECT_EQ(0u, box.find(L"Error: Setup cannot use the folder | " + data + L" | ")) << r["plain0"];
    EXPECT_NE(std::wstring::npos, box.find(L"Setup stopped the run here;")) << r["plain0"];
    EXPECT_FALSE(nvtest::FileExists(data + L"Setup.exe"));
    for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"})
        EXPECT_FALSE(nvtest::FileExists(m_folder.Path() + app + L"\\AppSetup\\SetupStub.log"))
            << nvtest::Narrow(app);
}

TEST_F(MainWindow, InstallRunInWindowModeEndsWithCompletionAndRestartQuestion)
{
    SetSuiteString("", "RootPath", m_installed.PathA() + "root\\");
    auto r = RunWindow("main_window_run", L"");
    // The folder of the earlier installation is shown and cannot be changed.
    EXPECT_EQ(m_installed.PathA() + "root\\", r["folderBefore"]);
    EXPECT_EQ("0", r["destBefore"]);
    EXPECT_EQ("0", r["busyInstall"]);
    EXPECT_EQ("0", r["busyClose"]);
    EXPECT_EQ("0", r["busyList"]);
    // The dashboard and the two ticked rows: three steps.
    EXPECT_EQ("3/3", r["progress"]);
    EXPECT_EQ("100 %", r["percent"]);
    // One step in three each: the share is cut, not rounded.
    EXPECT_EQ("0 %,33 %,66 %,100 %", r["percents"]);
    EXPECT_FALSE(r["status"].empty());
    EXPECT_EQ("Lumen Light Control|Installed|12.5|1.4.2|1.4.2|ticked", r["run0"]);
    EXPECT_EQ("Tempo Fan Tuner|Installed|8|2.1.0|2.1.0|unticked", r["run1"]);
    EXPECT_EQ("Vault Backup|Installed|21.75|5.0.3|5.0.3|ticked", r["run2"]);
    // The completion box, then the two-line restart question.
    EXPECT_EQ("2", r["boxes"]);
    EXPECT_EQ("0", r["box1mode"]);
    EXPECT_EQ("1", r["box2mode"]);
    EXPECT_EQ("2", r["box2lines"]);
    EXPECT_EQ("1", r["restart"]);
    EXPECT_EQ("1", r["listAfterClose"]);
    EXPECT_EQ("0", r["plainBoxes"]);
    EXPECT_TRUE(nvtest::FileExists(m_installed.Path() + L"root\\Vault\\AppSetup\\AppSetup.ini"));

    // The program list shows the suite with the icon that the distribution
    // ships, which is the program's own icon too.
    char data[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, data, CSIDL_COMMON_APPDATA, FALSE);
    const std::string installed = std::string(data) + "\\NORVIK\\Tessera III\\";
    EXPECT_EQ(installed + "Setup.ico", EntryValue("DisplayIcon"));
    const std::vector<uint32_t> listIcon = LargeIconPixels(nvtest::Widen(EntryValue("DisplayIcon")));
    ASSERT_EQ(32u * 32u, listIcon.size());
    EXPECT_NE(std::vector<uint32_t>(32 * 32, listIcon[0]), listIcon);  // a picture, not a blank
    EXPECT_EQ(listIcon, LargeIconPixels(nvtest::Widen(installed + "Setup.exe")));
}

TEST_F(MainWindow, UninstallFromTheProgramListEndsWithTheTranslatedSkinnedBoxes)
{
    nvtest::PendingRenamesGuard restoreRenames;
    SetSuiteString("", "RootPath", m_installed.PathA() + "root\\");
    // Tempo's earlier record names no uninstaller: it is installed anew.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\Tempo").c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\Tempo").c_str());
    auto r = RunWindow("main_window_run", L"");
    ASSERT_EQ("2", r["boxes"]);
    // The install copied this program's folder, the test program with it,
    // into the data folder; the program list starts the copy there.
    const std::wstring data = nvtest::Widen(GetSuiteDataFolder());
    ASSERT_TRUE(nvtest::FileExists(data + L"probe.exe"));
    DeleteFileW((data + L"lock").c_str());  // the install's restart

    EXPECT_EQ(0u, uitest::RunChildAt(data + L"probe.exe", "main_window_run_all", L"-u"));
    r = ReadReport(m_report);
    ASSERT_EQ("2", r["boxes"]);
    // The boxes came after the language files and the skin had been deleted
    // with the data folder, and read and look as always.
    EXPECT_EQ("0", r["box1langFile"]);
    EXPECT_EQ("Setup Complete", r["box1title"]);
    EXPECT_EQ("The selected utilities have been removed.", r["box1message"]);
    EXPECT_EQ("Restart Required", r["box2title"]);
    EXPECT_EQ("The computer must be restarted to complete the setup.|Do you want to restart the "
              "computer now?",
              r["box2message"]);
    EXPECT_EQ("Yes/No", r["box2answers"]);
    EXPECT_NE("ff1e2228", r["skinAtStart"]);  // the plain face of a box without its picture
    EXPECT_EQ(r["skinAtStart"], r["box1skin"]);
    EXPECT_EQ(r["skinAtStart"], r["box2skin"]);
    EXPECT_EQ("0", r["plainBoxes"]);
    EXPECT_EQ("1", r["restart"]);
    HKEY key;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0,
                                           KEY_READ | KEY_WOW64_32KEY, &key));
}

// A full uninstall in the window, started as the program list starts it,
// that must leave a user's file in the data folder: held open, and with a
// name the restart cannot be given (the system would cut its trailing dot and
// delete another file). The completion box says in the run's language that
// entries stayed, and where; the list of them goes to the standard error,
// which the window's user does not see.
TEST_F(MainWindow, UninstallThatLeavesEntriesInTheDataFolderSaysSoInItsCompletionBox)
{
    nvtest::PendingRenamesGuard restoreRenames;
    const struct {
        const char* langid;
        const wchar_t* completion;  // up to the data folder's path
    } cases[] = {
        {"0409", L"The selected utilities have been removed.|Some entries in the suite's data "
                 L"folder were not removed: "},
        {"0407", L"Die ausgew\u00e4hlten Programme wurden entfernt.|Einige Eintr\u00e4ge im "
                 L"Datenordner der Suite wurden nicht entfernt: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langid);
        ResetMachine();
        SetSuiteString("", "RootPath", m_installed.PathA() + "root\\");
        // Tempo's earlier record names no uninstaller: it is installed anew.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\Tempo").c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\Tempo").c_str());
        ASSERT_TRUE(nvtest::WriteFileBytes(m_folder.Path() + L"version.ini",
                                           std::string("[common]\r\nversion=3.0.0.1\r\nlangid=") +
                                               c.langid + "\r\n"));
        auto r = RunWindow("main_window_run_all_short_waits", L"");
        ASSERT_EQ("2", r["boxes"]);
        const std::wstring data = nvtest::Widen(GetSuiteDataFolder());
        ASSERT_TRUE(nvtest::FileExists(data + L"probe.exe"));
        DeleteFileW((data + L"lock").c_str());  // the install's restart

        const std::wstring kept = L"\\\\?\\" + data + L"notes.";
        ASSERT_TRUE(nvtest::WriteFileBytes(kept, "the user's"));
        HANDLE held = CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        EXPECT_EQ(0u, uitest::RunChildAt(data + L"probe.exe", "main_window_run_all_short_waits",
                                         L"-u"));
        CloseHandle(held);
        r = ReadReport(m_report);
        EXPECT_EQ("2", r["boxes"]);
        EXPECT_EQ(std::wstring(c.completion) + data, nvtest::Widen(r["box1message"]));
        EXPECT_EQ("1", r["restart"]);
        EXPECT_TRUE(nvtest::FileExists(kept));
        DeleteFileW(kept.c_str());
    }
}

TEST_F(MainWindow, WithoutTheBoxesPictureTheRestartQuestionIsAnsweredYesByReturn)
{
    ASSERT_TRUE(DeleteFileW((m_folder.Path() + L"ImageResource\\popup\\popup_01.png").c_str()));
    SetSuiteString("", "RootPath", m_installed.PathA() + "root\\");
    auto r = RunWindow("main_window_run_by_keys", L"");
    // The missing picture is told once; the box keeps its size and buttons.
    ASSERT_EQ("1", r["plainBoxes"]);
    EXPECT_EQ(0u, r["plain0"].find("LoadPng: Can not load ")) << r["plain0"];
    EXPECT_NE(std::string::npos, r["plain0"].find("popup_01.png")) << r["plain0"];
    EXPECT_EQ("2", r["boxes"]);
    EXPECT_EQ("1", r["box2mode"]);
    for (const char* box : {"box1", "box2"}) {
        SCOPED_TRACE(box);
        EXPECT_EQ("1", r[std::string(box) + "focused"]);
        EXPECT_EQ("400x200", r[std::string(box) + "size"]);
    }
    EXPECT_EQ("118x30 OK", r["box1yes"]);
    EXPECT_EQ("118x30 Yes", r["box2yes"]);
    // Return on the restart question answered yes.
    EXPECT_EQ("1", r["restart"]);
    EXPECT_EQ("1", r["listAfterClose"]);
}

TEST_F(MainWindow, FailedSetupInWindowModeIsToldAndTheRunGoesOn)
{
    // Vault's setup ends with a failure code.
    SetSuiteString("", "RootPath", m_installed.PathA() + "root\\");
    ASSERT_TRUE(nvtest::WriteFileBytes(m_folder.Path() + L"Vault\\AppSetup\\SetupStub.ini",
                                       "[Stub]\r\nExitCode=5\r\n"));
    auto r = RunWindow("main_window_run", L"");
    // The skinned box names the application, the run finishes, then the
    // completion box and the restart question as always.
    EXPECT_EQ("3", r["boxes"]);
    EXPECT_EQ("0", r["box1mode"]);
    EXPECT_EQ("Error", r["box1title"]);
    EXPECT_EQ("The setup of this utility failed, so it has not been installed. Setup goes on "
              "with the other utilities:|Vault Backup",
              r["box1message"]);
    // At the completion box: Vault is not shown as installed.
    EXPECT_EQ("Lumen Light Control|Installed|12.5|1.4.2|1.4.2|ticked", r["box2row0"]);
    EXPECT_EQ("Vault Backup|Failed|21.75|5.0.3||ticked", r["box2row2"]);
    EXPECT_EQ("Setup Complete", r["box2title"]);
    EXPECT_EQ("Some of the selected utilities could not be installed. The others have been "
              "installed.",
              r["box2message"]);
    EXPECT_EQ("1", r["restart"]);
    // The suite registered itself for the applications that went in.
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallEntry, 0,
                                           KEY_READ | KEY_WOW64_32KEY, &key));
    RegCloseKey(key);
}

namespace {

// A window-mode run of every row, its setups and the copy into the data
// folder made to fail as a case says, in the language the case chooses.
struct CompletionCase {
    const char* name;
    const char* langid;
    const wchar_t* args;                  // -u: an uninstall
    std::vector<const wchar_t*> failing;  // applications whose setup fails
    const char* removable;                // one whose removal works; the others' fail
    bool copyFails;                       // the copy into the data folder fails
    size_t plainBoxes;                    // the copy's, or one per failed removal
    std::wstring plainText;               // the first plain box, after "Error: "
    std::wstring completion;
};

const wchar_t kRegistrationLost[] =
    L"it is not in the list of installed programs and has no uninstall shortcut.";

// The message of the completion box: the last box but the restart question.
std::wstring CompletionMessage(std::map<std::string, std::string>& r)
{
    const int boxes = std::stoi("0" + r["boxes"]);
    return boxes < 2 ? std::wstring()
                     : nvtest::Widen(r["box" + std::to_string(boxes - 1) + "message"]);
}

} // namespace

void MainWindow::ExpectCompletion(const CompletionCase& c)
{
    SCOPED_TRACE(c.name);
    ResetMachine();
    SetSuiteString("", "RootPath", m_installed.PathA() + "root\\");
    ASSERT_TRUE(nvtest::WriteFileBytes(m_folder.Path() + L"version.ini",
                                       std::string("[common]\r\nversion=3.0.0.1\r\nlangid=") +
                                           c.langid + "\r\n"));
    for (const wchar_t* app : {L"Atlas", L"Lumen", L"Tempo", L"Vault"}) {
        const std::wstring config = m_folder.Path() + app + L"\\AppSetup\\SetupStub.ini";
        DeleteFileW(config.c_str());
        if (std::find(c.failing.begin(), c.failing.end(), app) != c.failing.end()) {
            ASSERT_TRUE(nvtest::WriteFileBytes(config, "[Stub]\r\nExitCode=1603\r\n"));
        }
    }
    if (c.removable) {
        // The application's uninstaller, as its setup leaves it.
        const std::wstring uninstaller = m_installed.Path() + L"uninstall\\";
        ASSERT_TRUE(nvtest::MakeDirs(uninstaller));
        ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"AppSetupStub.exe").c_str(),
                              (uninstaller + L"Setup.exe").c_str(), FALSE));
        ASSERT_TRUE(nvtest::WriteFileBytes(uninstaller + L"setup.iss", "[iss]\r\n"));
        SetSuiteString(c.removable, "Uninstall", nvtest::Narrow(uninstaller) + "Setup.exe");
    }
    // A file where the copy of this program goes, held open without sharing.
    const std::wstring data = nvtest::Widen(uitest::SuiteDataFolder());
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.copyFails) {
        ASSERT_TRUE(nvtest::MakeDirs(data));
        ASSERT_TRUE(nvtest::WriteFileBytes(data + L"probe.exe", "held"));
        held = CreateFileW((data + L"probe.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
    }
    auto r = RunWindow("main_window_run_all_short_waits", c.args);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);

    EXPECT_EQ(c.completion, CompletionMessage(r)) << r["boxes"];
    ASSERT_EQ(std::to_string(c.plainBoxes), r["plainBoxes"]);
    if (c.plainBoxes > 0) {
        EXPECT_EQ(0u, nvtest::Widen(r["plain0"]).find(L"Error: " + c.plainText)) << r["plain0"];
    }
    // The skinned box of each failed setup came before it.
    EXPECT_EQ(std::to_string(c.failing.size() + 2), r["boxes"]);
    // In none of these runs did the suite copy itself, so it is not listed.
    HKEY key;
    const bool listed = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallEntry, 0,
                                      KEY_READ | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS;
    if (listed)
        RegCloseKey(key);
    EXPECT_FALSE(listed);
}

TEST_F(MainWindow, CompletionBoxOfAnInstallWhoseEverySetupFailedSaysNoneWasInstalled)
{
    const std::vector<const wchar_t*> every = {L"Atlas", L"Lumen", L"Tempo", L"Vault"};
    const CompletionCase cases[] = {
        {"English", "0409", L"", every, nullptr, false, 0, L"",
         L"None of the selected utilities could be installed."},
        {"German", "0407", L"", every, nullptr, false, 0, L"",
         L"Keines der ausgew\u00e4hlten Programme konnte installiert werden."},
    };
    for (const CompletionCase& c : cases)
        ExpectCompletion(c);
}

TEST_F(MainWindow, CompletionBoxOfAnInstallWhoseCopyFailedSaysTheSuiteIsNotRegistered)
{
    const CompletionCase cases[] = {
        {"only the copy, English", "0409", L"", {}, nullptr, true, 1,
         L"Setup could not copy itself into the suite's data folder, so the suite is not "
         L"registered in the list of installed programs and has no uninstall shortcut.",
         std::wstring(L"The selected utilities have been installed, but the suite could not be "
                      L"registered: ") +
             kRegistrationLost},
        {"only the copy, French", "040C", L"", {}, nullptr, true, 1,
         L"Le programme d'installation n'a pas pu se copier dans le dossier de donn\u00e9es de la "
         L"suite : la suite n'est donc pas inscrite dans la liste des programmes install\u00e9s et "
         L"n'a pas de raccourci de d\u00e9sinstallation.",
         L"Les utilitaires s\u00e9lectionn\u00e9s ont \u00e9t\u00e9 install\u00e9s, mais la suite "
         L"n'a pas pu \u00eatre enregistr\u00e9e : elle n'appara\u00eet pas dans la liste des "
         L"programmes install\u00e9s et n'a pas de raccourci de d\u00e9sinstallation."},
        {"a setup and the copy, German", "0407", L"", {L"Vault"}, nullptr, true, 1,
         L"Setup konnte sich nicht in den Datenordner der Suite kopieren. Die Suite ist daher nicht "
         L"in der Liste der installierten Programme eingetragen und hat keine Verkn\u00fcpfung zum "
         L"Deinstallieren.",
         L"Einige der ausgew\u00e4hlten Programme konnten nicht installiert werden. Die anderen "
         L"wurden installiert, aber die Suite konnte nicht registriert werden: Sie fehlt in der "
         L"Liste der installierten Programme und hat keine Verkn\u00fcpfung zum Deinstallieren."},
        {"a setup and the copy, English", "0409", L"", {L"Lumen"}, nullptr, true, 1,
         L"Setup could not copy itself",
         std::wstring(L"Some of the selected utilities could not be installed. The others have "
                      L"been installed, but the suite could not be registered: ") +
             kRegistrationLost},
    };
    for (const CompletionCase& c : cases)
        ExpectCompletion(c);
}

TEST_F(MainWindow, CompletionBoxOfAFailedUninstallSaysWhetherAnyWasRemoved)
{
    // Both registered applications name an uninstaller that does not exist,
    // unless the case gives one of them a working one.
    const CompletionCase cases[] = {
        {"every removal fails", "0409", L"-u", {}, nullptr, false, 2,
         L"Uninstall Lumen fail! Error code = (0, ",
         L"None of the selected utilities could be removed. Run the uninstall again to remove "
         L"them."},
        {"every removal fails, German", "0407", L"-u", {}, nullptr, false, 2,
         L"Uninstall Lumen fail! Error code = (0, ",
         L"Keines der ausgew\u00e4hlten Programme konnte entfernt werden. Starten Sie die "
         L"Deinstallation erneut, um sie zu entfernen."},
        {"one removal fails", "0409", L"-u", {}, "Tempo", false, 1,
         L"Uninstall Lumen fail! Error code = (0, ",
         L"Some of the selected utilities could not be removed. Run the uninstall again to "
         L"remove them."},
    };
    for (const CompletionCase& c : cases)
        ExpectCompletion(c);
}

NV_CHILD_CASE(main_window_partial_uninstall)
{
    Report r;
    g_runReport = &r;
    nvtest::MessageBoxWatcher plainBoxes;  // the worker's failure boxes
    // The removal's waits, shortened: the results 2 and 3 come only at
    // their end.
    SetupWaits().tempFirstPause = 100;
    SetupWaits().tempProcessLimit = 1000;
    SetupWaits().fileGonePoll = 100;
    SetupWaits().fileGoneTests = 3;
    Application->Initialize();
    Application->CreateForm(MainForm);
    Application->CreateForm(MsgDlg);
    if (MainForm->AppListView->GetItems()->GetCount() > 0)
        MainForm->AppListView->GetItems()->GetItem(0)->SetChecked(true);
    r.Put("allCheckedBefore", MainForm->IsAllChecked());
    pfnInitiateSystemShutdown = &RecordRestart;
    SetTimer(nullptr, 0, 100, &DriveRun);
    Application->Run();
    r.Put("boxes", g_boxes);
    r.Put("restart", g_restartAsked);
    r.PutBoxes(plainBoxes);
    r.Write();
    return 0;
}

NV_CHILD_CASE(main_window_try_again)
{
    Report r;
    g_runReport = &r;
    g_started = true;  // no run: the refusal comes as the message alone
    Application->Initialize();
    Application->CreateForm(MainForm);
    Application->CreateForm(MsgDlg);
    SetTimer(nullptr, 0, 100, &DriveRun);
    PostMessageW(MainForm->GetHandle(), WM_SETUP_TRYAGAIN, 0, 0);
    Application->Run();
    r.Put("boxes", g_boxes);
    r.Put("title", MsgDlg->GetTitle() == nvtest::Narrow(Translate(L"Error")));
    r.Put("message", MsgDlg->GetMessage() == nvtest::Narrow(Translate(L"TryAgainMessage")));
    r.Put("terminated", Application->Terminated());
    r.Put("restart", g_restartAsked);
    r.Write();
    return 0;
}

TEST_F(MainWindow, UninstallOfSomeRowsLeavesTheDashboardAndTheSuite)
{
    // The first row's uninstaller: missing (nothing run, 0), one that keeps
    // its response file (3), one that leaves a temporary process running
    // past the wait (2). Each result shows in the plain box.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring lingering = std::wstring(temp) + L"SetLmn2.tmp";
    const std::wstring uninstaller = m_installed.Path() + L"LumenUninstall\\";
    const struct {
        const char* config;  // none: no uninstaller at all
        int result;
    } cases[] = {
        {nullptr, 0},
        {"KeepResponseFile=1\r\n", 3},
        {"TempProcessMs=3000\r\nTempProcessName=SetLmn2.tmp\r\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // Each run leaves a pending restart that would refuse the next start.
        DeleteFileA(GetRebootLockPath().c_str());
        const std::string program =
            c.config ? nvtest::Narrow(uninstaller) + "Setup.exe" : "C:\\nowhere\\Setup.exe";
        SetSuiteString("Lumen", "Uninstall", program);
        if (c.config) {
            ASSERT_TRUE(nvtest::MakeDirs(uninstaller));
            ASSERT_TRUE(CopyFileW((nvtest::ExeDir() + L"AppSetupStub.exe").c_str(),
                                  (uninstaller + L"Setup.exe").c_str(), FALSE));
            ASSERT_TRUE(nvtest::WriteFileBytes(uninstaller + L"SetupStub.ini",
                                               std::string("[Stub]\r\n") + c.config));
            ASSERT_TRUE(nvtest::WriteFileBytes(uninstaller + L"setup.iss", "[iss]\r\n"));
        }
        auto r = RunWindow("main_window_partial_uninstall", L"-u");
        // The temporary process ends on its own; its file goes after it.
        for (int i = 0; i < 100 && !DeleteFileW(lingering.c_str()) &&
                        GetLastError() != ERROR_FILE_NOT_FOUND;
             ++i)
            Sleep(100);
        EXPECT_EQ("0", r["allCheckedBefore"]);
        // One ticked row of two: one step, no dashboard step.
        EXPECT_EQ("1/1", r["progress"]);
        EXPECT_EQ("100 %", r["percent"]);
        // The plain box, and the row does not read as uninstalled.
        ASSERT_EQ("1", r["plainBoxes"]);
        EXPECT_EQ(0u, r["plain0"].find("Error: Uninstall Lumen fail! Error code = (" +
                                       std::to_string(c.result) + ", "))
            << r["plain0"];
        EXPECT_NE(std::string::npos, r["run0"].find("|Failed|")) << r["run0"];
        EXPECT_EQ("2", r["boxes"]);
        // The completion box does not claim the removal.
        EXPECT_EQ("None of the selected utilities could be removed. Run the uninstall again to "
                  "remove them.",
                  r["box1message"]);
        // No after-uninstall steps: the suite's key and the other row stay.
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\Tempo").c_str(),
                                0, KEY_READ | KEY_WOW64_32KEY, &key));
        RegCloseKey(key);
    }
}

TEST_F(MainWindow, RefusedRunShowsOneBoxAndClosesTheWindow)
{
    auto r = RunWindow("main_window_try_again", L"");
    EXPECT_EQ("1", r["boxes"]);
    EXPECT_EQ("0", r["box1mode"]);
    EXPECT_EQ("1", r["title"]);
    EXPECT_EQ("1", r["message"]);
    EXPECT_EQ("1", r["terminated"]);
    EXPECT_EQ("0", r["restart"]);

    // A real run refused by a suite tool that will not close: the one box,
    // and neither a restart lock nor any setup.
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION tool = {};
    std::wstring cmd = L"\"" + nvtest::ExeDir() + L"LuxShortcut.exe\" 60000";
    ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &tool));
    Sleep(300);
    r = RunWindow("main_window_run", L"");
    TerminateProcess(tool.hProcess, 1);
    WaitForSingleObject(tool.hProcess, 5000);
    CloseHandle(tool.hThread);
    CloseHandle(tool.hProcess);
    EXPECT_EQ("1", r["boxes"]);
    EXPECT_EQ("0", r["restart"]);
    EXPECT_FALSE(nvtest::FileExists(nvtest::Widen(GetRebootLockPath())));
    for (const wchar_t* app : {L"Atlas", L"Lumen", L"Vault"})
        EXPECT_FALSE(nvtest::FileExists(m_folder.Path() + app + L"\\AppSetup\\SetupStub.log"))
            << nvtest::Narrow(app);
}

TEST_F(MainWindow, InstallModeListSummaryDragAndClose)
{
    auto r = RunWindow("main_window_install", L"");
    // Lumen, Tempo and Vault have rows, under the names their support
    // libraries give; the dashboard and Beacon do not. States are translated.
    ASSERT_EQ("3", r["rows"]);
    EXPECT_EQ("Lumen Light Control|Installed|12.5|1.4.2|1.10|ticked", r["row0"]);
    EXPECT_EQ("Tempo Fan Tuner|Installed|8|2.1.0|2.1.0|unticked", r["row1"]);
    EXPECT_EQ("Vault Backup|Not installed|21.75|5.0.3||ticked", r["row2"]);
    EXPECT_EQ("48.6", r["dashboard"]);
    EXPECT_EQ(nvtest::Narrow(Money(48.6 + 12.5 + 21.75)), r["required"]);
    EXPECT_NE(std::string::npos, r["available"].find(" MB"));
    EXPECT_EQ("1", r["install"]);
    EXPECT_EQ("1", r["dest"]);
    EXPECT_FALSE(r["folder"].empty());
    EXPECT_EQ("1", r["centred"]);
    EXPECT_EQ(r["backSize"], r["size"]);
    // Two ticked rows: two changes and the summary of the button itself.
    EXPECT_EQ("2", r["clearChanges"]);
    EXPECT_EQ("48.6 MB", r["clearedRequired"]);
    EXPECT_EQ("0", r["clearedInstall"]);
    EXPECT_EQ(nvtest::Narrow(Money(48.6 + 12.5 + 8 + 21.75)), r["allRequired"]);
    EXPECT_EQ("1", r["allChecked"]);
    EXPECT_EQ("30,-10", r["moved"]);
    EXPECT_EQ("1", r["listAfterClose"]);
    EXPECT_EQ("1", r["terminated"]);
}

TEST_F(MainWindow, UninstallModeStartsUntickedWithThePackageColumnHidden)
{
    // The window speaks the language of version.ini's "langid".
    ASSERT_TRUE(nvtest::WriteFileBytes(m_folder.Path() + L"version.ini",
                                       "[common]\r\nversion=3.0.0.1\r\nlangid=0x407\r\n"));
    auto r = RunWindow("main_window_uninstall", L"-U");
    EXPECT_EQ("1", r["mode"]);
    EXPECT_EQ("2", r["rows"]);
    EXPECT_EQ("0", r["ticked"]);
    EXPECT_EQ("0", r["install"]);
    EXPECT_EQ("Deinstallieren", r["installCaption"]);
    EXPECT_EQ("0", r["dest"]);
    EXPECT_LE(std::stoi(r["packageWidth"].empty() ? "99" : r["packageWidth"]), 1);
    EXPECT_EQ("1", r["swallowed326"]);
    EXPECT_EQ("1", r["swallowed325"]);
    EXPECT_EQ("1", r["swallowed306"]);
    EXPECT_EQ("1", r["swallowed305"]);
}

TEST_F(MainWindow, EmptyCatalogueInBothModes)
{
    // Install mode: no application folder at all, not even the dashboard's.
    for (const wchar_t* app : {L"Atlas", L"Beacon", L"Lumen", L"Tempo", L"Vault"})
        nvtest::RemoveTree(m_folder.Path() + app);
    auto r = RunWindow("main_window_install", L"");
    EXPECT_EQ("0", r["rows"]);
    EXPECT_EQ("0.0 MB", r["required"]);
    EXPECT_EQ("0", r["install"]);
    EXPECT_EQ("1", r["selectAll"]);
    EXPECT_EQ("1", r["clearAll"]);
    EXPECT_EQ("1", r["dest"]);

    // Uninstall mode: nothing registered, and yet the rest of the suite can
    // be removed.
    for (const char* app : {"Tempo", "Lumen"})
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kSuiteKey) + "\\" + app).c_str());
    r = RunWindow("main_window_uninstall", L"-u");
    EXPECT_EQ("0", r["rows"]);
    EXPECT_EQ("1", r["install"]);
    EXPECT_EQ("0", r["dest"]);

    // The empty list counts as all ticked, but the dashboard is not there
    // either: nothing is removed, the user is told so, and the suite's
    // leftovers go.
    r = RunWindow("main_window_partial_uninstall", L"-u");
    EXPECT_EQ("1", r["allCheckedBefore"]);
    ASSERT_EQ("1", r["plainBoxes"]);
    EXPECT_EQ("Uninstall Failed: Tessera III is not installed yet...", r["plain0"]);
    EXPECT_EQ("0", r["boxes"]);
    EXPECT_EQ("0", r["restart"]);
    HKEY key;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSuiteKey, 0,
                                           KEY_READ | KEY_WOW64_32KEY, &key));
}

// The window without some of its skin pictures, driven by clicks as a
// user's arrive: Select All once the window shows, then Leave.
namespace {
int g_plainStep = 0;

int TickedRows(TMainForm* f)
{
    int ticked = 0;
    for (int i = 0; i < f->AppListView->GetItems()->GetCount(); ++i)
        ticked += f->AppListView->GetItems()->GetItem(i)->GetChecked() ? 1 : 0;
    return ticked;
}

void CALLBACK DriveWithoutPictures(HWND, UINT, UINT_PTR, DWORD)
{
    TMainForm* f = MainForm;
    if (!f || !IsWindowVisible(f->GetHandle()))
        return;
    // Posted clicks are taken before the next timer message.
    switch (g_plainStep++) {
    case 0: {
        const struct {
            const char* name;
            LmButton* button;
        } buttons[] = {{"Close", f->CloseButton},       {"Minimize", f->MinimizeButton},
                       {"ClearAll", f->ClearAllButton}, {"SelectAll", f->SelectAllButton},
                       {"Install", f->InstallButton},   {"Leave", f->LeaveButton},
                       {"DestFolder", f->DestFolderButton}};
        for (const auto& b : buttons) {
            const TRect r = b.button->GetBoundsRect();
            // Shown: visible, and wholly inside the window.
            const bool shown = IsWindowVisible(b.button->GetHandle()) && r.left >= 0 &&
                               r.top >= 0 && r.right <= f->GetClientWidth() &&
                               r.bottom <= f->GetClientHeight();
            g_runReport->Put(b.name, std::to_wstring(r.left) + L"," + std::to_wstring(r.top) +
                                         L"," + std::to_wstring(r.Width()) + L"x" +
                                         std::to_wstring(r.Height()) +
                                         (shown ? L" shown" : L" hidden") +
                                         L" " + b.button->GetCaption());
            g_runReport->Put(std::string(b.name) + "Light", uitest::LightPixels(b.button));
        }
        const TRect list = f->AppListView->GetBoundsRect();
        g_runReport->Put("list", std::to_wstring(list.left) + L"," + std::to_wstring(list.top) +
                                     L"," + std::to_wstring(list.Width()) + L"x" +
                                     std::to_wstring(list.Height()));
        RECT window;
        GetWindowRect(f->GetHandle(), &window);
        g_runReport->Put("window", std::to_wstring(window.right - window.left) + L"x" +
                                       std::to_wstring(window.bottom - window.top));
        // The description's words need the width the design gives them.
        g_runReport->Put("description", f->DescriptionLabel->GetLeft() +
                                            f->DescriptionLabel->GetWidth() <= f->GetClientWidth());
        g_runReport->Put("tickedBefore", TickedRows(f));
        uitest::PostClick(f->SelectAllButton);
        break;
    }
    case 1:
        g_runReport->Put("tickedAfter", TickedRows(f));
        g_runReport->Put("allChecked", f->IsAllChecked());
        uitest::PostClick(f->LeaveButton);
        break;
    default:
        // Leave did not close the window.
        g_runReport->Put("leftOpen", 1);
        f->Close();
        break;
    }
}
} // namespace

NV_CHILD_CASE(main_window_without_pictures)
{
    Report r;
    g_runReport = &r;
    nvtest::MessageBoxWatcher plainBoxes;
    Application->Initialize();
    Application->CreateForm(MainForm);
    Application->CreateForm(MsgDlg);
    SetTimer(nullptr, 0, 100, &DriveWithoutPictures);
    Application->Run();
    r.Put("terminated", Application->Terminated());
    r.Put("listAfterClose", MainForm->AppListView == nullptr);
    r.PutBoxes(plainBoxes);
    r.Write();
    return 0;
}

TEST_F(MainWindow, WithoutItsPicturesTheWindowKeepsItsLayoutAndCanBeUsed)
{
    const std::wstring skin = m_folder.Path() + L"ImageResource\\";
    struct Case {
        const char* name;
        std::vector<const wchar_t*> removed;  // files and folders taken out of the skin
        std::vector<const wchar_t*> files;    // each told of once
    };
    const Case cases[] = {
        {"text buttons", {L"button"}, {L"button\\n.png", L"button\\d.png", L"button\\o.png", L"button\\un.png"}},
        {"caption and destination buttons",
         {L"x", L"browse_button"},
         {L"x\\x_n.png", L"x\\x_d.png", L"x\\x_o.png", L"x\\small_n.png", L"x\\small_d.png",
          L"x\\small_o.png", L"browse_button\\n.png", L"browse_button\\d.png",
          L"browse_button\\o.png", L"browse_button\\un.png"}},
        {"background", {L"setup_back.png"}, {L"setup_back.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(uitest::CopyTree(uitest::BuiltDistFolder() + L"ImageResource\\", skin));
        for (const wchar_t* removed : c.removed)
            ASSERT_TRUE(nvtest::RemoveTree(skin + removed));
        auto r = RunWindow("main_window_without_pictures", L"");

        // One box per missing file, in the program's words.
        ASSERT_EQ(std::to_string(c.files.size()), r["plainBoxes"]);
        std::vector<std::string> told, expected;
        for (size_t i = 0; i < c.files.size(); ++i) {
            told.push_back(r["plain" + std::to_string(i)]);
            expected.push_back("LoadPng: Can not load " + nvtest::Narrow(skin + c.files[i]));
        }
        std::sort(told.begin(), told.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, told);

        // The window as the skin draws it, the list in its place.
        EXPECT_EQ("750x550", r["window"]);
        EXPECT_EQ("22,92,707x306", r["list"]);
        EXPECT_EQ("1", r["description"]);
        // Every button at its place with the skin's size, captions drawn.
        EXPECT_EQ("709,4,26x20 shown ", r["Close"]);
        EXPECT_EQ("677,4,26x20 shown ", r["Minimize"]);
        EXPECT_EQ("42,402,118x30 shown Clear All", r["ClearAll"]);
        EXPECT_EQ("174,402,118x30 shown Select All", r["SelectAll"]);
        EXPECT_EQ("473,506,118x30 shown Install", r["Install"]);
        EXPECT_EQ("605,506,118x30 shown Leave", r["Leave"]);
        EXPECT_EQ("659,414,40x30 shown ", r["DestFolder"]);
        for (const char* b : {"ClearAllLight", "SelectAllLight", "InstallLight", "LeaveLight"})
            EXPECT_GT(std::stoi("0" + r[b]), 20) << b;

        // Select All ticked every row, Leave closed the window.
        EXPECT_EQ("2", r["tickedBefore"]);
        EXPECT_EQ("3", r["tickedAfter"]);
        EXPECT_EQ("1", r["allChecked"]);
        EXPECT_EQ("", r["leftOpen"]);
        EXPECT_EQ("1", r["terminated"]);
        EXPECT_EQ("1", r["listAfterClose"]);
    }
}

NV_CHILD_CASE(main_window_edges)
{
    Report r;
    Application->Initialize();
    Application->CreateForm(MainForm);
    TMainForm* f = MainForm;
    f->Show();
    for (const uitest::EdgeRow& row : uitest::EdgeRows())
        r.Put(row.name, nvtest::Widen(uitest::RunEdgeRow(row, f, f->VersionLabel, f->ClearAllButton,
                                                         [f] { return f->IsDragging(); })));
    r.Write();
    return 0;
}

TEST_F(MainWindow, PressesAndReleasesAtTheEdgesOfTheWindowALabelAndAButton)
{
    auto r = RunWindow("main_window_edges", L"");
    for (const uitest::EdgeRow& row : uitest::EdgeRows())
        EXPECT_EQ(row.expected, r[row.name]) << row.name;
}

namespace {

const wchar_t kPicksVar[] = L"NV_PICKED_FOLDERS";
std::vector<std::wstring> g_picks;
size_t g_nextPick = 0;

// The picker's answers in turn, as the test gave them.
std::wstring GivePick(HWND, const wchar_t*)
{
    return g_nextPick < g_picks.size() ? g_picks[g_nextPick++] : std::wstring();
}

} // namespace

// The destination button pressed once for each answer of the picker (the
// test's list, "|" between answers; an empty one is a cancel): what the
// window then holds and the boxes it showed.
NV_CHILD_CASE(main_window_pick_folder)
{
    wchar_t picks[4096] = {};
    GetEnvironmentVariableW(kPicksVar, picks, 4096);
    for (std::wstring rest = picks;;) {
        const size_t bar = rest.find(L'|');
        g_picks.push_back(rest.substr(0, bar));
        if (bar == std::wstring::npos)
            break;
        rest.erase(0, bar + 1);
    }
    pfnPickFolder = &GivePick;
    Report r;
    nvtest::MessageBoxWatcher boxes;
    Application->Initialize();
    Application->CreateForm(MainForm);
    TMainForm* f = MainForm;
    r.Put("root", nvtest::Widen(f->GetSetupManager()->GetRootPath()));
    for (size_t i = 0; i < g_picks.size(); ++i) {
        const std::string n = std::to_string(i);
        const size_t before = boxes.Boxes().size();
        f->DestFolderButtonClick(nullptr);
        r.Put("root" + n, nvtest::Widen(f->GetSetupManager()->GetRootPath()));
        r.Put("label" + n, f->DestFolderLabel->GetCaption());
        const auto seen = boxes.Boxes();
        r.Put("boxes" + n, seen.size() - before);
        if (seen.size() > before) {
            std::wstring text = seen.back().text;
            r.Put("namesPick" + n, text.find(g_picks[i]) != std::wstring::npos);
            for (wchar_t& c : text)
                if (c == L'\n')
                    c = L'|';
            r.Put("box" + n, seen.back().caption + L": " + text);
        }
    }
    r.Write();
    return 0;
}

// A picked destination is checked as the start checks the install root:
// one with a name the code page cannot hold is refused with a box that names
// it, and the destination stays as it was; one through a link is the
// administrator's choice and becomes the destination; a cancel changes
// nothing; a drive gets the suite's folder without a doubled backslash.
TEST_F(MainWindow, PickedDestinationIsCheckedAsTheStartChecksItsFolders)
{
    nvtest::TempDir picked;
    nvtest::TempDir elsewhere;
    const std::wstring plain = picked.Path() + L"Apps";
    const std::wstring linked = picked.Path() + L"Linked";
    ASSERT_TRUE(nvtest::MakeDirs(plain));
    ASSERT_TRUE(nvtest::MakeDirs(elsewhere.Path() + L"Inner"));
    nvtest::FolderLink made(linked, elsewhere.Path());
    ASSERT_TRUE(made.Made());
    const std::wstring foreign = picked.Path() + nvtest::kForeignName;
    ASSERT_TRUE(nvtest::MakeDirs(foreign));
    const std::wstring picks[] = {plain, L"", linked + L"\\Inner", foreign, L"Z:\\"};
    std::wstring list;
    for (const std::wstring& p : picks)
        list += (list.empty() ? L"" : L"|") + p;
    SetEnvironmentVariableW(kPicksVar, list.c_str());
    auto r = RunWindow("main_window_pick_folder", L"");
    SetEnvironmentVariableW(kPicksVar, nullptr);

    const std::string chosen = nvtest::Narrow(plain) + "\\Tessera III\\";
    EXPECT_NE(chosen, r["root"]);
    EXPECT_EQ(chosen, r["root0"]);
    EXPECT_EQ(chosen, r["label0"]);
    EXPECT_EQ("0", r["boxes0"]);
    EXPECT_EQ(chosen, r["root1"]);  // cancelled
    EXPECT_EQ("0", r["boxes1"]);
    // Through the link: used as it is, without a box.
    const std::string linkedRoot = nvtest::Narrow(linked) + "\\Inner\\Tessera III\\";
    EXPECT_EQ(linkedRoot, r["root2"]);
    EXPECT_EQ(linkedRoot, r["label2"]);
    EXPECT_EQ("0", r["boxes2"]);
    // A name the code page cannot hold: refused, the box names it.
    EXPECT_EQ(linkedRoot, r["root3"]);
    EXPECT_EQ("1", r["boxes3"]);
    EXPECT_EQ("1", r["namesPick3"]) << r["box3"];
    EXPECT_EQ(0u, r["box3"].find("Error: Setup cannot use the folder|")) << r["box3"];
    EXPECT_EQ("Z:\\Tessera III\\", r["root4"]);
    EXPECT_EQ("0", r["boxes4"]);
}

TEST(MainFormHelpers, LanguageIdFromText)
{
    const struct {
        const wchar_t* text;
        WORD id;
    } cases[] = {{L"409", 0x409},     {L"0x409", 0x409},  {L"  0409", 0x409},
                 {L"10409", 0x0409},  {L"zz", 0},         {L"40g9", 0x40},
                 {L"FFFFFFFFF", 0xFFFF}, {L"-1", 0xFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(c.id, LanguageIdFromText(c.text)) << nvtest::Narrow(c.text);
}

TEST(MainFormHelpers, SizeTextInGeneralFormat)
{
    wchar_t sep[8] = L".";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8);
    EXPECT_EQ(L"12" + std::wstring(sep) + L"5", SizeText(12.5));
    EXPECT_EQ(L"30", SizeText(30));
    EXPECT_EQ(L"0", SizeText(0));
    EXPECT_EQ(L"0" + std::wstring(sep) + L"1", SizeText(0.1));
}

namespace {

// The user's decimal separator in the registry, put back as it was.
class UserDecimalSeparator {
public:
    explicit UserDecimalSeparator(const wchar_t* sep)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\International", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        wchar_t old[16] = {};
        DWORD bytes = sizeof(old) - sizeof(wchar_t);
        m_had = RegQueryValueExW(m_key, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                                 &bytes) == ERROR_SUCCESS;
        m_old = old;
        Set(sep);
    }
    ~UserDecimalSeparator()
    {
        if (m_had)
            Set(m_old.c_str());
        else
            RegDeleteValueW(m_key, kValue);
        RegCloseKey(m_key);
    }

private:
    void Set(const wchar_t* sep)
    {
        RegSetValueExW(m_key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(sep),
                       static_cast<DWORD>((wcslen(sep) + 1) * sizeof(wchar_t)));
    }
    static constexpr const wchar_t* kValue = L"sDecimal";
    HKEY m_key = nullptr;
    bool m_had = false;
    std::wstring m_old;
};

} // namespace

TEST(MainFormHelpers, SizesAndSpaceRequiredUseTheUsersDecimalSeparator)
{
    UserDecimalSeparator comma(L",");
    EXPECT_EQ(L"12,5", SizeText(12.5));
    EXPECT_EQ(L"142,5 MB", RequiredText(142.5));
    EXPECT_EQ(L"0,0 MB", RequiredText(0));
    EXPECT_EQ(L"30", SizeText(30));
}
