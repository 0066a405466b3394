// The skin: image folder, LoadPng and its failure box, and the factories'
// buttons and labels as they come out of them with the shipped images.

#include "Common.h"

#include "ChildCase.h"
#include "MessageBoxWatcher.h"
#include "SkinFolder.h"
#include "SkinnedWindow.h"
#include "TestUtil.h"
#include "image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The position is the button state: 0 Raised, 1 Sunken, 2 Hovered, 3 Disabled. The factory and
// GetBitmap count the same way, so the order must not change.
const wchar_t kButtonFiles[4][16] = {L"button\\n.png", L"button\\d.png", L"button\\o.png",
                                     L"button\\un.png"};

// Works for 32-bit bitmaps only, as it steps 4 bytes a pixel, and checks no bounds. The value
// reads as 0xAARRGGBB, because the bytes lie in memory as blue, green, red, alpha.
uint32_t PixelAt(TBitmap* bitmap, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(bitmap->ScanLine(y)) + x * 4, 4);
    return v;
}

// The four shipped text-button images, with entries left empty on request.
void FillButtonList(TStringList& list, const std::wstring& folder, int emptyEntry = -1)
{
    // An entry left out is added as an empty string, not skipped: the factory asserts that the
    // list has four entries, and the later ones must keep their state's position.
    for (int i = 0; i < 4; ++i)
        list.Add(i == emptyEntry ? std::wstring() : folder + kButtonFiles[i]);
}

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_skin.Ready());
        ASSERT_TRUE(m_skin.CopyShipped());
        m_host.SetBounds(0, 0, 400, 200);
        m_backdrop.SetPixelFormat(pf32bit);
        m_backdrop.SetSize(400, 200);
    }

    uitest::SkinFolder m_skin;
    TWinControl m_host;
    TBitmap m_backdrop;
};

} // namespace

TEST(SkinFolders, FollowTheProgramFile)
{
    // Both folders are expected with their trailing backslash, since file names are appended
    // directly.
    const std::wstring expected = nvtest::ExeDir() + L"ImageResource\\";
    EXPECT_EQ(expected, GetImageResourceFolder());
    EXPECT_EQ(expected + L"progress_bar\\", GetProgressBarImageFolder());
}

TEST_F(SkinTest, LoadPngGives32BitImageAsTheLibraryLoaderDoes)
{
    // One opaque pixel, one half see-through, one fully see-through.
    ASSERT_TRUE(m_skin.WritePng(L"probe.png", 3, 1, {0xFF102030, 0x80C08040, 0x00FFFFFF}));
    // Must exist before the load, or a failure box would go unseen.
    nvtest::MessageBoxWatcher watcher;
    TBitmap png, reference;
    LoadPng((m_skin.Path() + L"probe.png").c_str(), &png);
    lm::LoadImage(m_skin.Path() + L"probe.png", &reference);

    EXPECT_TRUE(watcher.Boxes().empty());
    ASSERT_EQ(3, png.GetWidth());
    ASSERT_EQ(1, png.GetHeight());
    EXPECT_EQ(pf32bit, png.GetPixelFormat());
    // Only the opaque pixel is held against a literal value. The two with transparency are
    // compared with the library loader below, so the test does not fix how alpha changes their
    // colours.
    EXPECT_EQ(0xFF102030u, PixelAt(&png, 0, 0));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(PixelAt(&reference, x, 0), PixelAt(&png, x, 0)) << "pixel " << x;
}

