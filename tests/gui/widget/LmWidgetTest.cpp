// The widget tree: hit test, children, size negotiation, repaint requests,
// capture and the mouse dispatch, drawing into a real DIB-section bitmap.

#include "LmWidget.h"
#include "WidgetFixtures.h"
#include "image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgettest;
using lm::LmWidget;

namespace {

// Logs its own handlers and answers size questions as told.
class LogWidget : public LmWidget {
public:
    // Without a log the widget stays silent, which suits tests that need just its size answers.
    explicit LogWidget(std::string name, std::vector<std::string>* log = nullptr,
                       uint8_t options = 0x11)
        : m_Name(std::move(name)), m_pLog(log)
    {
        SetOptions(options);
    }
    void MouseMove(TShiftState, int x, int y) override { Add("move", x, y); }
    void MouseDown(TMouseButton b, TShiftState, int x, int y) override
    {
        // Any button other than the left one is logged as the right one.
        Add(b == mbLeft ? "down" : "rdown", x, y);
    }
    void MouseUp(TMouseButton b, TShiftState, int x, int y) override
    {
        Add(b == mbLeft ? "up" : "rup", x, y);
    }
    void MouseEnter() override { Add("enter"); }
    void MouseLeave() override { Add("leave"); }
    void Click() override { Add("click"); }
    bool CanResize(int& w, int& h) override
    {
        // A minimum of 0 means no limit. The height plays no part in the answer.
        if (m_nMinWidth && w < m_nMinWidth)
            return false;
        (void)h;
        return true;
    }
    bool CanAutoSize(int& w, int& h) override
    {
        // The wanted width goes back through the reference; with 0 the proposed size stands.
        if (m_nAutoWidth)
            w = m_nAutoWidth;
        (void)h;
        return true;
    }
    int m_nMinWidth = 0;
    int m_nAutoWidth = 0;

private:
    void Add(const char* what, int x = -1, int y = -1)
    {
        if (!m_pLog)
            return;
        std::string s = m_Name + ":" + what;
        // -1 marks an event without a position, so a real event at x = -1 would be logged by name
        // alone.
        if (x != -1)
            s += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        m_pLog->push_back(s);
    }
    std::string m_Name;
    std::vector<std::string>* m_pLog;
};

LogWidget* AddChildAt(LmWidget* parent, LogWidget* child, int x, int y, int w, int h)
{
    // The bounds are relative to the parent, not to the root or the bitmap.
    child->SetParent(parent);
    child->SetBounds(x, y, w, h);
    return child;
}

} // namespace

TEST(LmWidget, ConstructionValues)
{
    LmWidget w;
    EXPECT_EQ(0x11, w.Options());  // members 0 and woClickOnRelease
    EXPECT_TRUE(w.Visible());
    EXPECT_TRUE(w.Enabled());
    EXPECT_TRUE(w.AutoSize());
    EXPECT_TRUE(w.TransparentHit());
    EXPECT_EQ(40, w.HitAlphaLimit());
    EXPECT_EQ(255, w.AlphaValue());
    EXPECT_EQ(lm::lafPremultiplied, w.AlphaFormat());
    // The child list does not exist until the first child arrives, so callers must check for null
    // before using it.
    EXPECT_EQ(nullptr, w.Children());
    EXPECT_EQ(nullptr, w.Capture());
}

