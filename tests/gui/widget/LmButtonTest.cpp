// The hosting control and the skinned button on real windows: size from the
// Raised bitmap, the paint pipeline over a borrowed background, repaint
// requests, pointer tracking and hover repeat, keys, alpha propagation, the
// image cache behind ParentBackground, flattening of children, clicks and
// fonts.

#include "HostFixtures.h"
#include "LmButton.h"
#include "LmEdit.h"
#include "LmImage.h"
#include "LmLabel.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgettest;

namespace {

// The order is blue, green, red, alpha, so kRed has its 200 in third place and equals RGB(200, 0,
// 0) when read back from a window.
const Bgra kRed = {0, 0, 200, 255};
const Bgra kGreen = {0, 200, 0, 255};
const Bgra kBlue = {200, 0, 0, 255};
const Bgra kClear = {0, 0, 0, 0};

// A button of w x h whose Raised bitmap is `fill`.
LmButton* MakeButton(TWinControl* parent, int x, int y, int w, int h, Bgra fill)
{
    auto* b = new LmButton(parent);
    auto raised = MakeBitmap(w, h, pf32bit, fill);
    // The appearance takes a copy, so the local bitmap may go when this function returns. It also
    // gives the button its size, which is why w and h are not set on the button itself.
    b->GetAppearance()->SetRaised(raised.get());
    b->SetLeft(x);
    b->SetTop(y);
    b->SetParent(parent);
    return b;
}

struct LmButtonTest : HostFixture {};

// A hosting control of the base class alone: its widget paints nothing, one
// child widget fills the left half with `fill`.
class PlainHost : public LmCustomControl {
public:
    // The size is given to the widget alone, and AdjustToWidget carries it over to the control, so
    // it has to follow the widget's SetBounds. Virtual calls made from this body reach the
    // CreateWidget below; from the base constructor they would not.
    PlainHost(TWinControl* parent, int x, int y, int w, int h, TColor fill) : LmCustomControl(parent)
    {
        GetWidget()->SetBounds(0, 0, w, h);
        auto* half = new FillWidget(fill);
        half->SetParent(GetWidget());
        half->SetBounds(0, 0, w / 2, h);
        AdjustToWidget(this);
        SetLeft(x);
        SetTop(y);
        SetParent(parent);
    }
    lm::LmWidget* CreateWidget() override { return new lm::LmWidget(); }
};

} // namespace

