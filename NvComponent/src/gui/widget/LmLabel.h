#pragma once
// The glow label: a label whose caption is drawn with a glow ("radiation")
// around it, which can also draw itself into a skinned parent's bitmap.

#include "Graphics.h"
#include "StdCtrls.h"
#include "TextPainter.h"

#include <cstdint>

namespace lm {

// The small paint interface of the library's composable controls.
class LmComponent {
public:
    virtual ~LmComponent() = default;
    // Into a bitmap of the component's own size, at 0,0.
    virtual void PaintToBitmap(TBitmap* bitmap) = 0;
    // At the component's own rectangle into a parent's bitmap.
    virtual void PaintToParent(TBitmap* bitmap, bool withChildren) = 0;
};

} // namespace lm

class LmLabel;

// The glow values of a label, kept in the label's painter.
class LmRadiation : public TPersistent {
public:
    explicit LmRadiation(LmLabel* label) : m_pLabel(label) {}
    const char* ClassName() const override { return "LmRadiation"; }

    uint8_t GetOpacity() const;
    void SetOpacity(uint8_t value);
    uint32_t GetRadius() const;
    void SetRadius(uint32_t value);
    uint8_t GetSpread() const;
    void SetSpread(uint8_t value);
    TColor GetColor() const;
    void SetColor(TColor value);
    int32_t GetX() const;
    void SetX(int32_t value);
    int32_t GetY() const;
    void SetY(int32_t value);

    // Lets an auto-sized label take its new size (not while it is read).
    void NotifyLabel();

protected:
    void AssignTo(TPersistent* Dest) override;

private:
    lm::TOuterGlowTextPainter* Painter() const;
    LmLabel* m_pLabel;
};

class LmLabel : public TCustomLabel, public lm::LmComponent {
public:
    explicit LmLabel(TComponent* AOwner = nullptr);
    ~LmLabel() override;
    const char* ClassName() const override { return "LmLabel"; }

    LmRadiation* GetRadiation() const { return m_pRadiation; }
    // Copies the values; the label keeps its own object.
    void SetRadiation(LmRadiation* value) { m_pRadiation->Assign(value); }
    lm::TOuterGlowTextPainter* GetPainter() const { return m_pPainter; }

    // Set by a skinned parent's alpha propagation; the drawing ignores it.
    uint8_t GetAlphaByte() const { return m_byAlpha; }
    void SetAlphaByte(uint8_t value) { m_byAlpha = value; }

    void PaintToBitmap(TBitmap* bitmap) override;
    void PaintToParent(TBitmap* bitmap, bool withChildren) override;

    // The DrawText format of the alignment, word wrap and ellipsis.
    UINT TextFlags() const;
    void MeasureText(TCanvas* canvas, TRect& rect, UINT format);
    void DrawLabelText(TCanvas* canvas, const TRect& rect, UINT format);
    // Moves the text rectangle down for a centred or bottom layout.
    void ApplyLayout(TCanvas* canvas, TRect& rect, UINT format);

protected:
    void DoDrawText(TRect& rect, UINT flags) override;

private:
    uint8_t m_byAlpha = 255;
    lm::TOuterGlowTextPainter* m_pPainter;
    LmRadiation* m_pRadiation;
};
