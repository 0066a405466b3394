#pragma once
// The top-level window base: what controls need of the form they sit on.

#include "Controls.h"

// A top-level window with a modal result. Hidden until shown.
class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner = nullptr);
    const char* ClassName() const override { return "TCustomForm"; }

    int GetModalResult() const { return m_nModalResult; }
    virtual void SetModalResult(int value) { m_nModalResult = value; }

private:
    int m_nModalResult = 0;
};

// The form at the top of a control's parent chain, or nullptr.
TCustomForm* GetParentForm(TControl* control);
