// The control hierarchy against real windows: ownership, windows and their
// class, messages and the replaceable WindowProc, mouse input and clicks,
// windowless children painted and hit-tested by their parent, labels, the
// edit box, pictures and images.

#include "Controls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Picture.h"
#include "StdCtrls.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Colour bytes of one pixel of a 32-bit bitmap as 0xRRGGBB.
unsigned Rgb(TBitmap& bmp, int x, int y)
{
    // Row y counts from the top and each pixel takes four bytes, stored as blue, green, red and a
    // spare byte. Putting p[0] lowest turns the bytes 0,0,255 of a red pixel into 0xFF0000. A
    // COLORREF has its bytes the other way round, so a result can't be compared with clRed or
    // clBlue as they stand. The bitmap must be pf32bit, or the step of 4 lands in the wrong pixel.
    const auto* p = static_cast<const uint8_t*>(bmp.ScanLine(y)) + x * 4;
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

std::unique_ptr<TBitmap> Canvas32(int w, int h)
{
    // The caller owns the bitmap. Its 32-bit format is what Rgb relies on when it steps through a
    // row.
    std::unique_ptr<TBitmap> b(new TBitmap());
    b->SetPixelFormat(pf32bit);
    b->SetSize(w, h);
    return b;
}

// x goes in the low word and y in the high word, as mouse messages carry them, relative to the
// client area of the window that gets the message.
LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

// Records its own destruction in a shared list.
class Tracked : public TComponent {
public:
    // The log is borrowed and written to by the destructor, so it must outlive the component.
    Tracked(TComponent* owner, std::vector<std::string>* log, std::string name)
        : TComponent(owner), m_pLog(log), m_Name(std::move(name))
    {
    }
    ~Tracked() override { m_pLog->push_back(m_Name); }

private:
    std::vector<std::string>* m_pLog;
    std::string m_Name;
};

// Fills itself with one colour and counts its paints.
class Swatch : public TGraphicControl {
public:
    Swatch(TComponent* owner, TColor c) : TGraphicControl(owner), m_Colour(c) {}
    void Paint() override
    {
        ++m_nPaints;
        GetCanvas()->GetBrush()->SetColor(m_Colour);
        // Wider than the control: the parent's clip must keep it inside.
        GetCanvas()->FillRect(TRect(-20, -20, GetWidth() + 20, GetHeight() + 20));
    }
    // Goes up for each paint, whether the window or PaintTo asked for it, so tests can only ask
    // for a minimum.
    int m_nPaints = 0;

private:
    TColor m_Colour;
};

// A control with a window of its own and a solid blue face. Since it fills its whole area first,
// blue at a point means that no child drew there.
class Panel : public TCustomControl {
public:
    explicit Panel(TComponent* owner) : TCustomControl(owner) {}
    // Ends up as the name of the window class, which WindowsFollowTheControls reads back from the
    // system.
    const char* ClassName() const override { return "TNvTestPanel"; }
    void Paint() override
    {
        GetCanvas()->GetBrush()->SetColor(clBlue);
        GetCanvas()->FillRect(TRect(0, 0, GetWidth(), GetHeight()));
    }
};

// A shown top-level form with a panel of 200 x 100 at 10,10.
struct FormFixture : ::testing::Test {
    void SetUp() override
    {
        // Made without an owner, so the unique_ptr alone frees it.
        form.reset(new TCustomForm(nullptr));
        form->SetBounds(50, 50, 300, 200);
        panel = new Panel(form.get());
        panel->SetBounds(10, 10, 200, 100);
        panel->SetParent(form.get());
        // The windows have to be shown here because IsWindowVisible is true for a child only while
        // its ancestors are visible too.
        form->Show();
    }
    std::unique_ptr<TCustomForm> form;
    // Borrowed: the form owns the panel and frees it, unless a test deletes it first.
    Panel* panel = nullptr;
};

} // namespace