TEST_F(LmButtonTest, TakesTheSizeOfItsRaisedBitmap)
{
    auto* b = new LmButton(form.get());
    EXPECT_EQ(b->GetWidth(), 0);
    EXPECT_EQ(b->GetHeight(), 0);
    auto raised = MakeBitmap(40, 20, pf32bit, kRed);
    b->GetAppearance()->SetRaised(raised.get());
    EXPECT_EQ(b->GetWidth(), 40);
    EXPECT_EQ(b->GetHeight(), 20);

    int w = 1, h = 1;
    EXPECT_FALSE(b->CanAutoSize(w, h));
    // Auto-sized: any other size asked for becomes the Raised bitmap's.
    b->SetBounds(5, 6, 100, 100);
    EXPECT_EQ(b->GetLeft(), 5);
    EXPECT_EQ(b->GetWidth(), 40);
    EXPECT_EQ(b->GetHeight(), 20);
    // With auto-size off the control keeps the 100 x 100 asked for. CanAutoSize then answers true
    // and still puts the bitmap's 40 x 20 into w and h.
    b->SetAutoSize(false);
    b->SetBounds(5, 6, 100, 100);
    EXPECT_EQ(b->GetWidth(), 100);
    w = 1;
    h = 1;
    EXPECT_TRUE(b->CanAutoSize(w, h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
}

TEST_F(LmButtonTest, PaintsItsPartOfTheBackgroundUnderItsWidget)
{
    // The patch covers exactly the button's place, x 50 to 89 and y 60 to 79. A background taken
    // from the wrong offset would show 10, 20, 30 instead of 1, 2, 3.
    auto bg = MakeBitmap(300, 200, pf32bit, Bgra{10, 20, 30, 255});
    for (int y = 60; y < 80; ++y)
        for (int x = 50; x < 90; ++x)
            SetPixel32(bg.get(), x, y, Bgra{1, 2, 3, 255});
    // Raised: opaque red on the left half, nothing on the right half.
    auto* b = MakeButton(form.get(), 50, 60, 40, 20, kRed);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            SetPixel32(b->GetAppearance()->Raised(), x, y, kClear);
    // Set after the pixels were cleared, because writing into Raised asks for no repaint while a
    // new background does.
    b->SetInputBkgnd(bg.get());

    int paints = 0;
    b->OnAfterPaint = [&](TObject*) { ++paints; };
    UpdateWindow(b->GetHandle());
    EXPECT_GE(paints, 1);

    // Only the pixel format is set here; PaintToBitmap gives the empty bitmap the control's size.
    TBitmap out;
    out.SetPixelFormat(pf32bit);
    b->Invalidate();
    b->PaintToBitmap(&out);
    ASSERT_EQ(out.GetWidth(), 40);
    ASSERT_EQ(out.GetHeight(), 20);
    EXPECT_TRUE(SameColour(PixelAt(&out, 5, 5), kRed));
    EXPECT_TRUE(SameColour(PixelAt(&out, 30, 5), Bgra{1, 2, 3, 255}));

    // The window shows the same image.
    HDC dc = GetDC(b->GetHandle());
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(200, 0, 0));
    // GetPixel answers with red first, so the Bgra 1, 2, 3 of the background reads as RGB(3, 2,
    // 1).
    EXPECT_EQ(GetPixel(dc, 30, 5), RGB(3, 2, 1));
    ReleaseDC(b->GetHandle(), dc);
}

TEST_F(LmButtonTest, RepaintsOnlyForANewBackgroundAndNotForItsCaption)
{
    auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
    auto bg1 = MakeBitmap(300, 200, pf32bit, kGreen);
    auto bg2 = MakeBitmap(300, 200, pf32bit, kBlue);
    HWND w = b->GetHandle();
    b->SetInputBkgnd(bg1.get());
    // Validating empties the update region, so the next NeedsPaint sees only what the call in
    // between asked for. No messages are pumped here, which could paint and clear a request before
    // it is checked.
    ValidateRect(w, nullptr);
    // The same bitmap again is no change and costs no repaint, whereas taking the background away
    // with null counts as one.
    b->SetInputBkgnd(bg1.get());
    EXPECT_FALSE(NeedsPaint(w));
    b->SetInputBkgnd(bg2.get());
    EXPECT_TRUE(NeedsPaint(w));
    ValidateRect(w, nullptr);
    b->SetInputBkgnd(nullptr);
    EXPECT_TRUE(NeedsPaint(w));

    ValidateRect(w, nullptr);
    b->SetCaption(L"OK");
    EXPECT_FALSE(NeedsPaint(w));
    EXPECT_EQ(b->GetWidget()->Caption(), L"");
    // The next paint hands the caption over; the widget then asks for one
    // more repaint because its text changed.
    TBitmap out;
    out.SetPixelFormat(pf32bit);
    b->PaintToBitmap(&out);
    EXPECT_EQ(b->GetWidget()->Caption(), L"OK");
    EXPECT_TRUE(NeedsPaint(w));
}

TEST_F(LmButtonTest, AWholeRedrawShowsTheLastImageUntilSomethingChanges)
{
    auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
    HWND w = b->GetHandle();
    // RDW_UPDATENOW has the paint done before RedrawWindow returns, so the pixel can be read
    // straight away without pumping messages.
    auto redraw = [w] { RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };
    auto shown = [w] {
        HDC dc = GetDC(w);
        const COLORREF c = GetPixel(dc, 1, 1);
        ReleaseDC(w, dc);
        return c;
    };
    // Writes the pixels behind the appearance's back: no setter runs, so nothing marks the last
    // image as out of date.
    auto fillRaised = [b](Bgra c) {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                SetPixel32(b->GetAppearance()->Raised(), x, y, c);
    };
    redraw();
    EXPECT_EQ(shown(), RGB(200, 0, 0));
    // Changed in place, the Raised image asks for no repaint: a redraw of the
    // whole window (uncovered, say) shows the image the last paint made.
    fillRaised(kGreen);
    redraw();
    EXPECT_EQ(shown(), RGB(200, 0, 0));
    // A caption set since then is handed over by the next redraw.
    b->SetCaption(L"OK");
    redraw();
    EXPECT_EQ(b->GetWidget()->Caption(), L"OK");
    // The green written two redraws ago appears only now, because handing over the caption made
    // the button render again.
    EXPECT_EQ(shown(), RGB(0, 200, 0));
    // So is whatever asked for a repaint: a new state, a new font.
    fillRaised(kBlue);
    // No Disabled bitmap is loaded, so the disabled button still draws Raised, now with its blue
    // pixels.
    b->SetEnabled(false);
    redraw();
    EXPECT_EQ(shown(), RGB(0, 0, 200));
    fillRaised(kRed);
    b->GetFont()->SetHeight(-14);
    redraw();
    EXPECT_EQ(shown(), RGB(200, 0, 0));
}

TEST_F(LmButtonTest, TracksTheLeaveAlwaysAndTheHoverOnlyWhenRepeated)
{
    auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
    HWND w = b->GetHandle();
    // The form stands at 100,100 without a border and the button at 10,10 in it, so screen point
    // 115,115 is 5,5 in the button.
    SetCursorPos(100 + 10 + 5, 100 + 10 + 5);
    POINT cursor = {115, 115};
    // Leave tracking follows the real pointer, so the rest of the test means something only if
    // this window is the one under it.
    ASSERT_EQ(WindowFromPoint(cursor), w);

    auto query = [&]() {
        TRACKMOUSEEVENT tme = {};
        tme.cbSize = sizeof(tme);
        // TME_QUERY starts no tracking; it fills the structure with the request now in force for
        // the window.
        tme.dwFlags = TME_QUERY;
        tme.hwndTrack = w;
        TrackMouseEvent(&tme);
        return tme;
    };
    int enters = 0, leaves = 0;
    b->OnMouseEnter = [&](TObject*) { ++enters; };
    b->OnMouseLeave = [&](TObject*) { ++leaves; };

    SendMessageW(w, WM_MOUSEMOVE, 0, Pt(5, 5));
    EXPECT_EQ(enters, 1);
    TRACKMOUSEEVENT t = query();
    EXPECT_TRUE(t.dwFlags & TME_LEAVE);
    EXPECT_FALSE(t.dwFlags & TME_HOVER);

    // The system reports the pointer's leaving once.
    SetCursorPos(20, 20);
    EXPECT_TRUE(PumpUntil([&] { return leaves == 1; }, nvtest::kHangMs));
    EXPECT_FALSE(b->MouseInside());
    EXPECT_FALSE(b->GetWidget()->MouseOver());

    b->SetRepeated(true);
    SetCursorPos(115, 115);
    SendMessageW(w, WM_MOUSEMOVE, 0, Pt(5, 5));
    EXPECT_EQ(enters, 2);
    t = query();
    EXPECT_TRUE(t.dwFlags & TME_LEAVE);
    EXPECT_TRUE(t.dwFlags & TME_HOVER);
    EXPECT_EQ(t.dwHoverTime, 200u);
    SetCursorPos(20, 20);
    // Pumping delivers the last leave while the counters used by the handlers still exist; the
    // result is not checked.
    PumpUntil([&] { return leaves == 2; }, nvtest::kHangMs);
}

TEST_F(LmButtonTest, HoverRepeatsTheMouseDownFasterWhileTheLeftButtonIsHeld)
{
    auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
    b->SetRepeated(true);
    HWND w = b->GetHandle();
    std::vector<std::string> downs;
    b->OnMouseDown = [&](TObject*, TMouseButton btn, TShiftState, int x, int y) {
        downs.push_back(std::to_string(btn) + "@" + std::to_string(x) + "," + std::to_string(y));
    };
    std::vector<uint32_t> delays;
    // The hover messages are sent by hand, so no real delay passes. Each one shortens the time by
    // 20 from its start of 200: 180 after the first, 20 after the ninth, where it stays.
    for (int i = 0; i < 11; ++i) {
        SendMessageW(w, WM_MOUSEHOVER, MK_LBUTTON, Pt(3, 4));
        delays.push_back(b->GetHoverTime());
    }
    EXPECT_EQ(delays, (std::vector<uint32_t>{180, 160, 140, 120, 100, 80, 60, 40, 20, 20, 20}));
    EXPECT_EQ(downs.size(), 11u);
    // The text is button@x,y, and the left button has number 0.
    EXPECT_EQ(downs[0], "0@3,4");
    // The button counts as pressed although no WM_LBUTTONDOWN was sent; a hover with the left
    // button held is enough.
    EXPECT_TRUE(b->MousePressed());

    // A move with the left button held keeps the pace; one without resets it.
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, Pt(3, 4));
    EXPECT_EQ(b->GetHoverTime(), 20u);
    SendMessageW(w, WM_MOUSEMOVE, 0, Pt(3, 4));
    EXPECT_EQ(b->GetHoverTime(), 200u);

    downs.clear();
    // Right and middle hovers pass on one mouse-down each, as buttons 1 and 2, and leave the time
    // at 200. A hover with no button held passes on nothing.
    SendMessageW(w, WM_MOUSEHOVER, MK_RBUTTON, Pt(1, 1));
    EXPECT_EQ(b->GetHoverTime(), 200u);
    SendMessageW(w, WM_MOUSEHOVER, MK_MBUTTON, Pt(1, 1));
    SendMessageW(w, WM_MOUSEHOVER, 0, Pt(1, 1));
    EXPECT_EQ(downs, (std::vector<std::string>{"1@1,1", "2@1,1"}));

    // After the reset the count starts again from 200, and releasing the button resets it once
    // more.
    SendMessageW(w, WM_MOUSEHOVER, MK_LBUTTON, Pt(3, 4));
    EXPECT_EQ(b->GetHoverTime(), 180u);
    SendMessageW(w, WM_LBUTTONUP, 0, Pt(3, 4));
    EXPECT_EQ(b->GetHoverTime(), 200u);
    EXPECT_FALSE(b->MousePressed());
}

