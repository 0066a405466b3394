/*
 * Loads the skin's PNG pictures, makes buttons, labels and a progress bar with one common look,
 * and draws plain faces where a picture is missing. A load waits for the prefetch thread, then
 * looks for the picture in a map keyed by path, and decodes the file only when the map holds no
 * entry with the same stamp. What it decodes goes into the map for the next control that shows the
 * same file. One lock guards both that map and the set of files whose failure has been shown.
 */
#include "Common.h"

#include "SysUtils.h"
#include "SystemApi.h"

#include "FileStamp.h"

#include "LmAssert.h"
#include "LmTextEffect.h"
#include "ProgressBar.h"
#include "WinFileFind.h"

#include <windows.h>
#include <gdiplus.h>

#include <map>
#include <set>
#include <vector>

namespace {

const wchar_t kImageResourceFolder[] = L"ImageResource\\";
const wchar_t kProgressBarFolder[] = L"progress_bar\\";
const wchar_t kLoadPngCaption[] = L"LoadPng";
const wchar_t kLoadPngFailedBefore[] = L"Can not load ";  // "Can not load %s"
const Gdiplus::ARGB kOpaqueBlack = 0xFF000000;

const wchar_t kSkinFontName[] = L"Arial";
const int kSkinFontHeight = 15;
const TColor kSkinTextColor = 0xDEDEDE;
const TColor kHoveredTextColor = 0xFFFFFF;
const TColor kDisabledTextColor = 0x303030;
// A TColor is 0x00BBGGRR, so the byte that differs, 0x90, is red. The PlainLook colours further
// down have red and blue the other way round.
const TColor kSunkenTextColor = 0x8F8F90;
const int kSunkenTextOffset = 1;

// Decoded skin images by path: a file that several controls show (the text
// buttons' state images, the close button's, the progress bar's pieces) is
// decoded once per process, and the whole skin can be decoded ahead while the
// start-up waits (PrefetchSkinImages). An entry serves while its file keeps
// its time and size. The skin is a few megabytes of pixels at most.

struct DecodedImage {
    lm::FileStamp stamp;
    // Owned by the entry: KeepDecoded deletes it before it stores a newer copy.
    TBitmap* bitmap;
};

// Guards DecodedImages and ReportedFailures. An SRW lock is not recursive, so code that holds it
// must not call another function here that takes it.
SRWLOCK g_DecodedLock = SRWLOCK_INIT;

std::map<std::wstring, DecodedImage>& DecodedImages()
{
    // Made on first use and never deleted, so no destructor can pull the map away from a thread
    // that still runs at exit.
    static auto* images = new std::map<std::wstring, DecodedImage>();
    return *images;
}

// Copies the kept picture into the bitmap when the stamps are equal; on a miss the bitmap is left
// untouched.
bool CopyDecoded(const std::wstring& file, const lm::FileStamp& stamp, TBitmap* bitmap)
{
    AcquireSRWLockShared(&g_DecodedLock);
    // The key is the path as spelled, with case. The folder walk stores the spelling found on
    // disk, so a load that spells it differently misses that entry and decodes for itself.
    const auto it = DecodedImages().find(file);
    const bool hit = it != DecodedImages().end() && it->second.stamp == stamp;
    // The copy is made while the lock is held, because KeepDecoded may delete the kept bitmap as
    // soon as it is free.
    if (hit)
        bitmap->Assign(it->second.bitmap);
    ReleaseSRWLockShared(&g_DecodedLock);
    return hit;
}

void KeepDecoded(const std::wstring& file, const lm::FileStamp& stamp, TBitmap* bitmap)
{
    // The map gets a bitmap of its own, and the caller keeps the one passed in. Copying before the
    // lock is taken keeps readers waiting only for the swap.
    auto* copy = new TBitmap();
    copy->Assign(bitmap);
    AcquireSRWLockExclusive(&g_DecodedLock);
    DecodedImage& entry = DecodedImages()[file];
    // A new entry starts with a null bitmap, so the delete does nothing; for a known path it frees
    // the outdated picture.
    delete entry.bitmap;
    entry.stamp = stamp;
    entry.bitmap = copy;
    ReleaseSRWLockExclusive(&g_DecodedLock);
}

// A PNG file into a 32-bit bitmap over opaque black; an unreadable file
// empties the bitmap.
void Decode(const std::wstring& file, TBitmap* bitmap)
{
    using namespace Gdiplus;
    HBITMAP handle = nullptr;
    GpBitmap* image = nullptr;
    if (!file.empty() && sysapi::GdipCreateBitmapFromFile(file.c_str(), &image) == Ok) {
        if (sysapi::GdipCreateHBITMAPFromBitmap(image, &handle, kOpaqueBlack) != Ok)
            handle = nullptr;
    }
    // GDI+ keeps the file open while the image lives, so the image is disposed of even when no
    // HBITMAP could be made from it.
    if (image)
        sysapi::GdipDisposeImage(image);
    // A failed load hands over no image, which empties the bitmap.
    bitmap->SetHandle(handle);
    bitmap->SetPixelFormat(pf32bit);
}

// Files whose failure LoadPng has shown and that have not loaded since.
std::set<std::wstring>& ReportedFailures()
{
    static auto* files = new std::set<std::wstring>();
    return *files;
}

// True the first time a file fails (and again after it has loaded once).
bool FirstFailure(const std::wstring& file)
{
    AcquireSRWLockExclusive(&g_DecodedLock);
    // insert gives false in its second member when the path is already there, so testing and
    // marking are one step under the lock.
    const bool first = ReportedFailures().insert(file).second;
    ReleaseSRWLockExclusive(&g_DecodedLock);
    return first;
}

void ForgetFailure(const std::wstring& file)
{
    AcquireSRWLockExclusive(&g_DecodedLock);
    ReportedFailures().erase(file);
    ReleaseSRWLockExclusive(&g_DecodedLock);
}

// Null when there is no thread to wait for. No lock guards it, so PrefetchSkinImages and LoadPng
// must be called from the same thread.
HANDLE g_hPrefetch = nullptr;

// Every PNG file of a folder and its sub-folders into the decoded images.
void DecodeFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW fd;
    // The folder must end with a backslash, since the pattern and the names are simply appended;
    // the recursive call adds one.
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = fd.cFileName;
        // Following these two entries would make the recursion endless. A continue in a do loop
        // goes to the FindNextFileW test, so the search still moves on.
        if (tarn::IsDotOrDotDotEntry(name))
            continue;
        const std::wstring path = folder + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            DecodeFolder(path + L"\\");
            continue;
        }
        // The length test keeps the pointer from starting before the name. For "x_n.png", 7
        // characters, the comparison starts at index 3; it ignores case, so ".PNG" counts too.
        if (name.size() < 4 || lstrcmpiW(name.c_str() + name.size() - 4, L".png") != 0)
            continue;
        // Taken before decoding: if the file changes in between, the entry carries the older stamp
        // and the next load decodes again.
        const lm::FileStamp stamp = lm::StampOf(path);
        if (!stamp.present)
            continue;
        TBitmap bitmap;
        Decode(path, &bitmap);
        // A file that fails here is neither kept nor reported; LoadPng tries it again when a
        // control needs it and shows the message then.
        if (bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0)
            KeepDecoded(path, stamp, &bitmap);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
}

