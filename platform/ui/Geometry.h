// Rectangle, point and size classes over the plain records of WinUser.h.
// A rectangle covers left <= x < right and top <= y < bottom.
#pragma once

#include "platform/ui/WinUser.h"

class CPoint : public POINT {
  public:
    CPoint() noexcept : POINT{0, 0} {}
    CPoint(int x0, int y0) noexcept : POINT{x0, y0} {}
    CPoint(POINT p) noexcept : POINT(p) {}  // NOLINT: implicit like the original
    friend bool operator==(const CPoint& a, const CPoint& b) noexcept {
        return a.x == b.x && a.y == b.y;
    }
};

class CSize : public SIZE {
  public:
    CSize() noexcept : SIZE{0, 0} {}
    CSize(int w, int h) noexcept : SIZE{w, h} {}
    friend bool operator==(const CSize& a, const CSize& b) noexcept {
        return a.cx == b.cx && a.cy == b.cy;
    }
};

class CRect : public RECT {
  public:
    CRect() noexcept : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
    CRect(const RECT& r) noexcept : RECT(r) {}  // NOLINT: implicit like the original

    [[nodiscard]] int Width() const noexcept { return right - left; }
    [[nodiscard]] int Height() const noexcept { return bottom - top; }
    [[nodiscard]] CPoint TopLeft() const noexcept { return {left, top}; }
    [[nodiscard]] CPoint BottomRight() const noexcept { return {right, bottom}; }
    [[nodiscard]] bool IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
    [[nodiscard]] bool PtInRect(POINT p) const noexcept {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void OffsetRect(int dx, int dy) noexcept {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void SetRect(int l, int t, int r, int b) noexcept { *this = CRect(l, t, r, b); }
    operator LPRECT() noexcept { return this; }         // NOLINT
    operator LPCRECT() const noexcept { return this; }  // NOLINT

    friend bool operator==(const CRect& a, const CRect& b) noexcept {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};