TEST_F(SkinTest, LoadPngFollowsAFileThatChangesOrGoes)
{
    // A file is decoded once per process; loading it again must still show
    // what the file holds now, and a file gone must fail as before.
    const std::wstring path = m_skin.Path() + L"changing.png";
    ASSERT_TRUE(m_skin.WritePng(L"changing.png", 2, 1, {0xFF102030, 0xFF405060}));
    nvtest::MessageBoxWatcher watcher;
    TBitmap first, again;
    LoadPng(path.c_str(), &first);
    LoadPng(path.c_str(), &again);
    ASSERT_EQ(2, again.GetWidth());
    EXPECT_EQ(pf32bit, again.GetPixelFormat());
    EXPECT_EQ(0xFF405060u, PixelAt(&again, 1, 0));

    // Rewritten with another width, so an outdated copy would show at once: 2 pixels instead of 3.
    ASSERT_TRUE(m_skin.WritePng(L"changing.png", 3, 1, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}));
    TBitmap changed;
    LoadPng(path.c_str(), &changed);
    ASSERT_EQ(3, changed.GetWidth());
    EXPECT_EQ(0xFFFF0000u, PixelAt(&changed, 2, 0));
    EXPECT_TRUE(watcher.Boxes().empty());

    // Each load is a copy of its own: drawing into one leaves the next alone.
    changed.GetCanvas()->GetBrush()->SetColor(0x00FFFFFF);
    // Paints the loaded bitmap white. If loads shared their pixels, the next one would start with
    // white instead of 0xFF0000FF.
    changed.GetCanvas()->FillRect(TRect(0, 0, 3, 1));
    TBitmap copy;
    LoadPng(path.c_str(), &copy);
    ASSERT_EQ(3, copy.GetWidth());
    EXPECT_EQ(0xFF0000FFu, PixelAt(&copy, 0, 0));

    // What was decoded earlier must not stand in for a file that no longer exists: the bitmap
    // stays empty and the box appears.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    TBitmap gone;
    LoadPng(path.c_str(), &gone);
    EXPECT_EQ(0, gone.GetWidth());
    ASSERT_TRUE(watcher.WaitFor(1));
    EXPECT_EQ(L"LoadPng", watcher.Boxes()[0].caption);
}

TEST_F(SkinTest, LoadPngSeesAFileRewrittenUnderItsOldTime)
{
    // A copy that keeps the file times: another image of another size under
    // the time of the one decoded before.
    const std::wstring path = m_skin.Path() + L"retimed.png";
    ASSERT_TRUE(m_skin.WritePng(L"retimed.png", 2, 1, {0xFF102030, 0xFF405060}));
    FILETIME decoded{};
    // Taken before the file is overwritten, so that the old time can be put back on the new
    // contents.
    ASSERT_TRUE(nvtest::GetWriteTime(path, &decoded));
    nvtest::MessageBoxWatcher watcher;
    TBitmap first;
    LoadPng(path.c_str(), &first);
    ASSERT_EQ(2, first.GetWidth());

    ASSERT_TRUE(m_skin.WritePng(L"retimed.png", 3, 2, 0xFF0000FFu));
    // With the old time restored, the write time cannot tell the two files apart. The picture went
    // from 2 x 1 to 3 x 2, so a result from the first decoding would fail both size checks.
    ASSERT_TRUE(nvtest::SetWriteTime(path, decoded));
    TBitmap again;
    LoadPng(path.c_str(), &again);
    EXPECT_EQ(3, again.GetWidth());
    EXPECT_EQ(2, again.GetHeight());
    EXPECT_TRUE(watcher.Boxes().empty());
}

TEST_F(SkinTest, LoadPngReportsUnloadableFilesAndLeavesTheBitmapEmpty)
{
    ASSERT_TRUE(nvtest::WriteFileBytes(m_skin.Path() + L"text.png", "not an image at all"));
    const std::wstring cases[] = {
        m_skin.Path() + L"missing.png",
        m_skin.Path() + L"text.png",
        m_skin.Path() + L"%s%n%d.png",  // a path is never taken as a format
        L"",
    };
    for (const std::wstring& path : cases) {
        SCOPED_TRACE(nvtest::Narrow(path));
        // A new watcher for each path, so the count of one box belongs to this path alone.
        nvtest::MessageBoxWatcher watcher;
        TBitmap bitmap;
        LoadPng((m_skin.Path() + L"button\\n.png").c_str(), &bitmap);  // holds an image first
        // 118 is the width of the shipped button image. Starting from a filled bitmap proves that
        // a failed load clears it, rather than leaving an empty one as it was.
        ASSERT_EQ(118, bitmap.GetWidth());
        LoadPng(path.c_str(), &bitmap);
        EXPECT_TRUE(bitmap.GetEmpty());
        EXPECT_EQ(0, bitmap.GetWidth());
        EXPECT_EQ(0, bitmap.GetHeight());
        ASSERT_TRUE(watcher.WaitFor(1));
        const auto boxes = watcher.Boxes();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(L"LoadPng", boxes[0].caption);
        // For the empty path the text ends after "load ".
        EXPECT_EQ(L"Can not load " + path, boxes[0].text);
    }
}