TEST(ComponentTest, OwnerFreesOwnedNewestFirstAndForgetsThoseFreedEarlier)
{
    std::vector<std::string> log;
    auto* owner = new Tracked(nullptr, &log, "owner");
    new Tracked(owner, &log, "a");
    auto* b = new Tracked(owner, &log, "b");
    auto* c = new Tracked(owner, &log, "c");
    // Owned by c and not by owner, so the count below stays at 4 and c1 goes only when c does.
    new Tracked(c, &log, "c1");
    new Tracked(owner, &log, "d");
    EXPECT_EQ(owner->GetComponentCount(), 4);
    delete b;
    EXPECT_EQ(owner->GetComponentCount(), 3);
    EXPECT_EQ(b == owner->GetComponent(1), false);
    // With b already gone this logs owner, then d, then c followed by its own c1, and a last, as
    // the oldest.
    delete owner;
    // Each one's own destructor body runs before it frees what it owns.
    EXPECT_EQ(log, (std::vector<std::string>{"b", "owner", "d", "c", "c1", "a"}));
}

TEST_F(FormFixture, WindowsFollowTheControls)
{
    HWND formWnd = form->GetHandle();
    HWND panelWnd = panel->GetHandle();
    ASSERT_TRUE(IsWindow(formWnd));
    ASSERT_TRUE(IsWindow(panelWnd));
    EXPECT_EQ(GetParent(panelWnd), formWnd);
    wchar_t cls[64] = {};
    GetClassNameW(panelWnd, cls, 64);
    EXPECT_STREQ(cls, L"TNvTestPanel");
    EXPECT_TRUE(GetWindowLongW(panelWnd, GWL_STYLE) & WS_CHILD);

    panel->SetBounds(20, 30, 120, 40);
    RECT r;
    GetWindowRect(panelWnd, &r);
    // GetWindowRect answers in screen coordinates while SetBounds takes the parent's client
    // coordinates, so the corner has to be mapped before it can be compared. Width and height are
    // differences and need no mapping.
    POINT p = {r.left, r.top};
    ScreenToClient(formWnd, &p);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 30);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 40);

    panel->SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(panelWnd));
    panel->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(panelWnd));
    panel->SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(panelWnd));

    panel->SetText(L"Title");
    wchar_t text[32] = {};
    GetWindowTextW(panelWnd, text, 32);
    EXPECT_STREQ(text, L"Title");
    // The text travels both ways: a change made directly to the window, past the control, must
    // show in GetText as well.
    SetWindowTextW(panelWnd, L"Other");
    EXPECT_EQ(panel->GetText(), L"Other");

    // Deleting a child ahead of its form destroys the window and takes the control off the form's
    // list, so the form does not free it a second time. The handle was saved earlier because the
    // panel can no longer be asked for it.
    delete panel;
    EXPECT_FALSE(IsWindow(panelWnd));
    EXPECT_EQ(form->GetControlCount(), 0);
}

