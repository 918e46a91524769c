// Rectangle functions and MulDiv.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "kpl/ui/geometry.h"

// Computes number * numerator / denominator in 64 bits, so the product of two ints cannot
// overflow. A zero denominator or a result outside int gives -1, which is also a valid quotient,
// so callers can't tell the two apart by value.
extern "C" int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;
  // Adding half the denominator to the magnitude rounds halves away from zero: 7 * 1 / 2 becomes
  // (7 + 1) / 2 = 4, and -7 * 1 / 2 gives -4 once the sign is restored.
  const int64_t magnitude = (std::llabs(product) + std::llabs(static_cast<int64_t>(denominator)) / 2) /
                            std::llabs(static_cast<int64_t>(denominator));
  const int64_t result = (product < 0) != (denominator < 0) ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}

extern "C" BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

extern "C" BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

extern "C" BOOL CopyRect(LPRECT to, const RECT* from) {
  if (to == nullptr || from == nullptr) return FALSE;
  *to = *from;
  return TRUE;
}

// Null, zero-sized and inverted rectangles all count as empty.
extern "C" BOOL IsRectEmpty(const RECT* rect) {
  return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

extern "C" BOOL EqualRect(const RECT* a, const RECT* b) {
  if (a == nullptr || b == nullptr) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? TRUE : FALSE;
}

extern "C" BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Negative amounts shrink the rectangle. Shrinking too far inverts it: left 0, right 10 with dx -6
// becomes left 6, right 4, which IsRectEmpty reports as empty.
extern "C" BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

extern "C" BOOL IntersectRect(LPRECT result, const RECT* a, const RECT* b) {
  if (result == nullptr || a == nullptr || b == nullptr) return FALSE;
  // Built in a local, so result may be the same rectangle as a or b. Rectangles that only touch,
  // such as right 10 against left 10, yield zero width and are cleared to zeros.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(result);
    return FALSE;
  }
  *result = r;
  return TRUE;
}

extern "C" BOOL UnionRect(LPRECT result, const RECT* a, const RECT* b) {
  if (result == nullptr || a == nullptr || b == nullptr) return FALSE;
  // An empty input is ignored rather than letting its coordinates stretch the union. When both are
  // empty, result receives b's coordinates and the answer is FALSE.
  if (IsRectEmpty(a)) {
    *result = *b;
  } else if (IsRectEmpty(b)) {
    *result = *a;
  } else {
    *result = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                   std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(result) ? FALSE : TRUE;
}

// Left and top edges are inside, right and bottom are outside: with left 0 and right 10, x = 9
// hits and x = 10 misses. Adjacent rectangles therefore never share a point.
extern "C" BOOL PtInRect(const RECT* rect, POINT point) {
  return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                 point.y < rect->bottom
             ? TRUE
             : FALSE;
}
