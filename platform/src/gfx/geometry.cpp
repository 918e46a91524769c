/*
 * Does the integer scaling and rectangle arithmetic on plain values, with no shared state.
 * Rectangles are half-open: right and bottom lie just outside, so a rectangle whose right is not
 * beyond its left, or bottom not beyond its top, is empty. The combining calls build on that
 * emptiness test and report an empty result by returning FALSE and zeroing the destination. Null
 * pointers are answered with a return value instead of being followed.
 */
#include "kpl/gfx/geometry.h"

#include <algorithm>
#include <cstdint>

extern "C" {

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t magnitude = product < 0 ? -product : product;
  // Widened before the sign change, since the lowest int has no positive counterpart in 32 bits.
  int64_t divisor = denominator < 0 ? -static_cast<int64_t>(denominator) : denominator;
  // Rounding works on magnitudes and the sign returns afterwards: -5 * 1 / 2 gives (5 + 1) / 2 =
  // 3, then -3.
  int64_t quotient = (magnitude + divisor / 2) / divisor;  // halves away from zero
  bool negative = (product < 0) != (denominator < 0);
  int64_t result = negative ? -quotient : quotient;
  // The same -1 as for a zero denominator, so callers cannot tell it from a true result of -1.
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT destination, const RECT* source) {
  if (!destination || !source) return FALSE;
  *destination = *source;
  return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }

BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  if (!rect) return FALSE;
  return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx, rect->right += dx, rect->top += dy, rect->bottom += dy;
  return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  // Both sides move, so the width changes by twice dx. A width of 10 with dx -6 becomes -2, which
  // IsRectEmpty counts as empty.
  rect->left -= dx, rect->right += dx, rect->top -= dy, rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT destination, const RECT* a, const RECT* b) {
  if (!destination || !a || !b) return FALSE;
  // Built in a local, so the destination may be one of the inputs. Spans 0 to 10 and 10 to 20
  // merely touch and give an empty overlap.
  RECT overlap{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&overlap)) {
    SetRectEmpty(destination);
    return FALSE;
  }
  *destination = overlap;
  return TRUE;
}

BOOL UnionRect(LPRECT destination, const RECT* a, const RECT* b) {
  if (!destination || !a || !b) return FALSE;
  // An empty rectangle is left out of the union, or a zeroed one would stretch the result to the
  // origin.
  bool aEmpty = IsRectEmpty(a), bEmpty = IsRectEmpty(b);
  if (aEmpty && bEmpty) {
    SetRectEmpty(destination);
    return FALSE;
  }
  if (aEmpty) return CopyRect(destination, b);
  if (bEmpty) return CopyRect(destination, a);
  *destination = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                      std::max(a->bottom, b->bottom)};
  return TRUE;
}

}  // extern "C"