TEST_F(FormFixture, ReplacedWindowProcSeesEveryMessageAndCanPassItOn)
{
    std::vector<UINT> seen;
    // Keeps the standard handler. The replacement has to call it for whatever it doesn't answer
    // itself, or the panel would lose its normal behaviour.
    TWndMethod old = panel->WindowProc;
    panel->WindowProc = [&](TMessage& m) {
        seen.push_back(m.Msg);
        if (m.Msg == WM_USER + 5) {
            m.Result = 42;
            // Returning before old is called makes 42 the final answer to this message.
            return;
        }
        old(m);
    };
    EXPECT_EQ(SendMessageW(panel->GetHandle(), WM_USER + 5, 0, 0), 42);
    int clicks = 0;
    panel->OnClick = [&](TObject*) { ++clicks; };
    // The press and release reach OnClick only through old(m), so a click here proves that passing
    // messages on works.
    SendMessageW(panel->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    SendMessageW(panel->GetHandle(), WM_LBUTTONUP, 0, Pt(5, 5));
    EXPECT_EQ(clicks, 1);
    // Perform goes through the replaced WindowProc too, and so gets the same 42 as SendMessageW.
    EXPECT_EQ(panel->Perform(WM_USER + 5), 42);
    // Four messages are sent by this test itself: two WM_USER + 5, one press and one release. The
    // system may add others, such as WM_CAPTURECHANGED, hence a minimum.
    EXPECT_GE(seen.size(), 4u);
    // The replacement refers to this test's locals: put the original back.
    panel->WindowProc = old;
    // With the standard handler back nobody answers this message, and the result stays 0.
    EXPECT_EQ(panel->Perform(WM_USER + 5), 0);
}

TEST_F(FormFixture, MouseEventsAndClickOnlyWhenReleasedInside)
{
    std::vector<std::string> log;
    panel->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        // The button appears as its number, 0 for left and 1 for right, and L is added only when
        // the shift state holds ssLeft.
        log.push_back("down" + std::to_string(b) + (s.Contains(ssLeft) ? "L" : "") + "@" +
                      std::to_string(x) + "," + std::to_string(y));
    };
    panel->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        log.push_back("up" + std::to_string(b) + "@" + std::to_string(x) + "," + std::to_string(y));
    };
    panel->OnClick = [&](TObject*) { log.push_back("click"); };
    HWND w = panel->GetHandle();
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, Pt(7, 9));
    // The press captures the mouse, so the release arrives even when the pointer has left the
    // panel. The release must give the capture up again.
    EXPECT_EQ(GetCapture(), w);
    SendMessageW(w, WM_LBUTTONUP, 0, Pt(8, 9));
    EXPECT_NE(GetCapture(), w);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, Pt(7, 9));
    // x = 500 lies beyond the panel's width of 200: OnMouseUp still comes, with the real
    // coordinates, but no click.
    SendMessageW(w, WM_LBUTTONUP, 0, Pt(500, 9));
    SendMessageW(w, WM_RBUTTONDOWN, MK_RBUTTON, Pt(1, 2));
    SendMessageW(w, WM_RBUTTONUP, 0, Pt(1, 2));
    // OnClick comes before OnMouseUp, and the right button makes no click even when it is released
    // inside.
    EXPECT_EQ(log, (std::vector<std::string>{"down0L@7,9", "click", "up0@8,9", "down0L@7,9",
                                             "up0@500,9", "down1@1,2", "up1@1,2"}));
}

