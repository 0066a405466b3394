#pragma once
// Top-level forms and the application object: TForm (borderless or framed,
// modal showing with a modal result, Close, OnCreate), TApplication (forms it
// owns, the message loop, the exception box, the program's file name,
// Synchronize for worker threads), Screen and Mouse.

#include "Forms.h"

#include <windows.h>

#include <exception>
#include <functional>

// WM_NOTIFY of a child window, handed back to the child's control.
constexpr UINT CN_NOTIFY = 0xBC00 + WM_NOTIFY;

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* AOwner = nullptr);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    TFormBorderStyle GetBorderStyle() const { return m_BorderStyle; }
    // Takes effect when the window is made; set it in the constructor.
    void SetBorderStyle(TFormBorderStyle value) { m_BorderStyle = value; }

    // The client size asked for; the window is sized so its client area
    // matches (a borderless window's client area is the whole window).
    void SetClientWidth(int value);
    void SetClientHeight(int value);

    // Shows the form and runs messages until a modal result is set (or the
    // application quits); other forms of the program are disabled meanwhile.
    // The form is hidden again afterwards and the result returned.
    virtual int ShowModal();
    bool IsModal() const { return m_bModal; }
    void SetModalResult(int value) override;

    // A modal form ends with mrCancel; the main form ends the application;
    // any other form is hidden.
    void Close();
    void BringToFront();

    // Run by TApplication::CreateForm once the constructor has returned.
    void DoCreate();
    TNotifyEvent OnCreate;

    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    TFormBorderStyle m_BorderStyle = bsSizeable;
    bool m_bModal = false;
};

// The program: forms (owned, freed newest first at the end of the process),
// the message loop and the reporting of exceptions.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }

    // COM for the GUI thread, the common controls, and the freeing of the
    // forms when the process ends (also through Halt).
    void Initialize();

    // Creates a form owned by the application. The first form made becomes
    // the main form. Reference is set when the constructor has returned, then
    // the form's OnCreate runs.
    template <class T>
    void CreateForm(T*& Reference)
    {
        T* form = new T(this);
        Reference = form;
        if (!m_pMainForm)
            SetMainForm(form);
        form->DoCreate();
    }

    TForm* GetMainForm() const { return m_pMainForm; }
    // The main form gets a task-bar button of its own.
    bool MainFormOnTaskBar = false;

    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return m_bTerminated; }
    // Handles the messages waiting on this thread, then returns.
    void ProcessMessages();

    // A message box with the exception's text, captioned with the Title.
    void ShowException(const std::exception& e);

    // Full path of the program file.
    UnicodeString GetExeName() const;
    // The program file's name without its extension unless set.
    UnicodeString GetTitle() const;
    void SetTitle(const UnicodeString& value) { m_Title = value; }

    // Runs fn on the GUI thread (the thread that called Initialize) and waits
    // for it; on the GUI thread itself it runs at once.
    void Synchronize(const std::function<void()>& fn);
    DWORD GetMainThreadId() const { return m_dwMainThread; }

    // Frees every form, the newest first; run at the end of the process.
    void DestroyForms();

private:
    // Also gives a window the form made in its constructor its task-bar style.
    void SetMainForm(TForm* form);
    static LRESULT CALLBACK SyncWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    TForm* m_pMainForm = nullptr;
    bool m_bTerminated = false;
    bool m_bInitialized = false;
    bool m_bComInitialized = false;
    UnicodeString m_Title;
    DWORD m_dwMainThread = 0;
    HWND m_hSyncWnd = nullptr;
};

// The process-wide application object.
extern TApplication* Application;

// Ends the process with the exit code the orderly way: the forms are freed
// (their destructors run, even that of a form still in its constructor), then
// the process exits.
[[noreturn]] void Halt(int exitCode);

class TScreen {
public:
    int GetWidth() const { return GetSystemMetrics(SM_CXSCREEN); }
    int GetHeight() const { return GetSystemMetrics(SM_CYSCREEN); }
};
extern TScreen* Screen;

class TMouse {
public:
    // Cursor position in screen coordinates.
    TPoint GetCursorPos() const;
};
extern TMouse* Mouse;
