#include "LmTextMargins.h"

namespace lm {

void LmTextMargins::SetLeft(int value)
{
    m_nLeft = value;
    Changed();
}

void LmTextMargins::SetRight(int value)
{
    m_nRight = value;
    Changed();
}

void LmTextMargins::SetTop(int value)
{
    m_nTop = value;
    Changed();
}

void LmTextMargins::SetBottom(int value)
{
    m_nBottom = value;
    Changed();
}

void LmTextMargins::Changed()
{
    if (OnChange)
        OnChange(this);
}

void LmTextMargins::AssignTo(TPersistent* dest)
{
    auto* margins = dynamic_cast<LmTextMargins*>(dest);
    if (!margins) {
        TPersistent::AssignTo(dest);
        return;
    }
    // One notification for the whole copy.
    margins->m_nLeft = m_nLeft;
    margins->m_nTop = m_nTop;
    margins->m_nRight = m_nRight;
    margins->m_nBottom = m_nBottom;
    margins->Changed();
}

} // namespace lm