TEST(LmWidget, HitTestIsHalfOpen)
{
    LmWidget w;
    // The widget covers x 10 to 29 and y 5 to 12. The point is given in the same space as Left and
    // Top, not relative to the widget's own corner.
    w.SetBounds(10, 5, 20, 8);
    struct Case { int x, y; bool hit; } cases[] = {
        {10, 5, true}, {29, 12, true}, {30, 5, false}, {9, 5, false}, {10, 13, false}, {10, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hit, w.HitTest(c.x, c.y)) << c.x << "," << c.y;
}

TEST(LmWidget, ChildAtPrefersTheLastAddedAndSkipsHiddenOrDisabled)
{
    LmWidget root;
    root.SetBounds(0, 0, 100, 100);
    // a covers 10 to 49 and b 20 to 59 in both directions. (30,30) therefore lies in both, (15,15)
    // in a alone and (70,70) in neither.
    LogWidget* a = AddChildAt(&root, new LogWidget("a"), 10, 10, 40, 40);
    LogWidget* b = AddChildAt(&root, new LogWidget("b"), 20, 20, 40, 40);
    EXPECT_EQ(b, root.ChildAt(30, 30));
    EXPECT_EQ(a, root.ChildAt(15, 15));
    EXPECT_EQ(nullptr, root.ChildAt(70, 70));
    b->SetVisible(false);
    EXPECT_EQ(a, root.ChildAt(30, 30));
    // b is shown again before it is disabled, so that the last check depends on the disabled state
    // alone.
    b->SetVisible(true);
    b->SetEnabled(false);
    EXPECT_EQ(a, root.ChildAt(30, 30));
}

TEST(LmWidget, TreeEditing)
{
    LmWidget root;
    auto* child = new LmWidget();
    child->SetParent(&root);
    child->SetParent(&root);  // the current parent: no second entry
    ASSERT_NE(nullptr, root.Children());
    EXPECT_EQ(1u, root.Children()->size());

    LmWidget other;
    // Changing the parent takes the child out of the old list. That list stays behind empty rather
    // than going back to null.
    child->SetParent(&other);
    EXPECT_TRUE(root.Children()->empty());
    ASSERT_EQ(1u, other.Children()->size());
    // The child is detached before it is deleted, so that no parent keeps a pointer to it.
    child->SetParent(nullptr);
    delete child;

    // AddChild does not look for duplicates; RemoveChild drops them all.
    LmWidget twice;
    root.AddChild(&twice);
    root.AddChild(&twice);
    EXPECT_EQ(2u, root.Children()->size());
    // The local widget is destroyed before root, so both entries must go first, or root's list
    // would point to a dead object.
    root.RemoveChild(&twice);
    EXPECT_TRUE(root.Children()->empty());
    LmWidget noList;
    noList.RemoveChild(&twice);  // no list: nothing happens
    EXPECT_EQ(nullptr, noList.Children());
}

TEST(LmWidget, SizeNegotiationAndResizeEvent)
{
    LogWidget w("w");
    int resizes = 0;
    // The event fires when the width or height changes; the position does not count.
    w.OnResize = [&](LmWidget* sender) {
        EXPECT_EQ(&w, sender);
        ++resizes;
    };
    w.SetBounds(0, 0, 50, 20);
    EXPECT_EQ(1, resizes);
    w.SetBounds(7, 9, 50, 20);  // a move alone
    EXPECT_EQ(1, resizes);
    EXPECT_EQ(7, w.Left());
    EXPECT_EQ(9, w.Top());
    w.SetBounds(7, 9, 30, 10);
    // Third size change: 50x20, 30x10, then 40x10.
    w.SetWidth(40);
    EXPECT_EQ(3, resizes);
    // The largest width and height seen are kept when the widget shrinks: it is 40x10 now, yet the
    // maxima are still 50 and 20. Each grows on its own, as the height of 25 shows next.
    EXPECT_EQ(50, w.MaxWidth());
    EXPECT_EQ(20, w.MaxHeight());
    w.SetHeight(25);
    EXPECT_EQ(25, w.MaxHeight());

    // Refused sizes change nothing; SetLeft/SetTop bypass the check.
    w.m_nMinWidth = 35;
    // A width of 20 is below the minimum of 35, so the whole call is dropped, the new position
    // included: Left stays 7 rather than 1.
    w.SetBounds(1, 1, 20, 20);
    EXPECT_EQ(7, w.Left());
    EXPECT_EQ(40, w.Width());
    w.SetLeft(-3);
    w.SetTop(4);
    EXPECT_EQ(-3, w.Left());
    EXPECT_EQ(4, w.Top());
    // The fourth event came from the height of 25. The refused size and the two moves added none.
    EXPECT_EQ(4, resizes);

    // An auto size that differs is put to CanResize again and then taken.
    w.m_nMinWidth = 0;
    w.m_nAutoWidth = 60;
    // 45 passes CanResize, then CanAutoSize turns it into 60, and that is the width stored.
    w.SetWidth(45);
    EXPECT_EQ(60, w.Width());
    // With auto size off, the wish for 60 is no longer followed and the 45 stands.
    w.SetAutoSize(false);
    w.SetWidth(45);
    EXPECT_EQ(45, w.Width());
}

TEST(LmWidget, RepaintRequestsReachTheHostThroughTheTree)
{
    CountingHost host;
    LmWidget root;
    // Just the root knows the host, so a request from the child has to climb through its parent.
    root.SetHost(&host);
    auto* child = new LmWidget();
    child->SetParent(&root);

    // The rows run in order, each on the state left by the one before. Caption, visible and
    // enabled compare first, while the alpha value asks for a repaint even when it stays at 255.
    // The child is hidden from the third row on, and its requests still reach the host. Moving,
    // resizing or changing the parent asks for nothing, so a caller that needs a repaint then has
    // to request it.
    struct Step { const char* what; std::function<void()> run; int repaints; } steps[] = {
        {"caption", [&] { child->SetCaption(L"x"); }, 1},
        {"same caption", [&] { child->SetCaption(L"x"); }, 0},
        {"visible", [&] { child->SetVisible(false); }, 1},
        {"same visible", [&] { child->SetVisible(false); }, 0},
        {"enabled", [&] { child->SetEnabled(false); }, 1},
        {"same enabled", [&] { child->SetEnabled(false); }, 0},
        {"alpha", [&] { child->SetAlphaValue(255); }, 1},
        {"same alpha", [&] { child->SetAlphaValue(255); }, 1},
        {"bounds", [&] { child->SetBounds(1, 2, 3, 4); }, 0},
        {"parent", [&] { child->SetParent(nullptr); child->SetParent(&root); }, 0},
    };
    for (const Step& s : steps) {
        host.Reset();
        s.run();
        EXPECT_EQ(s.repaints, host.Count()) << s.what;
    }
    LmWidget lonely;  // neither parent nor host
    // The climb ends without a host, and the call must simply return.
    lonely.Invalidate();
}

TEST(LmWidget, SharedInputPassesEnabledToChildren)
{
    LmWidget plain;
    auto* a = new LmWidget();
    a->SetParent(&plain);
    // Without woShareInput a disabled parent leaves the child's own flag alone.
    plain.SetEnabled(false);
    EXPECT_TRUE(a->Enabled());

    // The shift binds tighter than the bitwise or, so this adds the woShareInput bit to the
    // default 0x11.
    LogWidget shared("s", nullptr, 0x11 | 1u << lm::woShareInput);
    auto* b = new LmWidget();
    b->SetParent(&shared);
    shared.SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
}

// ---- capture and dispatch -----------------------------------------------------

struct Tree {
    // Declared before root, so it is still alive while root is destroyed; the widgets hold a plain
    // pointer to it.
    std::vector<std::string> log;
    LogWidget root{"root", &log};
    LogWidget* a;
    LogWidget* b;
    int clicks = 0;
    Tree()
    {
        // a covers 10 to 29 and b 50 to 69, which leaves points such as (90,90) to the root
        // itself.
        root.SetBounds(0, 0, 100, 100);
        a = AddChildAt(&root, new LogWidget("a", &log), 10, 10, 20, 20);
        b = AddChildAt(&root, new LogWidget("b", &log), 50, 50, 20, 20);
        // The handler captures this, so a Tree must stay where it was built; a copy would still
        // count in the original.
        a->OnClick = [this](LmWidget*) { ++clicks; };
    }
};

TEST(LmWidgetDispatch, CoordinatesAndHoverFollowThePointer)
{
    Tree t;
    // The root is entered before the child. The child gets the point relative to its own corner,
    // 15 - 10 = 5 and 17 - 10 = 7, and the root does not log a move of its own.
    t.root.DoMouseMove({}, 15, 17);
    EXPECT_EQ((std::vector<std::string>{"root:enter", "a:enter", "a:move(5,7)"}), t.log);
    EXPECT_TRUE(t.a->MouseOver());
    t.log.clear();
    // The old child leaves before the new one is entered. The root is not entered again, since the
    // pointer has not left it.
    t.root.DoMouseMove({}, 55, 60);
    EXPECT_EQ((std::vector<std::string>{"a:leave", "b:enter", "b:move(5,10)"}), t.log);
    EXPECT_FALSE(t.a->MouseOver());
    t.log.clear();
    // No child lies under this point, so b is left and the root handles the move itself.
    t.root.DoMouseMove({}, 90, 90);
    EXPECT_EQ((std::vector<std::string>{"b:leave", "root:move(90,90)"}), t.log);
    t.log.clear();
    t.root.DoMouseLeave();
    EXPECT_EQ((std::vector<std::string>{"root:leave"}), t.log);
    EXPECT_FALSE(t.root.MouseOver());

    // Leaving the host while over a child: the child hears of it first.
    t.root.DoMouseMove({}, 15, 17);
    t.log.clear();
    t.root.DoMouseLeave();
    EXPECT_EQ((std::vector<std::string>{"a:leave", "root:leave"}), t.log);
    EXPECT_FALSE(t.a->MouseOver());
}

TEST(LmWidgetDispatch, LeftPressAndReleaseOnAChildClicksIt)
{
    Tree t;
    TShiftState left{ssLeft};
    t.root.DoMouseMove({}, 15, 15);
    // The capture is a chain: the root points to the child, and the child points to itself. Both
    // links have to be cleared together later.
    t.root.DoMouseDown(mbLeft, left, 15, 15);
    EXPECT_EQ(t.a, t.root.Capture());
    EXPECT_EQ(t.a, t.a->Capture());  // the child holds its own capture
    // Dragged off the child with the button held: the capture keeps it.
    t.root.DoMouseMove(left, 80, 80);
    EXPECT_EQ(t.a, t.root.Capture());
    // The release lies outside the child, but the captured widget still receives it and counts it
    // as a click. Its coordinates go past its own size: 80 - 10 = 70.
    t.root.DoMouseUp(mbLeft, {}, 80, 80);
    EXPECT_EQ(1, t.clicks);
    EXPECT_EQ(nullptr, t.root.Capture());
    EXPECT_EQ(nullptr, t.a->Capture());
    EXPECT_EQ("a:up(70,70)", t.log.back());
}

TEST(LmWidgetDispatch, RightPressKeepsTheCaptureUntilAMoveWithoutTheLeftButton)
{
    Tree t;
    t.root.DoMouseDown(mbRight, {}, 15, 15);
    EXPECT_EQ(t.a, t.root.Capture());
    // A right release neither clicks nor ends the capture, so the chain outlives the button.
    t.root.DoMouseUp(mbRight, {}, 15, 15);
    EXPECT_EQ(0, t.clicks);
    EXPECT_EQ(t.a, t.root.Capture());
    EXPECT_EQ(t.a, t.a->Capture());
    t.root.DoMouseMove(TShiftState{ssLeft}, 15, 15);  // left held: kept
    EXPECT_EQ(t.a, t.root.Capture());
    // The first move whose shift state lacks the left button clears both links.
    t.root.DoMouseMove({}, 15, 15);
    EXPECT_EQ(nullptr, t.root.Capture());
    EXPECT_EQ(nullptr, t.a->Capture());
}

TEST(LmWidgetDispatch, PressOnTheWidgetItselfAndLeaveRelease)
{
    Tree t;
    int rootClicks = 0, downs = 0, ups = 0;
    t.root.OnClick = [&](LmWidget*) { ++rootClicks; };
    // The root sits at 0,0, so its events carry the same coordinates that were passed in.
    t.root.OnMouseDown = [&](LmWidget* s, TMouseButton, TShiftState, int x, int y) {
        EXPECT_EQ(&t.root, s);
        EXPECT_EQ(90, x);
        EXPECT_EQ(95, y);
        ++downs;
    };
    t.root.OnMouseUp = [&](LmWidget*, TMouseButton, TShiftState, int, int) { ++ups; };
    t.root.DoMouseMove({}, 90, 95);
    t.root.DoMouseDown(mbLeft, TShiftState{ssLeft}, 90, 95);
    // With no child under the point, the widget captures itself.
    EXPECT_EQ(&t.root, t.root.Capture());
    t.root.DoMouseUp(mbLeft, {}, 90, 95);
    EXPECT_EQ(1, rootClicks);
    EXPECT_EQ(1, downs);
    EXPECT_EQ(1, ups);
    EXPECT_EQ(nullptr, t.root.Capture());

    // A new press starts a second chain, this time to the child, which is then ended without a
    // release.
    t.root.DoMouseDown(mbLeft, TShiftState{ssLeft}, 15, 15);
    ASSERT_EQ(t.a, t.root.Capture());
    t.root.DoMouseLeave();  // leaving releases the chain
    EXPECT_EQ(nullptr, t.root.Capture());
    EXPECT_EQ(nullptr, t.a->Capture());
}

TEST(LmWidgetDispatch, DisabledOrHiddenWidgetsTakeNoInput)
{
    Tree t;
    t.root.SetEnabled(false);
    t.root.DoMouseMove({}, 15, 15);
    t.root.DoMouseDown(mbLeft, {}, 15, 15);
    // The root is enabled again before it is hidden, so each state is shown to block input by
    // itself. The child stays visible and enabled throughout: the root stops the message before
    // passing it on.
    t.root.SetEnabled(true);
    t.root.SetVisible(false);
    t.root.DoMouseUp(mbLeft, {}, 15, 15);
    EXPECT_TRUE(t.log.empty());
    EXPECT_EQ(nullptr, t.root.Capture());
}

TEST(LmWidgetDispatch, ListenerHearsOfPresses)
{
    // Created before the tree, so it outlives the root that holds a pointer to it.
    struct Listener : LmWidget {
        std::vector<LmWidget*> pressed;
        void ChildPressed(LmWidget* w) override { pressed.push_back(w); }
    } listener;
    Tree t;
    t.root.SetListener(&listener);
    t.root.DoMouseDown(mbLeft, {}, 15, 15);
    // The release ends the capture; otherwise the next press would still go to the child.
    t.root.DoMouseUp(mbLeft, {}, 15, 15);
    // A press on the root itself is reported with a null child.
    t.root.DoMouseDown(mbLeft, {}, 90, 90);
    EXPECT_EQ((std::vector<LmWidget*>{t.a, nullptr}), listener.pressed);
}

TEST(LmWidgetDispatch, SharedInputAndClickOnReleaseOptions)
{
    // The child has the default options in both cases; just the root's differ. With shared input
    // the root also gets the press through its own MouseDown, in its own coordinates, and the move
    // through OnMouseMove, although its MouseMove handler logs nothing. The click stays with the
    // child either way and comes before its up entry.
    struct Case {
        uint8_t options;
        std::vector<std::string> log;  // after a move, press and release on the child
        int moveEvents;
        int rootClicks;
    } cases[] = {
        {0x11, {"root:enter", "c:enter", "c:move(5,5)", "c:down(5,5)", "c:click", "c:up(5,5)"}, 0, 0},
        {0x11 | 1u << lm::woShareInput,
         {"root:enter", "c:enter", "c:move(5,5)", "c:down(5,5)", "root:down(15,15)", "c:click",
          "c:up(5,5)"},
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.options));
        std::vector<std::string> log;
        LogWidget root("root", &log, c.options);
        root.SetBounds(0, 0, 50, 50);
        AddChildAt(&root, new LogWidget("c", &log), 10, 10, 20, 20);
        int moveEvents = 0, rootClicks = 0;
        root.OnMouseMove = [&](LmWidget*, TShiftState, int, int) { ++moveEvents; };
        root.OnClick = [&](LmWidget*) { ++rootClicks; };
        root.DoMouseMove({}, 15, 15);
        root.DoMouseDown(mbLeft, TShiftState{ssLeft}, 15, 15);
        root.DoMouseUp(mbLeft, {}, 15, 15);
        EXPECT_EQ(c.log, log);
        EXPECT_EQ(c.moveEvents, moveEvents);
        EXPECT_EQ(c.rootClicks, rootClicks);
    }

    // Without click-on-release a release only ends the capture.
    std::vector<std::string> log;
    // 0x01 lacks the click-on-release bit, so the log shows the press and release but no click.
    LogWidget plain("p", &log, 0x01);
    plain.SetBounds(0, 0, 10, 10);
    plain.DoMouseDown(mbLeft, {}, 1, 1);
    plain.DoMouseUp(mbLeft, {}, 1, 1);
    EXPECT_EQ((std::vector<std::string>{"p:down(1,1)", "p:up(1,1)"}), log);
    EXPECT_EQ(nullptr, plain.Capture());
}

