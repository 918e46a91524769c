/*
 * Compares names unit by unit through one folding function, so equality and both orderings agree
 * on which letters count as the same; in the orderings a shorter name precedes a longer one it
 * begins.
 */
#include "fs/fold.h"

#include "kpl/text/wcs.h"

namespace kpl::fs {

char16_t FoldCase(char16_t c) { return towupper(c); }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

int CompareFolded(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t fa = FoldCase(a[i]), fb = FoldCase(b[i]);
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

int CompareIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (int folded = CompareFolded(a, b)) return folded;
  // Reached only when the folded forms are equal: "A" (0x41) sorts before "a" (0x61).
  int raw = a.compare(b);
  return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

}  // namespace kpl::fs
