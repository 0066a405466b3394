/*
 * Runs the forms, the modal and main message loops, and the end of the program. Initialize records
 * the main thread and creates a hidden window through which other threads have work run there. Run
 * shows the main form and pumps messages until Terminate, which closing that form calls.
 * DestroyForms frees what the application owns, and is reached from Halt, the exit handler and the
 * destructor.
 */
#include "AppForms.h"

#include "SysUtils.h"
#include "SystemApi.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstdlib>
#include <vector>

namespace {

const wchar_t kSyncClass[] = L"TApplicationSync";
const UINT kSyncMessage = WM_APP + 1;

// Serves both window creation and the client-size arithmetic, so the computed frame matches the
// border style in use.
DWORD FormStyle(TFormBorderStyle bs)
{
    switch (bs) {
    case bsNone:
        return WS_POPUP;
    case bsSingle:
        return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_BORDER;
    case bsDialog:
        return WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
    case bsToolWindow:
        return WS_CAPTION | WS_SYSMENU;
    case bsSizeable:
    default:
        return WS_OVERLAPPEDWINDOW;
    }
}

void FreeFormsAtExit()
{
    if (Application)
        Application->DestroyForms();
}

} // namespace

// A heap object is not destroyed along with the statics; the exit handler frees its forms instead.
TApplication* Application = new TApplication();
static TScreen g_Screen;
static TMouse g_Mouse;
TScreen* Screen = &g_Screen;
TMouse* Mouse = &g_Mouse;

// ---------------------------------------------------------------- TForm

TForm::TForm(TComponent* AOwner) : TCustomForm(AOwner) {}

TForm::~TForm() = default;

void TForm::CreateParams(TCreateParams& Params)
{
    TCustomForm::CreateParams(Params);
    // Clears the base class's choice first, as FormStyle alone decides; bsNone puts WS_POPUP back.
    Params.Style &= ~(WS_POPUP | WS_CHILD);
    Params.Style |= FormStyle(m_BorderStyle);
    if (m_BorderStyle == bsToolWindow)
        Params.ExStyle |= WS_EX_TOOLWINDOW;
    // Covers a main form chosen before its window exists; SetMainForm handles the other order.
    if (Application && Application->MainFormOnTaskBar && Application->GetMainForm() == this)
        Params.ExStyle |= WS_EX_APPWINDOW;
    if (m_BorderStyle == bsDialog)
        Params.ExStyle |= WS_EX_DLGMODALFRAME;
}

void TForm::SetClientWidth(int value)
{
    // Grows a client rectangle to its window rectangle. With 8-pixel side borders, 300 becomes -8
    // to 308, a width of 316. The height of 10 is only a filler, since just the width is read.
    RECT r = {0, 0, value, 10};
    AdjustWindowRectEx(&r, FormStyle(m_BorderStyle), FALSE, 0);
    SetWidth(r.right - r.left);
}

void TForm::SetClientHeight(int value)
{
    RECT r = {0, 0, 10, value};
    AdjustWindowRectEx(&r, FormStyle(m_BorderStyle), FALSE, 0);
    SetHeight(r.bottom - r.top);
}

void TForm::SetModalResult(int value)
{
    TCustomForm::SetModalResult(value);
}

int TForm::ShowModal()
{
    HWND me = GetHandle();
    // Every other enabled, visible top-level window of this thread waits.
    struct Collect {
        HWND self;
        std::vector<HWND> list;
    } collect{me, {}};
    struct Enum {
        static BOOL CALLBACK Proc(HWND hwnd, LPARAM lp)
        {
            auto* c = reinterpret_cast<Collect*>(lp);
            // A window already disabled, for instance by an outer modal form, is not collected, so
            // it stays disabled when this form ends.
            if (hwnd != c->self && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd))
                c->list.push_back(hwnd);
            return TRUE;
        }
    };
    EnumThreadWindows(GetCurrentThreadId(), &Enum::Proc, reinterpret_cast<LPARAM>(&collect));
    const std::vector<HWND>& disabled = collect.list;
    for (HWND h : disabled)
        EnableWindow(h, FALSE);

    // A result left from an earlier showing would end the loop before its first message.
    TCustomForm::SetModalResult(mrNone);
    // From here Close ends the loop with mrCancel and does not hide the form itself.
    m_bModal = true;
    Show();
    SetWindowPos(me, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(me);

    MSG msg;
    while (GetModalResult() == mrNone) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // Let the outer loop see the quit request too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            if (GetModalResult() == mrNone)
                TCustomForm::SetModalResult(mrCancel);
            break;
        }
        if (got < 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Enabled before this form hides; otherwise Windows would find no window of the program to
    // activate and might bring another program forward.
    for (HWND h : disabled)
        EnableWindow(h, TRUE);
    Hide();
    m_bModal = false;
    return GetModalResult();
}

void TForm::Close()
{
    // Tested before the main-form case, so closing a main form shown modally ends only its modal
    // loop.
    if (m_bModal) {
        TCustomForm::SetModalResult(mrCancel);
        return;
    }
    if (Application && Application->GetMainForm() == this) {
        Hide();
        Application->Terminate();
        return;
    }
    Hide();
}