TEST_F(LmButtonTest, DraggingOutAndBackWithTheButtonHeldEntersOnce)
{
    auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
    HWND w = b->GetHandle();
    int enters = 0, leaves = 0;
    b->OnMouseEnter = [&](TObject*) { ++enters; };
    b->OnMouseLeave = [&](TObject*) { ++leaves; };
    SendMessageW(w, WM_MOUSEMOVE, 0, Pt(5, 5));
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    EXPECT_TRUE(b->MousePressed());
    // x = 80 is beyond the width of 40. While the button is held this clears only MouseInside;
    // OnMouseLeave is not called, so coming back is no new entry either.
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, Pt(80, 5));
    EXPECT_FALSE(b->MouseInside());
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, Pt(6, 5));
    EXPECT_TRUE(b->MouseInside());
    EXPECT_EQ(enters, 1);
    // Losing the capture ends the press.
    ReleaseCapture();
    EXPECT_FALSE(b->MousePressed());
    // The final count of 1 shows that only this message raised OnMouseLeave, not the drag outside
    // earlier.
    SendMessageW(w, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(b->MouseInside());
}

TEST_F(LmButtonTest, ItsRightAndBottomEdgesLieOutsideItForEnteringAndClicking)
{
    // 40 x 20: (39, 19) is its last pixel.
    const struct {
        // Relative to the button. A coordinate of -1 is packed by MAKELPARAM as 0xFFFF and has to
        // be read back as a signed 16-bit number, or it would seem to lie far to the right.
        int x, y;
        bool inside;
    } cases[] = {
        {0, 0, true},    {39, 19, true},  {40, 19, false}, {39, 20, false},
        {40, 20, false}, {-1, 0, false},  {0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // A new button for each case starts with no entry or press left over from the one before.
        auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
        HWND w = b->GetHandle();
        int enters = 0, clicks = 0;
        b->OnMouseEnter = [&](TObject*) { ++enters; };
        b->OnClick = [&](TObject*) { ++clicks; };
        // A move there enters only when it is inside.
        SendMessageW(w, WM_MOUSEMOVE, 0, Pt(c.x, c.y));
        EXPECT_EQ(c.inside, b->MouseInside());
        EXPECT_EQ(c.inside ? 1 : 0, enters);
        // A press inside released there clicks only when it is inside.
        SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, Pt(20, 10));
        SendMessageW(w, WM_LBUTTONUP, 0, Pt(c.x, c.y));
        EXPECT_EQ(c.inside ? 1 : 0, clicks);
        // Deleted here because its handlers refer to the counters of this pass, and the next
        // button takes the same place.
        delete b;
    }
}

