// Editing a widget tree while it holds the mouse, and a child listed twice:
// no input may reach a widget that has left the tree, and no widget is
// deleted twice.

#include "LmWidget.h"

#include "ChildCase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lm::LmWidget;

namespace {

// Counts the moves it receives and its own destruction.
class Probe : public LmWidget {
public:
    explicit Probe(int* destroyed = nullptr) : m_pDestroyed(destroyed) {}
    ~Probe() override
    {
        if (m_pDestroyed)
            ++*m_pDestroyed;
    }
    void MouseMove(TShiftState, int, int) override { ++moves; }
    int moves = 0;

private:
    int* m_pDestroyed;
};

struct PressedChild {
    PressedChild()
    {
        root.SetBounds(0, 0, 100, 100);
        child->SetParent(&root);
        child->SetBounds(10, 10, 20, 20);
        root.DoMouseDown(mbLeft, TShiftState{ssLeft}, 15, 15);
    }
    ~PressedChild()
    {
        if (child->Parent() != &root)
            delete child;
    }
    LmWidget root;
    Probe* child = new Probe;
};

} // namespace

TEST(WidgetTreeEdit, ChildLeavingTheTreeTakesItsCaptureAlong)
{
    // Each way out of the tree, while the child holds the mouse after a press.
    const std::vector<std::pair<const char*, void (*)(PressedChild&)>> ways = {
        {"SetParent(null)", [](PressedChild& t) { t.child->SetParent(nullptr); }},
        {"RemoveChild", [](PressedChild& t) {
             t.root.RemoveChild(t.child);
             t.child->SetParent(nullptr);
         }},
    };
    for (const auto& way : ways) {
        PressedChild t;
        ASSERT_EQ(t.child, t.root.Capture()) << way.first;
        way.second(t);
        EXPECT_EQ(nullptr, t.root.Capture()) << way.first;
        EXPECT_EQ(nullptr, t.child->Capture()) << way.first;
        // A drag goes on with the button held: the move stays with the root.
        t.root.DoMouseMove(TShiftState{ssLeft}, 15, 15);
        EXPECT_EQ(0, t.child->moves) << way.first;
    }
}

TEST(WidgetTreeEdit, RemovingAnotherChildKeepsTheCapture)
{
    PressedChild t;
    Probe* other = new Probe;
    other->SetParent(&t.root);
    other->SetParent(nullptr);
    delete other;
    EXPECT_EQ(t.child, t.root.Capture());
    t.root.DoMouseMove(TShiftState{ssLeft}, 15, 15);
    EXPECT_EQ(1, t.child->moves);
}

TEST(WidgetTreeEdit, SubtreeLeavingReleasesTheWholeChain)
{
    LmWidget root;
    root.SetBounds(0, 0, 100, 100);
    LmWidget* mid = new LmWidget;
    mid->SetParent(&root);
    mid->SetBounds(10, 10, 50, 50);
    Probe* leaf = new Probe;
    leaf->SetParent(mid);
    leaf->SetBounds(5, 5, 10, 10);
    root.DoMouseDown(mbLeft, TShiftState{ssLeft}, 17, 17);
    ASSERT_EQ(mid, root.Capture());
    ASSERT_EQ(leaf, mid->Capture());

    mid->SetParent(nullptr);
    EXPECT_EQ(nullptr, root.Capture());
    EXPECT_EQ(nullptr, mid->Capture());
    EXPECT_EQ(nullptr, leaf->Capture());
    delete mid;
}

// Exit code: how many times the child listed twice was destroyed.
NV_CHILD_CASE(widget_child_listed_twice)
{
    int destroyed = 0;
    LmWidget* parent = new LmWidget;
    Probe* child = new Probe(&destroyed);
    parent->AddChild(child);
    parent->AddChild(new Probe);
    parent->AddChild(child);
    delete parent;
    return destroyed;
}

TEST(WidgetTreeEdit, ChildListedTwiceIsDeletedOnce)
{
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("widget_child_listed_twice");
    EXPECT_EQ(1u, run.exitCode) << std::hex << run.exitCode;
}