// ---- drawing ------------------------------------------------------------------

namespace {

// The fields run blue, green, red, alpha, so the third value makes red and the first makes blue.
const Bgra kWhite{255, 255, 255, 255};
const Bgra kRed{0, 0, 255, 0};
const Bgra kBlue{255, 0, 0, 0};

// The clip box counts only when hasClip is set. Otherwise it stays all zero, so two snapshots
// without a clip compare as equal.
struct DcSnapshot {
    POINT origin{};
    bool hasClip = false;
    RECT clipBox{};
};

DcSnapshot Snapshot(TBitmap* bmp)
{
    HDC dc = bmp->GetCanvas()->GetHandle();
    DcSnapshot s;
    GetViewportOrgEx(dc, &s.origin);
    // GetClipRgn copies into a region that must already exist. It returns 1 for a clip, 0 for none
    // and -1 on error, hence the test for more than 0.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    s.hasClip = GetClipRgn(dc, rgn) > 0;
    if (s.hasClip)
        GetRgnBox(rgn, &s.clipBox);
    // The region is this function's own copy; deleting it leaves the clip of the device context
    // alone.
    DeleteObject(rgn);
    return s;
}

// A layered widget that writes its pixels straight into the layer.
class LayeredWidget : public LmWidget {
public:
    explicit LayeredWidget(Bgra colour = Bgra{0, 255, 0, 255}) : m_Colour(colour)
    {
        SetOptions(0x11 | 1u << lm::woLayered);
    }
    void Paint(TBitmap* target, const TRect& rect) override
    {
        m_LastRect = rect;
        // The loops start at 0 and not at the rectangle's corner, which relies on a layer's paint
        // rectangle beginning at 0,0.
        for (int y = 0; y < rect.bottom; ++y)
            for (int x = 0; x < rect.right; ++x)
                SetPixel32(target, x, y, m_Colour);
    }
    TRect m_LastRect;
    Bgra m_Colour;
};

} // namespace