TEST_F(LmButtonTest, SpaceAndReturnArePassedOnOncePerPress)
{
    auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
    HWND w = b->GetHandle();
    int downs = 0, ups = 0;
    b->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++downs; };
    b->OnKeyUp = [&](TObject*, WORD&, TShiftState) { ++ups; };
    SendMessageW(w, WM_KEYDOWN, 'A', 0);
    EXPECT_FALSE(b->KeyPressed());
    for (int i = 0; i < 3; ++i)
        SendMessageW(w, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(b->KeyPressed());
    // Return ends the press that Space began: KeyPressed is one state, not one for each key.
    SendMessageW(w, WM_KEYUP, VK_RETURN, 0);
    EXPECT_FALSE(b->KeyPressed());
    SendMessageW(w, WM_KEYUP, VK_RETURN, 0);
    EXPECT_FALSE(b->KeyPressed());
    // Every message is passed on: one for A and three for the repeated Space. The two releases of
    // Return both arrive as well, although the second finds nothing pressed.
    EXPECT_EQ(downs, 4);
    EXPECT_EQ(ups, 2);
}

// The value goes down through nested buttons, so the grandchild has it too. The hidden image is
// skipped and stays at 255, and the plain TLabel stands for a child that is not a skinned one.
TEST_F(LmButtonTest, AlphaValueReachesEveryVisibleSkinnedChild)
{
    auto* p = MakeButton(form.get(), 0, 0, 100, 60, kRed);
    auto* child = MakeButton(p, 0, 0, 10, 10, kGreen);
    auto* grandchild = MakeButton(child, 0, 0, 5, 5, kBlue);
    auto* label = new LmLabel(form.get());
    label->SetParent(p);
    auto* shown = new LmImage(form.get());
    shown->SetParent(p);
    auto* hidden = new LmImage(form.get());
    hidden->SetParent(p);
    hidden->Hide();
    auto* plain = new TLabel(form.get());
    plain->SetParent(p);

    p->SetAlphaValue(100);
    EXPECT_EQ(p->GetAlphaValue(), 100);
    EXPECT_EQ(child->GetAlphaValue(), 100);
    EXPECT_EQ(grandchild->GetAlphaValue(), 100);
    EXPECT_EQ(label->GetAlphaByte(), 100);
    EXPECT_EQ(shown->GetAlphaValue(), 100);
    EXPECT_EQ(hidden->GetAlphaValue(), 255);
}