TEST_F(SkinTest, LoadPngTellsOfEachMissingFileOnceUntilItLoadsAgain)
{
    const std::wstring gone = m_skin.Path() + L"gone.png";
    const std::wstring other = m_skin.Path() + L"other.png";
    nvtest::MessageBoxWatcher watcher;
    // Several buttons and states load the same file: one box for it.
    for (int i = 0; i < 3; ++i) {
        TBitmap bitmap;
        LoadPng(gone.c_str(), &bitmap);
        EXPECT_EQ(0, bitmap.GetWidth());
    }
    TBitmap bitmap;
    LoadPng(other.c_str(), &bitmap);
    // Four failed loads so far, but two boxes: one for gone.png, whose repeats are silent, and one
    // for other.png.
    ASSERT_TRUE(watcher.WaitFor(2));
    // A file that loaded in between is told of again when it goes.
    ASSERT_TRUE(m_skin.WritePng(L"gone.png", 2, 2, 0xFF102030));
    LoadPng(gone.c_str(), &bitmap);
    EXPECT_EQ(2, bitmap.GetWidth());
    const std::wstring aside = m_skin.Path() + L"aside.png";
    // Moved rather than deleted, so that the same file can come back below with its time and size
    // intact.
    ASSERT_TRUE(MoveFileW(gone.c_str(), aside.c_str()));
    LoadPng(gone.c_str(), &bitmap);
    // The second failure in the same absence adds nothing; the total goes from 2 to 3, not to 4.
    LoadPng(gone.c_str(), &bitmap);
    ASSERT_TRUE(watcher.WaitFor(3));
    // Back with its time and size, it loads from what was decoded before;
    // that counts as loading again too.
    ASSERT_TRUE(MoveFileW(aside.c_str(), gone.c_str()));
    LoadPng(gone.c_str(), &bitmap);
    EXPECT_EQ(2, bitmap.GetWidth());
    ASSERT_TRUE(DeleteFileW(gone.c_str()));
    LoadPng(gone.c_str(), &bitmap);
    ASSERT_TRUE(watcher.WaitFor(4));
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(4u, boxes.size());
    // In order: the first absence of gone.png, other.png, gone.png after it was rewritten and
    // moved away, and gone.png after it returned and was deleted.
    const std::wstring texts[] = {L"Can not load " + gone, L"Can not load " + other,
                                  L"Can not load " + gone, L"Can not load " + gone};
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(L"LoadPng", boxes[i].caption);
        EXPECT_EQ(texts[i], boxes[i].text);
    }
}

