#include "SkinnedWindow.h"

#include <windows.h>

namespace uitest {

namespace {

const EdgePoint kFirstPixel = {false, 0, false, 0};
const EdgePoint kLastPixel = {true, -1, true, -1};
const EdgePoint kRightEdge = {true, 0, true, -1};
const EdgePoint kBottomEdge = {true, -1, true, 0};
const EdgePoint kCorner = {true, 0, true, 0};
const EdgePoint kLeftOf = {false, -1, false, 0};
const EdgePoint kAbove = {false, 0, false, -1};

LPARAM At(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

} // namespace

const std::vector<EdgeRow>& EdgeRows()
{
    using T = EdgeTarget;
    static const std::vector<EdgeRow> rows = {
        // The window drags from any point it is given, its own edges too.
        {"window's last pixel", T::Window, kLastPixel, kLastPixel, "1/0 clicks=0"},
        {"window's right edge", T::Window, kRightEdge, kRightEdge, "1/0 clicks=0"},
        {"window's bottom edge", T::Window, kBottomEdge, kBottomEdge, "1/0 clicks=0"},
        {"window's corner", T::Window, kCorner, kCorner, "1/0 clicks=0"},
        // A label ends where its width and height end: beyond that lies
        // the background, which drags.
        {"label's first pixel", T::Label, kFirstPixel, kFirstPixel, "0/0 clicks=0"},
        {"label's last pixel", T::Label, kLastPixel, kLastPixel, "0/0 clicks=0"},
        {"label's right edge", T::Label, kRightEdge, kRightEdge, "1/0 clicks=0"},
        {"label's bottom edge", T::Label, kBottomEdge, kBottomEdge, "1/0 clicks=0"},
        {"left of the label", T::Label, kLeftOf, kLeftOf, "1/0 clicks=0"},
        {"above the label", T::Label, kAbove, kAbove, "1/0 clicks=0"},
        // A button clicks when the release is inside it, never drags.
        {"button's last pixel", T::Button, kLastPixel, kLastPixel, "0/0 clicks=1"},
        {"button's first pixel", T::Button, kFirstPixel, kFirstPixel, "0/0 clicks=1"},
        {"button released on its right edge", T::Button, kLastPixel, kRightEdge, "0/0 clicks=0"},
        {"button released on its bottom edge", T::Button, kLastPixel, kBottomEdge, "0/0 clicks=0"},
        {"button released on its corner", T::Button, kLastPixel, kCorner, "0/0 clicks=0"},
        {"button released left of it", T::Button, kFirstPixel, kLeftOf, "0/0 clicks=0"},
        {"button released above it", T::Button, kFirstPixel, kAbove, "0/0 clicks=0"},
    };
    return rows;
}

int LightPixels(LmButton* button)
{
    TBitmap out;
    out.SetPixelFormat(pf32bit);
    out.SetSize(button->GetWidth(), button->GetHeight());
    button->PaintToBitmap(&out);
    int light = 0;
    for (int y = 0; y < out.GetHeight(); ++y) {
        const auto* row = static_cast<const uint8_t*>(out.ScanLine(y));
        for (int x = 0; x < out.GetWidth(); ++x)
            light += row[x * 4 + 2] > 0xA0 && row[x * 4 + 1] > 0xA0 ? 1 : 0;
    }
    return light;
}

void PostClick(TWinControl* control)
{
    HWND target = control->GetHandle();
    const LPARAM at = At(control->GetWidth() / 2, control->GetHeight() / 2);
    PostMessageW(target, WM_MOUSEMOVE, 0, at);
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(target, WM_LBUTTONUP, 0, at);
}

std::string RunEdgeRow(const EdgeRow& row, TWinControl* window, TControl* label,
                       TWinControl* button, const std::function<bool()>& dragging)
{
    // The target's size, and where its own coordinates start in those of
    // the window that receives the messages.
    TControl* target = row.target == EdgeTarget::Window  ? window
                       : row.target == EdgeTarget::Label ? label
                                                         : button;
    const int width = row.target == EdgeTarget::Window ? window->GetClientWidth() : target->GetWidth();
    const int height =
        row.target == EdgeTarget::Window ? window->GetClientHeight() : target->GetHeight();
    const int offsetX = row.target == EdgeTarget::Label ? label->GetLeft() : 0;
    const int offsetY = row.target == EdgeTarget::Label ? label->GetTop() : 0;
    HWND receiver = row.target == EdgeTarget::Button ? button->GetHandle() : window->GetHandle();
    auto point = [&](const EdgePoint& p) {
        return At(offsetX + (p.fromRight ? width : 0) + p.dx,
                  offsetY + (p.fromBottom ? height : 0) + p.dy);
    };

    int clicks = 0;
    const TNotifyEvent onClick = button->OnClick;
    button->OnClick = [&clicks](TObject*) { ++clicks; };
    SendMessageW(receiver, WM_LBUTTONDOWN, MK_LBUTTON, point(row.press));
    const bool afterPress = dragging();
    SendMessageW(receiver, WM_LBUTTONUP, 0, point(row.release));
    const bool afterRelease = dragging();
    button->OnClick = onClick;
    return std::to_string(afterPress ? 1 : 0) + "/" + std::to_string(afterRelease ? 1 : 0) +
           " clicks=" + std::to_string(clicks);
}

} // namespace uitest