DWORD WINAPI PrefetchThreadProc(LPVOID param)
{
    auto* folder = static_cast<std::wstring*>(param);
    DecodeFolder(*folder);
    // The thread owns the string that PrefetchSkinImages handed over.
    delete folder;
    return 0;
}

// A load waits for the decoding ahead, so it finds what that decoded.
void WaitForPrefetch()
{
    if (!g_hPrefetch)
        return;
    // Waits for the whole folder, not just for the file wanted. Clearing the handle lets later
    // loads pass at once and allows another prefetch.
    WaitForSingleObject(g_hPrefetch, INFINITE);
    CloseHandle(g_hPrefetch);
    g_hPrefetch = nullptr;
}

} // namespace

void PrefetchSkinImages()
{
    if (g_hPrefetch)
        return;
    auto* folder = new std::wstring(GetImageResourceFolder());
    g_hPrefetch = CreateThread(nullptr, 0, &PrefetchThreadProc, folder, 0, nullptr);
    // No thread took the string over. Without a prefetch each LoadPng decodes its own file, so
    // nothing else has to be done.
    if (!g_hPrefetch)
        delete folder;
}

UnicodeString GetImageResourceFolder()
{
    return ProgramFolderW() + kImageResourceFolder;
}

std::wstring GetProgressBarImageFolder()
{
    return GetImageResourceFolder() + kProgressBarFolder;
}

