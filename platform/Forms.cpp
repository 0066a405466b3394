/*
 * Finds a control's form by climbing to its topmost parent; nullptr when that is no form.
 */
#include "Forms.h"

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner)
{
    SetVisible(false);
}

TCustomForm* GetParentForm(TControl* control)
{
    if (!control)
        return nullptr;
    TControl* top = control;
    while (top->GetParent())
        top = top->GetParent();
    return dynamic_cast<TCustomForm*>(top);
}
