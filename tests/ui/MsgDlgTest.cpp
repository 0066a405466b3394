// The skinned message box on real windows: its place and size from the
// background picture, its controls, the two modes, the modal results of its
// buttons pressed through window messages, its texts and dragging.

#include "MsgDlg.h"

#include "ChildCase.h"
#include "LangFolder.h"
#include "MessageBoxWatcher.h"
#include "SkinnedWindow.h"
#include "SkinFolder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The language folder is set up for this language, hence the expected captions such as Ja, Nein
// and Abbrechen.
const WORD kGerman = 0x0407;
// Differs from mrOk and mrCancel, so a box that hangs fails the comparison of results.
const int kTimedOut = 99;

// The box loads its pictures and sets its first texts while it is constructed, so SetUp fills the
// skin folder and checks the language folder before it creates the box. TearDown deletes the box
// while both folders still exist, as members are destroyed later.
class MsgDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_skin.Ready());
        ASSERT_TRUE(m_skin.CopyShipped());
        ASSERT_TRUE(m_lang.Ready());
        m_box = new TMsgDlg(nullptr);
    }
    void TearDown() override { delete m_box; }

    // Shows the box modally with a click on `button` already queued; a box
    // that does not end ends with kTimedOut instead of hanging.
    int ShowAndClick(LmButton* button) { return ShowAndClick(m_box, button); }
    // Static and given the box, so that a test can also use it on a box it built itself.
    static int ShowAndClick(TMsgDlg* box, LmButton* button)
    {
        uitest::PostClick(button);
        return ShowModalGuarded(box);
    }

    // Shows the box modally and, once it shows, presses `key` on the window
    // that has the keyboard focus, as the keyboard would. `focusInBox` tells
    // whether that window was the box or one of its controls.
    static int ShowAndPress(TMsgDlg* box, WORD key, bool* focusInBox)
    {
        // A timer procedure gets no pointer from its caller, so the key, the box and the answer
        // travel through static members. They are set before the timer starts.
        s_key = key;
        s_box = box->GetHandle();
        s_focusInBox = false;
        // With no window given, SetTimer makes up an identifier, which KillTimer needs later. The
        // ticks are delivered by the message loop inside ShowModal, so PressKey runs on this
        // thread while the box is showing.
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &PressKey);
        const int result = ShowModalGuarded(box);
        KillTimer(nullptr, timer);
        *focusInBox = s_focusInBox;
        return result;
    }

    // ShowModal blocks this thread, so a second thread waits beside it for up to kHangMs. On a
    // timeout it sets the modal result itself, and the caller gets kTimedOut back.
    static int ShowModalGuarded(TMsgDlg* dlg)
    {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HWND box = dlg->GetHandle();
        std::thread watchdog([done, box, dlg] {
            if (WaitForSingleObject(done, nvtest::kHangMs) == WAIT_TIMEOUT) {
                dlg->SetModalResult(kTimedOut);
                // A modal loop waiting for a message would not notice the new result; the empty
                // message wakes it.
                PostMessageW(box, WM_NULL, 0, 0);
            }
        });
        const int result = dlg->ShowModal();
        // Signalled before the join, or the join would last until the watchdog's timeout. The
        // handle is closed only after the join because the thread waits on it.
        SetEvent(done);
        watchdog.join();
        CloseHandle(done);
        return result;
    }

    // True only when all of `bits` are set, not just some of them.
    static bool HasExStyle(HWND hwnd, DWORD bits)
    {
        return (GetWindowLongW(hwnd, GWL_EXSTYLE) & bits) == bits;
    }

    uitest::SkinFolder m_skin;
    uitest::LangFolder m_lang{kGerman};
    // A pointer, because the box can be made only after SetUp has copied the skin. It stays null
    // if SetUp fails earlier, and deleting null does nothing.
    TMsgDlg* m_box = nullptr;

