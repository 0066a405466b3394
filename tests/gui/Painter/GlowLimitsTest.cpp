// The glow filters at the edges of their inputs: radii far beyond any useful
// glow, maps too large to allocate, and the luminance of every colour.

#include "TextPainter.h"

#include "ChildCase.h"

#include <gtest/gtest.h>

#include <float.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace lm;

namespace {

// A black pf32bit layer of 21 x 21 with one white pixel in the middle.
std::unique_ptr<TBitmap> Dot()
{
    std::unique_ptr<TBitmap> b(CreateClearBitmap(21, 21));
    auto* p = static_cast<unsigned char*>(b->ScanLine(10)) + 10 * 4;
    p[0] = p[1] = p[2] = 255;
    return b;
}

std::vector<int> GlowOf(TBitmap* layer, uint32_t radius)
{
    OuterGlowFilterFactory factory;
    const TRect r(0, 0, layer->GetWidth(), layer->GetHeight());
    IntMap map = ComputeGlowMap(layer, r, radius, 0, 255, &factory);
    std::vector<int> cells;
    for (int i = 0; i < r.Height(); ++i)
        cells.insert(cells.end(), map[i], map[i] + r.Width());
    FreeMap(map, r.Height());
    return cells;
}

const uint32_t kHugeRadii[] = {30000, 1u << 30, 0xFFFFFFFFu};

} // namespace

// Exit code: 0 when every huge radius glows as the bound does and every paint
// with it completes; a failure or a fault gives another code.
NV_CHILD_CASE(glow_huge_radius)
{
    std::unique_ptr<TBitmap> dot = Dot();
    const std::vector<int> bounded = GlowOf(dot.get(), kMaxGlowRadius);
    OuterGlowFilterFactory boundFactory;
    auto* boundFilter =
        dynamic_cast<NeighborWeightedFilter*>(boundFactory.GetFilter(kMaxGlowRadius, kMaxGlowRadius));
    for (uint32_t radius : kHugeRadii) {
        if (GlowOf(dot.get(), radius) != bounded)
            return 10;
        // Asked directly, the factory builds the bounded window too.
        OuterGlowFilterFactory factory;
        const int asked = static_cast<int>(std::min<uint32_t>(radius, INT32_MAX));
        auto* filter = dynamic_cast<NeighborWeightedFilter*>(factory.GetFilter(asked, asked));
        const int n = 2 * static_cast<int>(kMaxGlowRadius) + 1;
        for (int i = 0; i < n; i += 17)
            for (int j = 0; j < n; j += 13)
                if (filter->Kernel()[i][j] != boundFilter->Kernel()[i][j])
                    return 11;
        // A whole paint with the radius, in every mode that glows on a bitmap.
        for (int layer = 0; layer <= 1; ++layer) {
            std::unique_ptr<TBitmap> target(CreateClearBitmap(24, 24));
            TOuterGlowTextPainter* painter = CreateOuterGlowTextPainter();
            painter->Radius = radius;
            const TRect r(0, 0, 24, 24);
            painter->DrawText(target.get(), L"A", &r, DT_LEFT | DT_TOP | DT_SINGLELINE, layer, true);
            painter->Release();
        }
    }
    return 0;
}

TEST(GlowLimits, HugeRadiusGlowsAsTheBoundAndPaintsWithoutFailing)
{
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("glow_huge_radius");
    EXPECT_EQ(0u, run.exitCode) << std::hex << run.exitCode;
    EXPECT_TRUE(run.boxes.empty());
}

// A map that cannot be allocated gives back the rows it had made: after
// several failed attempts, as much memory is free as before them.
NV_CHILD_CASE(map_allocation_fails)
{
    const int kColumns = 150 * 1000 * 1000;  // 600 MB a row
    std::unique_ptr<int32_t[]> probe(new (std::nothrow) int32_t[kColumns]);
    if (!probe)
        return 20;  // no room for one row to start with
    probe.reset();
    for (int attempt = 0; attempt < 4; ++attempt) {
        try {
            FreeMap(AllocMap(16, kColumns), 16);
            return 21;  // 9.6 GB cannot fit a 32-bit process
        } catch (const std::bad_alloc&) {
        }
    }
    probe.reset(new (std::nothrow) int32_t[kColumns]);
    return probe ? 0 : 22;
}

TEST(GlowLimits, FailedMapAllocationLeavesNoRowsBehind)
{
    const nvtest::ChildOutcome run = nvtest::RunChildWatched("map_allocation_fails");
    EXPECT_EQ(0u, run.exitCode);
}

TEST(GlowLimits, LuminanceOfEveryColourIsRoundedHalvesUp)
{
    // The reference computes the same sum with the x87 unit held to double
    // precision, so that every step rounds as a double does.
    std::unique_ptr<TBitmap> plane(new TBitmap);
    plane->SetPixelFormat(pf24bit);
    plane->SetSize(256, 256);
    const TRect all(0, 0, 256, 256);
    long mismatches = 0;
    std::string first;
    for (int red = 0; red < 256; ++red) {
        for (int green = 0; green < 256; ++green) {
            auto* p = static_cast<unsigned char*>(plane->ScanLine(green));
            for (int blue = 0; blue < 256; ++blue, p += 3) {
                p[0] = static_cast<unsigned char>(blue);
                p[1] = static_cast<unsigned char>(green);
                p[2] = static_cast<unsigned char>(red);
            }
        }
        IntMap map = LuminanceMap(plane.get(), all);
        const unsigned saved = _controlfp(0, 0);
        _controlfp(_PC_53, _MCW_PC);
        for (int green = 0; green < 256; ++green)
            for (int blue = 0; blue < 256; ++blue) {
                volatile double r = red, g = green, b = blue;
                const int expected = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
                if (map[green][blue] != expected && mismatches++ == 0)
                    first = "red " + std::to_string(red) + " green " + std::to_string(green) +
                            " blue " + std::to_string(blue) + ": " +
                            std::to_string(map[green][blue]) + " instead of " +
                            std::to_string(expected);
            }
        _controlfp(saved, _MCW_PC);
        FreeMap(map, 256);
    }
    EXPECT_EQ(0, mismatches) << first;

    // 0.587 x 12 + 0.114 x 4 is 7.5 exactly: halves go up.
    auto* p = static_cast<unsigned char*>(plane->ScanLine(0));
    p[0] = 4, p[1] = 12, p[2] = 0;
    IntMap map = LuminanceMap(plane.get(), TRect(0, 0, 1, 1));
    EXPECT_EQ(8, map[0][0]);
    FreeMap(map, 1);
}