TEST_F(FormFixture, WindowlessChildrenArePaintedAndHitTestedByTheirParent)
{
    // Owner and parent differ on purpose: the form frees the swatch, while the panel shows it and
    // gives it its coordinates.
    auto* red = new Swatch(form.get(), clRed);
    red->SetBounds(10, 10, 30, 20);
    red->SetParent(panel);
    auto* green = new Swatch(form.get(), clLime);
    green->SetBounds(30, 10, 30, 20);  // overlaps red; inserted later, so on top
    green->SetParent(panel);
    auto* hidden = new Swatch(form.get(), clYellow);
    hidden->SetBounds(100, 50, 10, 10);
    hidden->SetParent(panel);
    hidden->Hide();

    // UpdateWindow delivers a pending WM_PAINT at once, so the paint count can be tested without a
    // message loop. Form and panel are separate windows and each needs its own call.
    UpdateWindow(form->GetHandle());
    UpdateWindow(panel->GetHandle());
    EXPECT_GE(red->m_nPaints, 1);

    auto bmp = Canvas32(200, 100);
    // Drawn at 0,0, so the pixels of the bitmap match the panel's client coordinates.
    panel->PaintTo(bmp->GetCanvas(), 0, 0);
    EXPECT_EQ(Rgb(*bmp, 15, 15), 0xFF0000u);  // clRed as bytes b,g,r = 0,0,255
    // Column 35 belongs to both swatches: red covers 10 to 39 and green 30 to 59. The one on top
    // wins.
    EXPECT_EQ(Rgb(*bmp, 35, 15), 0x00FF00u);
    EXPECT_EQ(Rgb(*bmp, 5, 5), 0x0000FFu);    // the panel's own blue
    EXPECT_EQ(Rgb(*bmp, 105, 55), 0x0000FFu); // the hidden child is not painted
    // Red ends at row 29 but its FillRect reaches down to row 49 of the panel, so row 35 stays
    // blue only through the clip.
    EXPECT_EQ(Rgb(*bmp, 15, 35), 0x0000FFu);  // clipped to the child

    std::vector<std::string> hits;
    auto record = [&](const char* who) {
        // who is copied because the parameter is gone once record returns, while hits outlives the
        // handlers' use.
        return [&hits, who](TObject*, TMouseButton, TShiftState, int x, int y) {
            hits.push_back(std::string(who) + std::to_string(x) + "," + std::to_string(y));
        };
    };
    red->OnMouseDown = record("red");
    green->OnMouseDown = record("green");
    hidden->OnMouseDown = record("hidden");
    panel->OnMouseDown = record("panel");
    HWND w = panel->GetHandle();
    // In turn these hit red alone, the overlap with green, the hidden swatch and bare panel. A
    // child gets the point relative to its own corner: 12,12 becomes 2,2 for red and 35,12 becomes
    // 5,2 for green.
    const int points[][2] = {{12, 12}, {35, 12}, {105, 55}, {150, 80}};
    for (auto& p : points) {
        SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, Pt(p[0], p[1]));
        // Without the release the child pressed first would keep the mouse and receive the next
        // press as well.
        SendMessageW(w, WM_LBUTTONUP, 0, Pt(p[0], p[1]));
    }
    // A disabled child is passed over like a hidden one, and the panel gets the press in its own
    // coordinates.
    red->SetEnabled(false);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, Pt(12, 12));
    SendMessageW(w, WM_LBUTTONUP, 0, Pt(12, 12));
    EXPECT_EQ(hits, (std::vector<std::string>{"red2,2", "green5,2", "panel105,55", "panel150,80",
                                              "panel12,12"}));
}

TEST_F(FormFixture, CapturedWindowlessChildKeepsTheMouseUntilRelease)
{
    auto* red = new Swatch(form.get(), clRed);
    red->SetBounds(10, 10, 30, 20);
    red->SetParent(panel);
    std::vector<std::string> log;
    red->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        log.push_back("up" + std::to_string(x) + "," + std::to_string(y));
    };
    red->OnClick = [&](TObject*) { log.push_back("click"); };
    HWND w = panel->GetHandle();
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, Pt(12, 12));
    // Red has no window, so it is the panel's window that holds the system capture, and the panel
    // hands the messages on to red.
    EXPECT_EQ(GetCapture(), w);
    SendMessageW(w, WM_LBUTTONUP, 0, Pt(150, 80));
    // 150,80 less red's corner at 10,10 gives 140,70. That is outside its 30 x 20 area, so there
    // is no click.
    EXPECT_EQ(log, (std::vector<std::string>{"up140,70"}));
}

