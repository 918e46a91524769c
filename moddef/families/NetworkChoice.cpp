/*
 * Turns the value stored in a choice cell into entry 0 or 1, trying the literal digits first and
 * then the first two lines of the cell's choice list.
 */
#include "families/NetworkChoice.h"

namespace network_choice {

int ChosenEntry(const CGXStyle& style) {
  const CString value = style.GetValue();
  if (value.IsEmpty()) return -1;
  if (value == u"0") return 0;
  if (value == u"1") return 1;
  const CString choices = style.GetChoiceList();
  int start = 0;
  for (int entry = 0; entry <= 1; ++entry) {
    const int end = choices.Find(u'\n', start);
    const CString text = end < 0 ? choices.Mid(start) : choices.Mid(start, end - start);
    if (value == text) return entry;
    // A one-line list has no entry 1 to compare.
    if (end < 0) break;
    start = end + 1;
  }
  return -1;
}

}  // namespace network_choice
