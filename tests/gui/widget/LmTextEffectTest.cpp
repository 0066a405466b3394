// Text margins, glow looks and the per-state text effect of buttons: change
// notifications, states created on first read, copies, and the painter.

#include "LmTextEffect.h"
#include "LmTextMargins.h"
#include "WidgetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace widgettest;
using lm::LmButtonOuterGlowTextEffect;
using lm::LmTextMargins;
using lm::LmTextRadiationEffect;

// Each setter reports without comparing the old and new value, so five writes, one of them a
// repeat, give five reports. A listener has to cope with a report that changes nothing.
TEST(LmTextMargins, EveryWriteAndEveryCopyReportsOnce)
{
    LmTextMargins m;
    std::vector<TObject*> senders;
    m.OnChange = [&](TObject* s) { senders.push_back(s); };
    m.SetLeft(4);
    m.SetLeft(4);  // the same value reports again
    m.SetTop(2);
    m.SetRight(6);
    m.SetBottom(-8);  // stored unchanged, no range check
    EXPECT_EQ(5u, senders.size());
    EXPECT_EQ(&m, senders.front());

    // Assign takes all four margins but reports once at the end, unlike four separate setter
    // calls, which would report four times.
    LmTextMargins copy;
    int copies = 0;
    copy.OnChange = [&](TObject* s) {
        EXPECT_EQ(&copy, s);
        ++copies;
    };
    copy.Assign(&m);
    EXPECT_EQ(1, copies);
    EXPECT_EQ(4, copy.Left());
    EXPECT_EQ(2, copy.Top());
    EXPECT_EQ(6, copy.Right());
    EXPECT_EQ(-8, copy.Bottom());

    // A source of another class and a null source both end in EConvertError, so callers must pass
    // real margins.
    LmTextRadiationEffect other;
    EXPECT_THROW(copy.Assign(&other), EConvertError);
    EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

TEST(LmTextRadiationEffect, DefaultsAliasesAndChangeReports)
{
    int changes = 0;
    // The handler goes in through the constructor, so a report made while the defaults are set
    // would be counted too. The zero check below rules that out.
    LmTextRadiationEffect e([&](TObject*) { ++changes; });
    EXPECT_EQ(255, e.Opacity());
    EXPECT_EQ(0u, e.Radius());
    EXPECT_EQ(0, e.Spread());
    EXPECT_EQ(0xBFFFFF, e.Color());
    EXPECT_EQ(0, e.OffsetX());
    EXPECT_EQ(0, changes);

    // The rows run in order and build on each other: the second is silent because the first has
    // stored 3. Unlike the margins, these setters compare first. Radiation x is another name for
    // offset x, so writing 3 there changes nothing either. The last row changes the font object
    // directly, and the effect still passes the change on.
    struct Write { const char* what; std::function<void()> run; int reports; } writes[] = {
        {"offset x", [&] { e.SetOffsetX(3); }, 1},
        {"same offset x", [&] { e.SetOffsetX(3); }, 0},
        {"radiation x, same value", [&] { e.SetRadiationX(3); }, 0},
        {"radiation y", [&] { e.SetRadiationY(-1); }, 1},
        {"opacity", [&] { e.SetOpacity(200); }, 1},
        {"same opacity", [&] { e.SetOpacity(200); }, 0},
        {"radius", [&] { e.SetRadius(4); }, 1},
        {"spread", [&] { e.SetSpread(9); }, 1},
        {"colour", [&] { e.SetColor(0x00FF00); }, 1},
        {"font colour in place", [&] { e.Font()->SetColor(clRed); }, 1},
    };
    for (const Write& w : writes) {
        // The count starts again for each row, so a row is charged with its own reports alone.
        changes = 0;
        w.run();
        EXPECT_EQ(w.reports, changes) << w.what;
    }
    // Values written under one name are read under the other, and the painter's own field follows
    // as well: SetRadiationY(-1) shows up as OffsetY in both places.
    EXPECT_EQ(3, e.RadiationX());
    EXPECT_EQ(-1, e.OffsetY());
    EXPECT_EQ(-1, e.GlowPainter()->OffsetY);

    // A font write copies the font and reports at least once; the effect keeps
    // its own object.
    TFont f;
    f.SetColor(clBlue);
    // The pointer is taken before the write, to show that it stays valid: SetFont fills the
    // existing font rather than replacing it.
    TFont* own = e.Font();
    changes = 0;
    e.SetFont(&f);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(own, e.Font());
    EXPECT_EQ(clBlue, e.Font()->GetColor());
}

TEST(LmTextRadiationEffect, CopyTakesEveryValueWithOneReport)
{
    // The opacity, radius, spread, colour and offsets all differ from the defaults, so a value
    // that Assign forgot would show up below.
    LmTextRadiationEffect from;
    from.SetOpacity(10);
    from.SetRadius(3);
    from.SetSpread(20);
    from.SetColor(0x123456);
    from.SetOffsetX(-2);
    from.SetOffsetY(5);
    from.Font()->SetColor(clRed);
    int changes = 0;
    LmTextRadiationEffect to([&](TObject*) { ++changes; });
    to.Assign(&from);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(10, to.Opacity());
    EXPECT_EQ(3u, to.Radius());
    EXPECT_EQ(20, to.Spread());
    EXPECT_EQ(0x123456, to.Color());
    EXPECT_EQ(-2, to.OffsetX());
    EXPECT_EQ(5, to.OffsetY());
    EXPECT_EQ(clRed, to.Font()->GetColor());
    // The painter is not part of the copy; each effect keeps its own.
    EXPECT_NE(from.GetPainter(), to.GetPainter());
}

TEST(LmButtonOuterGlowTextEffect, StatesAreCreatedOnFirstReadFromRaised)
{
    LmButtonOuterGlowTextEffect t;
    // Raised is filled before another state is read, because a new state takes its values from
    // Raised at that moment.
    LmTextRadiationEffect* raised = t.Raised();
    raised->SetRadius(4);
    raised->SetColor(0x00FF00);
    raised->SetOffsetX(7);
    raised->Font()->SetColor(clMaroon);
    raised->Font()->SetHeight(-17);
    // HasEffect asks without creating, so the loop must run before the first getter call.
    for (int s = 1; s < 6; ++s)
        EXPECT_FALSE(t.HasEffect(s)) << s;

    // Sunken takes just the font from Raised. The radius and colour stay at the defaults, and the
    // offset is a fixed 2,2 instead of the 7 set above.
    LmTextRadiationEffect* sunken = t.Sunken();
    EXPECT_EQ(0u, sunken->Radius());
    EXPECT_EQ(0xBFFFFF, sunken->Color());
    EXPECT_EQ(255, sunken->Opacity());
    EXPECT_EQ(2, sunken->OffsetX());
    EXPECT_EQ(2, sunken->OffsetY());
    EXPECT_EQ(clMaroon, sunken->Font()->GetColor());
    EXPECT_EQ(-17, sunken->Font()->GetHeight());
    EXPECT_EQ(sunken, t.Sunken());  // created once

    // Hovered copies the glow, the offset and the font.
    LmTextRadiationEffect* hovered = t.Hovered();
    EXPECT_EQ(4u, hovered->Radius());
    EXPECT_EQ(0x00FF00, hovered->Color());
    EXPECT_EQ(7, hovered->OffsetX());
    EXPECT_EQ(clMaroon, hovered->Font()->GetColor());

    // Disabled copies the glow and the font height, but a fixed font colour replaces the maroon of
    // Raised.
    LmTextRadiationEffect* disabled = t.Disabled();
    EXPECT_EQ(4u, disabled->Radius());
    EXPECT_EQ(static_cast<TColor>(0xFF000011), disabled->Font()->GetColor());
    EXPECT_EQ(-17, disabled->Font()->GetHeight());

    // Later changes of Raised do not reach states that exist.
    raised->SetRadius(9);
    // Hovered was created while the radius was 4 and keeps it. Active is first read here, after
    // the change, and so starts with 9.
    EXPECT_EQ(4u, t.Hovered()->Radius());
    EXPECT_EQ(9u, t.Active()->Radius());
}

TEST(LmButtonOuterGlowTextEffect, PainterAndEffectByStateIndex)
{
    LmButtonOuterGlowTextEffect t;
    lm::TTextPainter* raised = t.Raised()->GetPainter();
    // Index 0 is Raised, and an index outside 0 to 5 falls back to it instead of failing.
    for (int state : {0, 6, -1, 100})
        EXPECT_EQ(raised, t.GetPainter(state)) << state;
    EXPECT_FALSE(t.HasEffect(4));
    // Asking for a painter by index creates the state just as the named getter does, so
    // HasEffect(4) turns from false to true.
    lm::TTextPainter* focused = t.GetPainter(4);
    EXPECT_TRUE(t.HasEffect(4));
    EXPECT_EQ(t.Focused()->GetPainter(), focused);
    // The index order is a contract with callers: 1 sunken, 2 hovered, 3 disabled, 4 focused, 5
    // active.
    EXPECT_EQ(t.Sunken(), t.GetEffect(1));
    EXPECT_EQ(t.Hovered(), t.GetEffect(2));
    EXPECT_EQ(t.Disabled(), t.GetEffect(3));
    EXPECT_EQ(t.Active(), t.GetEffect(5));
    t.GetPainter(1)->Release();  // belongs to the effect: nothing happens
    EXPECT_EQ(t.Sunken()->GetPainter(), t.GetPainter(1));
}

TEST(LmButtonOuterGlowTextEffect, ChangesAreReportedWithTheTextEffectAsSender)
{
    LmButtonOuterGlowTextEffect t;
    std::vector<TObject*> senders;
    t.OnChange = [&](TObject* s) { senders.push_back(s); };
    t.Sunken();  // creating a state changes it
    EXPECT_FALSE(senders.empty());
    senders.clear();
    // The change climbs from the font to the state's effect and on to the text effect. The
    // listener gets one report, with the outermost object as sender.
    t.Sunken()->Font()->SetColor(clGreen);
    ASSERT_EQ(1u, senders.size());
    EXPECT_EQ(&t, senders[0]);
}

TEST(LmButtonOuterGlowTextEffect, CopiesAndStateWrites)
{
    LmButtonOuterGlowTextEffect a, b;
    a.Raised()->SetRadius(5);
    b.Assign(&a);
    // Assign walks all six states, which creates the missing ones in the source as well as in the
    // target. The radii are compared state by state because they differ: Raised holds 5, while
    // Sunken starts at 0.
    for (int s = 0; s < 6; ++s) {
        EXPECT_TRUE(a.HasEffect(s)) << s;
        EXPECT_TRUE(b.HasEffect(s)) << s;
        EXPECT_EQ(a.GetEffect(s)->Radius(), b.GetEffect(s)->Radius()) << s;
    }

    LmTextRadiationEffect given;
    given.SetOpacity(77);
    LmButtonOuterGlowTextEffect c;
    // The setter copies the values into the state's own effect, so the caller keeps its object and
    // the later 78 does not get through.
    c.SetFocused(&given);
    EXPECT_EQ(77, c.Focused()->Opacity());
    EXPECT_NE(&given, c.Focused());
    given.SetOpacity(78);
    EXPECT_EQ(77, c.Focused()->Opacity());
    c.SetRaised(&given);
    EXPECT_EQ(78, c.Raised()->Opacity());
    c.SetSunken(c.Sunken());  // its own object: nothing to copy
    EXPECT_THROW(c.SetHovered(nullptr), EConvertError);
}

// ---- the painter --------------------------------------------------------------

namespace {

// Bounds of the pixels that differ from the background colour.
TRect InkBounds(TBitmap* bmp, Bgra background)
{
    // The box starts inside out, so the first differing pixel sets all four sides. Without ink,
    // left stays at the bitmap width and right at 0, which callers detect as left >= right.
    TRect r(bmp->GetWidth(), bmp->GetHeight(), 0, 0);
    for (int y = 0; y < bmp->GetHeight(); ++y)
        for (int x = 0; x < bmp->GetWidth(); ++x)
            if (!SameColour(background, PixelAt(bmp, x, y))) {
                r.left = std::min<int>(r.left, x);
                r.top = std::min<int>(r.top, y);
                // Right and bottom are exclusive: a single pixel at x = 12 gives 12 to 13.
                r.right = std::max<int>(r.right, x + 1);
                r.bottom = std::max<int>(r.bottom, y + 1);
            }
    return r;
}

} // namespace

TEST(LmOuterGlowTextEffectPainter, OffsetMovesTheTextButKeepsItInsideTheRectangle)
{
    const Bgra black{0, 0, 0, 255};
    LmTextRadiationEffect e;
    e.Font()->SetColor(clWhite);
    e.Font()->SetHeight(-16);
    const TRect rect(10, 10, 70, 40);
    const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE;

    auto plain = MakeBitmap(80, 50, pf32bit, black);
    e.GetPainter()->DrawText(plain.get(), L"Hi", &rect, format, 0, true);
    // Without an offset the painter gives the target its font.
    EXPECT_EQ(clWhite, plain->GetCanvas()->GetFont()->GetColor());
    EXPECT_EQ(-16, plain->GetCanvas()->GetFont()->GetHeight());
    const TRect ink = InkBounds(plain.get(), black);
    ASSERT_LT(ink.left, ink.right) << "no text drawn";

    // A non-zero offset takes the other drawing path, which must leave the target's font as it
    // was. The red set below is the marker for that.
    e.SetOffsetX(1);
    e.SetOffsetY(1);
    auto moved = MakeBitmap(80, 50, pf32bit, black);
    moved->GetCanvas()->GetFont()->SetColor(clRed);
    e.GetPainter()->DrawText(moved.get(), L"Hi", &rect, format, 0, true);
    const TRect inkMoved = InkBounds(moved.get(), black);
    EXPECT_EQ(ink.left + 1, inkMoved.left);
    EXPECT_EQ(ink.top + 1, inkMoved.top);
    EXPECT_EQ(clRed, moved->GetCanvas()->GetFont()->GetColor());  // left alone

    // Text pushed against the rectangle's edge is cut there.
    auto edge = MakeBitmap(80, 50, pf32bit, black);
    // The y offset is still 1. With x = 5 the text starts at 10 + 5 = 15 and has to end at the
    // rectangle's right side, 30.
    e.SetOffsetX(5);
    const TRect narrow(10, 10, 30, 40);
    e.GetPainter()->DrawText(edge.get(), L"WWWW", &narrow, format, 0, true);
    const TRect inkEdge = InkBounds(edge.get(), black);
    EXPECT_GE(inkEdge.left, 15);
    // An empty bitmap would give left 80 and right 0 and pass the other two checks; this one
    // rejects it.
    EXPECT_GT(inkEdge.right, 15);
    EXPECT_LE(inkEdge.right, narrow.right);
}

TEST(LmOuterGlowTextEffectPainter, MeasuresWithTheEffectsFont)
{
    LmTextRadiationEffect small, large;
    small.Font()->SetHeight(-10);
    large.Font()->SetHeight(-30);
    auto bmp = MakeBitmap(10, 10, pf32bit, Bgra{0, 0, 0, 255});
    TRect a(0, 0, 0, 0), b(0, 0, 0, 0);
    // Both calls use the same canvas, so the second has to replace the font left by the first, or
    // the two sizes would be equal. The wide and the narrow text overload each get one call.
    small.GetPainter()->CalcRect(bmp->GetCanvas(), L"Text", &a, DT_SINGLELINE);
    large.GetPainter()->CalcRect(bmp->GetCanvas(), "Text", &b, DT_SINGLELINE);
    EXPECT_GT(a.Height(), 0);
    EXPECT_GT(b.Height(), a.Height());
    EXPECT_GT(b.Width(), a.Width());
    // Measuring leaves the effect's font selected in the canvas.
    EXPECT_EQ(-30, bmp->GetCanvas()->GetFont()->GetHeight());
}