TEST_F(FormFixture, WindowlessChildrenHearThePointerEnterAndLeave)
{
    auto* red = new Swatch(form.get(), clRed);
    red->SetBounds(10, 10, 30, 20);
    red->SetParent(panel);
    std::vector<std::string> log;
    red->OnMouseEnter = [&](TObject*) { log.push_back("enter"); };
    red->OnMouseLeave = [&](TObject*) { log.push_back("leave"); };
    HWND w = panel->GetHandle();
    // 5,5 is outside red and logs nothing, 15,15 enters, 16,15 is still inside and must not enter
    // again, and 60,15 is past the right edge at 40 and leaves.
    SendMessageW(w, WM_MOUSEMOVE, 0, Pt(5, 5));
    SendMessageW(w, WM_MOUSEMOVE, 0, Pt(15, 15));
    SendMessageW(w, WM_MOUSEMOVE, 0, Pt(16, 15));
    SendMessageW(w, WM_MOUSEMOVE, 0, Pt(60, 15));
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(FormFixture, ImageShowsItsPictureAtTheCornerOrStretched)
{
    auto* image = new TImage(form.get());
    image->SetParent(panel);
    image->SetBounds(0, 0, 8, 8);
    auto pic = Canvas32(2, 2);
    pic->GetCanvas()->GetBrush()->SetColor(clRed);
    pic->GetCanvas()->FillRect(TRect(0, 0, 2, 2));
    image->GetPicture()->SetBitmap(pic.get());
    auto bmp = Canvas32(200, 100);
    panel->PaintTo(bmp->GetCanvas(), 0, 0);
    EXPECT_EQ(Rgb(*bmp, 1, 1), 0xFF0000u);
    // The picture covers only 2 x 2 of the 8 x 8 image. The rest is left undrawn and the panel's
    // blue shows.
    EXPECT_EQ(Rgb(*bmp, 6, 6), 0x0000FFu);
    image->SetStretch(true);
    // The same bitmap can be used again because the panel first paints over its whole area.
    panel->PaintTo(bmp->GetCanvas(), 0, 0);
    EXPECT_EQ(Rgb(*bmp, 6, 6), 0xFF0000u);
}

// The text a tool tip gets from the control when it is about to show.
std::wstring TipText(TWinControl* control)
{
    NMTTDISPINFOW info = {};
    info.hdr.hwndFrom = nullptr;
    // For a tool that is a window, a tool tip puts the window handle in idFrom, and that is how
    // the control can tell whom the request is for.
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(control->GetHandle());
    info.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(control->GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    // info starts zeroed, so a request nobody answers yields "(none)". An empty string therefore
    // means that the control did answer, with no text. The text is copied out before info goes out
    // of scope.
    return info.lpszText ? info.lpszText : L"(none)";
}

TEST_F(FormFixture, HintShowsInAToolTipWhenThePointerRests)
{
    EXPECT_EQ(TipText(panel), L"");
    panel->Hint = L"Install";
    // A hint alone is not enough: ShowHint has to be on as well.
    EXPECT_EQ(TipText(panel), L"");
    panel->ShowHint = true;
    EXPECT_EQ(TipText(panel), L"Install");

    // Keeps other windows from covering the spot where the pointer will rest.
    SetWindowPos(form->GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // 80,80 on the screen: the form at 50, the panel 10 further in and the pointer another 20.
    SetCursorPos(50 + 10 + 20, 50 + 10 + 20);
    HWND tip = nullptr;
    const DWORD start = GetTickCount();
    // The subtraction is unsigned and stays right when the tick count wraps round to 0.
    while (!tip && GetTickCount() - start < nvtest::kHangMs) {
        MSG msg;
        // The mouse messages and timers that bring up the tip arrive through this thread's queue,
        // so nothing would show without pumping it.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Any number of tool tip windows may exist on the desktop, mostly hidden ones, so the loop
        // walks through them all and takes a visible one.
        HWND w = FindWindowW(TOOLTIPS_CLASSW, nullptr);
        for (; w; w = FindWindowExW(nullptr, w, TOOLTIPS_CLASSW, nullptr))
            if (IsWindowVisible(w))
                tip = w;
        Sleep(20);
    }
    ASSERT_NE(tip, nullptr);
    wchar_t text[32] = {};
    GetWindowTextW(tip, text, 32);
    EXPECT_STREQ(text, L"Install");
    // The pointer is shared by the whole desktop. Left here, it would rest on the form of the next
    // test, which opens at the same place.
    SetCursorPos(0, 0);
}

TEST_F(FormFixture, LabelSizesItselfToItsTextAndDrawsIt)
{
    auto* label = new TLabel(form.get());
    label->SetParent(panel);
    label->SetBounds(10, 10, 65, 17);
    label->SetCaption(L"W");
    const int narrow = label->GetWidth();
    label->SetCaption(L"WWWWWWWW");
    // Eight letters against one: asking for more than four times the width leaves room for a fixed
    // margin.
    EXPECT_GT(label->GetWidth(), narrow * 4);
    EXPECT_GT(label->GetHeight(), 5);

    // A right-aligned label keeps its right edge.
    label->SetAlignment(taRightJustify);
    // With right alignment it is the left edge that has to move when the text gets shorter.
    const int right = label->GetLeft() + label->GetWidth();
    label->SetCaption(L"WW");
    EXPECT_EQ(label->GetLeft() + label->GetWidth(), right);

    // From here on the bounds hold, however long the caption.
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 100, 30);
    label->SetCaption(L"WWWWWWWWWWWWWWWWWW");
    EXPECT_EQ(label->GetWidth(), 100);

    label->SetColor(clWhite);
    label->GetFont()->SetColor(clBlack);
    label->SetAlignment(taLeftJustify);
    label->SetCaption(L"WWW");
    auto bmp = Canvas32(200, 100);
    panel->PaintTo(bmp->GetCanvas(), 0, 0);
    int dark = 0, white = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 110; ++x) {
            const unsigned c = Rgb(*bmp, x, y);
            // Only pure black and pure white count. Smoothed glyph edges are neither, so the
            // limits are loose: the label has 100 x 30 = 3000 pixels.
            dark += c == 0;
            white += c == 0xFFFFFF;
        }
    EXPECT_GT(dark, 10);
    EXPECT_GT(white, 1000);
    EXPECT_EQ(Rgb(*bmp, 150, 80), 0x0000FFu);
}

TEST_F(FormFixture, EditIsTheSystemEditBox)
{
    auto* edit = new TEdit(form.get());
    edit->SetParent(panel);
    edit->SetBounds(5, 5, 100, 22);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    std::vector<WORD> keys;
    edit->OnKeyDown = [&](TObject*, WORD& k, TShiftState) { keys.push_back(k); };
    HWND w = edit->GetHandle();
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    // Compared without regard to case, as window class names are.
    EXPECT_EQ(_wcsicmp(cls, L"Edit"), 0);
    edit->SetText(L"abc");
    EXPECT_EQ(changes, 1);
    wchar_t text[16] = {};
    GetWindowTextW(w, text, 16);
    EXPECT_STREQ(text, L"abc");
    // Moves the caret behind "abc", so that the next character is appended and not inserted in
    // front.
    SendMessageW(w, WM_KEYDOWN, VK_END, 0);
    // WM_CHAR is sent by itself, without a key press before it, which is why only VK_END shows up
    // in keys.
    SendMessageW(w, WM_CHAR, L'd', 0);
    EXPECT_EQ(edit->GetText(), L"abcd");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(keys, (std::vector<WORD>{VK_END}));
}

TEST(PictureTest, ImageTakesThePicturesSizeAndHearsInPlaceChanges)
{
    TImage image(nullptr);
    int changes = 0;
    TPicture pic;
    pic.OnChange = [&](TObject*) { ++changes; };
    pic.GetBitmap()->SetSize(4, 3);
    // Sizing the picture's bitmap in place must reach the picture's own OnChange. Creating the
    // bitmap may count as a change too, hence a minimum.
    EXPECT_GE(changes, 1);
    image.SetAutoSize(true);
    image.SetPicture(&pic);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 3);
    // No property of the image is set here: the change climbs from the bitmap to the picture and
    // on to the image, which then adjusts its size.
    image.GetPicture()->GetBitmap()->SetSize(7, 5);
    EXPECT_EQ(image.GetWidth(), 7);
    EXPECT_EQ(image.GetHeight(), 5);
    // An image control is not something a picture can take its content from, and it says so with
    // an exception.
    EXPECT_THROW(pic.Assign(&image), EConvertError);
}

TEST_F(FormFixture, ParentFormIsTheTopOfTheChain)
{
    auto* label = new TLabel(form.get());
    label->SetParent(panel);
    EXPECT_EQ(GetParentForm(label), form.get());
    // Has no parent, so the climb ends at a control that is not a form and gives null. It has no
    // owner either, as it lives on the stack and must not be deleted by one.
    Panel loose(nullptr);
    EXPECT_EQ(GetParentForm(&loose), nullptr);
    EXPECT_TRUE(GetWindowLongW(form->GetHandle(), GWL_STYLE) & WS_POPUP);
}
