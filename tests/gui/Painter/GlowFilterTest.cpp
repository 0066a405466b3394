/*
 * Pins the glow arithmetic to exact numbers, from the weights of a filter window to the alpha
 * bytes written into a bitmap. OuterGlowFilterFactory builds a square window from radius, spread
 * and intensity; ComputeGlowMap runs it over the luminance of a layer and gives an IntMap indexed
 * by row and then column; WriteAlpha and WritePremultipliedAlpha carry such a map into a pf32bit
 * bitmap. One factory often serves several calls in a test, so its cached window has to follow
 * each change of settings. Failing assertions end the process and are therefore provoked in child
 * processes.
 */
#include "TextPainter.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lm;

namespace {

// Copies the window of 2r + 1 rows and columns, so the numbers stay usable after the factory
// rebuilds its filter. The caller must pass the radius the filter was built for, as the window's
// size isn't checked here. A filter of another type gives an empty result.
std::vector<std::vector<int>> KernelOf(Filter* f, int r)
{
    auto* nw = dynamic_cast<NeighborWeightedFilter*>(f);
    EXPECT_NE(nullptr, nw);
    std::vector<std::vector<int>> rows;
    if (!nw)
        return rows;
    // Weights count in 256ths: 256 passes a value unchanged and 128 halves it.
    EXPECT_EQ(256, nw->Divisor());
    for (int i = 0; i < 2 * r + 1; ++i)
        rows.emplace_back(nw->Kernel()[i], nw->Kernel()[i] + 2 * r + 1);
    return rows;
}

// A black pf32bit layer with white pixels at the given places.
std::unique_ptr<TBitmap> Layer(int w, int h, std::vector<std::pair<int, int>> white)
{
    std::unique_ptr<TBitmap> b(CreateClearBitmap(w, h));
    for (auto xy : white) {
        auto* p = static_cast<unsigned char*>(b->ScanLine(xy.second)) + xy.first * 4;
        p[0] = p[1] = p[2] = 255;
    }
    return b;
}

// Frees a map together with its row count, which FreeMap needs. It must not be copied, since both
// copies would free the same rows.
struct MapHolder {
    IntMap map;
    int rows;
    ~MapHolder() { FreeMap(map, rows); }
};

} // namespace

TEST(GlowKernel, WeightsForRadiusTwo)
{
    OuterGlowFilterFactory factory;
    Filter* f = factory.GetFilter(2, 2);
    // Weights fall with distance from the centre: 216 one step away, 183 on the diagonal, 131 two
    // steps away and 67 in the corner.
    const std::vector<std::vector<int>> expected = {
        {67, 111, 131, 111, 67},
        {111, 183, 216, 183, 111},
        {131, 216, 256, 216, 131},
        {111, 183, 216, 183, 111},
        {67, 111, 131, 111, 67},
    };
    EXPECT_EQ(expected, KernelOf(f, 2));
    factory.ReleaseFilter(f);

    factory.SetSpread(1.0f);
    f = factory.GetFilter(2, 2);
    const std::vector<std::vector<int>> flat = {
        {181, 248, 256, 248, 181},
        {248, 256, 256, 256, 248},
        {256, 256, 256, 256, 256},
        {248, 256, 256, 256, 248},
        {181, 248, 256, 248, 181},
    };
    EXPECT_EQ(flat, KernelOf(f, 2));
    factory.ReleaseFilter(f);

    // Opacity 128 as the painters pass it scales every weight.
    factory.SetSpread(0.0f);
    factory.SetIntensity(static_cast<float>(128 * (1.0L / 255)));
    // 256 x 128 / 255 is about 128.5 and 216 x 128 / 255 about 108.4; both are cut, not rounded,
    // to 128 and 108.
    auto half = KernelOf(factory.GetFilter(2, 2), 2);
    EXPECT_EQ(128, half[2][2]);
    EXPECT_EQ(108, half[2][3]);
    EXPECT_EQ(108, half[1][2]);

    factory.SetIntensity(1.0f);
    EXPECT_EQ(std::vector<std::vector<int>>{{256}}, KernelOf(factory.GetFilter(0, 0), 0));
}

TEST(GlowKernel, CacheIsKeptUntilSpreadIntensityOrRadiusChange)
{
    OuterGlowFilterFactory factory;
    Filter* a = factory.GetFilter(2, 2);
    factory.ReleaseFilter(a);
    factory.SetSpread(0.0f);     // same value: kept
    factory.SetIntensity(1.0f);  // same value: kept
    EXPECT_EQ(a, factory.GetFilter(2, 2));
    EXPECT_EQ(67, KernelOf(a, 2)[0][0]) << "the cached filter survives its release";

    factory.SetSpread(1.0f);
    EXPECT_EQ(181, KernelOf(factory.GetFilter(2, 2), 2)[0][0]);
    factory.SetIntensity(0.5f);
    EXPECT_EQ(128, KernelOf(factory.GetFilter(2, 2), 2)[2][2]);
    auto three = KernelOf(factory.GetFilter(3, 3), 3);  // another radius rebuilds
    ASSERT_EQ(7u, three.size());
    EXPECT_EQ(128, three[3][3]);
}