private:
    // Runs every 50 ms. Ticks before the box is visible do nothing, and neither do ticks after the
    // key has been sent, when s_key is 0.
    static void CALLBACK PressKey(HWND, UINT, UINT_PTR, DWORD)
    {
        if (!IsWindowVisible(s_box) || s_key == 0)
            return;
        HWND focus = GetFocus();
        s_focusInBox = focus && (focus == s_box || IsChild(s_box, focus));
        // Without a focused window the key still goes to the box, so the showing can end;
        // s_focusInBox is then false and reports the missing focus.
        HWND target = focus ? focus : s_box;
        const UINT scan = MapVirtualKeyW(s_key, MAPVK_VK_TO_VSC);
        // The low word is the repeat count 1 and the scan code starts at bit 16. For Return with
        // scan code 0x1C this gives 0x001C0001 for the press. The release adds the two top bits,
        // previously down and now going up, which gives 0xC01C0001.
        PostMessageW(target, WM_KEYDOWN, s_key, 1 | (scan << 16));
        PostMessageW(target, WM_KEYUP, s_key, 1 | (scan << 16) | 0xC0000000);
        s_key = 0;
    }
    static inline WORD s_key = 0;
    static inline HWND s_box = nullptr;
    static inline bool s_focusInBox = false;
};

} // namespace

TEST_F(MsgDlgTest, TakesTheBackgroundsSizeInTheMiddleOfTheScreen)
{
    EXPECT_EQ(L"MsgDlg", m_box->GetCaption());
    EXPECT_EQ(400, m_box->GetWidth());
    EXPECT_EQ(200, m_box->GetHeight());
    // On a screen of 1920 by 1080 this is (1920 - 400) / 2 = 760 for the left edge and (1080 -
    // 200) / 2 = 440 for the top.
    EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - 400) / 2, m_box->GetLeft());
    EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - 200) / 2, m_box->GetTop());
    RECT r;
    // The real window is asked as well, since the getters alone would not show that it was placed
    // there.
    GetWindowRect(m_box->GetHandle(), &r);
    EXPECT_EQ(m_box->GetLeft(), r.left);
    EXPECT_EQ(400, r.right - r.left);
    EXPECT_EQ(200, r.bottom - r.top);

    ASSERT_NE(nullptr, m_box->Background);
    EXPECT_EQ(0, m_box->Background->GetLeft());
    EXPECT_EQ(0, m_box->Background->GetTop());
    EXPECT_EQ(400, m_box->Background->GetWidth());
    TBitmap* picture = m_box->Background->GetPicture()->GetBitmap();
    EXPECT_EQ(pf32bit, picture->GetPixelFormat());
    EXPECT_EQ(200, picture->GetHeight());

    // A hidden topmost tool window with no frame.
    HWND hwnd = m_box->GetHandle();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(HasExStyle(hwnd, WS_EX_TOPMOST));
    EXPECT_TRUE(HasExStyle(hwnd, WS_EX_TOOLWINDOW));
    const DWORD style = GetWindowLongW(hwnd, GWL_STYLE);
    // WS_CAPTION and WS_THICKFRAME are in the mask but not in the expected value, so the
    // comparison also fails if either frame style is present.
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              style & (WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME));
}