TEST_F(LmButtonTest, DisablingReachesTheWidgetAndTheWindow)
{
    auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
    b->SetEnabled(false);
    EXPECT_FALSE(b->GetWidget()->Enabled());
    // One call has to reach two places: the widget, which picks the state to draw, and the window,
    // which decides whether input arrives.
    EXPECT_FALSE(IsWindowEnabled(b->GetHandle()));
    b->SetEnabled(true);
    EXPECT_TRUE(b->GetWidget()->Enabled());
}

TEST_F(LmButtonTest, ClickSetsTheFormsModalResultBeforeOnClick)
{
    auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
    // The 5 is a marker. The button's own result is still 0, and the click writes even that into
    // the form before the handler runs, so the handler sees 0 and not 5.
    form->SetModalResult(5);
    int seen = -1;
    b->OnClick = [&](TObject*) { seen = form->GetModalResult(); };
    SendMessageW(b->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    SendMessageW(b->GetHandle(), WM_LBUTTONUP, 0, Pt(5, 5));
    EXPECT_EQ(seen, 0);
    b->SetModalResult(2);
    SendMessageW(b->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    SendMessageW(b->GetHandle(), WM_LBUTTONUP, 0, Pt(5, 5));
    EXPECT_EQ(seen, 2);
}

TEST_F(LmButtonTest, FontChangesGoToTheRaisedCaptionLookOnly)
{
    auto* b = MakeButton(form.get(), 10, 10, 40, 20, kRed);
    lm::LmButtonOuterGlowTextEffect* fx = b->GetTextEffect();
    b->GetFont()->SetName(L"Arial");
    b->GetFont()->SetHeight(-20);
    b->GetFont()->SetColor(0x123456);
    EXPECT_EQ(fx->Raised()->Font()->GetName(), L"Arial");
    EXPECT_EQ(fx->Raised()->Font()->GetHeight(), -20);
    EXPECT_EQ(fx->Raised()->Font()->GetColor(), 0x123456);
    // Asked before Sunken() is used below. The Sunken look then has the font height of that
    // moment, -20, and the later change to -30 reaches Raised alone.
    EXPECT_FALSE(fx->HasEffect(1));
    EXPECT_EQ(fx->Sunken()->Font()->GetHeight(), -20);
    b->GetFont()->SetHeight(-30);
    EXPECT_EQ(fx->Raised()->Font()->GetHeight(), -30);
    EXPECT_EQ(fx->Sunken()->Font()->GetHeight(), -20);
}

TEST_F(LmButtonTest, ChildWithParentBackgroundShowsTheParentsLastImage)
{
    auto* p = MakeButton(form.get(), 0, 0, 60, 40, kGreen);
    // The child's own picture is fully clear, so whatever colour a render leaves in it comes from
    // behind.
    auto* c = MakeButton(p, 10, 10, 20, 10, kClear);
    c->SetParentBackground(true);
    // 9, 9, 9 is none of the colours used here, so finding it after a render means nothing was
    // drawn there.
    auto fresh = [] { return MakeBitmap(20, 10, pf32bit, Bgra{9, 9, 9, 255}); };

    // Before the parent has rendered once its cache is clean and empty.
    auto out = fresh();
    c->Render(out.get(), false);
    EXPECT_TRUE(SameColour(PixelAt(out.get(), 2, 2), Bgra{9, 9, 9, 255}));

    auto parentImage = MakeBitmap(60, 40, pf32bit, kClear);
    p->Render(parentImage.get(), false);
    EXPECT_FALSE(p->CacheDirty());
    out = fresh();
    c->Render(out.get(), false);
    EXPECT_TRUE(SameColour(PixelAt(out.get(), 2, 2), kGreen));

    // Until the parent is invalidated its children get the old image.
    auto blue = MakeBitmap(60, 40, pf32bit, kBlue);
    p->GetAppearance()->SetRaised(blue.get());
    out = fresh();
    c->Render(out.get(), false);
    EXPECT_TRUE(SameColour(PixelAt(out.get(), 2, 2), kGreen));
    p->Invalidate();
    EXPECT_TRUE(p->CacheDirty());
    out = fresh();
    // Rendering the child finds the parent's cache dirty and renews it first, which is why the
    // cache is clean again afterwards although the parent was not rendered directly.
    c->Render(out.get(), false);
    EXPECT_TRUE(SameColour(PixelAt(out.get(), 2, 2), kBlue));
    EXPECT_FALSE(p->CacheDirty());

    // Without a skinned parent the borrowed background applies.
    auto* loose = MakeButton(form.get(), 0, 0, 20, 10, kClear);
    loose->SetParentBackground(true);
    auto bg = MakeBitmap(300, 200, pf32bit, kRed);
    loose->SetInputBkgnd(bg.get());
    out = fresh();
    loose->Render(out.get(), false);
    EXPECT_TRUE(SameColour(PixelAt(out.get(), 2, 2), kRed));
}

TEST_F(LmButtonTest, PaintToParentFlattensChildrenAndForceShowsHiddenOnesButNoEdit)
{
    // The button's place of 5,5 is where it lands in the target, hence the 5 added to each point
    // checked below.
    auto* p = MakeButton(form.get(), 5, 5, 60, 40, kGreen);
    auto* hiddenButton = MakeButton(p, 0, 0, 10, 10, kRed);
    hiddenButton->Hide();
    auto* hiddenImage = new LmImage(form.get());
    auto pic = MakeBitmap(10, 10, pf32bit, kBlue);
    hiddenImage->GetPicture()->SetBitmap(pic.get());
    hiddenImage->SetBounds(20, 0, 10, 10);
    hiddenImage->SetParent(p);
    hiddenImage->Hide();
    // An edit stays out when hidden, even with force: its spot at 5,27 shows the button's green in
    // both cases.
    auto* hiddenEdit = new LmEdit(form.get());
    hiddenEdit->SetParent(p);
    hiddenEdit->SetBounds(0, 20, 20, 15);
    hiddenEdit->Hide();
    auto* edit = new LmEdit(form.get());
    edit->SetParent(p);
    edit->SetBounds(30, 20, 25, 15);

    struct Case {
        bool force;
        Bgra atButton, atImage, atHiddenEdit;
    } cases[] = {{false, kGreen, kGreen, kGreen}, {true, kRed, kBlue, kGreen}};
    for (const Case& c : cases) {
        // A clear target shows by an alpha of 0 where nothing was painted.
        auto target = MakeBitmap(100, 100, pf32bit, kClear);
        p->PaintToParent(target.get(), true, c.force);
        EXPECT_TRUE(SameColour(PixelAt(target.get(), 5 + 2, 5 + 2), c.atButton)) << c.force;
        EXPECT_TRUE(SameColour(PixelAt(target.get(), 5 + 22, 5 + 2), c.atImage)) << c.force;
        EXPECT_TRUE(SameColour(PixelAt(target.get(), 5 + 5, 5 + 27), c.atHiddenEdit)) << c.force;
        // The visible edit is there, opaque; nothing outside the button.
        EXPECT_EQ(PixelAt(target.get(), 5 + 40, 5 + 27).a, 255);
        EXPECT_FALSE(SameColour(PixelAt(target.get(), 5 + 40, 5 + 27), kGreen));
        // The button covers 5 to 64 across and 5 to 44 down, so 80,80 and 2,2 lie past its two
        // opposite corners.
        EXPECT_EQ(PixelAt(target.get(), 80, 80).a, 0);
        EXPECT_EQ(PixelAt(target.get(), 2, 2).a, 0);
    }

    // Without children only the button itself.
    auto target = MakeBitmap(100, 100, pf32bit, kClear);
    // Force does not bring children in by itself: with the second argument false even the visible
    // edit at 40,27 is left out.
    p->PaintToParent(target.get(), false, true);
    EXPECT_TRUE(SameColour(PixelAt(target.get(), 5 + 2, 5 + 2), kGreen));
    EXPECT_TRUE(SameColour(PixelAt(target.get(), 5 + 40, 5 + 27), kGreen));

    // A hidden button paints nothing unless forced.
    p->Hide();
    target = MakeBitmap(100, 100, pf32bit, kClear);
    p->PaintToParent(target.get(), true, false);
    EXPECT_EQ(PixelAt(target.get(), 10, 10).a, 0);
}

TEST_F(LmButtonTest, PaintChildrenToShowsTheChildrenFromTheOffset)
{
    auto* p = MakeButton(form.get(), 5, 5, 60, 40, kGreen);
    MakeButton(p, 20, 10, 10, 10, kRed);
    auto target = MakeBitmap(30, 30, pf32bit, kClear);
    // The offset is the point of the button that falls on the target's origin: the child at 20,10
    // lands on 5,5. The button's own place of 5,5 plays no part, and the button itself is not
    // painted, so 1,1 stays clear.
    p->PaintChildrenTo(target.get(), TPoint(15, 5), false);
    EXPECT_TRUE(SameColour(PixelAt(target.get(), 5 + 1, 5 + 1), kRed));
    EXPECT_EQ(PixelAt(target.get(), 1, 1).a, 0);
}

TEST_F(LmButtonTest, HostRendersOverItsBackgroundAndPaintsItsChildrenFromItsOwnPlace)
{
    // The background under the host (at 50,60) differs from the rest.
    auto bg = MakeBitmap(300, 200, pf32bit, Bgra{10, 20, 30, 255});
    for (int y = 60; y < 80; ++y)
        for (int x = 50; x < 90; ++x)
            SetPixel32(bg.get(), x, y, Bgra{1, 2, 3, 255});
    auto* host = new PlainHost(form.get(), 50, 60, 40, 20, RGB(200, 0, 0));
    host->SetInputBkgnd(bg.get());
    host->SetText(L"Caption");
    auto out = MakeBitmap(40, 20, pf32bit, kClear);
    // The widget fills only x 0 to 19, so the point at 30 shows the background. This render also
    // hands the text to the widget as its caption.
    host->Render(out.get(), true);
    EXPECT_TRUE(SameColour(PixelAt(out.get(), 5, 5), kRed));
    EXPECT_TRUE(SameColour(PixelAt(out.get(), 30, 5), Bgra{1, 2, 3, 255}));
    EXPECT_EQ(host->GetWidget()->Caption(), L"Caption");
    HDC dc = GetDC(host->GetHandle());
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(dc, 30, 5), RGB(3, 2, 1));

    // The background is never erased: every paint covers the whole window.
    EXPECT_EQ(SendMessageW(host->GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    EXPECT_EQ(GetPixel(dc, 30, 5), RGB(3, 2, 1));
    ReleaseDC(host->GetHandle(), dc);

    // Into a parent's bitmap whose origin is already moved: the host at its
    // place, a child host at its own place within the host, the origin given
    // back; without children only the host.
    auto* p = new PlainHost(form.get(), 5, 5, 40, 20, RGB(200, 0, 0));
    // The child stands at x 25, in the right half that its parent's widget leaves empty, so its
    // blue can only come from the child. Being 10 wide it fills just its first 5 columns.
    new PlainHost(p, 25, 4, 10, 10, RGB(0, 0, 200));
    for (bool withChildren : {true, false}) {
        auto target = MakeBitmap(100, 100, pf32bit, kClear);
        HDC tdc = target->GetCanvas()->GetHandle();
        // The moved origin adds to each place: the host's pixel 1,1 is expected at 2 + 5 + 1 = 8
        // across and 3 + 5 + 1 = 9 down.
        SetViewportOrgEx(tdc, 2, 3, nullptr);
        p->PaintToParent(target.get(), withChildren, false);
        POINT origin;
        GetViewportOrgEx(tdc, &origin);
        EXPECT_EQ(origin.x, 2);
        EXPECT_EQ(origin.y, 3);
        EXPECT_TRUE(SameColour(PixelAt(target.get(), 2 + 5 + 1, 3 + 5 + 1), kRed));
        // Painting at an offset must not leave the widget moved, or the host's next paint would be
        // shifted.
        EXPECT_EQ(p->GetWidget()->Left(), 0);
        // Three places add up here, the origin, the host and the child, which gives 33,13.
        const Bgra child = PixelAt(target.get(), 2 + 5 + 25 + 1, 3 + 5 + 4 + 1);
        EXPECT_EQ(withChildren, SameColour(child, kBlue)) << withChildren;
    }
}