TEST_F(SkinTest, SkinButtonWithoutItsPicturesKeepsTheSkinsSizeWithPlainFaces)
{
    // The face colours drawn in place of missing pictures, one for each state that the loop
    // samples.
    const uint32_t raisedFill = 0xFF3B414A, hoveredFill = 0xFF4A5360, disabledFill = 0xFF5A5E64;
    struct Case {
        const char* name;
        const SkinButtonImages& skin;
        std::vector<std::wstring> missing;
        int width, height;
        bool plainHovered, plainDisabled;  // or the skin's own picture
        int glyphX, glyphY;                // a glyph pixel from the centre; -99 for none
    };
    const Case cases[] = {
        {"text button, no pictures", kTextButtonImages,
         {L"button\\n.png", L"button\\d.png", L"button\\o.png", L"button\\un.png"}, 118, 30,
         true, true, -99, 0},
        {"text button, only Raised missing", kTextButtonImages, {L"button\\n.png"}, 118, 30,
         false, false, -99, 0},
        {"close button", kCloseButtonImages, {L"x\\x_n.png", L"x\\x_d.png", L"x\\x_o.png"},
         26, 20, true, true, 2, 2},
        {"minimise button", kMinimizeButtonImages,
         {L"x\\small_n.png", L"x\\small_d.png", L"x\\small_o.png"}, 26, 20, true, true, 0, 3},
        {"browse button", kBrowseButtonImages,
         {L"browse_button\\n.png", L"browse_button\\d.png", L"browse_button\\o.png",
          L"browse_button\\un.png"},
         40, 30, true, true, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the pictures that the case before deleted, so each case lacks just its own.
        ASSERT_TRUE(m_skin.CopyShipped());
        for (const std::wstring& file : c.missing)
            ASSERT_TRUE(DeleteFileW((m_skin.Path() + file).c_str()));
        // The boxes are not counted here: the first two cases both lack button\n.png, and a file
        // already told of stays silent until it has loaded again.
        nvtest::MessageBoxWatcher watcher;
        LmButton* button = nullptr;
        CreateSkinButton(&m_host, &m_backdrop, button, 42, 402, c.skin, L"Clear All", nullptr);
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(TRect(42, 402, 42 + c.width, 402 + c.height), button->GetBoundsRect());
        EXPECT_TRUE(button->GetVisible());

        lm::LmButtonAppearance* look = button->GetAppearance();
        const int cx = c.width / 2, cy = c.height / 2;
        EXPECT_EQ(raisedFill, PixelAt(look->Raised(), 3, 3));
        // The corners differ from the fill, while the point 3 pixels in has it, so the face has a
        // border.
        EXPECT_NE(raisedFill, PixelAt(look->Raised(), 0, 0));  // its edge
        EXPECT_NE(raisedFill, PixelAt(look->Raised(), c.width - 1, c.height - 1));
        if (c.glyphX != -99) {
            // For the close button, 26 x 20, the centre is (13, 10), so the glyph is looked for at
            // (15, 12). The next check wants plain fill at (14, 5), which shows that the glyph is
            // a shape and not a second fill.
            EXPECT_NE(raisedFill, PixelAt(look->Raised(), cx + c.glyphX, cy + c.glyphY));
            EXPECT_EQ(raisedFill, PixelAt(look->Raised(), cx + 1, cy - 5));
        }
        TBitmap* hovered = look->GetBitmap(2);
        TBitmap* disabled = look->GetBitmap(3);
        ASSERT_EQ(c.width, hovered->GetWidth());
        ASSERT_EQ(c.width, disabled->GetWidth());
        // Compares two truths: the sampled pixel has the plain fill exactly when the case expects
        // it. With only Raised missing both must be false, as the other states keep their own
        // pictures.
        EXPECT_EQ(c.plainHovered, PixelAt(hovered, 3, cy) == hoveredFill);
        EXPECT_EQ(c.plainDisabled, PixelAt(disabled, 3, cy) == disabledFill);
        if (c.plainHovered) {
            EXPECT_EQ(hovered, look->GetBitmap(1));  // no Sunken picture: it shows Hovered
        }

        // The caption shows on the plain face.
        EXPECT_GT(uitest::LightPixels(button), 20);
        // Taken off the shared host before the next case puts its button at the same place.
        delete button;
    }
}

TEST_F(SkinTest, SkinButtonTakesImagesSizeFontAndCaptionLooks)
{
    TStringList files;
    FillButtonList(files, m_skin.Path());
    nvtest::MessageBoxWatcher watcher;
    LmButton* button = nullptr;
    CreateSkinButton(&m_host, &m_backdrop, button, 113, 156, &files, L"OK", L"Press OK");
    ASSERT_NE(nullptr, button);
    EXPECT_TRUE(watcher.Boxes().empty());

    EXPECT_EQ(&m_host, button->GetOwner());
    EXPECT_EQ(&m_host, button->GetParent());
    EXPECT_EQ(113, button->GetLeft());
    EXPECT_EQ(156, button->GetTop());
    // No size is passed to the factory; 118 x 30 comes from the images.
    EXPECT_EQ(118, button->GetWidth());
    EXPECT_EQ(30, button->GetHeight());
    EXPECT_EQ(&m_backdrop, button->GetInputBkgnd());
    EXPECT_EQ(L"OK", button->GetCaption());
    EXPECT_EQ(L"Press OK", button->Hint);
    EXPECT_TRUE(button->ShowHint);
    EXPECT_TRUE(button->GetVisible());

    lm::LmButtonAppearance* look = button->GetAppearance();
    for (int state = 0; state < 4; ++state) {
        SCOPED_TRACE(state);
        TBitmap* own = look->GetBitmap(state);
        ASSERT_FALSE(lm::LmButtonAppearance::IsEmptyBitmap(own));
        EXPECT_EQ(pf32bit, own->GetPixelFormat());
        EXPECT_EQ(118, own->GetWidth());
    }
    // The Disabled image is its own file, not the Raised one by fallback.
    EXPECT_NE(PixelAt(look->Raised(), 59, 15), PixelAt(look->Disabled(), 59, 15));

    EXPECT_EQ(L"Arial", button->GetFont()->GetName());
    EXPECT_EQ(15, button->GetFont()->GetHeight());
    EXPECT_EQ(0xDEDEDE, button->GetFont()->GetColor());

    struct Look {
        int state;
        TColor color;
        int offset;
    };
    // State, caption colour and offset. The Sunken caption moves one pixel right and down, which
    // makes the button look pressed.
    const Look looks[] = {{0, 0xDEDEDE, 0}, {1, 0x8F8F90, 1}, {2, 0xFFFFFF, 0}, {3, 0x303030, 0}};
    lm::LmButtonOuterGlowTextEffect* effect = button->GetTextEffect();
    for (const Look& l : looks) {
        SCOPED_TRACE(l.state);
        ASSERT_TRUE(effect->HasEffect(l.state));
        lm::LmTextRadiationEffect* e = effect->GetEffect(l.state);
        EXPECT_EQ(L"Arial", e->Font()->GetName());
        EXPECT_EQ(15, e->Font()->GetHeight());
        EXPECT_EQ(l.color, e->Font()->GetColor());
        EXPECT_EQ(l.offset, e->OffsetX());
        EXPECT_EQ(l.offset, e->OffsetY());
        EXPECT_EQ(255, e->Opacity());
        // With radius and spread both 0 the glow does not reach beyond the letters, although it
        // has a colour and full opacity.
        EXPECT_EQ(0u, e->Radius());
        EXPECT_EQ(0, e->Spread());
        EXPECT_EQ(0xBFFFFF, e->Color());
    }
    // Effects are set for the four states that have an image, not for the states after them.
    EXPECT_FALSE(effect->HasEffect(4));
    EXPECT_FALSE(effect->HasEffect(5));
}

TEST_F(SkinTest, SkinButtonWithoutCaptionHintOrHoveredImage)
{
    TStringList files;
    // Entry 2, the Hovered image, is left empty.
    FillButtonList(files, m_skin.Path(), 2);
    LmButton* button = nullptr;
    CreateSkinButton(&m_host, &m_backdrop, button, 0, 0, &files, nullptr, nullptr);
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(L"", button->GetCaption());
    EXPECT_EQ(L"", button->Hint);
    // A null hint also switches hints off, whereas the button with a hint text above has them on.
    EXPECT_FALSE(button->ShowHint);
    lm::LmButtonAppearance* look = button->GetAppearance();
    // Hovered() returns the state's own bitmap, while GetBitmap() applies the fallback; that is
    // why one is empty and the other is the Raised image.
    EXPECT_TRUE(lm::LmButtonAppearance::IsEmptyBitmap(look->Hovered()));
    EXPECT_EQ(look->Raised(), look->GetBitmap(2));  // hovering shows Raised
}

// Given a plain list of files, the factory draws no substitute face as it does for a
// SkinButtonImages set. The button takes its size from the Raised image, so without one it is 0 x
// 0.
TEST_F(SkinTest, SkinButtonWithoutRaisedImageIsReportedAndHasNoSize)
{
    TStringList files;
    files.Add(m_skin.Path() + L"button\\gone.png");
    // Starts at 1 because the missing file already fills the Raised position.
    for (int i = 1; i < 4; ++i)
        files.Add(m_skin.Path() + kButtonFiles[i]);
    nvtest::MessageBoxWatcher watcher;
    LmButton* button = nullptr;
    CreateSkinButton(&m_host, &m_backdrop, button, 5, 6, &files, L"OK", nullptr);
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(0, button->GetWidth());
    EXPECT_EQ(0, button->GetHeight());
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Can not load " + m_skin.Path() + L"button\\gone.png", boxes[0].text);
}

// The names need not exist: the parent sees a single box, the assertion's, so the count is checked
// before a file is loaded. Runs in a child process because the failed assertion ends it.
NV_CHILD_CASE(skin_button_with_three_images)
{
    TWinControl host;
    TBitmap backdrop;
    TStringList files;
    files.Add(L"a.png");
    files.Add(L"b.png");
    files.Add(L"c.png");
    LmButton* button = nullptr;
    CreateSkinButton(&host, &backdrop, button, 0, 0, &files, nullptr, nullptr);
    return 0;
}

TEST(SkinButton, OtherThanFourImagesFailsTheAssertion)
{
    // Created before the child, whose process id is not known yet, and pointed at it right after
    // the start. This has to happen before Wait, since the child does not end while its box is
    // open.
    nvtest::MessageBoxWatcher watcher(0);
    nvtest::ChildProcess child;
    ASSERT_TRUE(child.Start("skin_button_with_three_images"));
    watcher.SetPid(child.Pid());
    EXPECT_EQ(3u, child.Wait());
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, boxes[0].text.find(L"Assertion failed: filenameVec->GetCount() == 4, file "
                                     L"setup/ui/Common.cpp, line "))
        << nvtest::Narrow(boxes[0].text);
}

