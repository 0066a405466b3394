#pragma once
// The four distances between a text widget's edges and its text rectangle.

#include "Classes.h"

namespace lm {

class LmTextMargins : public TPersistent {
public:
    LmTextMargins() = default;
    const char* ClassName() const override { return "LmTextMargins"; }

    int Left() const { return m_nLeft; }
    int Right() const { return m_nRight; }
    int Top() const { return m_nTop; }
    int Bottom() const { return m_nBottom; }
    // Every write reports a change, also of an unchanged value.
    void SetLeft(int value);
    void SetRight(int value);
    void SetTop(int value);
    void SetBottom(int value);

    void Changed();

    TNotifyEvent OnChange;

protected:
    void AssignTo(TPersistent* dest) override;

private:
    int m_nLeft = 0;
    int m_nRight = 0;
    int m_nTop = 0;
    int m_nBottom = 0;
};

} // namespace lm
