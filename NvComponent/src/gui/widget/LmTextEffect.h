#pragma once
// The look of a control's caption: one glow ("radiation") look, the text
// effect of a control that hands out a painter per control state, and the
// painter that draws a caption with a glow look.

#include "Classes.h"
#include "Graphics.h"
#include "TextPainter.h"

#include <cstdint>

namespace lm {

class LmTextRadiationEffect;

// Draws text with the look of its effect; belongs to that effect, so
// Release does nothing.
class LmOuterGlowTextEffectPainter : public TTextPainter {
public:
    explicit LmOuterGlowTextEffectPainter(LmTextRadiationEffect* effect) : m_pEffect(effect) {}

    void DrawText(TCanvas* canvas, const char* text, const TRect* rect, UINT format, int layer,
                  bool alpha) override;
    void DrawText(TCanvas* canvas, const wchar_t* text, const TRect* rect, UINT format, int layer,
                  bool alpha) override;
    void DrawText(TBitmap* bitmap, const char* text, const TRect* rect, UINT format, int layer,
                  bool alpha) override;
    void DrawText(TBitmap* bitmap, const wchar_t* text, const TRect* rect, UINT format, int layer,
                  bool alpha) override;
    void CalcRect(TCanvas* canvas, const char* text, TRect* rect, UINT format) override;
    void CalcRect(TCanvas* canvas, const wchar_t* text, TRect* rect, UINT format) override;
    void Release() override;
    ~LmOuterGlowTextEffectPainter() override = default;

private:
    template <typename Ch>
    void DrawIntoBitmap(TBitmap* bitmap, const Ch* text, const TRect* rect, UINT format, int layer,
                        bool alpha);

    LmTextRadiationEffect* m_pEffect;
};

// One glow look. The glow values live in the effect's own glow painter.
class LmTextRadiationEffect : public TPersistent {
public:
    explicit LmTextRadiationEffect(TNotifyEvent onChange = TNotifyEvent());
    ~LmTextRadiationEffect() override;
    LmTextRadiationEffect(const LmTextRadiationEffect&) = delete;
    LmTextRadiationEffect& operator=(const LmTextRadiationEffect&) = delete;

    const char* ClassName() const override { return "LmTextRadiationEffect"; }

    uint8_t Opacity() const;
    void SetOpacity(uint8_t value);
    uint32_t Radius() const;
    void SetRadius(uint32_t value);
    uint8_t Spread() const;
    void SetSpread(uint8_t value);
    TColor Color() const;
    void SetColor(TColor value);
    // RadiationX/Y are other names of OffsetX/Y: one value each.
    int RadiationX() const { return OffsetX(); }
    void SetRadiationX(int value) { SetOffsetX(value); }
    int RadiationY() const { return OffsetY(); }
    void SetRadiationY(int value) { SetOffsetY(value); }
    int OffsetX() const;
    void SetOffsetX(int value);
    int OffsetY() const;
    void SetOffsetY(int value);
    TFont* Font() const { return m_pFont; }
    void SetFont(TFont* value);

    LmOuterGlowTextEffectPainter* GetPainter() const { return m_pPainter; }
    TOuterGlowTextPainter* GlowPainter() const { return m_pGlowPainter; }

    void Changed();
    void FontChanged(TObject* sender);

protected:
    void AssignTo(TPersistent* dest) override;

private:
    TFont* m_pFont = nullptr;
    TOuterGlowTextPainter* m_pGlowPainter = nullptr;
    LmOuterGlowTextEffectPainter* m_pPainter = nullptr;
    TNotifyEvent m_OnChange;
};

// Base of a control's text effect: a text painter per control state.
class LmCtrlTextEffect : public TPersistent {
public:
    LmCtrlTextEffect() = default;
    const char* ClassName() const override { return "LmCtrlTextEffect"; }

    virtual TTextPainter* GetPainter(int state) = 0;
    // Change handler of every state effect; reports the text effect itself.
    void EffectChanged(TObject* stateEffect);

    TNotifyEvent OnChange;
};

// One glow look per control state (0 Raised ... 5 Active). States other
// than Raised come into being on first read, derived from Raised.
class LmButtonOuterGlowTextEffect : public LmCtrlTextEffect {
public:
    static constexpr int StateCount = 6;

    LmButtonOuterGlowTextEffect();
    ~LmButtonOuterGlowTextEffect() override;
    LmButtonOuterGlowTextEffect(const LmButtonOuterGlowTextEffect&) = delete;
    LmButtonOuterGlowTextEffect& operator=(const LmButtonOuterGlowTextEffect&) = delete;

    const char* ClassName() const override { return "LmButtonOuterGlowTextEffect"; }

    LmTextRadiationEffect* Raised() { return m_pEffects[0]; }
    LmTextRadiationEffect* Sunken();
    LmTextRadiationEffect* Hovered();
    LmTextRadiationEffect* Disabled();
    LmTextRadiationEffect* Focused();
    LmTextRadiationEffect* Active();
    // Each copies the given effect into the state's own one.
    void SetRaised(LmTextRadiationEffect* value);
    void SetSunken(LmTextRadiationEffect* value);
    void SetHovered(LmTextRadiationEffect* value);
    void SetDisabled(LmTextRadiationEffect* value);
    void SetFocused(LmTextRadiationEffect* value);
    void SetActive(LmTextRadiationEffect* value);
    // Whether a state's effect exists yet, without creating it.
    bool HasEffect(int state) const;

    TTextPainter* GetPainter(int state) override;
    virtual LmTextRadiationEffect* GetEffect(int state);

protected:
    void AssignTo(TPersistent* dest) override;

private:
    LmTextRadiationEffect* NewEffect();
    LmTextRadiationEffect* CopyOfRaised();
    void Store(LmTextRadiationEffect* own, LmTextRadiationEffect* value);

    LmTextRadiationEffect* m_pEffects[StateCount] = {};
};

} // namespace lm
