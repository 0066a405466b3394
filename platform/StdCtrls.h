#pragma once
// Labels and the edit box of the platform layer.

#include "Controls.h"

#include <windows.h>

enum TEllipsisPosition : uint8_t { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };

// A windowless text label: drawn with DrawText on its parent, auto-sized to
// its text unless AutoSize is turned off.
class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* AOwner = nullptr);
    const char* ClassName() const override { return "TCustomLabel"; }

    TAlignment GetAlignment() const { return m_Alignment; }
    void SetAlignment(TAlignment value);
    TTextLayout GetLayout() const { return m_Layout; }
    void SetLayout(TTextLayout value);
    bool GetWordWrap() const { return m_bWordWrap; }
    void SetWordWrap(bool value);
    bool GetTransparent() const { return m_bTransparent; }
    void SetTransparent(bool value);
    bool GetShowAccelChar() const { return m_bShowAccelChar; }
    void SetShowAccelChar(bool value);
    TEllipsisPosition GetEllipsisPosition() const { return m_Ellipsis; }
    void SetEllipsisPosition(TEllipsisPosition value);
    void SetAutoSize(bool value) override;

    // Resizes an auto-sized label to its measured text (not while the label
    // is being read from a stream).
    virtual void AdjustBounds();

    static UINT AlignmentFlag(TAlignment a);
    static UINT EllipsisFlag(TEllipsisPosition e);

protected:
    virtual UnicodeString GetLabelText() const { return GetText(); }
    // Draws or (with DT_CALCRECT) measures the text into the label's Canvas.
    virtual void DoDrawText(TRect& rect, UINT flags);
    void Paint() override;
    void TextChanged() override { AdjustBounds(); }
    void FontChanged() override;
    void Loaded() override { AdjustBounds(); }

private:
    TAlignment m_Alignment = taLeftJustify;
    TTextLayout m_Layout = tlTop;
    bool m_bWordWrap = false;
    bool m_bTransparent = false;
    bool m_bShowAccelChar = true;
    TEllipsisPosition m_Ellipsis = epNone;
};

class TLabel : public TCustomLabel {
public:
    explicit TLabel(TComponent* AOwner = nullptr) : TCustomLabel(AOwner) {}
    const char* ClassName() const override { return "TLabel"; }
};

// The system's edit box ("EDIT"), subclassed.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner = nullptr);
    const char* ClassName() const override { return "TEdit"; }

    TNotifyEvent OnChange;

    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
};
