// One table of rectangles (inside, across each edge, beside each edge,
// inverted, empty) run through every rectangle-taking pixel operation and
// every painter mode, on bitmaps whose pixel memory is bounded on both sides
// by pages that cannot be touched: a read or write past the pixels faults in
// the test instead of landing in some other memory by chance.
//
// Each row runs in a child process, so a fault fails the row (the child's
// log names the operation it was in) and does not end the test executable.

#include "ChildCase.h"
#include "TestUtil.h"
#include "TextPainter.h"
#include "image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lm;

namespace {

// 64 x 64 pixels fill whole pages in both formats (16 KB at 32 bits, 12 KB at
// 24 bits), so the last row ends exactly where the allocation ends.
const int kSide = 64;
const DWORD kPage = 4096;
const DWORD kGranule = 65536;  // the system places allocations on this grain
const UINT kFormat = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
const wchar_t kText[] = L"Ag";

bool Inaccessible(const void* p)
{
    MEMORY_BASIC_INFORMATION mbi{};
    if (!VirtualQuery(p, &mbi, sizeof(mbi)))
        return true;
    return mbi.State != MEM_COMMIT || (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0;
}

// A bitmap whose pixel memory starts and ends on a page that is not
// accessible. The DIB section's pixels are their own allocation, page- and
// grain-aligned; the page after them lies in the same allocation grain, which
// the system gives to nothing else. The page before lies in the grain below,
// which is reserved (no access) here when it is free, so that no allocation
// of the operations under test can land there.
class GuardedBitmap {
public:
    explicit GuardedBitmap(TPixelFormat format)
    {
        m_Bitmap.SetPixelFormat(format);
        m_Bitmap.SetSize(kSide, kSide);
        m_pFirst = static_cast<unsigned char*>(m_Bitmap.ScanLine(0));
        m_pEnd = static_cast<unsigned char*>(m_Bitmap.ScanLine(kSide - 1)) + m_Bitmap.RowBytes();
        const auto first = reinterpret_cast<uintptr_t>(m_pFirst);
        if (first % kGranule == 0 && Inaccessible(m_pFirst - 1))
            m_pBelow = VirtualAlloc(reinterpret_cast<void*>(first - kGranule), kGranule,
                                    MEM_RESERVE, PAGE_NOACCESS);
        const auto end = reinterpret_cast<uintptr_t>(m_pEnd);
        if (end % kGranule == 0 && Inaccessible(m_pEnd))
            m_pAbove = VirtualAlloc(m_pEnd, kGranule, MEM_RESERVE, PAGE_NOACCESS);
        // A pattern that no operation writes by accident.
        for (int y = 0; y < kSide; ++y) {
            auto* p = static_cast<unsigned char*>(m_Bitmap.ScanLine(y));
            for (int i = 0; i < kSide * m_Bitmap.BytesPerPixel(); ++i)
                p[i] = static_cast<unsigned char>(0x35 + 7 * i + 13 * y);
        }
        TFont* font = m_Bitmap.GetCanvas()->GetFont();
        font->SetName(L"Tahoma");
        font->SetHeight(-16);
        font->SetStyle(fsBold);
        font->SetColor(static_cast<TColor>(0x10F0E0));
    }
    ~GuardedBitmap()
    {
        if (m_pBelow)
            VirtualFree(m_pBelow, 0, MEM_RELEASE);
        if (m_pAbove)
            VirtualFree(m_pAbove, 0, MEM_RELEASE);
    }
    GuardedBitmap(const GuardedBitmap&) = delete;
    GuardedBitmap& operator=(const GuardedBitmap&) = delete;

    TBitmap& Bitmap() { return m_Bitmap; }

    // Empty when the pixels are bounded by inaccessible pages on both sides.
    std::string GuardProblem() const
    {
        if (reinterpret_cast<uintptr_t>(m_pFirst) % kPage || reinterpret_cast<uintptr_t>(m_pEnd) % kPage)
            return "pixel memory is not page-aligned";
        if (!Inaccessible(m_pEnd))
            return "the page after the pixels is accessible";
        if (!Inaccessible(m_pFirst - 1))
            return "the page before the pixels is accessible";
        return std::string();
    }
    // The operation worked on these pixels, not on a copy made elsewhere.
    bool SameMemory() { return m_Bitmap.ScanLine(0) == m_pFirst; }
    std::string Bytes() const { return std::string(m_pFirst, m_pEnd); }

private:
    TBitmap m_Bitmap;
    unsigned char* m_pFirst = nullptr;
    unsigned char* m_pEnd = nullptr;
    void* m_pBelow = nullptr;
    void* m_pAbove = nullptr;
};

std::unique_ptr<TBitmap> Plain(TPixelFormat format, int w, int h, unsigned argb)
{
    std::unique_ptr<TBitmap> b(new TBitmap);
    b->SetPixelFormat(format);
    b->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        auto* p = static_cast<unsigned char*>(b->ScanLine(y));
        for (int x = 0; x < w; ++x, p += b->BytesPerPixel())
            for (int k = 0; k < b->BytesPerPixel(); ++k)
                p[k] = static_cast<unsigned char>(argb >> (8 * k));
    }
    return b;
}

// A 32-bit source larger than any guarded bitmap: opaque red over half-
// transparent blue.
std::unique_ptr<TBitmap> Source()
{
    std::unique_ptr<TBitmap> b = Plain(pf32bit, 96, 96, 0xFFFF0000);
    for (int y = 48; y < 96; ++y) {
        auto* p = static_cast<unsigned*>(b->ScanLine(y));
        for (int x = 0; x < 96; ++x)
            p[x] = 0x800000FF;
    }
    return b;
}

struct Row {
    const char* name;
    TRect rect;
};

const Row kRows[] = {
    {"Inside", TRect(8, 8, 40, 30)},
    {"AcrossLeft", TRect(-10, 8, 20, 30)},
    {"AcrossRight", TRect(40, 8, 80, 30)},
    {"AcrossTop", TRect(8, -10, 40, 20)},
    {"AcrossBottom", TRect(8, 40, 40, 80)},
    {"AcrossEveryEdge", TRect(-10, -10, 80, 80)},
    {"BesideLeft", TRect(-50, 8, -10, 30)},
    {"BesideRight", TRect(70, 8, 110, 30)},
    {"Above", TRect(8, -50, 40, -10)},
    {"Below", TRect(8, 70, 40, 110)},
    {"InvertedWidth", TRect(40, 8, 8, 30)},
    {"InvertedHeight", TRect(8, 30, 40, 8)},
    {"EmptyWidth", TRect(20, 8, 20, 30)},
    {"EmptyHeight", TRect(8, 20, 40, 20)},
};

// What an operation may do to the guarded bitmap.
enum class Effect {
    Reads,   // nothing: the bitmap is a source
    Writes,  // only pixels inside the rectangle, and only when it has an area
};

// The area a writer may change, from the rectangle it was given; pixels
// only change where it has an area.
using Reach = TRect (*)(const TRect& r);
TRect Itself(const TRect& r) { return r; }
// The system's copy takes an inverted rectangle as a mirrored copy, which
// lands in the rectangle's span moved by one pixel.
TRect MirroredSpan(const TRect& r)
{
    return TRect(std::min(r.left, r.right), std::min(r.top, r.bottom),
                 std::max(r.left, r.right) + (r.right < r.left),
                 std::max(r.top, r.bottom) + (r.bottom < r.top));
}
// On a canvas the glow painter's text rectangle grows right and down by the
// offset (1, 1) of the painters below.
TRect GrownByOffset(const TRect& r) { return TRect(r.left, r.top, r.right + 1, r.bottom + 1); }

struct Op {
    std::string name;
    TPixelFormat format;  // the guarded bitmap's, one the operation keeps
    Effect effect;
    std::function<void(TBitmap& g, const TRect& r)> run;
    Reach reach = Itself;
};

// The source role: the rectangle's size at the destination's origin, read
// from the rectangle's top-left corner.
TRect AtOrigin(const TRect& r) { return TRect(0, 0, r.Width(), r.Height()); }

void AddPainterOps(std::vector<Op>& ops)
{
    struct Painter {
        const char* name;
        std::function<TTextPainter*()> make;
        bool glows;
        bool offset = false;
    };
    const Painter painters[] = {
        {"TTextPainter", [] { return TTextPainter::GetInstance(); }, false},
        {"TRadiateTextPainter r2",
         [] {
             auto* p = new TRadiateTextPainter;
             p->Radius = 2;
             return p;
         },
         true},
        {"TOuterGlowTextPainter r0 offset 1",
         [] {
             TOuterGlowTextPainter* p = CreateOuterGlowTextPainter();
             p->OffsetX = p->OffsetY = 1;
             return p;
         },
         false, true},
        {"TOuterGlowTextPainter r2 offset 1",
         [] {
             TOuterGlowTextPainter* p = CreateOuterGlowTextPainter();
             p->Radius = 2;
             p->OffsetX = p->OffsetY = 1;
             return p;
         },
         true, true},
    };
    struct Mode {
        const char* name;
        int layer;
        bool alpha;
    };
    const Mode modes[] = {
        {"plain", 0, false}, {"blended", 0, true}, {"layer", 1, false}, {"layer alpha", 1, true}};
    for (const Painter& painter : painters)
        for (const Mode& mode : modes) {
            auto make = painter.make;
            const int layer = mode.layer;
            const bool alpha = mode.alpha;
            // A glow drawn with alpha off onto a bitmap goes through the
            // software blend, which leaves the bitmap 24-bit.
            const TPixelFormat onBitmap =
                painter.glows && !layer && !alpha ? pf24bit : pf32bit;
            const std::string name = std::string(painter.name) + " " + mode.name;
            ops.push_back({name + " on bitmap", onBitmap, Effect::Writes,
                           [=](TBitmap& g, const TRect& r) {
                               TTextPainter* p = make();
                               p->DrawText(&g, kText, &r, kFormat, layer, alpha);
                               p->Release();
                           }});
            ops.push_back({name + " on canvas", pf32bit, Effect::Writes,
                           [=](TBitmap& g, const TRect& r) {
                               TTextPainter* p = make();
                               p->DrawText(g.GetCanvas(), kText, &r, kFormat, layer, alpha);
                               p->Release();
                           },
                           painter.offset && !layer ? GrownByOffset : Itself});
        }
}

std::vector<Op> Operations()
{
    std::vector<Op> ops = {
        {"BlendBitmapRect", pf24bit, Effect::Writes,
         [](TBitmap& g, const TRect& r) { BlendBitmapRect(&g, r, Source().get(), TPoint(0, 0), 200); }},
        {"BlendBitmapRect from", pf32bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) {
             BlendBitmapRect(Plain(pf24bit, 96, 96, 0x404040).get(), AtOrigin(r), &g,
                             TPoint(r.left, r.top), 200);
         }},
        {"AlphaBlendBitmapRect", pf32bit, Effect::Writes,
         [](TBitmap& g, const TRect& r) {
             AlphaBlendBitmapRect(&g, r, Source().get(), TPoint(0, 0), 200);
         }},
        {"AlphaBlendBitmapRect from", pf32bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) {
             AlphaBlendBitmapRect(Plain(pf32bit, 96, 96, 0xFF404040).get(), AtOrigin(r), &g,
                                  TPoint(r.left, r.top), 200);
         }},
        {"BlendBitmapOnCanvas", pf32bit, Effect::Writes,
         [](TBitmap& g, const TRect& r) {
             BlendBitmapOnCanvas(g.GetCanvas(), r, Source().get(), TPoint(0, 0), 200);
         }},
        {"BlendBitmapOnCanvas from", pf32bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) {
             BlendBitmapOnCanvas(Plain(pf32bit, 96, 96, 0xFF404040)->GetCanvas(), AtOrigin(r), &g,
                                 TPoint(r.left, r.top), 200);
         }},
        {"AlphaBlendBitmapOnCanvas", pf32bit, Effect::Writes,
         [](TBitmap& g, const TRect& r) {
             AlphaBlendBitmapOnCanvas(g.GetCanvas(), r, Source().get(), TPoint(0, 0), 200);
         }},
        {"AlphaBlendBitmapOnCanvas from", pf32bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) {
             AlphaBlendBitmapOnCanvas(Plain(pf32bit, 96, 96, 0xFF404040)->GetCanvas(), AtOrigin(r),
                                      &g, TPoint(r.left, r.top), 200);
         }},
        {"CopyBitmapRect", pf32bit, Effect::Writes,
         [](TBitmap& g, const TRect& r) { CopyBitmapRect(&g, r, Source().get(), TPoint(0, 0)); },
         MirroredSpan},
        {"CopyBitmapRect from", pf32bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) {
             CopyBitmapRect(Plain(pf32bit, 96, 96, 0).get(), AtOrigin(r), &g, TPoint(r.left, r.top));
         }},
        {"CopyCanvasToBitmap from", pf32bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) {
             TBitmap copy;
             copy.SetPixelFormat(pf32bit);
             CopyCanvasToBitmap(g.GetCanvas(), &copy, r);
         }},
        {"ClipBlendRect", pf32bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) {
             std::unique_ptr<TBitmap> src = Source();
             TPoint p(0, 0);
             const TRect c = ClipBlendRect(&g, r, src.get(), p);
             // What the software blend then walks must lie in both bitmaps.
             if (c.Width() > 0 && c.Height() > 0 &&
                 (c.left < 0 || c.top < 0 || c.right > kSide || c.bottom > kSide || p.x < 0 ||
                  p.y < 0 || p.x + c.Width() > 96 || p.y + c.Height() > 96))
                 throw std::string("clipped rectangle reaches outside a bitmap");
         }},
        {"LuminanceMap 32-bit", pf32bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) { FreeMap(LuminanceMap(&g, r), std::max(r.Height(), 0)); }},
        {"LuminanceMap 24-bit", pf24bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) { FreeMap(LuminanceMap(&g, r), std::max(r.Height(), 0)); }},
        {"ComputeGlowMap", pf32bit, Effect::Reads,
         [](TBitmap& g, const TRect& r) {
             OuterGlowFilterFactory factory;
             FreeMap(ComputeGlowMap(&g, r, 2, 0, 255, &factory), std::max(r.Height(), 0));
         }},
        {"WriteAlpha", pf32bit, Effect::Writes,
         [](TBitmap& g, const TRect& r) {
             const int h = std::max(r.Height(), 0), w = std::max(r.Width(), 0);
             IntMap map = AllocMap(h, w);
             for (int i = 0; i < h; ++i)
                 std::fill(map[i], map[i] + w, 300);
             WriteAlpha(&g, r, map);
             FreeMap(map, h);
         }},
        {"WritePremultipliedAlpha", pf32bit, Effect::Writes,
         [](TBitmap& g, const TRect& r) {
             const int h = std::max(r.Height(), 0), w = std::max(r.Width(), 0);
             IntMap map = AllocMap(h, w);
             for (int i = 0; i < h; ++i)
                 std::fill(map[i], map[i] + w, 100);
             WritePremultipliedAlpha(&g, r, map);
             FreeMap(map, h);
         }},
        {"RenderTextLayer 32-bit", pf32bit, Effect::Writes,
         [](TBitmap& g, const TRect& r) { RenderTextLayer(&g, kText, r, kFormat); }},
        {"RenderTextLayer 24-bit", pf24bit, Effect::Writes,
         [](TBitmap& g, const TRect& r) { RenderTextLayer(&g, kText, r, kFormat); }},
    };
    AddPainterOps(ops);
    return ops;
}

