/*
 * Keeps one owned bitmap per control state and picks the one to draw when a state's own is empty.
 * A change reported by a bitmap is traced back to its state index and passed to the owner's
 * callback, as is a bitmap set through SetBitmap. Loading and assignment copy into the existing
 * bitmap objects, so pointers handed out earlier stay valid until destruction.
 */
#include "LmButtonAppearance.h"

#include "LmAssert.h"
#include "image.h"

namespace lm {

LmButtonAppearance::LmButtonAppearance(LmAppearanceChangeEvent onChange)
    : m_OnChange(std::move(onChange))
{
    for (TBitmap*& bitmap : m_pBitmaps) {
        bitmap = new TBitmap();
        // The handler captures this object's address, which is one reason the class can't be
        // copied.
        bitmap->OnChange = [this](TObject* sender) { BitmapChanged(sender); };
    }
}

LmButtonAppearance::~LmButtonAppearance()
{
    for (TBitmap*& bitmap : m_pBitmaps) {
        delete bitmap;
        bitmap = nullptr;
    }
}

bool LmButtonAppearance::IsEmptyBitmap(const TBitmap* bitmap)
{
    return !bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0;
}

TBitmap* LmButtonAppearance::GetBitmap(int state) const
{
    // Taken as unsigned, so negative states count as Raised too.
    if (static_cast<unsigned>(state) >= static_cast<unsigned>(StateCount))
        state = 0;
    // Raised is returned even when empty, which ends the recursion below.
    if (state == 0 || !IsEmptyBitmap(m_pBitmaps[state]))
        return m_pBitmaps[state];
    // With only Raised filled, Focused (4) tries Hovered (2), which then tries Raised (0).
    // Disabled (3) skips Hovered and goes straight to Raised.
    switch (state) {
    case 1:
    case 4:
    case 5:
        return GetBitmap(2);
    default:
        return GetBitmap(0);
    }
}

void LmButtonAppearance::SetBitmap(int state, TBitmap* bitmap)
{
    // Unlike GetBitmap, a state out of range is a caller error here and is not mapped to Raised.
    LM_ASSERT(state >= 0 && state < StateCount);
    m_pBitmaps[state]->Assign(bitmap);
    Changed(state);
}

void LmButtonAppearance::Changed(int state)
{
    if (m_OnChange)
        m_OnChange(this, state);
}

void LmButtonAppearance::BitmapChanged(TObject* bitmap)
{
    for (int state = 0; state < StateCount; ++state) {
        if (m_pBitmaps[state] == bitmap) {
            Changed(state);
            return;
        }
    }
}

void LmButtonAppearance::Load(const std::wstring& folder, const std::wstring& raised,
                              const std::wstring& sunken, const std::wstring& hovered,
                              const std::wstring& disabled)
{
    Load(folder.c_str(), raised.c_str(), sunken.c_str(), hovered.c_str(), disabled.c_str());
}

void LmButtonAppearance::Load(const wchar_t* folder, const wchar_t* raised, const wchar_t* sunken,
                              const wchar_t* hovered, const wchar_t* disabled)
{
    // Focused and Active are not loaded; while empty they borrow Hovered through GetBitmap.
    LoadState(folder, raised, m_pBitmaps[0]);
    LoadState(folder, sunken, m_pBitmaps[1]);
    LoadState(folder, hovered, m_pBitmaps[2]);
    LoadState(folder, disabled, m_pBitmaps[3]);
}

void LmButtonAppearance::LoadState(const wchar_t* folder, const wchar_t* fileName, TBitmap* bitmap)
{
    if (!fileName || !*fileName)
        return;
    // The folder carries its own trailing separator.
    std::wstring path = folder ? folder : L"";
    path += fileName;
    LoadImage(path, bitmap);
}

void LmButtonAppearance::AssignTo(TPersistent* dest)
{
    auto* appearance = dynamic_cast<LmButtonAppearance*>(dest);
    if (!appearance) {
        TPersistent::AssignTo(dest);
        return;
    }
    // Copies each state's own bitmap without the fallback, so an empty state stays empty in the
    // target. The target keeps its own callback.
    for (int state = 0; state < StateCount; ++state)
        appearance->m_pBitmaps[state]->Assign(m_pBitmaps[state]);
}

} // namespace lm