// Looks at the box as constructed, before any SetMessage. OK then stands at 113, beside Cancel,
// although the mode is already mdOk; only SetMessage with mdOk moves it to 245.
TEST_F(MsgDlgTest, ControlsStandAtTheirPlacesWithTranslatedHints)
{
    struct Button {
        const char* name;
        LmButton* button;
        int left, top, width, height;
        const wchar_t* caption;
        const wchar_t* hint;
    };
    const Button buttons[] = {
        {"close", m_box->CloseButton, 351, 4, 26, 20, L"", L"Schlie\u00dfen"},
        {"ok", m_box->OkButton, 113, 156, 118, 30, L"OK", L"OK"},
        {"cancel", m_box->CancelButton, 245, 156, 118, 30, L"Abbrechen", L"Abbrechen"},
    };
    TBitmap* backdrop = m_box->Background->GetPicture()->GetBitmap();
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(nullptr, b.button);
        EXPECT_EQ(m_box, b.button->GetParent());
        EXPECT_EQ(b.left, b.button->GetLeft());
        EXPECT_EQ(b.top, b.button->GetTop());
        EXPECT_EQ(b.width, b.button->GetWidth());
        EXPECT_EQ(b.height, b.button->GetHeight());
        EXPECT_EQ(b.caption, b.button->GetCaption());
        EXPECT_EQ(b.hint, b.button->Hint);
        EXPECT_TRUE(b.button->ShowHint);
        // Compares pointers: each button must refer to the background's own bitmap, not to a copy
        // of it.
        EXPECT_EQ(backdrop, b.button->GetInputBkgnd());
    }

    EXPECT_EQ(L"Title", m_box->TitleLabel->GetCaption());
    EXPECT_EQ(13, m_box->TitleLabel->GetLeft());
    EXPECT_EQ(10, m_box->TitleLabel->GetTop());
    EXPECT_EQ(0xDCFF3B, m_box->TitleLabel->GetFont()->GetColor());
    EXPECT_TRUE(m_box->TitleLabel->GetAutoSize());

    LmLabel* message = m_box->MessageLabel;
    EXPECT_EQ(L"Message", message->GetCaption());
    // The message ends above the button row.
    EXPECT_EQ(TRect(22, 45, 382, 150), message->GetBoundsRect());
    // The label ends at 150 and the buttons start at 156, which leaves six pixels between them.
    EXPECT_LT(message->GetBoundsRect().bottom, m_box->OkButton->GetTop());
    EXPECT_FALSE(message->GetAutoSize());
    EXPECT_TRUE(message->GetWordWrap());
    EXPECT_EQ(0xDEDEDE, message->GetFont()->GetColor());

    EXPECT_EQ("Title", m_box->GetTitle());
    EXPECT_EQ("Message", m_box->GetMessage());
    EXPECT_EQ(mdOk, m_box->GetMode());
}

// One box goes through the three calls in order, because each step also shows that the layout
// before it was undone or kept.
TEST_F(MsgDlgTest, ModesLayOutTheButtonsAndUnknownModesKeepTheLastLayout)
{
    m_box->SetMessage("Fertig", "Alles installiert", mdOk);
    EXPECT_FALSE(m_box->CancelButton->GetVisible());
    // With Cancel hidden, OK takes over its place at 245.
    EXPECT_EQ(245, m_box->OkButton->GetLeft());
    EXPECT_EQ(L"OK", m_box->OkButton->GetCaption());
    EXPECT_EQ(L"Fertig", m_box->TitleLabel->GetCaption());
    EXPECT_EQ(L"Alles installiert", m_box->MessageLabel->GetCaption());

    m_box->SetMessage("Neustart", "Jetzt?", mdYesNo);
    EXPECT_TRUE(m_box->CancelButton->GetVisible());
    // Going back to two buttons must return OK to 113, or it would lie under Cancel at 245.
    EXPECT_EQ(113, m_box->OkButton->GetLeft());
    EXPECT_EQ(245, m_box->CancelButton->GetLeft());
    EXPECT_EQ(L"Ja", m_box->OkButton->GetCaption());
    EXPECT_EQ(L"Ja", m_box->OkButton->Hint);
    EXPECT_EQ(L"Nein", m_box->CancelButton->GetCaption());
    EXPECT_EQ(L"Nein", m_box->CancelButton->Hint);

    // 2 is neither mdOk nor mdYesNo. The mode and both texts are taken over, while the buttons
    // stay as the mdYesNo call above left them.
    m_box->SetMessage("Anderes", "Text", static_cast<TMsgDlgMode>(2));
    EXPECT_EQ(2, m_box->GetMode());
    EXPECT_TRUE(m_box->CancelButton->GetVisible());
    EXPECT_EQ(113, m_box->OkButton->GetLeft());
    EXPECT_EQ(L"Ja", m_box->OkButton->GetCaption());
    EXPECT_EQ(L"Anderes", m_box->TitleLabel->GetCaption());
    EXPECT_EQ(L"Text", m_box->MessageLabel->GetCaption());
}