void LoadPng(const wchar_t* path, TBitmap* bitmap)
{
    WaitForPrefetch();
    const std::wstring file = path ? path : L"";
    const lm::FileStamp stamp = file.empty() ? lm::FileStamp() : lm::StampOf(file);
    const bool stamped = stamp.present;
    if (stamped && CopyDecoded(file, stamp, bitmap)) {
        // A copy from the map counts as a load, so a later failure of this file is shown again.
        ForgetFailure(file);
        return;
    }
    Decode(file, bitmap);
    // No size means that decoding failed. The result is not kept, so the next call tries the file
    // again, silently if the box was shown before.
    if (bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0) {
        if (FirstFailure(file)) {
            // The path goes in as text, never as a format.
            const std::wstring text = kLoadPngFailedBefore + file;
            MessageBoxW(nullptr, text.c_str(), kLoadPngCaption, MB_OK);
        }
        return;
    }
    ForgetFailure(file);
    // Without a stamp a later change of the file could not be noticed, so the picture is used but
    // not kept.
    if (stamped)
        KeepDecoded(file, stamp, bitmap);
}

void CreateSkinButton(TWinControl* form, TBitmap* backdrop, LmButton*& button, int left, int top,
                      TStringList* filenameVec, const wchar_t* caption, const wchar_t* hint)
{
    // Every caller hands the four state images; anything else is a bug.
    LM_ASSERT(filenameVec->GetCount() == 4);

    button = new LmButton(form);
    button->SetParent(form);
    button->SetLeft(left);
    button->SetTop(top);

    lm::LmButtonAppearance* appearance = button->GetAppearance();
    // The loop pairs index i here with path i, so both must keep the order Raised, Sunken,
    // Hovered, Disabled.
    TBitmap* const states[4] = {appearance->Raised(), appearance->Sunken(),
                                appearance->Hovered(), appearance->Disabled()};
    for (int i = 0; i < 4; ++i) {
        const UnicodeString& file = filenameVec->GetString(i);
        if (!file.empty())
            LoadPng(file.c_str(), states[i]);
    }
    // If the Raised picture failed to load this gives 0 x 0; the overload that takes
    // SkinButtonImages then corrects it through GivePlainFaces.
    button->SetWidth(appearance->Raised()->GetWidth());
    button->SetHeight(appearance->Raised()->GetHeight());

    TFont* font = button->GetFont();
    font->SetName(kSkinFontName);
    font->SetHeight(kSkinFontHeight);
    font->SetColor(kSkinTextColor);

    button->SetInputBkgnd(backdrop);

    // The first read of each state copies Raised as it stands now, Arial 15.
    lm::LmButtonOuterGlowTextEffect* effect = button->GetTextEffect();
    effect->Hovered()->Font()->SetColor(kHoveredTextColor);
    effect->Disabled()->Font()->SetColor(kDisabledTextColor);
    effect->Sunken()->Font()->SetColor(kSunkenTextColor);
    // One pixel right and down, so the caption seems to move with the press.
    effect->Sunken()->SetOffsetX(kSunkenTextOffset);
    effect->Sunken()->SetOffsetY(kSunkenTextOffset);

    if (caption)
        button->SetCaption(caption);
    if (hint) {
        button->Hint = hint;
        button->ShowHint = true;
    }
    button->SetVisible(true);
}

