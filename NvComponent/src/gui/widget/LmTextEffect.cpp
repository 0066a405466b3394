#include "LmTextEffect.h"

#include "image.h"

#include <memory>

namespace lm {

// ---- LmOuterGlowTextEffectPainter --------------------------------------------

void LmOuterGlowTextEffectPainter::DrawText(TCanvas* canvas, const char* text, const TRect* rect,
                                            UINT format, int layer, bool alpha)
{
    canvas->GetFont()->Assign(m_pEffect->Font());
    m_pEffect->GlowPainter()->DrawText(canvas, text, rect, format, layer, alpha);
}

void LmOuterGlowTextEffectPainter::DrawText(TCanvas* canvas, const wchar_t* text,
                                            const TRect* rect, UINT format, int layer, bool alpha)
{
    canvas->GetFont()->Assign(m_pEffect->Font());
    m_pEffect->GlowPainter()->DrawText(canvas, text, rect, format, layer, alpha);
}

void LmOuterGlowTextEffectPainter::DrawText(TBitmap* bitmap, const char* text, const TRect* rect,
                                            UINT format, int layer, bool alpha)
{
    DrawIntoBitmap(bitmap, text, rect, format, layer, alpha);
}

void LmOuterGlowTextEffectPainter::DrawText(TBitmap* bitmap, const wchar_t* text,
                                            const TRect* rect, UINT format, int layer, bool alpha)
{
    DrawIntoBitmap(bitmap, text, rect, format, layer, alpha);
}

template <typename Ch>
void LmOuterGlowTextEffectPainter::DrawIntoBitmap(TBitmap* bitmap, const Ch* text,
                                                  const TRect* rect, UINT format, int layer,
                                                  bool alpha)
{
    TRect r = *rect;
    const int ox = m_pEffect->OffsetX();
    const int oy = m_pEffect->OffsetY();
    if (ox == 0 && oy == 0) {
        bitmap->GetCanvas()->GetFont()->Assign(m_pEffect->Font());
        m_pEffect->GlowPainter()->DrawText(bitmap, text, &r, format, layer, alpha);
        return;
    }
    // The text moves by the offset but stays inside the rectangle it was
    // given: draw on a copy, then take back only that rectangle.
    OffsetRect(&r, ox, oy);
    std::unique_ptr<TBitmap> temp(new TBitmap());
    temp->Assign(bitmap);
    temp->GetCanvas()->GetFont()->Assign(m_pEffect->Font());
    m_pEffect->GlowPainter()->DrawText(temp.get(), text, &r, format, layer, alpha);
    CopyBitmapRect(bitmap, *rect, temp.get(), TPoint(rect->left, rect->top));
}

void LmOuterGlowTextEffectPainter::CalcRect(TCanvas* canvas, const char* text, TRect* rect,
                                            UINT format)
{
    canvas->GetFont()->Assign(m_pEffect->Font());
    m_pEffect->GlowPainter()->CalcRect(canvas, text, rect, format);
}

void LmOuterGlowTextEffectPainter::CalcRect(TCanvas* canvas, const wchar_t* text, TRect* rect,
                                            UINT format)
{
    canvas->GetFont()->Assign(m_pEffect->Font());
    m_pEffect->GlowPainter()->CalcRect(canvas, text, rect, format);
}

void LmOuterGlowTextEffectPainter::Release() {}

// ---- LmTextRadiationEffect ---------------------------------------------------

LmTextRadiationEffect::LmTextRadiationEffect(TNotifyEvent onChange)
    : m_OnChange(std::move(onChange))
{
    m_pGlowPainter = CreateOuterGlowTextPainter();
    m_pFont = new TFont();
    m_pFont->OnChange = [this](TObject* sender) { FontChanged(sender); };
    m_pPainter = new LmOuterGlowTextEffectPainter(this);
}

LmTextRadiationEffect::~LmTextRadiationEffect()
{
    delete m_pFont;
    m_pGlowPainter->Release();
    delete m_pPainter;
}

uint8_t LmTextRadiationEffect::Opacity() const { return m_pGlowPainter->Opacity; }
uint32_t LmTextRadiationEffect::Radius() const { return m_pGlowPainter->Radius; }
uint8_t LmTextRadiationEffect::Spread() const { return m_pGlowPainter->Spread; }
TColor LmTextRadiationEffect::Color() const { return m_pGlowPainter->Color; }
int LmTextRadiationEffect::OffsetX() const { return m_pGlowPainter->OffsetX; }
int LmTextRadiationEffect::OffsetY() const { return m_pGlowPainter->OffsetY; }

namespace {
// Stores a glow value and reports whether it changed.
template <typename T>
bool StoreIfChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void LmTextRadiationEffect::SetOpacity(uint8_t value)
{
    if (StoreIfChanged(m_pGlowPainter->Opacity, value))
        Changed();
}

void LmTextRadiationEffect::SetRadius(uint32_t value)
{
    if (StoreIfChanged(m_pGlowPainter->Radius, value))
        Changed();
}

void LmTextRadiationEffect::SetSpread(uint8_t value)
{
    if (StoreIfChanged(m_pGlowPainter->Spread, value))
        Changed();
}

void LmTextRadiationEffect::SetColor(TColor value)
{
    if (StoreIfChanged(m_pGlowPainter->Color, value))
        Changed();
}

void LmTextRadiationEffect::SetOffsetX(int value)
{
    if (StoreIfChanged(m_pGlowPainter->OffsetX, value))
        Changed();
}

void LmTextRadiationEffect::SetOffsetY(int value)
{
    if (StoreIfChanged(m_pGlowPainter->OffsetY, value))
        Changed();
}

void LmTextRadiationEffect::SetFont(TFont* value)
{
    if (value == m_pFont)
        return;
    m_pFont->Assign(value);
    Changed();
}

void LmTextRadiationEffect::Changed()
{
    if (m_OnChange)
        m_OnChange(this);
}

void LmTextRadiationEffect::FontChanged(TObject*) { Changed(); }

void LmTextRadiationEffect::AssignTo(TPersistent* dest)
{
    auto* effect = dynamic_cast<LmTextRadiationEffect*>(dest);
    if (!effect) {
        TPersistent::AssignTo(dest);
        return;
    }
    TOuterGlowTextPainter* to = effect->m_pGlowPainter;
    to->Opacity = m_pGlowPainter->Opacity;
    to->Radius = m_pGlowPainter->Radius;
    to->Spread = m_pGlowPainter->Spread;
    to->Color = m_pGlowPainter->Color;
    to->OffsetX = m_pGlowPainter->OffsetX;
    to->OffsetY = m_pGlowPainter->OffsetY;
    effect->m_pFont->Assign(m_pFont);
    effect->Changed();
}

// ---- LmCtrlTextEffect --------------------------------------------------------

void LmCtrlTextEffect::EffectChanged(TObject*)
{
    if (OnChange)
        OnChange(this);
}

// ---- LmButtonOuterGlowTextEffect ----------------------------------------------

namespace {
enum { kRaised, kSunken, kHovered, kDisabled, kFocused, kActive };
} // namespace

LmButtonOuterGlowTextEffect::LmButtonOuterGlowTextEffect() { m_pEffects[kRaised] = NewEffect(); }

LmButtonOuterGlowTextEffect::~LmButtonOuterGlowTextEffect()
{
    for (LmTextRadiationEffect*& effect : m_pEffects) {
        delete effect;
        effect = nullptr;
    }
}

LmTextRadiationEffect* LmButtonOuterGlowTextEffect::NewEffect()
{
    return new LmTextRadiationEffect([this](TObject* sender) { EffectChanged(sender); });
}

LmTextRadiationEffect* LmButtonOuterGlowTextEffect::CopyOfRaised()
{
    LmTextRadiationEffect* effect = NewEffect();
    effect->Assign(m_pEffects[kRaised]);
    return effect;
}

LmTextRadiationEffect* LmButtonOuterGlowTextEffect::Sunken()
{
    if (!m_pEffects[kSunken]) {
        // A pressed caption keeps Raised's font but sits two pixels lower
        // right, with the default glow.
        LmTextRadiationEffect* effect = NewEffect();
        m_pEffects[kSunken] = effect;
        effect->SetFont(m_pEffects[kRaised]->Font());
        effect->SetOffsetX(2);
        effect->SetOffsetY(2);
    }
    return m_pEffects[kSunken];
}

LmTextRadiationEffect* LmButtonOuterGlowTextEffect::Hovered()
{
    if (!m_pEffects[kHovered])
        m_pEffects[kHovered] = CopyOfRaised();
    return m_pEffects[kHovered];
}

LmTextRadiationEffect* LmButtonOuterGlowTextEffect::Disabled()
{
    if (!m_pEffects[kDisabled]) {
        m_pEffects[kDisabled] = CopyOfRaised();
        m_pEffects[kDisabled]->Font()->SetColor(clGrayText);
    }
    return m_pEffects[kDisabled];
}

LmTextRadiationEffect* LmButtonOuterGlowTextEffect::Focused()
{
    if (!m_pEffects[kFocused])
        m_pEffects[kFocused] = CopyOfRaised();
    return m_pEffects[kFocused];
}

LmTextRadiationEffect* LmButtonOuterGlowTextEffect::Active()
{
    if (!m_pEffects[kActive])
        m_pEffects[kActive] = CopyOfRaised();
    return m_pEffects[kActive];
}

void LmButtonOuterGlowTextEffect::Store(LmTextRadiationEffect* own, LmTextRadiationEffect* value)
{
    // The effect keeps its own object; a null value fails as every Assign does.
    if (value != own)
        own->Assign(value);
}

void LmButtonOuterGlowTextEffect::SetRaised(LmTextRadiationEffect* value) { Store(Raised(), value); }
void LmButtonOuterGlowTextEffect::SetSunken(LmTextRadiationEffect* value) { Store(Sunken(), value); }
void LmButtonOuterGlowTextEffect::SetHovered(LmTextRadiationEffect* value) { Store(Hovered(), value); }
void LmButtonOuterGlowTextEffect::SetDisabled(LmTextRadiationEffect* value)
{
    Store(Disabled(), value);
}
void LmButtonOuterGlowTextEffect::SetFocused(LmTextRadiationEffect* value) { Store(Focused(), value); }
void LmButtonOuterGlowTextEffect::SetActive(LmTextRadiationEffect* value) { Store(Active(), value); }

bool LmButtonOuterGlowTextEffect::HasEffect(int state) const
{
    return state >= 0 && state < StateCount && m_pEffects[state] != nullptr;
}

LmTextRadiationEffect* LmButtonOuterGlowTextEffect::GetEffect(int state)
{
    switch (static_cast<unsigned>(state)) {
    case kSunken: return Sunken();
    case kHovered: return Hovered();
    case kDisabled: return Disabled();
    case kFocused: return Focused();
    case kActive: return Active();
    default: return Raised();
    }
}

TTextPainter* LmButtonOuterGlowTextEffect::GetPainter(int state)
{
    return GetEffect(state)->GetPainter();
}

void LmButtonOuterGlowTextEffect::AssignTo(TPersistent* dest)
{
    auto* effect = dynamic_cast<LmButtonOuterGlowTextEffect*>(dest);
    if (!effect) {
        TPersistent::AssignTo(dest);
        return;
    }
    for (int state = 0; state < StateCount; ++state)
        effect->GetEffect(state)->Assign(GetEffect(state));
}

} // namespace lm
