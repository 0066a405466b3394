// Forms and the application object against real top-level windows. Cases
// that run the message loop or end the process run in a child process, since
// the application object is one per process.
#include "AppForms.h"

#include "ChildCase.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

namespace {

// Writes a marker file when destroyed, so a parent process can tell.
class MarkedForm : public TForm {
public:
    explicit MarkedForm(TComponent* owner) : TForm(owner)
    {
        SetBorderStyle(bsNone);
        SetBounds(10, 10, 120, 80);
        // A window made before the application knows its main form.
        GetHandle();
        // RunChildWithEnv sets this variable and the child inherits it. Unset or empty lets the
        // constructor finish; otherwise Halt ends the process from inside it, before CreateForm
        // returns.
        const wchar_t* halt = _wgetenv(L"NV_HALT_IN_CTOR");
        if (halt && *halt)
            Halt(_wtoi(halt));
    }
    ~MarkedForm() override
    {
        const wchar_t* marker = _wgetenv(L"NV_MARKER");
        if (marker && *marker)
            nvtest::WriteFileBytes(marker, "destroyed");
    }
};

int g_createCalls = 0;

class CreatedForm : public TForm {
public:
    explicit CreatedForm(TComponent* owner) : TForm(owner)
    {
        // Assigned in the derived constructor, so an OnCreate fired from TForm's own constructor
        // would find no handler and leave m_bSawCreate false.
        OnCreate = [this](TObject*) { m_bSawCreate = true; ++g_createCalls; };
    }
    bool m_bSawCreate = false;
};

// Runs a child case with the two variables set and returns its exit code, or 0xFFFFFFFF when it
// cannot be started. They are set in this process because the child inherits them; a null value
// removes a variable.
DWORD RunChildWithEnv(const char* name, const std::wstring& marker, const std::wstring& halt)
{
    SetEnvironmentVariableW(L"NV_MARKER", marker.c_str());
    SetEnvironmentVariableW(L"NV_HALT_IN_CTOR", halt.empty() ? nullptr : halt.c_str());
    nvtest::ChildProcess child;
    if (!child.Start(name))
        return 0xFFFFFFFF;
    const DWORD code = child.Wait(nvtest::kHangMs);
    SetEnvironmentVariableW(L"NV_MARKER", nullptr);
    SetEnvironmentVariableW(L"NV_HALT_IN_CTOR", nullptr);
    return code;
}

} // namespace

static void CALLBACK CloseShownMainForm(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    // A window timer repeats until killed, and one check and one WM_CLOSE are wanted. Failures
    // leave through ExitProcess with a code of their own, as a timer callback has no return value.
    KillTimer(hwnd, id);
    if (!IsWindowVisible(hwnd))
        ExitProcess(11);
    if (!(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW))
        ExitProcess(12);
    // WS_CAPTION is two bits, the border and the dialog frame; a bsNone form must have neither.
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION)
        ExitProcess(13);
    // Posted, not sent, so the close is handled by the loop in Run after this callback has
    // returned.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

NV_CHILD_CASE(form_halt_in_constructor)
{
    Application->Initialize();
    MarkedForm* form = nullptr;
    Application->CreateForm(form);
    return 99;  // not reached: the constructor ends the process
}

NV_CHILD_CASE(form_run_until_closed)
{
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    MarkedForm* form = nullptr;
    Application->CreateForm(form);
    if (Application->GetMainForm() != form)
        return 10;
    // Closes the main form from the loop once it is shown.
    SetTimer(form->GetHandle(), 1, 50, &CloseShownMainForm);
    // Blocks until the closing ends the loop. The form is only hidden then and still exists, so
    // its handle can be asked for below.
    Application->Run();
    if (!Application->Terminated() || IsWindowVisible(form->GetHandle()))
        return 14;
    return 5;  // the forms are freed on the way out
}

TEST(TApplication, HaltFromAFormConstructorStillRunsItsDestructor)
{
    nvtest::TempDir dir;
    const std::wstring marker = dir.Path() + L"marker.txt";
    EXPECT_EQ(7u, RunChildWithEnv("form_halt_in_constructor", marker, L"7"));
    EXPECT_TRUE(nvtest::FileExists(marker));
}

TEST(TApplication, RunShowsTheMainFormAndEndsWhenItCloses)
{
    nvtest::TempDir dir;
    const std::wstring marker = dir.Path() + L"marker.txt";
    EXPECT_EQ(5u, RunChildWithEnv("form_run_until_closed", marker, L""));
    // The process's end freed the main form.
    EXPECT_TRUE(nvtest::FileExists(marker));
}

TEST(TApplication, CreateFormRunsOnCreateAfterTheConstructor)
{
    g_createCalls = 0;
    CreatedForm* form = nullptr;
    // CreateForm on a fresh application object of our own, not the global.
    TApplication app;
    app.CreateForm(form);
    ASSERT_NE(nullptr, form);
    EXPECT_TRUE(form->m_bSawCreate);
    EXPECT_EQ(1, g_createCalls);
    EXPECT_EQ(form, app.GetMainForm());
    CreatedForm* second = nullptr;
    // The first form created stays the main form; a later CreateForm must not replace it.
    app.CreateForm(second);
    EXPECT_EQ(form, app.GetMainForm());
    EXPECT_EQ(2, g_createCalls);
}

TEST(TApplication, ExeNameAndTitleComeFromTheProgramFile)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(std::wstring(self), Application->GetExeName());
    std::wstring name = self;
    // Without a separator npos + 1 is 0 and the whole string stays. Only the last dot ends the
    // name: a program file b.c.exe gives b.c.
    name = name.substr(name.find_last_of(L"\\/") + 1);
    name = name.substr(0, name.rfind(L'.'));
    EXPECT_EQ(name, Application->GetTitle());
}