TEST(LmWidgetDraw, ChildrenAreClippedToTheirParentAndDrawnInOrder)
{
    auto target = MakeBitmap(60, 60, pf32bit, kWhite);
    FillWidget root(clRed);
    // On the bitmap the root covers 10 to 39, the first child 15 to 24, and the second 20 to 59
    // across and 20 to 29 down before it is cut.
    root.SetBounds(10, 10, 30, 30);
    auto* under = new FillWidget(clBlue);
    under->SetParent(&root);
    under->SetBounds(5, 5, 10, 10);
    auto* over = new FillWidget(clLime);  // reaches past the parent's right edge
    over->SetParent(&root);
    over->SetBounds(10, 10, 40, 10);
    int painted = 0;
    root.OnPaint = [&](LmWidget*) { ++painted; };

    root.Draw(target.get());

    EXPECT_EQ(1, painted);
    // Paint gets the widget's own rectangle starting at 0,0, not its place on the bitmap.
    EXPECT_EQ(TRect(0, 0, 30, 30), root.m_LastRect);
    EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 9, 9)));
    EXPECT_TRUE(SameColour(kRed, PixelAt(target.get(), 10, 10)));
    EXPECT_TRUE(SameColour(kRed, PixelAt(target.get(), 39, 39)));
    EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 40, 40)));
    // (16,16) lies in the first child alone, while (22,22) below lies in both.
    EXPECT_TRUE(SameColour(kBlue, PixelAt(target.get(), 16, 16)));
    // The later child lies on top of the earlier one...
    EXPECT_TRUE(SameColour(Bgra{0, 255, 0, 0}, PixelAt(target.get(), 22, 22)));
    // Column 39 is the last one inside the root, so the second child must still show here; 40 is
    // the first one cut off.
    EXPECT_TRUE(SameColour(Bgra{0, 255, 0, 0}, PixelAt(target.get(), 39, 25)));
    // ...and is cut at the parent's edge.
    EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 40, 25)));
    EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 55, 25)));
}