// All rows use the same box, so a result left over from one showing would surface in the next. YES
// and NO are the OK and Cancel buttons with other captions, and so give mrOk and mrCancel.
TEST_F(MsgDlgTest, ButtonsEndTheModalShowingWithTheirResult)
{
    struct Case {
        const char* name;
        TMsgDlgMode mode;
        // A pointer to member lets the table name a button without a box; it is applied to m_box
        // when the row runs.
        LmButton* TMsgDlg::*button;
        int result;
    };
    const Case cases[] = {
        {"OK", mdOk, &TMsgDlg::OkButton, mrOk},
        {"close in OK mode", mdOk, &TMsgDlg::CloseButton, mrCancel},
        {"YES", mdYesNo, &TMsgDlg::OkButton, mrOk},
        {"NO", mdYesNo, &TMsgDlg::CancelButton, mrCancel},
        {"close in YES/NO mode", mdYesNo, &TMsgDlg::CloseButton, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_box->SetMessage("Title", "Message", c.mode);
        EXPECT_EQ(c.result, ShowAndClick(m_box->*c.button));
        // Hidden, not destroyed: the next showing uses the same window.
        EXPECT_TRUE(IsWindow(m_box->GetHandle()));
        EXPECT_FALSE(IsWindowVisible(m_box->GetHandle()));
    }
}

TEST_F(MsgDlgTest, ReturnAnswersOkOrYesAndEscapeNoOrClose)
{
    struct Case {
        const char* name;
        TMsgDlgMode mode;
        WORD key;
        int result;
    };
    const Case cases[] = {
        {"Return in OK mode", mdOk, VK_RETURN, mrOk},
        {"Escape in OK mode", mdOk, VK_ESCAPE, mrCancel},
        {"Return in YES/NO mode", mdYesNo, VK_RETURN, mrOk},
        {"Escape in YES/NO mode", mdYesNo, VK_ESCAPE, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_box->SetMessage("Neustart", "Jetzt?", c.mode);
        bool focusInBox = false;
        EXPECT_EQ(c.result, ShowAndPress(m_box, c.key, &focusInBox));
        // Checked apart from the result, because PressKey falls back to the box itself when
        // nothing has the focus, and the result could then be right all the same.
        EXPECT_TRUE(focusInBox);
    }
}

// Each row builds a box of its own, since m_box was constructed while all the pictures were there.
TEST_F(MsgDlgTest, WithoutItsPicturesTheBoxKeepsItsSizeAndCanBeAnswered)
{
    struct Case {
        const char* name;
        std::vector<const wchar_t*> missing;
        size_t failedLoads;
    };
    const Case cases[] = {
        {"no background", {L"popup\\popup_01.png"}, 1},
        // Each missing file is told once, however many buttons and states
        // it serves.
        {"no text buttons",
         {L"button\\n.png", L"button\\d.png", L"button\\o.png", L"button\\un.png"}, 4},
        {"no close button", {L"x\\x_n.png"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the files that the row before deleted, so that only this row's files are
        // missing.
        ASSERT_TRUE(m_skin.CopyShipped());
        for (const wchar_t* file : c.missing)
            ASSERT_TRUE(DeleteFileW((m_skin.Path() + file).c_str()));

        // LoadPng tells of every missing picture; the box goes on.
        nvtest::MessageBoxWatcher watcher;
        // The watcher has to exist before this line, because the failed loads are reported during
        // construction.
        TMsgDlg box(nullptr);
        ASSERT_TRUE(watcher.WaitFor(c.failedLoads));
        // WaitFor makes sure that enough boxes came; the exact count also catches a file reported
        // twice.
        EXPECT_EQ(c.failedLoads, watcher.Boxes().size());
        for (const nvtest::SeenBox& seen : watcher.Boxes())
            EXPECT_EQ(L"LoadPng", seen.caption);

        EXPECT_EQ(400, box.GetWidth());
        EXPECT_EQ(200, box.GetHeight());
        EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - 400) / 2, box.GetLeft());
        EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - 200) / 2, box.GetTop());
        // Even with popup_01.png missing, the background must hold a bitmap of the full width.
        EXPECT_EQ(400, box.Background->GetPicture()->GetBitmap()->GetWidth());

        box.SetMessage("Neustart", "Jetzt?", mdYesNo);
        const struct {
            LmButton* button;
            int left, top, width, height;
            const wchar_t* caption;
        } buttons[] = {
            {box.CloseButton, 351, 4, 26, 20, L""},
            {box.OkButton, 113, 156, 118, 30, L"Ja"},
            {box.CancelButton, 245, 156, 118, 30, L"Nein"},
        };
        for (const auto& b : buttons) {
            // The expected rectangle is built from place and size: OK spans 113 to 113 + 118 = 231
            // across and 156 to 156 + 30 = 186 down.
            EXPECT_EQ(TRect(b.left, b.top, b.left + b.width, b.top + b.height),
                      b.button->GetBoundsRect());
            EXPECT_EQ(b.caption, b.button->GetCaption());
            EXPECT_TRUE(b.button->GetVisible());
        }
        // The captions show on the buttons.
        EXPECT_GT(uitest::LightPixels(box.OkButton), 20);
        EXPECT_GT(uitest::LightPixels(box.CancelButton), 20);

        // The restart question can be answered yes by key and by click.
        bool focusInBox = false;
        EXPECT_EQ(mrOk, ShowAndPress(&box, VK_RETURN, &focusInBox));
        EXPECT_EQ(mrOk, ShowAndClick(&box, box.OkButton));
    }
}