namespace {

// A plain face's colours (0xAARRGGBB, opaque), after the skin's own.
struct PlainLook {
    uint32_t fill, edge, glyph;
};
const PlainLook kPlainRaised = {0xFF3B414A, 0xFF4D5560, 0xFFB9BFC8};
const PlainLook kPlainHovered = {0xFF4A5360, 0xFF6A7380, 0xFFFFFFFF};
const PlainLook kPlainDisabled = {0xFF5A5E64, 0xFF62676E, 0xFF303030};
// A window's plain face: the skin's body and edge.
const uint32_t kPlainWindowBody = 0xFF1E2228;
const uint32_t kPlainWindowEdge = 0xFF3B424C;

void PutPixel(TBitmap* bitmap, int x, int y, uint32_t argb)
{
    // Points outside are dropped, so a glyph may reach over the edge of a small face without
    // writing past a row.
    if (x < 0 || y < 0 || x >= bitmap->GetWidth() || y >= bitmap->GetHeight())
        return;
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    // The bitmap must be pf32bit: four bytes per pixel in the order blue, green, red, alpha.
    // 0xFF3B414A is stored as 4A 41 3B FF.
    row[x * 4 + 0] = static_cast<uint8_t>(argb);
    row[x * 4 + 1] = static_cast<uint8_t>(argb >> 8);
    row[x * 4 + 2] = static_cast<uint8_t>(argb >> 16);
    row[x * 4 + 3] = static_cast<uint8_t>(argb >> 24);
}

// Close: a cross; minimise: a bar low in the face; browse: three dots.
void DrawGlyph(TBitmap* face, PlainGlyph glyph, uint32_t colour)
{
    const int cx = face->GetWidth() / 2, cy = face->GetHeight() / 2;
    switch (glyph) {
    case PlainGlyph::Cross:
        // On the 26 x 20 close face the centre is (13, 10), so both strokes run from x 9 to 17; t
        // makes them two pixels thick.
        for (int i = -4; i <= 4; ++i)
            for (int t = 0; t <= 1; ++t) {
                PutPixel(face, cx + i, cy + i + t, colour);
                PutPixel(face, cx + i, cy - i + t, colour);
            }
        break;
    case PlainGlyph::Bar:
        for (int i = -4; i <= 4; ++i)
            for (int t = 0; t <= 1; ++t)
                PutPixel(face, cx + i, cy + 3 + t, colour);
        break;
    case PlainGlyph::Dots:
        // Three 2 x 2 dots, 5 pixels apart. On the 40 x 30 face they start at x 15, 20 and 25; i
        // counts through the four pixels of one dot.
        for (int d = -1; d <= 1; ++d)
            for (int i = 0; i < 4; ++i)
                PutPixel(face, cx + d * 5 + i % 2, cy + i / 2, colour);
        break;
    case PlainGlyph::None:
        break;
    }
}

void FillPlainState(TBitmap* state, int width, int height, PlainGlyph glyph, const PlainLook& look)
{
    TBitmap face;
    // Must come before the glyph: it sets the size and the 32-bit format that PutPixel depends on.
    DrawPlainFace(&face, width, height, look.fill, look.edge);
    DrawGlyph(&face, glyph, look.glyph);
    state->Assign(&face);
}

} // namespace

// First and last file are the same, so a disabled close button looks like a raised one; the
// minimise button does likewise.
const SkinButtonImages kCloseButtonImages = {
    {L"x\\x_n.png", L"x\\x_d.png", L"x\\x_o.png", L"x\\x_n.png"}, 26, 20, PlainGlyph::Cross};
