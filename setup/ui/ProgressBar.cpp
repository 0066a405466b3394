/*
 * Draws a progress bar from PNG images. Paint composes the picture in an off-screen bitmap, first
 * the track, then the window background beneath it, then a bar as long as GetPixelPosition says,
 * and copies the result to the canvas in one step. The images are loaded in the constructor and
 * belong to the control, which frees them when they are replaced or when it is destroyed. The
 * control's height and the track length both follow from the track image.
 */
#include "ProgressBar.h"

#include "Common.h"
#include "image.h"

#include <algorithm>
#include <string>

namespace {

const wchar_t kTrackFile[] = L"progress_bg01.png";
const wchar_t* const kPieceFiles[3] = {L"bar_left.png", L"bar_medium.png", L"bar_right.png"};

const int kMinWidth = 10;
const int kHeightWithoutTrack = 10;
const int kTrackOffset = 1;
const int kBarTop = 1;
const int kEnabledSet = 2;
const int kDisabledSet = 3;
const int kLoadedSets[2] = {0, 2};

} // namespace

MyProgressBar::MyProgressBar(TComponent* AOwner) : LmCustomProgressBar_Temp(AOwner)
{
    ControlStyle |= csOpaque;
    for (TBitmap*& piece : m_Pieces)
        piece = nullptr;
    // The images come before auto-sizing because CanAutoSize takes the height from the loaded
    // track.
    LoadImages();
    SetAutoSize(true);
    OnResize = [this](TObject* sender) { IgnoreResize(sender); };
}

MyProgressBar::~MyProgressBar()
{
    for (TBitmap*& piece : m_Pieces) {
        delete piece;
        piece = nullptr;
    }
    delete m_Background;
    m_Background = nullptr;
}

void MyProgressBar::LoadImages()
{
    const std::wstring folder = GetProgressBarImageFolder();

    auto* track = new TBitmap();
    LoadPng((folder + kTrackFile).c_str(), track);
    delete m_Background;
    m_Background = track;

    // Each file goes into both loaded sets: left, left, middle, middle, ...
    for (int i = 0; i < 3; ++i) {
        const std::wstring path = folder + kPieceFiles[i];
        for (int set : kLoadedSets) {
            // Each slot gets a bitmap of its own, since slots are freed one by one and a shared
            // bitmap would be deleted twice. The middle piece (i = 1), for instance, goes into
            // slots 0 * 3 + 1 = 1 and 2 * 3 + 1 = 7.
            auto* piece = new TBitmap();
            LoadPng(path.c_str(), piece);
            SetPiece(set * 3 + i, piece);
        }
    }
}

TBitmap* MyProgressBar::GetPiece(int index) const
{
    return index >= 0 && index < PieceCount ? m_Pieces[index] : nullptr;
}

void MyProgressBar::SetPiece(int index, TBitmap* bitmap)
{
    delete m_Pieces[index];
    m_Pieces[index] = bitmap;
}

bool MyProgressBar::CanAutoSize(int& newWidth, int& newHeight)
{
    newHeight = m_Background ? m_Background->GetHeight() : kHeightWithoutTrack;
    if (newWidth < kMinWidth)
        newWidth = kMinWidth;
    return true;
}

int32_t MyProgressBar::GetTrackLength()
{
    return (m_Background ? m_Background->GetWidth() : 0) - 2;
}

int32_t MyProgressBar::GetTrackOffset() { return kTrackOffset; }

void MyProgressBar::IgnoreResize(TObject*) {}

void MyProgressBar::Paint()
{
    if (GetWidth() == 0 || GetHeight() == 0)
        return;
    TBitmap work;
    work.Assign(m_Background);
    DrawBackdrop(&work);
    DrawBar(&work, GetPixelPosition());
    GetCanvas()->Draw(0, 0, &work);
}

void MyProgressBar::DrawBackdrop(TBitmap* work)
{
    TBitmap* backdrop = GetInputBkgnd();
    // Without an alpha channel or a backdrop there is nothing to blend, and the track stays as
    // loaded.
    if (work->GetPixelFormat() != pf32bit || !backdrop)
        return;
    TBitmap under;
    under.SetSize(work->GetWidth(), work->GetHeight());
    // The backdrop is read from the control's own position, so the part showing through the track
    // lines up with the window around it.
    lm::CopyBitmapRect(&under, TRect(0, 0, work->GetWidth(), work->GetHeight()), backdrop,
                       TPoint(GetLeft(), GetTop()));
    lm::BlendBitmap(&under, work, 255);
    work->Assign(&under);
}

void MyProgressBar::DrawBar(TBitmap* work, int length)
{
    if (length == 0)
        return;
    int set = kEnabledSet;
    if (!GetEnabled() && m_Pieces[kDisabledSet * 3])
        set = kDisabledSet;
    TBitmap* left = m_Pieces[set * 3];
    TBitmap* middle = m_Pieces[set * 3 + 1];
    TBitmap* right = m_Pieces[set * 3 + 2];
    if (!left || !middle || !right)
        return;

    const int leftWidth = left->GetWidth();
    const int rightWidth = right->GetWidth();
    const int height = left->GetHeight();
    // The bar is never narrower than its two ends: with ends of 4 pixels each, a length of 3 gives
    // 8, and the middle's rectangle, from 4 to 4, is empty.
    const int width = std::max(length, leftWidth + rightWidth);

    TBitmap strip;
    strip.SetPixelFormat(pf32bit);
    strip.SetSize(width, height);
    lm::CopyBitmapRect(&strip, TRect(0, 0, leftWidth, height), left, TPoint(0, 0));
    strip.GetCanvas()->StretchDraw(TRect(leftWidth, 0, width - rightWidth, height), middle);
    lm::CopyBitmapRect(&strip, TRect(width - rightWidth, 0, width, height), right, TPoint(0, 0));

    const int x = GetTrackOffset();
    lm::BlendBitmapRect(work, TRect(x, kBarTop, x + width, kBarTop + height), &strip,
                        TPoint(0, 0), 255);
}