void TForm::BringToFront()
{
    if (HandleAllocated())
        SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_CLOSE:
        // The window stays; what closing means is the form's to decide.
        Close();
        Message.Result = 0;
        return;
    case WM_NOTIFY: {
        // A child's notification goes back to the child's control.
        const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
        // Searches only the form's direct controls. A null header skips the loop, and a sender
        // that matches none goes to the base class.
        for (int i = 0; hdr && i < GetControlCount(); ++i) {
            auto* w = dynamic_cast<TWinControl*>(GetControl(i));
            if (w && w->HandleAllocated() && w->GetHandle() == hdr->hwndFrom) {
                Message.Result = w->Perform(CN_NOTIFY, Message.WParam, Message.LParam);
                return;
            }
        }
        TCustomForm::Dispatch(Message);
        return;
    }
    default:
        TCustomForm::Dispatch(Message);
    }
}

// ---------------------------------------------------------------- TApplication

TApplication::TApplication() : TComponent(nullptr), m_dwMainThread(GetCurrentThreadId()) {}

TApplication::~TApplication()
{
    // The forms go first, while the hidden window still exists for Synchronize calls made during
    // their destruction.
    DestroyForms();
    if (m_hSyncWnd)
        DestroyWindow(m_hSyncWnd);
}

void TApplication::Initialize()
{
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    // Taken again because the constructor ran during static initialization. The hidden window
    // below belongs to this same thread, which Synchronize relies on.
    m_dwMainThread = GetCurrentThreadId();
    m_bComInitialized = SUCCEEDED(OleInitialize(nullptr));
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    sysapi::InitCommonControlsEx(&icc);

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &SyncWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kSyncClass;
    RegisterClassExW(&wc);
    // A message-only window is never visible and receives no broadcasts; it exists to receive
    // kSyncMessage.
    m_hSyncWnd = CreateWindowExW(0, kSyncClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
    std::atexit(&FreeFormsAtExit);
}

void TApplication::SetMainForm(TForm* form)
{
    m_pMainForm = form;
    if (MainFormOnTaskBar && form->HandleAllocated()) {
        HWND h = form->GetHandle();
        SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    }
}

void TApplication::DestroyForms()
{
    // Cleared before the forms are freed, so code running during their destruction does not find a
    // main form that is going away.
    m_pMainForm = nullptr;
    DestroyComponents();
}

void TApplication::Run()
{
    // After an early Terminate neither the form is shown nor the loop entered.
    if (m_pMainForm && !m_bTerminated)
        m_pMainForm->Show();
    MSG msg;
    while (!m_bTerminated) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // Zero is the quit message and -1 an error; both end the loop.
        if (got <= 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    m_bTerminated = true;
}

void TApplication::Terminate()
{
    // Only the first call posts a quit message; a later one could end a message loop started
    // afterwards.
    if (m_bTerminated)
        return;
    m_bTerminated = true;
    PostQuitMessage(0);
}

void TApplication::ProcessMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit message is consumed here, so the flag carries the request on to Run.
            m_bTerminated = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TApplication::ShowException(const std::exception& e)
{
    const std::string what = e.what();
    const UnicodeString text = AnsiToWide(what);
    HWND owner = (m_pMainForm && m_pMainForm->HandleAllocated()) ? m_pMainForm->GetHandle()
                                                                   : nullptr;
    MessageBoxW(owner, text.c_str(), GetTitle().c_str(), MB_OK | MB_ICONSTOP);
}

UnicodeString TApplication::GetExeName() const
{
    return ProgramFileName();
}

UnicodeString TApplication::GetTitle() const
{
    // Without a set title the program's file name serves, less its folder and last extension:
    // "C:\App\tool.v2.exe" gives "tool.v2".
    if (!m_Title.empty())
        return m_Title;
    UnicodeString name = GetExeName();
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != UnicodeString::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != UnicodeString::npos)
        name.erase(dot);
    return name;
}

void TApplication::Synchronize(const std::function<void()>& fn)
{
    // The main thread calls directly, and so does any thread before Initialize has created the
    // window.
    if (GetCurrentThreadId() == m_dwMainThread || !m_hSyncWnd) {
        fn();
        return;
    }
    // SendMessageW returns only after the function has run, so the pointer to the caller's object
    // stays valid. The main thread must be handling messages, or the caller waits.
    SendMessageW(m_hSyncWnd, kSyncMessage, 0,
                 reinterpret_cast<LPARAM>(const_cast<std::function<void()>*>(&fn)));
}

LRESULT CALLBACK TApplication::SyncWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kSyncMessage) {
        (*reinterpret_cast<std::function<void()>*>(lParam))();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Halt(int exitCode)
{
    // Forms are freed before std::exit starts running exit handlers and static destructors, on
    // which they may still depend.
    if (Application)
        Application->DestroyForms();
    std::exit(exitCode);
}

TPoint TMouse::GetCursorPos() const
{
    // Starts at the origin, which is the answer if the system call fails.
    POINT p = {0, 0};
    ::GetCursorPos(&p);
    return TPoint(p);
}