TEST(GlowMap, SingleWhitePixelGlowsByDistance)
{
    auto layer = Layer(9, 9, {{4, 4}});
    OuterGlowFilterFactory factory;
    MapHolder g{ComputeGlowMap(layer.get(), TRect(0, 0, 9, 9), 2, 0, 255, &factory), 9};
    // Each cell is 255 x weight / 256, cut to a whole number: 216 gives 215, 131 gives 130 and 183
    // gives 182. Cells three steps away lie outside the window and stay 0.
    EXPECT_EQ(255, g.map[4][4]);
    EXPECT_EQ(215, g.map[4][5]);
    EXPECT_EQ(215, g.map[3][4]);
    EXPECT_EQ(130, g.map[4][6]);
    EXPECT_EQ(130, g.map[2][4]);
    EXPECT_EQ(182, g.map[5][5]);
    EXPECT_EQ(0, g.map[4][7]);
    EXPECT_EQ(0, g.map[1][4]);
    EXPECT_EQ(0, g.map[0][0]);

    MapHolder half{ComputeGlowMap(layer.get(), TRect(0, 0, 9, 9), 2, 0, 128, &factory), 9};
    EXPECT_EQ(255 * 128 / 256, half.map[4][4]);
    EXPECT_EQ(255 * 108 / 256, half.map[4][5]);

    // Full spread: the flat kernel reaches the map.
    MapHolder spread{ComputeGlowMap(layer.get(), TRect(0, 0, 9, 9), 2, 255, 255, &factory), 9};
    EXPECT_EQ(255, spread.map[4][6]);
    EXPECT_EQ(255 * 181 / 256, spread.map[2][2]);
}

TEST(GlowMap, EdgesBlackLayersAndRadiusZero)
{
    OuterGlowFilterFactory factory;
    // A pixel in the corner: the window is cut, nothing outside counts.
    auto corner = Layer(4, 4, {{0, 0}});
    MapHolder c{ComputeGlowMap(corner.get(), TRect(0, 0, 4, 4), 2, 0, 255, &factory), 4};
    EXPECT_EQ(255, c.map[0][0]);
    EXPECT_EQ(130, c.map[0][2]);
    EXPECT_EQ(0, c.map[3][3]);

    auto black = Layer(6, 5, {});
    MapHolder b{ComputeGlowMap(black.get(), TRect(0, 0, 6, 5), 3, 100, 255, &factory), 5};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(0, b.map[i][j]);

    // Radius 0 at full opacity: the glow is the luminance (rounded, halves up).
    std::unique_ptr<TBitmap> grey(CreateClearBitmap(3, 1));
    auto* p = static_cast<unsigned char*>(grey->ScanLine(0));
    p[0] = 200, p[1] = 150, p[2] = 100;  // blue, green, red
    p[4] = 0, p[5] = 0, p[6] = 255;      // red only: 76.245 -> 76
    p[8] = 1, p[9] = 1, p[10] = 1;       // 1.0 -> 1
    MapHolder l{LuminanceMap(grey.get(), TRect(0, 0, 3, 1)), 1};
    // The factory last built a window of radius 3 with some spread; radius 0 must replace it by
    // the single weight 256, which keeps v x 256 / 256 = v.
    MapHolder g{ComputeGlowMap(grey.get(), TRect(0, 0, 3, 1), 0, 0, 255, &factory), 1};
    EXPECT_EQ(141, l.map[0][0]);  // 29.9 + 88.05 + 22.8 + 0.5
    EXPECT_EQ(76, l.map[0][1]);
    EXPECT_EQ(1, l.map[0][2]);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(l.map[0][j], g.map[0][j]);
}

TEST(GlowMap, LuminanceReadsEveryPixelFormat)
{
    for (TPixelFormat pf : {pf24bit, pf32bit, pfDevice}) {
        TBitmap b;
        b.SetPixelFormat(pf);
        // The brush colour has to be set before SetSize, since nothing else paints these pixels.
        b.GetCanvas()->GetBrush()->SetColor(RGB(100, 150, 200));  // red 100, blue 200
        b.SetSize(4, 3);
        // The map starts at the region's corner, so map[1][1] is the pixel at (2, 2), and there
        // are two rows to free.
        MapHolder l{LuminanceMap(&b, TRect(1, 1, 3, 3)), 2};
        EXPECT_EQ(141, l.map[1][1]) << pf;
        EXPECT_EQ(pf == pfDevice ? pf24bit : pf, b.GetPixelFormat());
    }
}