const SkinButtonImages kMinimizeButtonImages = {
    {L"x\\small_n.png", L"x\\small_d.png", L"x\\small_o.png", L"x\\small_n.png"},
    26,
    20,
    PlainGlyph::Bar};
const SkinButtonImages kTextButtonImages = {
    {L"button\\n.png", L"button\\d.png", L"button\\o.png", L"button\\un.png"},
    118,
    30,
    PlainGlyph::None};
const SkinButtonImages kBrowseButtonImages = {{L"browse_button\\n.png", L"browse_button\\d.png",
                                               L"browse_button\\o.png", L"browse_button\\un.png"},
                                              40,
                                              30,
                                              PlainGlyph::Dots};

void CreateSkinButton(TWinControl* form, TBitmap* backdrop, LmButton*& button, int left, int top,
                      const SkinButtonImages& skin, const wchar_t* caption, const wchar_t* hint)
{
    const UnicodeString folder = GetImageResourceFolder();
    TStringList files;
    for (const wchar_t* file : skin.files)
        files.Add(folder + file);
    CreateSkinButton(form, backdrop, button, left, top, &files, caption, hint);
    // Has to follow the loading, because it decides by what the load left in each state.
    GivePlainFaces(button, skin.width, skin.height, skin.glyph);
}

void DrawPlainFace(TBitmap* bitmap, int width, int height, uint32_t fill, uint32_t edge)
{
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            PutPixel(bitmap, x, y, border ? edge : fill);
        }
}

const SkinBackgroundImage kMainBackgroundImage = {L"setup_back.png", 750, 550};
const SkinBackgroundImage kPopupBackgroundImage = {L"popup\\popup_01.png", 400, 200};

void LoadSkinBackground(const SkinBackgroundImage& skin, TBitmap* bitmap)
{
    LoadPng((GetImageResourceFolder() + skin.file).c_str(), bitmap);
    if (lm::LmButtonAppearance::IsEmptyBitmap(bitmap))
        DrawPlainFace(bitmap, skin.width, skin.height, kPlainWindowBody, kPlainWindowEdge);
}

void GivePlainFaces(LmButton* button, int width, int height, PlainGlyph glyph)
{
    lm::LmButtonAppearance* look = button->GetAppearance();
    // Raised decides for the whole button: once it has loaded, other states without a picture are
    // left as they are.
    if (!lm::LmButtonAppearance::IsEmptyBitmap(look->Raised()))
        return;
    FillPlainState(look->Raised(), width, height, glyph, kPlainRaised);
    if (lm::LmButtonAppearance::IsEmptyBitmap(look->Hovered()))
        FillPlainState(look->Hovered(), width, height, glyph, kPlainHovered);
    if (lm::LmButtonAppearance::IsEmptyBitmap(look->Disabled()))
        FillPlainState(look->Disabled(), width, height, glyph, kPlainDisabled);
    button->SetWidth(width);
    button->SetHeight(height);
}

LmLabel* CreateSkinLabel(TWinControl* window, const UnicodeString& text)
{
    // The window is owner as well as parent, so it frees the label and callers must not.
    auto* label = new LmLabel(window);
    label->SetCaption(text);
    label->GetFont()->SetName(kSkinFontName);
    label->SetTransparent(true);
    label->SetWordWrap(false);
    label->SetAutoSize(true);
    label->SetVisible(true);
    label->SetAlignment(taLeftJustify);
    label->GetFont()->SetColor(kSkinTextColor);
    label->GetFont()->SetHeight(kSkinFontHeight);
    label->SetParent(window);
    label->GetRadiation()->SetRadius(0);
    label->GetRadiation()->SetSpread(0);
    label->ShowHint = true;
    return label;
}

MyProgressBar* CreateSkinProgressBar(TWinControl* window, int left, int top, int width)
{
    auto* bar = new MyProgressBar(window);
    bar->SetParent(window);
    bar->SetLeft(left);
    bar->SetTop(top);
    bar->SetWidth(width);
    return bar;
}