// The first pixel that changed outside what the operation may touch, or "".
std::string StrayChange(const std::string& before, const std::string& after, int bpp,
                        const TRect& given, const Op& op, bool* changedInside)
{
    const TRect r = op.reach(given);
    const Effect effect = op.effect;
    const bool hasArea = r.Width() > 0 && r.Height() > 0;
    const int stride = kSide * bpp;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        const int y = static_cast<int>(i) / stride;
        const int x = static_cast<int>(i) % stride / bpp;
        const bool inside =
            hasArea && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        if (effect == Effect::Writes && inside) {
            *changedInside = true;
            continue;
        }
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") changed";
    }
    return std::string();
}

// Runs every operation on the row's rectangle; each line of the log names an
// operation before it starts, then what went wrong with it, if anything.
// The exit code is the number of operations that went wrong.
int RunRow(const Row& row, FILE* log)
{
    int failures = 0;
    for (const Op& op : Operations()) {
        std::fprintf(log, "%s\n", op.name.c_str());
        std::fflush(log);
        GuardedBitmap g(op.format);
        std::string problem = g.GuardProblem();
        if (problem.empty()) {
            const std::string before = g.Bytes();
            try {
                op.run(g.Bitmap(), row.rect);
            } catch (const std::string& what) {
                problem = what;
            } catch (const std::exception& e) {
                problem = std::string("exception: ") + e.what();
            }
            bool changedInside = false;
            if (problem.empty() && !g.SameMemory())
                problem = "the bitmap's pixels were moved (format changed?)";
            if (problem.empty())
                problem = StrayChange(before, g.Bytes(), g.Bitmap().BytesPerPixel(), row.rect, op,
                                      &changedInside);
            // On the rectangle inside the bitmap every writer draws something.
            if (problem.empty() && op.effect == Effect::Writes && &row == &kRows[0] &&
                !changedInside)
                problem = "drew nothing";
        }
        if (!problem.empty()) {
            std::fprintf(log, "  FAILED: %s\n", problem.c_str());
            ++failures;
        }
    }
    std::fflush(log);
    return failures;
}

} // namespace

