// Button appearances: the state fallback, change reports and loading the
// state images from files through GDI+.

#include "LmButtonAppearance.h"
#include "MessageBoxWatcher.h"
#include "TestUtil.h"
#include "WidgetFixtures.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace widgettest;
using lm::LmButtonAppearance;

namespace {

// GDI+ as the program starts it before any image is loaded.
class GdiplusSession {
public:
    // The token from startup is what shutdown needs. Locals die in reverse order, so a session
    // declared first in a test outlives the appearances and bitmaps declared after it.
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

// A 24-bit BMP file of one colour: small enough to write by hand, and GDI+
// reads it like the skin's PNGs.
std::string BmpBytes(int w, int h, uint8_t blue)
{
    // Rows of a BMP are padded to a multiple of four bytes: a width of 7 takes 21 bytes and gives
    // 24, a width of 9 takes 27 and gives 28.
    const int stride = (w * 3 + 3) & ~3;
    const int dataSize = stride * h;
    // 54 is the 14-byte file header plus the 40-byte info header. The zero fill stands for every
    // field not written below, and for the green and red of each pixel.
    std::string b(54 + dataSize, '\0');
    // Writes the value low byte first, as BMP headers store it.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    // A positive height means the rows run bottom-up, which makes no difference in a picture of
    // one colour.
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    put32(34, dataSize);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b[54 + y * stride + x * 3] = static_cast<char>(blue);
    return b;
}

// The handler keeps a pointer to this object, so a Reports has to be declared before the
// appearance that reports to it and must not be moved meanwhile.
struct Reports {
    std::vector<int> states;
    lm::LmAppearanceChangeEvent Handler()
    {
        return [this](TObject*, int state) { states.push_back(state); };
    }
};

} // namespace

// Sunken, Focused and Active fall back to Hovered and then to Raised, while Disabled goes straight
// to Raised. With "02" loaded, states 1, 4 and 5 give bitmap 2 but state 3 gives bitmap 0.
TEST(LmButtonAppearance, FallbackOfEmptyStates)
{
    struct Case {
        const char* loaded;  // states that hold a bitmap, as digits
        int expected[6];     // the state whose bitmap GetBitmap gives
    } cases[] = {
        {"", {0, 0, 0, 0, 0, 0}},
        {"0", {0, 0, 0, 0, 0, 0}},
        {"02", {0, 2, 2, 0, 2, 2}},
        {"0123", {0, 1, 2, 3, 2, 2}},
        {"012345", {0, 1, 2, 3, 4, 5}},
        {"2", {0, 2, 2, 0, 2, 2}},  // Raised is used even when empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        LmButtonAppearance a;
        TBitmap* own[6] = {a.Raised(), a.Sunken(), a.Hovered(), a.Disabled(), a.Focused(), a.Active()};
        for (const char* p = c.loaded; *p; ++p)
            own[*p - '0']->SetSize(4, 3);
        for (int s = 0; s < 6; ++s)
            EXPECT_EQ(own[c.expected[s]], a.GetBitmap(s)) << "state " << s;
        // A number outside 0 to 5 is answered like state 0.
        for (int s : {6, 100, -1})
            EXPECT_EQ(a.GetBitmap(0), a.GetBitmap(s)) << "state " << s;
    }
}

TEST(LmButtonAppearance, ABitmapWithoutAreaCountsAsEmpty)
{
    EXPECT_TRUE(LmButtonAppearance::IsEmptyBitmap(nullptr));
    TBitmap b;
    EXPECT_TRUE(LmButtonAppearance::IsEmptyBitmap(&b));
    b.SetSize(10, 0);
    EXPECT_TRUE(LmButtonAppearance::IsEmptyBitmap(&b));
    b.SetSize(10, 1);
    EXPECT_FALSE(LmButtonAppearance::IsEmptyBitmap(&b));

    LmButtonAppearance a;
    a.Raised()->SetSize(5, 5);
    // With a height of 0 Hovered is passed over, both for itself and as the fallback of Sunken.
    a.Hovered()->SetSize(10, 0);
    EXPECT_EQ(a.Raised(), a.GetBitmap(2));
    EXPECT_EQ(a.Raised(), a.GetBitmap(1));
}

TEST(LmButtonAppearance, WritesCopyAndReportTheirState)
{
    Reports r;
    LmButtonAppearance a(r.Handler());
    auto src = MakeBitmap(6, 4, pf32bit, Bgra{1, 2, 3, 4});
    a.SetActive(src.get());
    // How often one write reports is left open; at least one report must come, and none for
    // another state.
    ASSERT_FALSE(r.states.empty());
    for (int s : r.states)
        EXPECT_EQ(5, s);
    EXPECT_NE(src.get(), a.Active());
    EXPECT_EQ(6, a.Active()->GetWidth());
    // (5, 3) is the last pixel of 6 x 4, and Bgra lists blue first, so red is 3.
    EXPECT_EQ(3, PixelAt(a.Active(), 5, 3).r);

    r.states.clear();
    a.SetFocused(src.get());
    ASSERT_FALSE(r.states.empty());
    for (int s : r.states)
        EXPECT_EQ(4, s);

    r.states.clear();
    a.Raised()->SetSize(2, 2);  // a change made on the bitmap itself
    // A direct resize reports exactly once.
    EXPECT_EQ(std::vector<int>{0}, r.states);

    Reports r2;
    LmButtonAppearance copy(r2.Handler());
    copy.Assign(&a);
    EXPECT_EQ(6, copy.Active()->GetWidth());
    EXPECT_EQ(2, copy.Raised()->GetWidth());
    EXPECT_NE(r2.states.end(), std::find(r2.states.begin(), r2.states.end(), 5));
    EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

TEST(LmButtonAppearance, LoadTakesFourStatesFromTheFolder)
{
    GdiplusSession gdiplus;
    nvtest::TempDir dir;
    // Each file has its own width and blue value, so a bitmap found in the wrong state shows at
    // once.
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"r.bmp", BmpBytes(7, 5, 10)));
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"s.bmp", BmpBytes(8, 5, 20)));
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"h.bmp", BmpBytes(9, 5, 30)));
    ASSERT_TRUE(nvtest::WriteFileBytes(dir.Path() + L"d.bmp", BmpBytes(11, 5, 40)));

    Reports r;
    LmButtonAppearance a(r.Handler());
    a.Sunken()->SetSize(3, 3);
    a.Load(dir.Path(), L"r.bmp", L"", L"h.bmp", L"d.bmp");
    EXPECT_EQ(7, a.Raised()->GetWidth());
    // The files hold 24 bits per pixel; loading turns them into 32.
    EXPECT_EQ(pf32bit, a.Raised()->GetPixelFormat());
    EXPECT_EQ(10, PixelAt(a.Raised(), 3, 2).b);
    EXPECT_EQ(3, a.Sunken()->GetWidth());  // empty name: untouched
    EXPECT_EQ(9, a.Hovered()->GetWidth());
    EXPECT_EQ(11, a.Disabled()->GetWidth());
    EXPECT_TRUE(a.Focused()->GetEmpty());
    EXPECT_TRUE(a.Active()->GetEmpty());
    EXPECT_NE(r.states.end(), std::find(r.states.begin(), r.states.end(), 0));

    // The C-string form, with a missing name and a missing file.
    LmButtonAppearance b;
    // Watching starts before the load, since the missing file is reported in a message box during
    // it.
    nvtest::MessageBoxWatcher watcher;
    b.Load(dir.Path().c_str(), nullptr, L"s.bmp", L"gone.bmp", L"d.bmp");
    EXPECT_TRUE(b.Raised()->GetEmpty());
    EXPECT_EQ(8, b.Sunken()->GetWidth());
    EXPECT_TRUE(b.Hovered()->GetEmpty());
    // The failed third file does not stop the fourth from loading.
    EXPECT_EQ(11, b.Disabled()->GetWidth());
    ASSERT_TRUE(watcher.WaitFor(1));
    const nvtest::SeenBox box = watcher.Boxes()[0];
    EXPECT_EQ(L"LoadImage", box.caption);
    EXPECT_EQ(L"Can not load image " + dir.Path() + L"gone.bmp", box.text);
}