TEST(LmWidgetDraw, InvisibleWidgetDrawsNothing)
{
    auto target = MakeBitmap(20, 20, pf32bit, kWhite);
    FillWidget w(clRed);
    w.SetBounds(0, 0, 20, 20);
    // Hiding the widget has to stop both its Paint method and the OnPaint event.
    w.SetVisible(false);
    int painted = 0;
    w.OnPaint = [&](LmWidget*) { ++painted; };
    w.Draw(target.get());
    EXPECT_EQ(0, painted);
    EXPECT_EQ(0, w.m_nPaints);
    EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 5, 5)));
}

TEST(LmWidgetDraw, ViewportOriginAndClipComeBackOnBothPaths)
{
    // A prior clip around the widget, or one that cuts through it (device
    // x below 25): the layer replaces it, direct drawing stays inside it.
    enum { kNoClip, kEnclosing, kCutting };
    for (bool layered : {false, true}) {
        for (int priorClip : {kNoClip, kEnclosing, kCutting}) {
            SCOPED_TRACE(std::string(layered ? "layered" : "direct") + ", clip " +
                         std::to_string(priorClip));
            auto target = MakeBitmap(80, 80, pf32bit, kWhite);
            HDC dc = target->GetCanvas()->GetHandle();
            // The origin is not zero, so that drawing has to add to it rather than overwrite it:
            // the widget at 10,10 lands at 13,14 and ends before 33,34.
            SetViewportOrgEx(dc, 3, 4, nullptr);
            if (priorClip != kNoClip) {
                // Clip regions are in device units, so the origin set above does not shift them.
                HRGN clip = priorClip == kEnclosing ? CreateRectRgn(0, 0, 70, 60)
                                                    : CreateRectRgn(0, 0, 25, 60);
                // SelectClipRgn works on a copy of the region, so the handle can be deleted at
                // once.
                SelectClipRgn(dc, clip);
                DeleteObject(clip);
            }
            // Taken after the origin and clip are set and before drawing, this is the state that
            // Draw has to restore.
            const DcSnapshot before = Snapshot(target.get());

            std::unique_ptr<LmWidget> w;
            if (layered)
                w.reset(new LayeredWidget());
            else
                w.reset(new FillWidget(clRed));
            w->SetBounds(10, 10, 20, 20);
            // GDI leaves alpha 0 behind, so a layer's child writes its pixels.
            LmWidget* child = layered ? static_cast<LmWidget*>(new LayeredWidget(Bgra{255, 0, 0, 255}))
                                      : new FillWidget(clBlue);
            child->SetParent(w.get());
            // The child lands at 13 + 2 = 15 and 14 + 2 = 16.
            child->SetBounds(2, 2, 5, 5);
            w->Draw(target.get());

            const DcSnapshot after = Snapshot(target.get());
            EXPECT_EQ(before.origin.x, after.origin.x);
            EXPECT_EQ(before.origin.y, after.origin.y);
            EXPECT_EQ(before.hasClip, after.hasClip);
            EXPECT_TRUE(EqualRect(&before.clipBox, &after.clipBox));
            // The widget landed at its rectangle moved by the prior origin.
            EXPECT_FALSE(SameColour(kWhite, PixelAt(target.get(), 13, 14)));
            EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 12, 13)));
            EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 33, 34)));
            EXPECT_TRUE(SameColour(kBlue, PixelAt(target.get(), 15, 16)));
            // (30,20) is inside the widget but right of the cutting clip's edge at 25. Direct
            // drawing leaves it white there, while the layer still covers it.
            const bool cut = priorClip == kCutting && !layered;
            EXPECT_EQ(cut, SameColour(kWhite, PixelAt(target.get(), 30, 20)));
        }
    }
}