TEST_F(SkinTest, SkinLabelIsArialWithoutGlow)
{
    LmLabel* label = CreateSkinLabel(&m_host, L"Destination folder");
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(&m_host, label->GetOwner());
    EXPECT_EQ(&m_host, label->GetParent());
    EXPECT_EQ(L"Destination folder", label->GetCaption());
    EXPECT_EQ(L"Arial", label->GetFont()->GetName());
    EXPECT_EQ(15, label->GetFont()->GetHeight());
    EXPECT_EQ(0xDEDEDE, label->GetFont()->GetColor());
    EXPECT_TRUE(label->GetTransparent());
    // Without word wrap, auto-sizing widens the label instead of adding lines, which the size
    // checks at the end rely on.
    EXPECT_FALSE(label->GetWordWrap());
    EXPECT_TRUE(label->GetAutoSize());
    EXPECT_TRUE(label->GetVisible());
    EXPECT_EQ(taLeftJustify, label->GetAlignment());
    EXPECT_EQ(0u, label->GetRadiation()->GetRadius());
    EXPECT_EQ(0, label->GetRadiation()->GetSpread());
    // Hints are on although no hint text was given, unlike a button made without one.
    EXPECT_TRUE(label->ShowHint);
    // Auto-sized to one line of its text.
    EXPECT_GT(label->GetWidth(), 40);
    EXPECT_GT(label->GetHeight(), 0);
    EXPECT_LT(label->GetHeight(), 40);
}