// The snowman is expected to have no place in the ANSI code page and to come back as that page's
// default character, while the umlaut must survive the round trip.
TEST_F(MsgDlgTest, TextsComeBackFromTheAnsiCodePage)
{
    // What the callers do: translated UTF-16 text into the ANSI code page.
    const std::wstring title = L"Schnee \u2603 und \u00c4rger";
    const std::string ansiTitle = nvtest::Narrow(title);
    char defaultChar[2] = {};
    CPINFOEXW info;
    ASSERT_TRUE(GetCPInfoExW(CP_ACP, 0, &info));
    defaultChar[0] = static_cast<char>(info.DefaultChar[0]);

    m_box->SetMessage(ansiTitle, "Zeile eins\nZeile zwei", mdOk);
    std::wstring expected = title;
    // "Schnee " fills indexes 0 to 6, so the snowman is at 7. The cast through unsigned char keeps
    // a byte of 0x80 or above from being sign-extended into a different character.
    expected[7] = static_cast<wchar_t>(static_cast<unsigned char>(defaultChar[0]));
    EXPECT_EQ(expected, m_box->TitleLabel->GetCaption());
    EXPECT_EQ(L"Zeile eins\nZeile zwei", m_box->MessageLabel->GetCaption());

    // A long message keeps the label's fixed size, clear of the buttons:
    // what does not fit is cut at the label's bottom.
    const std::string texts[] = {"1\n2\n3\n4\n5\n6\n7", std::string(4000, 'W')};
    for (const std::string& text : texts) {
        m_box->SetMessage("Title", text, mdYesNo);
        EXPECT_EQ(TRect(22, 45, 382, 150), m_box->MessageLabel->GetBoundsRect());
    }
}