TEST(LmWidgetDraw, LayeredWidgetPaintsIntoALayerOfItsLargestSize)
{
    auto target = MakeBitmap(40, 40, pf32bit, kWhite);
    LayeredWidget w;
    // The first size sets the maximum to 30x30, and the second shrinks the widget without
    // shrinking the layer. A Paint override of a layered widget therefore has to expect a
    // rectangle larger than the widget.
    w.SetBounds(0, 0, 30, 30);
    w.SetBounds(5, 5, 10, 10);
    w.Draw(target.get());
    EXPECT_EQ(TRect(0, 0, 30, 30), w.m_LastRect);
    // Only the widget's own rectangle reaches the target.
    EXPECT_TRUE(SameColour(Bgra{0, 255, 0, 0}, PixelAt(target.get(), 5, 5)));
    // The widget covers 5 to 14, so 14 is its last pixel and 15 must stay white.
    EXPECT_TRUE(SameColour(Bgra{0, 255, 0, 0}, PixelAt(target.get(), 14, 14)));
    EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 15, 15)));
    EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 4, 4)));
}

TEST(LmWidgetDraw, DrawGraphicByTargetFormatAndAlphaFormat)
{
    struct Case {
        TPixelFormat target;
        lm::LmAlphaFormat format;
        // Drawing may convert the target: a pfDevice bitmap ends up as pf24bit, while the 32-bit
        // and 24-bit ones keep their format.
        TPixelFormat after;
        // Compared for lafIgnored and for the rows with alpha value 0; the blended rows are
        // checked against fixed numbers at the end. lafIgnored copies the premultiplied 128
        // without blending, so no white shows through.
        Bgra expected;  // half-transparent red over white
        uint8_t alphaValue = 255;
    } cases[] = {
        // Straight source premultiplied on the way: 255*128/255 = 128 over white.
        {pf32bit, lm::lafDefined, pf32bit, {127, 127, 255, 0}},
        {pf32bit, lm::lafIgnored, pf32bit, {0, 0, 128, 0}},
        {pf24bit, lm::lafPremultiplied, pf24bit, {127, 127, 255, 0}},
        {pfDevice, lm::lafDefined, pf24bit, {127, 127, 255, 0}},
        // The widget's AlphaValue reaches every blend: at 0 nothing shows.
        {pf32bit, lm::lafDefined, pf32bit, kWhite, 0},
        {pf32bit, lm::lafPremultiplied, pf32bit, kWhite, 0},
        {pf24bit, lm::lafPremultiplied, pf24bit, kWhite, 0},
        {pf24bit, lm::lafDefined, pf24bit, kWhite, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alphaValue) * 100 + int(c.format) * 10 + int(c.target));
        auto target = MakeBitmap(10, 10, c.target, kWhite);
        // Premultiplied sources carry 128 red at alpha 128; straight ones 255.
        const uint8_t red = c.format == lm::lafPremultiplied ? 128 : 255;
        // Both kinds of source stand for the same half-transparent red, so the blended rows can
        // share one expected result.
        auto source = MakeBitmap(4, 4, pf32bit, Bgra{0, 0, red, 128});
        LmWidget w;
        w.SetAlphaFormat(c.format);
        w.SetAlphaValue(c.alphaValue);
        for (int i = 0; i < 2; ++i)  // a second paint must not darken the source
            w.DrawGraphic(target.get(), TPoint(2, 3), source.get());
        EXPECT_EQ(c.after, target->GetPixelFormat());
        // Premultiplying has to happen on a copy. Done in the source itself, it would turn 255
        // into 128 on the first paint and into 64 on the second.
        EXPECT_EQ(red, PixelAt(source.get(), 0, 0).r);
        // The source is 4 pixels wide and placed at x = 2, so it covers columns 2 to 5; columns 1
        // and 6 must stay white.
        EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 1, 3)));
        EXPECT_TRUE(SameColour(kWhite, PixelAt(target.get(), 6, 3)));
        const Bgra p = PixelAt(target.get(), 2, 3);
        // The second blend lands on the first: compare the one-blend value
        // only for the copy; blends are checked to be red-dominant and stable.
        if (c.format == lm::lafIgnored || c.alphaValue == 0) {
            EXPECT_TRUE(SameColour(c.expected, p));
        } else {
            EXPECT_EQ(255, p.r);
            // Each blend keeps 127/255 of what lies below: 255 becomes 127, then 63. Red stays at
            // 128 + 127 = 255. The tolerance of 2 allows for rounding in the blends.
            EXPECT_NEAR(63, p.g, 2);
            EXPECT_NEAR(63, p.b, 2);
        }
    }
}