TEST(TApplication, SynchronizeRunsOnTheGuiThreadWhileTheWorkerWaits)
{
    TApplication app;
    app.Initialize();
    const DWORD gui = GetCurrentThreadId();
    DWORD ranOn = 0;
    int order = 0;
    int ranAt = 0;
    bool done = false;
    std::thread worker([&] {
        // The inner step makes order 1 and the worker's own makes it 2. Were Synchronize to return
        // before running the function, the worker could count first and ranAt would be 2.
        app.Synchronize([&] { ranOn = GetCurrentThreadId(); ranAt = ++order; });
        ++order;  // after the call returned
        done = true;
    });
    const DWORD start = GetTickCount();
    // The worker is blocked until this thread runs its function from ProcessMessages, so joining
    // first would never end.
    while (!done && GetTickCount() - start < nvtest::kHangMs) {
        app.ProcessMessages();
        Sleep(5);
    }
    worker.join();
    EXPECT_EQ(gui, ranOn);
    EXPECT_EQ(1, ranAt);
    EXPECT_EQ(2, order);
}

TEST(TForm, BorderStyleDecidesTheFrame)
{
    TForm plain(nullptr);
    plain.SetBorderStyle(bsNone);
    const LONG style = GetWindowLongW(plain.GetHandle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION);
    // Asking for the handle creates the window but must not show it.
    EXPECT_FALSE(IsWindowVisible(plain.GetHandle()));

    TForm framed(nullptr);
    framed.SetBorderStyle(bsSingle);
    EXPECT_TRUE(GetWindowLongW(framed.GetHandle(), GWL_STYLE) & WS_CAPTION);
}

// A timer callback gets no pointer of ours, so the form, the wanted result and what was seen pass
// through statics.
static TForm* s_form;
static int s_result;
static bool s_visible;
static void CALLBACK EndModal(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    KillTimer(hwnd, id);
    // Has to be sampled here, inside the modal loop: by the time ShowModal returns, the form is
    // hidden and no longer modal.
    s_visible = IsWindowVisible(hwnd) && s_form->IsModal();
    if (s_result)
        s_form->SetModalResult(s_result);
    else
        s_form->Close();
}

TEST(TForm, ShowModalReturnsTheResultAndHidesTheForm)
{
    struct Case {
        int result;       // set by a timer; 0: Close() is called instead
        int expected;
    } cases[] = {{mrOk, mrOk}, {mrCancel, mrCancel}, {0, mrCancel}};
    for (const Case& c : cases) {
        TForm form(nullptr);
        form.SetBorderStyle(bsNone);
        form.SetBounds(20, 20, 100, 60);
        s_form = &form;
        s_result = c.result;
        s_visible = false;
        SetTimer(form.GetHandle(), 1, 30, &EndModal);
        EXPECT_EQ(c.expected, form.ShowModal()) << c.result;
        EXPECT_TRUE(s_visible);
        EXPECT_FALSE(IsWindowVisible(form.GetHandle()));
        EXPECT_FALSE(form.IsModal());
    }
}

static HWND s_other;
static bool s_otherEnabled;
static void CALLBACK SeeOtherAndEnd(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    KillTimer(hwnd, id);
    s_otherEnabled = IsWindowEnabled(s_other) != FALSE;
    s_form->SetModalResult(mrOk);
}

TEST(TForm, ShowModalDisablesOtherFormsMeanwhile)
{
    TForm other(nullptr);
    other.SetBounds(0, 0, 80, 50);
    other.Show();
    TForm box(nullptr);
    box.SetBounds(30, 30, 80, 50);
    s_other = other.GetHandle();
    // Starts as true, so that false can only have been seen by the callback.
    s_otherEnabled = true;
    s_form = &box;
    SetTimer(box.GetHandle(), 1, 30, &SeeOtherAndEnd);
    EXPECT_EQ(mrOk, box.ShowModal());
    EXPECT_FALSE(s_otherEnabled);
    EXPECT_TRUE(IsWindowEnabled(other.GetHandle()));
}

TEST(TForm, MouseEventsOfEveryButtonReachTheHandlers)
{
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 100, 100);
    std::wstring log;
    form.OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        log += L"d" + std::to_wstring(b) + L"@" + std::to_wstring(x) + L"," + std::to_wstring(y) + L" ";
    };
    form.OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
        log += L"m@" + std::to_wstring(x) + L"," + std::to_wstring(y) + L" ";
    };
    form.OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int, int) {
        log += L"u" + std::to_wstring(b) + L" ";
    };
    HWND h = form.GetHandle();
    // SendMessageW calls the window procedure directly, so the log has the order of these lines. A
    // press logs the button number, 1 for right and 0 for left, and the client point: the first
    // gives d1@5,6.
    SendMessageW(h, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    SendMessageW(h, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(7, 8));
    SendMessageW(h, WM_RBUTTONUP, 0, MAKELPARAM(7, 8));
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 2));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(1, 2));
    EXPECT_EQ(L"d1@5,6 m@7,8 u1 d0@1,2 u0 ", log);
}

TEST(TScreenAndMouse, ReportTheSystemsValues)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), Screen->GetWidth());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), Screen->GetHeight());
    // Two different numbers show a swapped x and y; ASSERT, as the comparisons mean nothing if the
    // pointer could not be placed.
    ASSERT_TRUE(nvtest::PlaceCursor(37, 41));
    const TPoint p = Mouse->GetCursorPos();
    EXPECT_EQ(37, p.x);
    EXPECT_EQ(41, p.y);
}
