#pragma once
// Rectangles and points in the form the whole library passes them: plain
// Win32 RECT and POINT with constructors and the sizes callers keep asking for.

#include <windows.h>

struct TPoint : POINT {
    TPoint() { x = 0; y = 0; }
    TPoint(int ax, int ay) { x = ax; y = ay; }
    TPoint(const POINT& p) { x = p.x; y = p.y; }
    bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const TPoint& o) const { return !(*this == o); }
};

// Right and bottom are exclusive, as in GDI.
struct TRect : RECT {
    TRect() { left = top = right = bottom = 0; }
    TRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    TRect(const RECT& r) { left = r.left; top = r.top; right = r.right; bottom = r.bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const TRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const TRect& o) const { return !(*this == o); }
};

inline TRect Rect(int l, int t, int r, int b) { return TRect(l, t, r, b); }
inline TPoint Point(int x, int y) { return TPoint(x, y); }
