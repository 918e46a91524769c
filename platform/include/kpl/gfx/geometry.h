// Points, sizes and rectangles in pixels (POINT, SIZE, RECT and the class forms CPoint, CSize, CRect), the
// rectangle functions of the window system and MulDiv.
//
// A rectangle's right and bottom edges are exclusive: its width is right - left and a point on the right edge
// is outside it. A rectangle whose width or height is zero or negative is empty.
#pragma once
#include <utility>

#include "kpl/base/types.h"

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

extern "C" {
// (number x numerator) / denominator with a 64-bit intermediate, rounded to the nearest integer (halves away
// from zero); -1 when the denominator is 0 or the result does not fit in 32 bits.
KPL_API int MulDiv(int number, int numerator, int denominator);

// The rectangle functions answer FALSE for a null pointer.
KPL_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
KPL_API BOOL SetRectEmpty(LPRECT rect);
KPL_API BOOL CopyRect(LPRECT destination, const RECT* source);
KPL_API BOOL IsRectEmpty(const RECT* rect);
KPL_API BOOL EqualRect(const RECT* a, const RECT* b);
KPL_API BOOL PtInRect(const RECT* rect, POINT point);
KPL_API BOOL OffsetRect(LPRECT rect, int dx, int dy);
KPL_API BOOL InflateRect(LPRECT rect, int dx, int dy);
// The overlap of two rectangles; an empty rectangle (all zero) and FALSE when they do not overlap.
KPL_API BOOL IntersectRect(LPRECT destination, const RECT* a, const RECT* b);
// The smallest rectangle holding both; an empty one is left out. All zero and FALSE when both are empty.
KPL_API BOOL UnionRect(LPRECT destination, const RECT* a, const RECT* b);
}

class CSize : public tagSIZE {
 public:
  CSize() : tagSIZE{0, 0} {}
  CSize(int width, int height) : tagSIZE{width, height} {}
  CSize(SIZE size) : tagSIZE(size) {}  // NOLINT: converts like the class it stands for
  bool operator==(SIZE other) const { return cx == other.cx && cy == other.cy; }
  bool operator!=(SIZE other) const { return !(*this == other); }
  void operator+=(SIZE other) { cx += other.cx, cy += other.cy; }
  void operator-=(SIZE other) { cx -= other.cx, cy -= other.cy; }
  CSize operator+(SIZE other) const { return CSize(cx + other.cx, cy + other.cy); }
  CSize operator-(SIZE other) const { return CSize(cx - other.cx, cy - other.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};

class CPoint : public tagPOINT {
 public:
  CPoint() : tagPOINT{0, 0} {}
  CPoint(int x0, int y0) : tagPOINT{x0, y0} {}
  CPoint(POINT point) : tagPOINT(point) {}  // NOLINT
  explicit CPoint(SIZE size) : tagPOINT{size.cx, size.cy} {}
  // The point packed in a message parameter: x in the low word, y in the high word, both signed.
  explicit CPoint(LPARAM packed)
      : tagPOINT{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))} {}
  void Offset(int dx, int dy) { x += dx, y += dy; }
  void Offset(SIZE size) { Offset(size.cx, size.cy); }
  bool operator==(POINT other) const { return x == other.x && y == other.y; }
  bool operator!=(POINT other) const { return !(*this == other); }
  void operator+=(SIZE size) { Offset(size); }
  void operator-=(SIZE size) { Offset(-size.cx, -size.cy); }
  CPoint operator+(SIZE size) const { return CPoint(x + size.cx, y + size.cy); }
  CPoint operator-(SIZE size) const { return CPoint(x - size.cx, y - size.cy); }
  CSize operator-(POINT other) const { return CSize(x - other.x, y - other.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
};

class CRect : public tagRECT {
 public:
  CRect() : tagRECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
  CRect(const RECT& rect) : tagRECT(rect) {}  // NOLINT
  CRect(LPCRECT rect) : tagRECT(rect ? *rect : RECT{0, 0, 0, 0}) {}  // NOLINT
  CRect(POINT topLeft, SIZE size) : tagRECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  CRect(POINT topLeft, POINT bottomRight) : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  BOOL PtInRect(POINT point) const { return ::PtInRect(this, point); }

  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void CopyRect(LPCRECT source) { ::CopyRect(this, source); }
  BOOL EqualRect(LPCRECT other) const { return ::EqualRect(this, other); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void InflateRect(SIZE size) { InflateRect(size.cx, size.cy); }
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  void DeflateRect(SIZE size) { DeflateRect(size.cx, size.cy); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
  void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
  // Swaps the edges of a rectangle given the wrong way round.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }

  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  CRect& operator=(const RECT& other) {
    static_cast<tagRECT&>(*this) = other;
    return *this;
  }
  bool operator==(const RECT& other) const { return ::EqualRect(this, &other) != FALSE; }
  bool operator!=(const RECT& other) const { return !(*this == other); }
  void operator+=(POINT point) { OffsetRect(point); }
  void operator+=(SIZE size) { OffsetRect(size); }
  void operator-=(POINT point) { OffsetRect(-point.x, -point.y); }
  void operator-=(SIZE size) { OffsetRect(-size.cx, -size.cy); }
  void operator&=(const RECT& other) { ::IntersectRect(this, this, &other); }
  void operator|=(const RECT& other) { ::UnionRect(this, this, &other); }
  CRect operator+(POINT point) const { CRect r(*this); r += point; return r; }
  CRect operator-(POINT point) const { CRect r(*this); r -= point; return r; }
  CRect operator&(const RECT& other) const { CRect r; ::IntersectRect(&r, this, &other); return r; }
  CRect operator|(const RECT& other) const { CRect r; ::UnionRect(&r, this, &other); return r; }
};