TEST(GlowMap, ApplyFilterHonoursBothOrigins)
{
    // Region of 3 x 3 at (1, 1) of a 5 x 5 map whose border is 100: a window
    // cut at the region's edges never reads the border.
    MapHolder src{AllocMap(5, 5), 5};
    // Inner values spell their place, 23 being row 2, column 3. The border's 100 is above them
    // all, so a single border cell read by the filter would win the maximum.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            src.map[i][j] = (i == 0 || j == 0 || i == 4 || j == 4) ? 100 : i * 10 + j;
    IntMap k = AllocMap(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            k[i][j] = 1;
    NeighborWeightedFilter maxFilter(k, 1, 1, 1);
    MapHolder dst{AllocMap(4, 6), 4};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j)
            dst.map[i][j] = -1;
    // Origins are given row first: source (1, 1) lands on target (1, 2), and source (2, 2), which
    // sees the whole region, on (2, 3). The cells still at -1 show that the filter keeps to the
    // target region.
    ApplyFilter(&maxFilter, src.map, 1, 1, 3, 3, dst.map, 1, 2);
    EXPECT_EQ(22, dst.map[1][2]);  // max of 11 12 21 22
    EXPECT_EQ(33, dst.map[3][4]);
    EXPECT_EQ(33, dst.map[2][3]);
    EXPECT_EQ(-1, dst.map[0][2]);
    EXPECT_EQ(-1, dst.map[1][1]);
    EXPECT_EQ(-1, dst.map[1][5]);
}

TEST(AlphaWriters, CutAtTwoFiftyFiveAndPremultiplyRounded)
{
    std::unique_ptr<TBitmap> b(CreateClearBitmap(3, 1));
    auto* p = static_cast<unsigned char*>(b->ScanLine(0));
    const unsigned char colours[12] = {255, 1, 128, 9, 255, 1, 128, 9, 10, 20, 30, 9};
    std::copy(colours, colours + 12, p);
    MapHolder m{AllocMap(1, 3), 1};
    m.map[0][0] = 300;
    m.map[0][1] = 128;
    m.map[0][2] = 0;
    WriteAlpha(b.get(), TRect(0, 0, 3, 1), m.map);
    EXPECT_EQ(255, m.map[0][0]) << "the map cell itself is cut";
    p = static_cast<unsigned char*>(b->ScanLine(0));
    EXPECT_EQ(255, p[3]);
    EXPECT_EQ(128, p[7]);
    EXPECT_EQ(0, p[11]);
    EXPECT_EQ(255, p[0]);  // WriteAlpha leaves the colour
    EXPECT_EQ(30, p[10]);

    // This works on the map as WriteAlpha left it, with 300 already cut to 255, and on colours it
    // left alone, so they are multiplied just once.
    WritePremultipliedAlpha(b.get(), TRect(0, 0, 3, 1), m.map);
    p = static_cast<unsigned char*>(b->ScanLine(0));
    EXPECT_EQ(255, p[0]);  // v 255 keeps the colour
    EXPECT_EQ(128, p[4]);  // 255 at v 128
    EXPECT_EQ(1, p[5]);    // 1 at v 128: trunc(0.50196 + 0.5)
    EXPECT_EQ(64, p[6]);   // 128 at v 128: 64.25
    EXPECT_EQ(128, p[7]);
    EXPECT_EQ(0, p[8]);    // v 0 clears the colour
}

NV_CHILD_CASE(non_square_filter)
{
    OuterGlowFilterFactory factory;
    factory.GetFilter(2, 3);
    return 0;
}

NV_CHILD_CASE(alpha_into_24bit)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 2);
    IntMap m = AllocMap(2, 2);
    WriteAlpha(&b, TRect(0, 0, 2, 2), m);
    return 0;
}

TEST(GlowFilterAssertions, NonSquareWindowAndTwentyFourBitLayer)
{
    // The texts stop before the line number, so they match wherever the assertion stands in its
    // source. The find below must give 0, the very start of the message.
    struct Case {
        const char* child;
        const wchar_t* text;
    } cases[] = {
        {"non_square_filter",
         L"Assertion failed: r == c, file NvComponent/src/gui/Painter/TextPainter.cpp, line "},
        {"alpha_into_24bit", L"Assertion failed: bitmap->PixelFormat == pf32bit, file "
                             L"NvComponent/src/gui/Painter/TextPainter.cpp, line "},
    };
    for (const Case& c : cases) {
        const nvtest::ChildOutcome run = nvtest::RunChildWatched(c.child);
        EXPECT_EQ(3u, run.exitCode) << c.child;
        const auto& boxes = run.boxes;
        ASSERT_EQ(1u, boxes.size()) << c.child;
        EXPECT_EQ(0u, boxes[0].text.find(c.text)) << nvtest::Narrow(boxes[0].text);
    }
}