TEST_F(MsgDlgTest, DraggingTheBackgroundMovesTheBoxWithTheCursor)
{
    struct Case {
        const char* name;
        UINT down, up;
        WPARAM keys;
    };
    const Case cases[] = {
        {"left button", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
        {"right button", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
    };
    HWND hwnd = m_box->GetHandle();
    // Well inside the screen, so that the system does not hold the cursor
    // back at the screen's edge; where the box was centred does not matter here.
    m_box->SetBounds(100, 100, m_box->GetWidth(), m_box->GetHeight());
    // In the box's own coordinates: 5 is left of the labels, which start at 13 and 22, and 190 is
    // below the buttons, which end at 186, yet inside the height of 200.
    const LPARAM overBackground = MAKELPARAM(5, 190);  // clear of labels and buttons
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each row, because the first drag leaves the box at 137, 79 instead of
        // 100, 100.
        const int left = m_box->GetLeft(), top = m_box->GetTop();
        // The real cursor is put where the press message says it is, as the box is expected to
        // follow the cursor itself.
        ASSERT_TRUE(nvtest::PlaceCursor(left + 5, top + 190));
        SendMessageW(hwnd, c.down, c.keys, overBackground);
        EXPECT_TRUE(m_box->IsDragging());
        ASSERT_TRUE(nvtest::PlaceCursor(left + 5 + 37, top + 190 - 21));
        // The message carries the same point as the press, so the movement can come only from the
        // cursor's new position. From 100, 100 the box goes to 100 + 37 = 137 and 100 - 21 = 79.
        SendMessageW(hwnd, WM_MOUSEMOVE, c.keys, overBackground);
        EXPECT_EQ(left + 37, m_box->GetLeft());
        EXPECT_EQ(top - 21, m_box->GetTop());
        RECT r;
        GetWindowRect(hwnd, &r);
        EXPECT_EQ(left + 37, r.left);
        EXPECT_EQ(top - 21, r.top);
        SendMessageW(hwnd, c.up, 0, overBackground);
        EXPECT_FALSE(m_box->IsDragging());

        // Without a press the cursor's travel no longer moves the box.
        ASSERT_TRUE(nvtest::PlaceCursor(left + 200, top + 150));
        SendMessageW(hwnd, WM_MOUSEMOVE, 0, overBackground);
        EXPECT_EQ(left + 37, m_box->GetLeft());
        EXPECT_EQ(top - 21, m_box->GetTop());
    }
}

TEST_F(MsgDlgTest, PressesAndReleasesAtTheEdgesOfTheBoxItsTitleAndItsButton)
{
    // The two-button layout puts the OK button at 113, and the rows press and release around that
    // place.
    m_box->SetMessage("Title", "Message", mdYesNo);
    for (const uitest::EdgeRow& row : uitest::EdgeRows()) {
        SCOPED_TRACE(row.name);
        // Dragging is passed as a function, so that RunEdgeRow can ask for the state while the row
        // runs and not just get its value from before.
        EXPECT_EQ(row.expected, uitest::RunEdgeRow(row, m_box, m_box->TitleLabel, m_box->OkButton,
                                                   [this] { return m_box->IsDragging(); }));
    }
}

// The box as the program makes it: after the main window, owned by it.
NV_CHILD_CASE(message_box_after_main_window)
{
    Application->Initialize();
    TForm* mainForm = nullptr;
    // The order matters: the form created first is to become the main form, and the box created
    // after it must neither replace it nor lack it as owner.
    Application->CreateForm(mainForm);
    Application->CreateForm(MsgDlg);
    HWND box = MsgDlg->GetHandle();
    int failures = 0;
    if (GetWindow(box, GW_OWNER) != mainForm->GetHandle())
        failures |= 1;
    if (!(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
        failures |= 2;
    if (!(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST))
        failures |= 4;
    if (Application->GetMainForm() != mainForm)
        failures |= 8;
    // Each failed check sets its own bit, so the exit code tells which ones failed: 105 is 100 + 1
    // + 4, a wrong owner and no topmost style. The offset of 100 keeps success apart from a plain
    // exit code of 0.
    return 100 + failures;
}

TEST_F(MsgDlgTest, BelongsToTheMainWindow)
{
    // Set up before the child starts and given its process id as soon as that is known. Any
    // message box from the child, such as one about a missing picture, fails the test.
    nvtest::MessageBoxWatcher watcher(0);
    nvtest::ChildProcess child;
    ASSERT_TRUE(child.Start("message_box_after_main_window"));
    watcher.SetPid(child.Pid());
    EXPECT_EQ(100u, child.Wait());
    EXPECT_TRUE(watcher.Boxes().empty());
}