NV_CHILD_CASE(edge_rectangle_row)
{
    if (argc < 4)
        return 100;
    const int index = _wtoi(argv[2]);
    FILE* log = _wfopen(argv[3], L"w");
    if (!log || index < 0 || index >= static_cast<int>(std::size(kRows)))
        return 101;
    const int failures = RunRow(kRows[index], log);
    std::fclose(log);
    return failures;
}

class EdgeRectangle : public ::testing::TestWithParam<int> {};

TEST_P(EdgeRectangle, EveryOperationStaysInItsBitmap)
{
    const Row& row = kRows[GetParam()];
    nvtest::TempDir dir;
    const std::wstring logPath = dir.Path() + L"ops.log";
    const nvtest::ChildOutcome run = nvtest::RunChildWatched(
        "edge_rectangle_row", std::to_wstring(GetParam()) + L" \"" + logPath + L"\"", 90000);
    std::string log;
    nvtest::ReadFileBytes(logPath, log);
    EXPECT_EQ(0u, run.exitCode) << row.name << ": the child ended with 0x" << std::hex
                                << run.exitCode << " (a fault ends it in the last operation "
                                << "listed)\n"
                                << log;
    EXPECT_TRUE(run.boxes.empty()) << row.name << ": a message box appeared\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Table, EdgeRectangle, ::testing::Range(0, int(std::size(kRows))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kRows[info.param].name);
                         });

// The guard itself: touching the byte after a guarded bitmap's pixels, or the
// byte before them, ends the process.
NV_CHILD_CASE(touch_past_guarded_pixels)
{
    GuardedBitmap g(pf32bit);
    if (!g.GuardProblem().empty())
        return 1;
    auto* first = static_cast<volatile unsigned char*>(g.Bitmap().ScanLine(0));
    const bool after = argc > 2 && std::wstring(argv[2]) == L"after";
    volatile unsigned char v = after ? first[kSide * kSide * 4] : first[-1];
    (void)v;
    return 0;
}

TEST(EdgeRectangleGuard, TouchingBesideThePixelsFaults)
{
    for (const wchar_t* where : {L"after", L"before"}) {
        const nvtest::ChildOutcome run = nvtest::RunChildWatched("touch_past_guarded_pixels", where);
        EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), run.exitCode)
            << nvtest::Narrow(where);
    }
}
