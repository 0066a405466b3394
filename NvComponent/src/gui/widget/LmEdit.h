#pragma once
// The edit box that can paint itself, fully opaque, into a skinned parent's
// 32-bit bitmap.

#include "Graphics.h"
#include "StdCtrls.h"

class LmEdit : public TEdit {
public:
    explicit LmEdit(TComponent* AOwner = nullptr) : TEdit(AOwner) {}
    const char* ClassName() const override { return "LmEdit"; }

    // The edit as the system draws it, at its own rectangle inside the
    // parent's clip; every written pixel gets alpha 255. Nothing when
    // `paint` is false, or when the edit is hidden and `force` is set.
    void PaintToParent(TBitmap* bitmap, bool paint, bool force);
};
