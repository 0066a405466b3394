#pragma once
// Control appearances: one bitmap per control state, with the fallback that
// picks a bitmap for a state whose own is empty.
//
// Control-state index shared by appearances, text effects and button
// widgets: 0 Raised, 1 Sunken, 2 Hovered, 3 Disabled, 4 Focused, 5 Active.

#include "Classes.h"
#include "Graphics.h"

#include <functional>
#include <string>

namespace lm {

// Base of every control appearance.
class LmCtrlAppearance : public TPersistent {
public:
    const char* ClassName() const override { return "LmCtrlAppearance"; }
};

// Told of the appearance and the state whose bitmap changed.
using LmAppearanceChangeEvent = std::function<void(TObject* Sender, int State)>;

class LmButtonAppearance : public LmCtrlAppearance {
public:
    static constexpr int StateCount = 6;

    explicit LmButtonAppearance(LmAppearanceChangeEvent onChange = LmAppearanceChangeEvent());
    ~LmButtonAppearance() override;
    LmButtonAppearance(const LmButtonAppearance&) = delete;
    LmButtonAppearance& operator=(const LmButtonAppearance&) = delete;

    const char* ClassName() const override { return "LmButtonAppearance"; }

    // A state's own bitmap, no fallback; callers may load into it or draw on it.
    TBitmap* Raised() const { return m_pBitmaps[0]; }
    TBitmap* Sunken() const { return m_pBitmaps[1]; }
    TBitmap* Hovered() const { return m_pBitmaps[2]; }
    TBitmap* Disabled() const { return m_pBitmaps[3]; }
    TBitmap* Focused() const { return m_pBitmaps[4]; }
    TBitmap* Active() const { return m_pBitmaps[5]; }
    void SetRaised(TBitmap* value) { SetBitmap(0, value); }
    void SetSunken(TBitmap* value) { SetBitmap(1, value); }
    void SetHovered(TBitmap* value) { SetBitmap(2, value); }
    void SetDisabled(TBitmap* value) { SetBitmap(3, value); }
    void SetFocused(TBitmap* value) { SetBitmap(4, value); }
    void SetActive(TBitmap* value) { SetBitmap(5, value); }

    // The bitmap to draw for a state, after the fallback.
    TBitmap* GetBitmap(int state) const;
    void SetBitmap(int state, TBitmap* bitmap);

    // Loads Raised, Sunken, Hovered and Disabled from the folder (given with
    // its trailing backslash) and the four file names; a missing or empty
    // name leaves that state alone.
    void Load(const std::wstring& folder, const std::wstring& raised, const std::wstring& sunken,
              const std::wstring& hovered, const std::wstring& disabled);
    void Load(const wchar_t* folder, const wchar_t* raised, const wchar_t* sunken,
              const wchar_t* hovered, const wchar_t* disabled);

    static bool IsEmptyBitmap(const TBitmap* bitmap);

protected:
    void AssignTo(TPersistent* dest) override;
    void Changed(int state);
    void BitmapChanged(TObject* bitmap);
    void LoadState(const wchar_t* folder, const wchar_t* fileName, TBitmap* bitmap);

private:
    TBitmap* m_pBitmaps[StateCount] = {};
    LmAppearanceChangeEvent m_OnChange;
};

} // namespace lm
